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

void ForEachKeptEntry(rio_dir& names, char16_t letter,
                      const std::function<void(const KeptEntry&)>& met) {
  const std::u16string drive{letter, u':', u'\\'};
  std::unique_ptr<i_dir> root = names.OpenDir(drive);
  if (!root || root->failed()) return;
  WalkFolders(
      *root, drive,
      [&](const std::u16string& path, ErrorRef error) {
        if (error) met({String(path), error, KeptOf(error)});
      },
      Archive::MakeFolderReachedTwiceError());
}

void ForEachKeptEntry(char letter, const std::function<void(const KeptEntry&)>& met) {
  const std::unique_ptr<rio_dir> names =
      disks::VolumeMountManager::Instance().CreateObject(EntryKind::kNameSpaceRoot);
  if (names) ForEachKeptEntry(*names, static_cast<char16_t>(letter), met);
}

}  // namespace launcher
