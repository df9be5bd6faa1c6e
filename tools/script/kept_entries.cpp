#include "kept_entries.h"

#include <memory>
#include <optional>
#include <string>

#include "disks/mount/volume_mount_manager.h"
#include "imaging/archive/errors.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_error.h"
#include "runtime/base/folder_walk.h"
#include "runtime/base/simple_disk.h"

namespace launcher {
namespace {

// Why the listing of `root` fails before its first entry; NoError where it begins.
ErrorRef RootListingError(i_dir& root) {
  const Fdisk::SurveyReads survey;
  const std::unique_ptr<i_dir::iterator> first = root.CreateIterator();
  if (first && (!first->failed() || first->at_end())) return NoError;
  ErrorRef error = first ? stream_take_error(*first) : stream_take_error(root);
  return error ? error : make_error(FileError::kRead);
}

}  // namespace

void ForEachKeptEntry(rio_dir& names, char16_t letter,
                      const std::function<void(const KeptEntry&)>& met) {
  const std::u16string drive{letter, u':', u'\\'};
  // A root that cannot be opened, as the volume's driver cannot mount it, or whose listing cannot
  // begin costs a backup of the files the whole volume, which it names by its letter: so is it
  // named here, where the volume's line does not say it.
  const auto name_volume = [&](const ErrorRef& error) {
    if (error.Is(FileError::kDamaged) || error.Is(FileError::kRead)) {
      met({String(drive.substr(0, 2)), error, KeptOf(error)});
    }
  };
  std::unique_ptr<i_dir> root = names.OpenDir(drive);
  if (!root || root->failed()) {
    if (const ErrorRef error = root ? stream_take_error(*root) : stream_take_error(names)) {
      name_volume(error);
    }
    return;
  }
  if (ErrorRef error = RootListingError(*root)) {
    name_volume(error);
    return;
  }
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
