#include "imaging/archive/tree_walk.h"

#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/slider.h"

namespace Archive {

namespace {

// Covers what can change without touching the time of the last write.
uint32_t IdentityChecksum(i_dir::iterator& entry) {
  const le32 properties[] = {entry.GetMode(), entry.GetAttributes()};
  ThrowIfFailed(entry);
  GetSecurityRequest security;
  entry.QueryExtension(security);
  return Crc32(BytesOf(properties), WasAnswered(entry) ? Crc32(security.data) : 0);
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

SourceEntry Describe(i_dir& folder, i_dir::iterator& at, bool top_level) {
  at.ClearError();
  SourceEntry entry;
  entry.id = Required(at.GetIdentifier(), at, FileError::kOpen);
  entry.name = at.GetName();
  entry.display_name = at.GetLongName();
  entry.kind = at.GetKind();
  entry.modified = at.GetWriteTime();
  entry.size = at.GetSize();
  entry.allocated_size = at.GetAllocatedSize();
  if (entry.kind == EntryKind::kFile && at.GetLinkCount() > 1) entry.linked_file = at.GetFileId();
  entry.checksum = IdentityChecksum(at);
  if (top_level ? IsFolder(entry.kind) : entry.kind == kVolumeContainer) {
    DescribeTopFolder(folder, entry);
  }
  return entry;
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

}  // namespace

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
    Enter(*element_.item, CurrentPath(), [this] {
      if (levels_.size() >= kDeepestNesting) ThrowDamagedData();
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
    levels_.back().parent->children.pop_back();
  }
  FindNextElement();
}

bool TreeWalk::Attempt(std::u16string_view path, const std::function<void()>& step) {
  while (const ErrorRef error = ReturningErrors(step)) {
    const Decision decision = on_error_(path, error);
    if (decision == Decision::kAbort) throw Common::Error(error);
    if (decision == Decision::kSkip) return false;
  }
  return true;
}

void TreeWalk::Enter(Slot& parent, std::u16string path,
                     const std::function<std::unique_ptr<i_dir>()>& open) {
  if (lender_) lender_->Lend(parent);
  WalkLevel level;
  level.parent = &parent;
  level.path = std::move(path);
  for (const auto& child : parent.children) level.unmatched.emplace(child->name, child.get());

  // The errors of single entries are put to the handler one by one; its abort must pass through.
  ErrorRef aborted;
  const bool listed = Attempt(level.path, [&] {
    level.entries.clear();
    level.folder = open();
    const auto at = Required(level.folder->CreateIterator(), *level.folder, FileError::kOpen);
    aborted = ReturningErrors([&] { List(level, *at); });
    if (!aborted && !at->at_end()) ThrowIfFailed(*at);
  });
  ThrowIfError(aborted);
  level.listed_whole &= listed;
  levels_.push_back(std::move(level));
}

void TreeWalk::List(WalkLevel& level, i_dir::iterator& at) {
  level.listed_whole = true;
  for (; at.ok(); at.Next()) {
    level.listed_whole &= Attempt(JoinName(level.path, at.GetName()), [&] {
      level.entries.push_back(Describe(*level.folder, at, /*top_level=*/levels_.empty()));
    });
    at.ClearError();
  }
}

// A selection does not list what was left out this time, but it finds it, and the item stays.
void TreeWalk::SettleUnlisted(WalkLevel& level) {
  for (const auto& [name, item] : std::exchange(level.unmatched, {})) {
    const auto found = level.listed_whole && item->Exists() ? level.folder->Find(name) : nullptr;
    const bool is_found = found && found->GetName() == name;
    Settle(*item, is_found || !level.listed_whole);
    if (!is_found || item->state != ItemState::kSplit || IsFolder(found->GetKind())) continue;
    Attempt(JoinName(level.path, name), [&] {
      level.entries.push_back(Describe(*level.folder, *found, /*top_level=*/false));
      level.entries.back().stays_split = true;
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

void TreeWalk::FindNextElement() {
  while (!levels_.empty()) {
    WalkLevel& level = levels_.back();
    if (level.next_entry == level.entries.size()) SettleUnlisted(level);
    if (level.next_entry < level.entries.size()) {
      return Match(level, level.entries[level.next_entry++]);
    }
    if (lender_) lender_->TakeBack(*level.parent);
    levels_.pop_back();
  }
}

void TreeWalk::Match(WalkLevel& level, const SourceEntry& entry) {
  Item* item = nullptr;
  if (const auto match = level.unmatched.extract(entry.name)) {
    item = match.mapped();
    base_fields_ = *item;
  } else {
    item = &level.parent->AddChild(std::make_unique<Item>());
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
