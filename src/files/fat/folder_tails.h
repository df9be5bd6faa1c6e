// The folders of a mounted FAT volume whose chains have been followed, by the last cluster of each.
//
// A link of the table names one next cluster, so two chains that share a cluster share every one
// after it, and end in the same place: a file whose chain ends where a folder's ends runs into
// that folder's clusters, wherever it entered them. The file is the damaged one. A folder's first
// cluster proves itself by its dot entries and its clusters hold what every walk reads, whereas a
// file's bytes cannot be checked; read as the file, the folder's entries would be stored as its
// data, and rewriting or shortening the file would destroy them. Leaving the file out costs one
// file, and the folder keeps its whole tree. Only where the file's first cluster, which its entry
// names, lies among the folder's has the folder run on into the file (see FileStarts).

#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/driver/file_system_driver.h"
#include "files/fat/fat_format.h"

namespace fat {

class FolderTails {
 public:
  struct Folder {
    FileSystemDriver::DirectoryId id = 0;
    std::u16string name;  // As its parent lists it; empty where only the folder itself was read.
  };

  // A later note of the same folder keeps the name that an earlier one gave; a folder that has
  // grown since is known by its new end alone.
  void Note(Cluster last, FileSystemDriver::DirectoryId id, std::u16string_view name) {
    std::u16string kept;
    if (const auto known = last_of_.find(id); known != last_of_.end() && known->second != last) {
      if (auto old = Take(known->second, id)) kept = std::move(old->name);
    }
    last_of_[id] = last;
    std::vector<Folder>& folders = by_last_[last];
    auto folder = std::ranges::find(folders, id, &Folder::id);
    if (folder == folders.end()) {
      folder = folders.insert(folders.end(), {id, {}});
      ++generation_;
    }
    if (folder->name.empty()) folder->name = std::move(kept);
    if (!name.empty()) folder->name = name;
  }
  // The folder is listed by another name now, in its folder or another.
  void Rename(FileSystemDriver::DirectoryId id, std::u16string_view name) {
    const auto known = last_of_.find(id);
    if (known == last_of_.end()) return;
    std::vector<Folder>& folders = by_last_.at(known->second);
    const auto folder = std::ranges::find(folders, id, &Folder::id);
    if (folder != folders.end()) folder->name = name;
  }
  // The folder's clusters are freed and may hold a file next.
  void Forget(FileSystemDriver::DirectoryId id) {
    const auto known = last_of_.find(id);
    if (known == last_of_.end()) return;
    Take(known->second, id);
    last_of_.erase(known);
    ++generation_;
  }
  // Changes whenever a folder is known to end elsewhere than before, or no longer known.
  uint64_t generation() const { return generation_; }
  // The one noted last, of those that end there.
  const Folder* EndingAt(Cluster last) const {
    const auto found = by_last_.find(last);
    return found == by_last_.end() ? nullptr : &found->second.back();
  }
  // Several, where damaged folders run into one another.
  std::span<const Folder> AllEndingAt(Cluster last) const {
    const auto found = by_last_.find(last);
    return found == by_last_.end() ? std::span<const Folder>() : found->second;
  }

 private:
  std::optional<Folder> Take(Cluster last, FileSystemDriver::DirectoryId id) {
    const auto found = by_last_.find(last);
    if (found == by_last_.end()) return std::nullopt;
    std::vector<Folder>& folders = found->second;
    const auto folder = std::ranges::find(folders, id, &Folder::id);
    if (folder == folders.end()) return std::nullopt;
    std::optional<Folder> taken = std::move(*folder);
    folders.erase(folder);
    if (folders.empty()) by_last_.erase(found);
    return taken;
  }

  std::unordered_map<Cluster, std::vector<Folder>> by_last_;  // None empty.
  std::unordered_map<FileSystemDriver::DirectoryId, Cluster> last_of_;
  uint64_t generation_ = 0;
};

}  // namespace fat
