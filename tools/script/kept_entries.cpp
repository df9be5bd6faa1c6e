#include "kept_entries.h"

#include <memory>
#include <optional>
#include <string>

#include "disks/mount/volume_mount_manager.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_error.h"
#include "runtime/base/folder_visits.h"
#include "runtime/base/simple_disk.h"

namespace launcher {
namespace {

// A folder being listed. The walk holds one for each level down to where it stands, not one for
// each folder that waits, so a wide tree costs no more than a narrow one.
struct Level {
  std::unique_ptr<i_dir> folder;
  std::unique_ptr<i_dir::iterator> entry;
  std::u16string path;  // With its separator: "D:\d\".
};

Level Open(std::unique_ptr<i_dir> folder, std::u16string path) {
  Level level{.folder = std::move(folder), .path = std::move(path)};
  level.entry = level.folder->CreateIterator();
  return level;
}

}  // namespace

std::vector<KeptEntry> KeptEntriesOf(rio_dir& names, char16_t letter) {
  std::vector<KeptEntry> kept;
  // A read that fails fails the entry alone; the backup asks about it where it reads it.
  const Fdisk::UnaskedReads unasked;
  const std::u16string drive{letter, u':', u'\\'};
  std::unique_ptr<i_dir> root = names.OpenDir(drive);
  if (!root || root->failed()) return kept;
  FolderVisits visits;
  visits.Enter(*root);
  std::vector<Level> levels;
  levels.push_back(Open(std::move(root), drive));
  while (!levels.empty()) {
    Level& level = levels.back();
    i_dir::iterator* const entry = level.entry.get();
    if (!entry || entry->failed()) {
      levels.pop_back();
      continue;
    }
    const std::u16string name = entry->GetName();
    const EntryKind kind = entry->GetKind();
    std::unique_ptr<i_dir> below;
    if (const ErrorRef error = stream_take_error(*entry)) {
      const std::optional<Kept> how = KeptOf(error);
      // A lost record read through its copy is named beside the volume's file system.
      if (how && *how != Kept::kThroughCopy) {
        kept.push_back({String(level.path + name), error, *how});
      }
    } else if (kind == EntryKind::kDirectory && name != u"." && name != u"..") {
      below = level.folder->OpenDirAt(entry);
      if (below && (below->failed() || visits.Entered(*below))) below.reset();
      if (below) visits.Enter(*below);
    }
    entry->Next();
    if (below) levels.push_back(Open(std::move(below), level.path + name + u'\\'));
  }
  return kept;
}

std::vector<KeptEntry> KeptEntriesOf(char letter) {
  const std::unique_ptr<rio_dir> names =
      disks::VolumeMountManager::Instance().CreateObject(EntryKind::kNameSpaceRoot);
  return names ? KeptEntriesOf(*names, static_cast<char16_t>(letter)) : std::vector<KeptEntry>{};
}

}  // namespace launcher
