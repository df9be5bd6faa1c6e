#include "runtime/base/folder_walk.h"

#include <memory>
#include <vector>

#include "runtime/base/file_error.h"
#include "runtime/base/folder_visits.h"
#include "runtime/base/shown_name.h"
#include "runtime/base/simple_disk.h"

namespace {

// A folder being listed. The walk holds one for each level down to where it stands, not one for
// each folder that waits, so a wide tree costs no more than a narrow one.
struct Level {
  std::unique_ptr<i_dir> owned;
  i_dir* folder = nullptr;
  std::unique_ptr<i_dir::iterator> entry;
  std::u16string path;  // With its separator: "D:\d\".
};

Level Open(i_dir& folder, std::u16string path, std::unique_ptr<i_dir> owned = nullptr) {
  Level level{.owned = std::move(owned), .folder = &folder, .path = std::move(path)};
  level.entry = folder.CreateIterator();
  return level;
}

// Why `folder` gave no object or a failed one, as it says.
ErrorRef ErrorOfOpen(i_dir& folder, file_object* opened) {
  ErrorRef error = opened ? stream_take_error(*opened) : stream_take_error(folder);
  return error ? error : make_error(FileError::kRead);
}

}  // namespace

void WalkFolders(i_dir& root, const std::u16string& path,
                 const std::function<void(const std::u16string& path, ErrorRef error)>& met,
                 ErrorRef reached_twice) {
  const Fdisk::SurveyReads survey;
  FolderVisits visits;
  visits.Enter(root);
  std::vector<Level> levels;
  levels.push_back(Open(root, path));
  while (!levels.empty()) {
    Level& level = levels.back();
    i_dir::iterator* const entry = level.entry.get();
    if (!entry || entry->failed()) {
      // A listing that could not begin, or stopped short of its end, loses the folder's entries
      // from there on: the folder is named, as the backup names it. A root that cannot be listed
      // is the volume's, which is named by what is known of its file system.
      if (levels.size() > 1 && (!entry || !entry->at_end())) {
        ErrorRef error = entry ? stream_take_error(*entry) : stream_take_error(*level.folder);
        met(level.path.substr(0, level.path.size() - 1),
            error ? std::move(error) : make_error(FileError::kRead));
      }
      levels.pop_back();
      continue;
    }
    const std::u16string name = entry->GetName();
    const EntryKind kind = entry->GetKind();
    const std::u16string at = JoinName(level.path, name);
    std::unique_ptr<i_dir> below;
    ErrorRef error = stream_take_error(*entry);
    if (error) {
      if (IsPlaceRead(error)) error = NoError;
    } else if (kind == EntryKind::kDirectory && name != u"." && name != u"..") {
      below = level.folder->OpenDirAt(entry);
      if (!below || below->failed()) {
        error = ErrorOfOpen(*level.folder, below.get());
        below.reset();
      } else if (visits.Entered(*below)) {
        below.reset();
        error = reached_twice;
      } else {
        visits.Enter(*below);
      }
    } else if (kind == EntryKind::kFile) {
      const std::unique_ptr<i_file> file = level.folder->OpenFileAt(entry, true);
      if (!file || file->failed()) error = ErrorOfOpen(*level.folder, file.get());
    }
    // An open that left its reason with the entry leaves the listing to go on past it.
    if (ErrorRef left = stream_take_error(*entry); left && !error) error = std::move(left);
    met(at, error);
    entry->Next();
    if (below) {
      i_dir& folder = *below;
      levels.push_back(Open(folder, at + u'\\', std::move(below)));
    }
  }
}
