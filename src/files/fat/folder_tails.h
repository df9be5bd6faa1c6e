// The folders of a mounted FAT volume whose chains have been followed, by the last cluster of each.
//
// A link of the table names one next cluster, so two chains that share a cluster share every one
// after it, and end in the same place: a file whose chain ends where a folder's ends runs into
// that folder's clusters, wherever it entered them. The file is the damaged one. A folder's first
// cluster proves itself by its dot entries and its clusters hold what every walk reads, whereas a
// file's bytes cannot be checked; read as the file, the folder's entries would be stored as its
// data, and rewriting or shortening the file would destroy them. Leaving the file out costs one
// file, and the folder keeps its whole tree.

#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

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
      if (const auto old = by_last_.find(known->second);
          old != by_last_.end() && old->second.id == id) {
        kept = std::move(old->second.name);
        by_last_.erase(old);
      }
    }
    last_of_[id] = last;
    Folder& folder = by_last_[last];
    if (folder.id != id) folder = {id, {}};
    if (folder.name.empty()) folder.name = std::move(kept);
    if (!name.empty()) folder.name = name;
  }
  // The folder's clusters are freed and may hold a file next.
  void Forget(FileSystemDriver::DirectoryId id) {
    const auto known = last_of_.find(id);
    if (known == last_of_.end()) return;
    if (const auto folder = by_last_.find(known->second);
        folder != by_last_.end() && folder->second.id == id) {
      by_last_.erase(folder);
    }
    last_of_.erase(known);
  }
  const Folder* EndingAt(Cluster last) const {
    const auto found = by_last_.find(last);
    return found == by_last_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<Cluster, Folder> by_last_;
  std::unordered_map<FileSystemDriver::DirectoryId, Cluster> last_of_;
};

}  // namespace fat
