#include "imaging/archive/capacity_count.h"

#include <span>

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/selection_dir.h"
#include "runtime/base/folder_visits.h"
#include "runtime/base/shown_name.h"

namespace Archive {

namespace {

// What a plain folder's entry is read for: the walk needs its identifier, and an entry whose name
// cannot be read is left out by the backup's walk too.
constexpr uint32_t kPlainParts =
    EntryDetails::kName | EntryDetails::kIdentifier | EntryDetails::kKindAndSize;

class CapacityCount {
 public:
  explicit CapacityCount(const std::function<bool()>& must_stop) : must_stop_(must_stop) {}

  uint64_t Count(i_dir& source);

 private:
  // A folder on the walk's way: the members of a selection's node that stands for its children
  // only, or a listing, of a folder that a selection takes whole (with its filter) or of a plain
  // one.
  struct Level {
    std::shared_ptr<SelectedDir> node;  // Holds the members.
    std::span<const SelNodeRef> members;
    size_t next_member = 0;

    std::shared_ptr<i_dir> folder;
    std::unique_ptr<i_dir::iterator> listing;
    bool moved = false;       // Whether the listing has given the entry that it stands on.
    SelNodeFilterRef filter;  // Null for a plain folder.
    uint32_t key = 0;
    std::u16string path;        // The folder's own, as its node would have it: may be empty.
    std::u16string files_path;  // The path that the filter is given with the folder's files.
  };

  // Each steps over one entry of the last level, and may add a level for it; false at its end.
  bool StepMember(Level& level);
  bool StepListing(Level& level);
  bool StepSelected(Level& level);
  // Counts the entry; true where the walk goes into it.
  bool Meet(EntryKind kind, uint64_t size);
  // As the backup's walk leaves out an entry that leads to a folder which it has been in.
  bool EnteredBefore(i_dir& folder) { return visits_.Entered(folder); }

  // A folder that cannot be opened or listed is passed over, as the backup's walk is told to.
  void EnterNode(std::shared_ptr<SelectedDir> node);
  void EnterSelected(i_dir& folder, const Level& parent, std::u16string path);
  void EnterPlain(std::unique_ptr<i_dir> folder);
  void EnterListing(Level level, const std::function<std::unique_ptr<i_dir>()>& open);

  const std::function<bool()>& must_stop_;
  std::vector<Level> levels_;
  EntryDetails read_;
  FolderVisits visits_;
  std::u16string folder_path_;  // Of the last folder met in a selected listing.
  uint64_t total_ = 0;
};

uint64_t CapacityCount::Count(i_dir& source) {
  if (std::shared_ptr<SelectedDir> node = SelectionNodeOf(source)) {
    EnterNode(std::move(node));
  } else {
    EnterListing({}, [&] { return Required(source.OpenDir(u"."), source, FileError::kOpen); });
  }
  while (!levels_.empty() && !must_stop_()) {
    Level& level = levels_.back();
    const bool stepped = level.node && !level.listing ? StepMember(level) : StepListing(level);
    if (!stepped) levels_.pop_back();
  }
  return total_;
}

// As a walk over the node's directory reads a member: its kind the node's, its size the real
// entry's.
bool CapacityCount::StepMember(Level& level) {
  if (level.next_member == level.members.size()) return false;
  const SelNodeRef& node = level.members[level.next_member++];
  std::unique_ptr<i_dir::iterator> entry;
  if (ReturningErrors([&] { entry = node->OpenEntry(); }) || !entry) return true;
  entry->GetDetails(read_, EntryDetails::kKindAndSize);
  SelectedDir* const folder = node->AsDir();
  if (folder && visits_.Entered(folder->Identity())) return true;
  if (!entry->ok() || !Meet(node->kind(), read_.size)) return true;
  if (folder) {
    EnterNode(std::shared_ptr<SelectedDir>(node, folder));
  } else if (std::shared_ptr<SelectedDir> opened;
             !ReturningErrors([&] { opened = node->OpenAsFolder(); })) {
    EnterNode(std::move(opened));
  }
  return true;
}

bool CapacityCount::StepListing(Level& level) {
  i_dir::iterator& at = *level.listing;
  if (std::exchange(level.moved, true)) at.Next();
  // A listing that fails is not begun again: the count would be told to skip the rest.
  if (!at.ok()) return false;
  if (level.filter) return StepSelected(level);
  at.GetDetails(read_, kPlainParts);
  const bool described = at.ok() && read_.id;
  at.ClearError();
  if (!described) return true;
  // A folder that does not open is passed over, as the backup's walk is told to.
  std::unique_ptr<i_dir> named;
  if (IsFolder(read_.kind) && !IsFolderLink(read_.kind)) {
    named = level.folder->OpenDirById(read_.id.get());
    level.folder->ClearError();
    if (named && EnteredBefore(*named)) return true;
  }
  if (Meet(read_.kind, read_.size) && named) EnterPlain(std::move(named));
  return true;
}

// As a selection's listing makes a node of the entry and asks its filter, and the walk then reads
// its size, but only what a node would be made of is read, and the node is not made.
bool CapacityCount::StepSelected(Level& level) {
  i_dir::iterator& at = *level.listing;
  at.GetDetails(read_, SelNode::kDetails);
  // An entry that cannot be read fails in the walk's turn, and the listing goes on behind it.
  if (!at.ok()) {
    at.ClearError();
    return true;
  }
  const EntryKind kind = read_.kind;
  const auto folder =
      IsFolder(kind) && !IsFolderLink(kind) ? level.folder->OpenDirAt(&at) : nullptr;
  if (folder && folder->ok() && EnteredBefore(*folder)) return true;
  bool accepted = false;
  if (folder) {
    if (level.path.empty()) {
      folder_path_ = folder->GetPath();
    } else {
      JoinNameInto(folder_path_, level.path, read_.name);
      folder_path_ += level.path.back();
    }
    accepted = level.filter->AcceptFolder(level.key, *folder, at, read_.name, folder_path_);
  } else {
    if (!read_.id) return false;
    accepted = level.filter->AcceptFile(level.key, *level.folder, *read_.id, at, read_.name,
                                        level.files_path);
  }
  // An entry that the filter could not read stays in, and its size is read once more.
  const bool unread = static_cast<bool>(stream_take_error(at));
  if (!unread && !accepted) return true;
  if (unread) {
    at.GetDetails(read_, EntryDetails::kKindAndSize);
    if (stream_take_error(at)) return true;
  }
  if (!Meet(kind, read_.size)) return true;
  if (folder) {
    EnterSelected(*folder, level, std::move(folder_path_));
    return true;
  }
  // A folder that did not open as one is tried again, as its node tries when the walk goes into it:
  // opened by its identifier, and named by its entry found anew.
  std::ignore = ReturningErrors([&] {
    const auto parent = Reopen(*level.folder);
    const auto opened = Required(parent->OpenDirById(read_.id.get()), *parent, FileError::kOpen);
    const auto again = Reopen(*level.folder);
    const auto entry = Required(again->IteratorAt(read_.id.get()), *again, FileError::kOpen);
    entry->GetDetails(read_,
                      EntryDetails::kName | EntryDetails::kLongName | EntryDetails::kKindAndSize);
    ThrowIfFailed(*entry);
    const std::u16string& path = level.files_path;
    EnterSelected(*opened, level,
                  path.empty() ? opened->GetPath() : JoinName(path, read_.name) + path.back());
  });
  return true;
}

bool CapacityCount::Meet(EntryKind kind, uint64_t size) {
  if (IsFolderLink(kind)) return false;
  total_ += size;
  return IsFolder(kind) && levels_.size() < kDeepestNesting;
}

void CapacityCount::EnterNode(std::shared_ptr<SelectedDir> node) {
  const SelNode::Context* const whole = node->WholeFolder();
  if (!whole) {
    Level level;
    level.members = node->Children();
    visits_.Enter(node->Identity());
    level.node = std::move(node);
    levels_.push_back(std::move(level));
    return;
  }
  Level level;
  level.filter = whole->filter;
  level.key = whole->key;
  level.path = whole->Path();
  level.node = node;
  EnterListing(std::move(level), [whole] { return Reopen(*whole->folder); });
}

void CapacityCount::EnterSelected(i_dir& folder, const Level& parent, std::u16string path) {
  Level level;
  level.filter = parent.filter;
  level.key = parent.key;
  level.path = std::move(path);
  EnterListing(std::move(level), [&folder] { return Reopen(folder); });
}

void CapacityCount::EnterPlain(std::unique_ptr<i_dir> folder) {
  EnterListing({}, [&] { return std::move(folder); });
}

void CapacityCount::EnterListing(Level level, const std::function<std::unique_ptr<i_dir>()>& open) {
  const ErrorRef error = ReturningErrors([&] {
    level.folder = open();
    level.listing = Required(level.folder->CreateIterator(), *level.folder, FileError::kOpen);
  });
  if (error) return;
  visits_.Enter(*level.folder);
  if (level.filter) level.files_path = level.path.empty() ? level.folder->GetPath() : level.path;
  levels_.push_back(std::move(level));
}

}  // namespace

uint64_t CountFullCapacity(i_dir& source, const std::function<bool()>& must_stop) {
  return CapacityCount(must_stop).Count(source);
}

}  // namespace Archive
