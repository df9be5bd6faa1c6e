#include "kept_entries.h"

#include <memory>
#include <optional>
#include <string>

#include "disks/mount/volume_mount_manager.h"
#include "imaging/archive/errors.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_error.h"
#include "runtime/base/folder_walk.h"

namespace launcher {

std::vector<KeptEntry> KeptEntriesOf(rio_dir& names, char16_t letter) {
  std::vector<KeptEntry> kept;
  const std::u16string drive{letter, u':', u'\\'};
  std::unique_ptr<i_dir> root = names.OpenDir(drive);
  if (!root || root->failed()) return kept;
  WalkFolders(
      *root, drive,
      [&](const std::u16string& path, ErrorRef error) {
        if (error) kept.push_back({String(path), error, KeptOf(error)});
      },
      Archive::MakeFolderReachedTwiceError());
  return kept;
}

std::vector<KeptEntry> KeptEntriesOf(char letter) {
  const std::unique_ptr<rio_dir> names =
      disks::VolumeMountManager::Instance().CreateObject(EntryKind::kNameSpaceRoot);
  return names ? KeptEntriesOf(*names, static_cast<char16_t>(letter)) : std::vector<KeptEntry>{};
}

}  // namespace launcher
