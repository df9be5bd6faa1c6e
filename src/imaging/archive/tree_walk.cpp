#include "imaging/archive/tree_walk.h"

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/slider.h"

namespace Archive {

namespace {

// Covers what can change without touching the time of the last write. The inode flags count only
// where there are any, so that an entry without them keeps the value that older backups stored.
// So does a file's length: FAT keeps times to two seconds, and a file rewritten within them to
// another length in as many clusters has the same time, attributes and space.
uint32_t IdentityChecksum(const EntryDetails& read) {
  const le32 properties[] = {read.mode, read.attributes};
  uint32_t checksum = Crc32(BytesOf(properties), read.has_security ? Crc32(read.security) : 0);
  if (read.inode_flags != 0) checksum = Crc32(BytesOf(le32(read.inode_flags)), checksum);
  if (read.kind == EntryKind::kFile) checksum = Crc32(BytesOf(le64(read.size)), checksum);
  return checksum;
}

// A volume goes by its path, such as "C:\".
void DescribeTopFolder(i_dir& parent, SourceEntry& entry) {
  const auto folder = parent.OpenDirById(entry.id.get());
  if (!folder) return;  // The walk reports it when it enters the folder.
  const std::u16string path = folder->GetPath();
  if (IsRootLike(entry.kind) && !path.empty()) entry.name = path;
  OriginRequest request;
  folder->QueryExtension(request);
  if (folder->ok()) entry.origin = request.origin;
}

// Fills `entry` in place, so that its strings keep their room, with what the iterator reads into
// `read`; `entry` is left as it was when that fails.
void Describe(i_dir& folder, i_dir::iterator& at, bool top_level, EntryDetails& read,
              SourceEntry& entry) {
  at.ClearError();
  read.inode_flags = 0;  // Which only some providers fill.
  at.GetDetails(read, EntryDetails::kAll);
  ThrowIfFailed(at);
  entry.id = Required(std::move(read.id), at, FileError::kOpen);
  entry.name = read.name;
  entry.display_name = read.long_name;
  entry.origin.clear();
  entry.kind = read.kind;
  entry.size = read.size;
  entry.modified = read.write_time;
  entry.allocated_size = read.allocated_size;
  entry.checksum = IdentityChecksum(read);
  entry.linked_file.reset();
  if (entry.kind == EntryKind::kFile && read.link_count > 1) {
    entry.linked_file = read.file_id;
  }
  entry.stays_split = false;
  if (top_level ? IsFolder(entry.kind) : entry.kind == kVolumeContainer) {
    DescribeTopFolder(folder, entry);
  }
}

bool IsUnchanged(const Item& item, const SourceEntry& entry) {
  // A split item that is listed is stored whole; as an unchanged one it would lose its chunks.
  return item.state != ItemState::kSplit && item.type == entry.kind &&
         item.modified == entry.modified && item.check_value == entry.checksum &&
         (IsFolder(item.type) || item.size == entry.allocated_size);
}

void UpdateState(Item& item, const SourceEntry& entry) {
  item.display_name = entry.display_name;
  if (!item.Exists()) {
    item.state = ItemState::kNew;
  } else if (!entry.stays_split) {
    item.state = IsUnchanged(item, entry) ? ItemState::kUnchanged : ItemState::kChanged;
  }
  item.type = entry.kind;
  item.modified = entry.modified;
  item.size = entry.allocated_size;
  item.check_value = entry.checksum;
}

// The children that the walk hands on at a time, once it is done with them.
constexpr size_t kPassedRun = 4096;

}  // namespace

void FolderLender::TakeBackPassed(Slot&, std::vector<std::unique_ptr<Item>>) {}

TreeWalk::TreeWalk(Slot& tree, i_dir& source, ErrorHandler on_error, FolderLender* lender)
    : on_error_(std::move(on_error)), lender_(lender) {
  Enter(tree, {}, [&] { return Required(source.OpenDir(u"."), source, FileError::kOpen); });
  FindNextElement();
}

std::u16string TreeWalk::CurrentPath() const {
  return JoinName(levels_.back().path, element_.item->display_name);
}

void TreeWalk::Advance() {
  if (IsFolder(element_.item->type)) {
    // The folder's entry is the last that its level's listing gave, which opened it once.
    std::unique_ptr<i_dir> named = std::move(levels_.back().named_folder);
    ErrorRef named_error = std::exchange(levels_.back().named_error, {});
    Enter(*element_.item, CurrentPath(), [&] {
      if (levels_.size() >= kDeepestNesting) throw Common::Error(MakeTreeTooDeepError());
      if (named) return std::exchange(named, nullptr);
      if (named_error) throw Common::Error(std::exchange(named_error, {}));
      i_dir& parent = *element_.folder;
      return Required(parent.OpenDirById(element_.entry->id.get()), parent, FileError::kOpen);
    });
  }
  FindNextElement();
}

void TreeWalk::Skip() {
  if (base_fields_) {
    Item& item = *element_.item;
    static_cast<ItemFields&>(item) = *base_fields_;
    if (!IsFolder(element_.entry->kind)) item.children = std::move(displaced_.children);
    Settle(item, /*still_there=*/true);
  } else {
    WalkLevel& level = levels_.back();
    const bool added = !level.added.empty() && level.added.back().get() == element_.item;
    (added ? level.added : level.parent->children).pop_back();
  }
  FindNextElement();
}

template <class Path, class Step>
bool TreeWalk::Attempt(const Path& path, const Step& step) {
  while (const ErrorRef error = ReturningErrors(step)) {
    Decision decision;
    if constexpr (std::is_invocable_v<const Path&>) {
      decision = on_error_(path(), error);
    } else {
      decision = on_error_(path, error);
    }
    if (decision == Decision::kAbort) throw Common::Error(error);
    if (decision == Decision::kSkip) return false;
  }
  return true;
}

void TreeWalk::Enter(Slot& parent, std::u16string path,
                     const std::function<std::unique_ptr<i_dir>()>& open) {
  WalkLevel level;
  if (lender_) level.lent = lender_->LendInTurn(parent);
  if (level.lent && level.lent->AtEnd()) level.lent.reset();
  level.parent = &parent;
  level.path = std::move(path);
  level.entry = std::make_unique<SourceEntry>();
  for (const auto& child : parent.children) level.unmatched.emplace(child->name, child.get());
  const bool opened = Attempt(level.path, [&] {
    level.folder = open();
    level.listing = Required(level.folder->CreateIterator(), *level.folder, FileError::kOpen);
  });
  if (!opened) {
    level.listing.reset();
    level.listed_whole = false;
  } else {
    visits_.Enter(*level.folder);
  }
  levels_.push_back(std::move(level));
}

// The errors of single entries are put to the handler one by one, and an entry that is skipped
// only makes the listing count as not whole. A damaged place that a retry has read is passed over
// unasked: the entries that it held follow in the listing. A link to a folder is neither followed
// nor kept, and is put to the handler too, so that it is named; the listing stays whole without it.
// So is an entry that leads to a folder which the walk has been in, as a damaged tree's may, in one
// folder or in another: it is left out, with what the folder holds, and the listing is not whole.
bool TreeWalk::ListNext(WalkLevel& level) {
  const bool top_level = &level == &levels_.front();
  while (level.listing) {
    level.named_folder.reset();
    level.named_error = {};
    i_dir::iterator& at = *level.listing;
    if (std::exchange(level.listing_moved, true)) at.Next();
    if (!at.ok()) {
      EndListing(level);
      continue;
    }
    read_.name.clear();
    const auto path = [&] { return JoinName(level.path, read_.name); };
    bool place_read = false;
    const bool described = Attempt(path, [&] {
      const ErrorRef error =
          ReturningErrors([&] { Describe(*level.folder, at, top_level, read_, *level.entry); });
      // A damaged place that a retry has read: its entries follow, and it is none.
      place_read = IsPlaceRead(error);
      if (!place_read) ThrowIfError(error);
    });
    at.ClearError();
    // A listing begun again gives its entries without it, as the place reads now.
    if (place_read) continue;
    ++level.listed;
    if (described && IsFolderLink(level.entry->kind)) {
      Attempt(path, [] { throw Common::Error(MakeFolderLinkError()); });
      continue;
    }
    if (described && IsFolder(level.entry->kind) && EnteredBefore(level)) {
      level.named_folder.reset();
      level.named_error = {};
      Attempt(path, [] { throw Common::Error(MakeFolderReachedTwiceError()); });
      level.listed_whole = false;
      continue;
    }
    if (described) return true;
    level.listed_whole = false;
  }
  return false;
}

// A folder that does not open here is met as the walk goes into it, with the questions of its
// error in their place.
bool TreeWalk::EnteredBefore(WalkLevel& level) {
  i_dir& parent = *level.folder;
  level.named_error = ReturningErrors([&] {
    level.named_folder =
        Required(parent.OpenDirById(level.entry->id.get()), parent, FileError::kOpen);
  });
  parent.ClearError();
  return level.named_folder && visits_.Entered(*level.named_folder);
}

// A listing that failed before its end is begun again on a retry, past the entries that it has
// already given, which the walk has passed: those that the new listing gives again, so not the
// damaged places that a retry has read, whose entries stand in the folder again.
void TreeWalk::EndListing(WalkLevel& level) {
  if (level.listing->at_end()) {
    level.listing.reset();
    return;
  }
  bool first_attempt = true;
  const bool resumed = Attempt(level.path, [&] {
    if (std::exchange(first_attempt, false)) ThrowIfFailed(*level.listing);
    auto folder = Required(level.folder->OpenDir(u"."), *level.folder, FileError::kOpen);
    auto at = Required(folder->CreateIterator(), *folder, FileError::kOpen);
    for (size_t skipped = 0; skipped < level.listed && at->ok(); ++skipped) at->Next();
    if (!at->ok() && !at->at_end()) ThrowIfFailed(*at);
    level.folder = std::move(folder);
    level.listing = std::move(at);
    level.listing_moved = false;
  });
  if (!resumed) {
    level.listing.reset();
    level.listed_whole = false;
  }
}

// A selection does not list what was left out this time, but it finds it, and the item stays.
void TreeWalk::SettleUnlisted(WalkLevel& level) {
  while (level.lent) TakeLent(level);
  // In the folder's order, so that the split items found are stored in it.
  const auto unmatched = std::exchange(level.unmatched, {});
  for (const auto& child : level.parent->children) {
    const auto waiting = unmatched.find(child->name);
    if (waiting == unmatched.end() || waiting->second != child.get()) continue;
    Item* const item = child.get();
    const std::u16string_view name = item->name;
    const auto found = level.listed_whole && item->Exists() ? level.folder->Find(name) : nullptr;
    const bool is_found = found && found->GetName() == name;
    Settle(*item, is_found || !level.listed_whole);
    if (!is_found || item->state != ItemState::kSplit || IsFolder(found->GetKind())) continue;
    Attempt(JoinName(level.path, name), [&] {
      SourceEntry entry;
      Describe(*level.folder, *found, /*top_level=*/false, read_, entry);
      entry.stays_split = true;
      level.found.push_back(std::move(entry));
      level.unmatched.emplace(name, item);
    });
  }
}

// For an item that is not looked at in the source, and for all below it.
void TreeWalk::Settle(Item& item, bool still_there) {
  if (!item.Exists()) {
    item.state = ItemState::kDeletedEarlier;
  } else if (!still_there) {
    item.state = ItemState::kDeleted;
  } else if (item.state != ItemState::kSplit) {
    item.state = ItemState::kUnchanged;
  }
  // Bounded by the depth of the lent tree, which was checked as it was read. Other items come with
  // what they hold, such as a split file's chunks, and may yet be stored anew.
  const bool lends = lender_ && lender_->LendsSettled() && IsFolder(item.type);
  if (lends) lender_->Lend(item);
  for (const auto& child : item.children) Settle(*child, item.Exists());
  if (lends) lender_->TakeBack(item);
}

// Hands the lender the folder's first children once there are enough of them that the walk is done
// with: all but those that it may still match or settle, and the one that it is at.
void TreeWalk::HandOverPassed(WalkLevel& level) {
  if (!lender_) return;
  auto& children = level.parent->children;
  const auto waits = [&level](const Item& child) {
    const auto unmatched = level.unmatched.find(child.name);
    return unmatched != level.unmatched.end() && unmatched->second == &child;
  };
  while (level.passed < children.size() && !waits(*children[level.passed])) ++level.passed;
  if (level.passed < kPassedRun) return;
  const auto end = children.begin() + static_cast<std::ptrdiff_t>(level.passed);
  std::vector<std::unique_ptr<Item>> passed(std::make_move_iterator(children.begin()),
                                            std::make_move_iterator(end));
  children.erase(children.begin(), end);
  level.passed = 0;
  lender_->TakeBackPassed(*level.parent, std::move(passed));
}

void TreeWalk::FindNextElement() {
  while (!levels_.empty()) {
    WalkLevel& level = levels_.back();
    HandOverPassed(level);
    if (ListNext(level)) return Match(level, *level.entry);
    if (!std::exchange(level.unlisted_settled, true)) SettleUnlisted(level);
    if (level.next_found < level.found.size()) {
      return Match(level, level.found[level.next_found++]);
    }
    if (lender_) lender_->TakeBack(*level.parent);
    levels_.pop_back();
  }
}

void TreeWalk::TakeLent(WalkLevel& level) {
  Item& item = level.parent->AddChild(level.lent->Next());
  level.unmatched.emplace(item.name, &item);
  if (!level.lent->AtEnd()) return;
  level.lent.reset();
  for (auto& added : std::exchange(level.added, {})) level.parent->AddChild(std::move(added));
}

void TreeWalk::Match(WalkLevel& level, const SourceEntry& entry) {
  // A folder that the base point does not have has nothing to match.
  auto match = level.unmatched.empty() ? decltype(level.unmatched)::node_type()
                                       : level.unmatched.extract(entry.name);
  // Those before it are read too, so that the folder keeps its order.
  while (match.empty() && level.lent) {
    const std::optional<size_t> ahead = level.lent->Find(entry.name);
    if (!ahead) break;
    for (size_t taken = 0; taken <= *ahead; ++taken) TakeLent(level);
    match = level.unmatched.extract(entry.name);
  }
  Item* item = nullptr;
  if (match) {
    item = match.mapped();
    base_fields_ = *item;
  } else {
    auto added = std::make_unique<Item>();
    item = added.get();
    if (level.lent) {
      level.added.push_back(std::move(added));
    } else {
      level.parent->AddChild(std::move(added));
    }
    item->name = entry.name;
    item->extra = entry.origin;
    item->state = ItemState::kDeleted;
    base_fields_.reset();
  }
  UpdateState(*item, entry);
  if (!IsFolder(entry.kind)) displaced_.children = std::exchange(item->children, {});
  element_ = {item, &entry, level.folder.get(), static_cast<uint32_t>(levels_.size() - 1)};
}

}  // namespace Archive
