/*
 * Keeps the list of objects to move in four group vectors that are read as one long sequence, and
 * keeps running counts and byte sums beside it. Adding an entry updates most totals at once but
 * only marks the hard-link sums as stale. The next request for sums or for the next entry to move
 * recomputes them, which also sorts the hard-link group, so an index into that group holds only
 * until then. The filtered view stores such indexes rather than entries.
 */
#include "engine/merge/object_table.h"

#include <algorithm>

namespace parter_operation {
namespace {

// The values index groups_, and At walks the groups in this order, so renumbering them changes the
// order of the move.
enum Group : size_t { kCompressed, kOthers, kHardLinks, kFolders };

constexpr uint32_t kTypesAlone = 0x1E0000;  // devices, other objects and links

// Type in the high half, flags in the low: a compressed file (0x01, 0x800) gives 0x10800.
uint32_t FlagsOf(const ObjectEntry& entry) { return entry.record.type << 16 | entry.record.flags; }

}  // namespace

void MoverContainerObjectsList::SetFilter(uint32_t mask) {
  if (mask == mask_) return;
  mask_ = mask;
  selected_.clear();
  for (size_t index = 0; index < table_.size(); ++index) {
    // A mask of 0x10800 selects that file because both halves match; a link, 0x10 << 16 =
    // 0x100000, needs only its type bit.
    const uint32_t matching = FlagsOf(table_.At(index)) & mask;
    if (((matching >> 16) != 0 && (matching & 0xFFFF) != 0) || (matching & kTypesAlone) != 0) {
      selected_.push_back(index);
    }
  }
}

std::u16string MoverContainerObjectsList::GetFolder(uint32_t index) const {
  return table_.Path(table_.At(selected_.at(index)).source_folder);
}

std::u16string MoverContainerObjectsList::GetName(uint32_t index) const {
  return table_.At(selected_.at(index)).name;
}

std::u16string MoverContainerObjectsList::GetPath(uint32_t index) const {
  // Nothing is put between the two, so the folder path must bring its own trailing separator.
  return GetFolder(index) + GetName(index);
}

uint32_t MoverContainerObjectsList::GetFlags(uint32_t index) const {
  return FlagsOf(table_.At(selected_.at(index)));
}

uint32_t ObjectTable::PathIndex(std::u16string_view path) {
  if (const auto found = path_map_.find(path); found != path_map_.end()) return found->second;
  const uint32_t index = paths_.size();
  paths_.emplace_back(path);
  path_map_.emplace(paths_.back(), index);
  return index;
}

void ObjectTable::Add(const ObjectRecord& record, std::u16string_view source_folder,
                      std::u16string_view name, std::u16string_view target_folder,
                      uint32_t result) {
  ObjectEntry entry{.source_folder = PathIndex(source_folder),
                    .target_folder = PathIndex(target_folder),
                    .name = std::u16string(name),
                    .record = record,
                    .status = result};
  // Taken now because the entry is moved from at the end.
  const bool hard_link = entry.IsHardLink();
  const auto add = [&](uint64_t SizeSums::*sum) {
    allocated_.*sum += record.allocated;
    needed_.*sum += record.needed;
  };
  if (entry.HasSeveralNames() && record.file_id == 0) add(&SizeSums::multi_link_without_id);

  if (record.type == object_type::kLink) ++link_count_;
  if ((record.flags & object_flag::kSparse) != 0) ++sparse_count_;
  if ((record.flags & object_flag::kCompressed) != 0) ++compressed_count_;
  if ((record.flags & object_flag::kEncrypted) != 0) ++encrypted_count_;
  if ((record.flags & object_flag::kUnreadable) != 0) ++unreadable_count_;

  if (hard_link) {
    LinkCount& count = hard_link_map_[record.file_id];
    // The first name seen sets the link count that the names found are later compared with.
    if (count.seen++ == 0) count.links = record.links;
  } else {
    add(&SizeSums::not_hard_links);
  }
  add(&SizeSums::all);
  if (IsProblem(result)) ++problem_count_;
  if (IsFinished(result)) ++finished_count_;
  ++entry_count_;
  dirty_ = true;

  Group group = kOthers;
  if (record.type == object_type::kFolder) {
    group = kFolders;
  } else if (hard_link) {
    // Tested before compression, so that all names of a file land in one group, where the sums can
    // count them as a run.
    group = kHardLinks;
  } else if ((record.flags & object_flag::kCompressed) != 0) {
    group = kCompressed;
  }
  groups_[group].push_back(std::move(entry));
}

ObjectEntry& ObjectTable::At(size_t index) {
  return const_cast<ObjectEntry&>(std::as_const(*this).At(index));
}

const ObjectEntry& ObjectTable::At(size_t index) const {
  for (const std::vector<ObjectEntry>& group : groups_) {
    if (index < group.size()) return group[index];
    // With group sizes 3 and 4, index 5 becomes 2 in the second group.
    index -= group.size();
  }
  throw std::out_of_range("object index");
}

void ObjectTable::RecomputeHardLinkSums() {
  for (SizeSums* sums : {&allocated_, &needed_}) sums->hard_linked_once = sums->linked_outside = 0;
  std::vector<ObjectEntry>& links = groups_[kHardLinks];
  const auto all_inside = [&](const ObjectEntry& entry) {
    const LinkCount& count = hard_link_map_.at(entry.record.file_id);
    return count.seen == count.links;
  };
  // Files with all their names in the table come first; within each part the file id brings the
  // names of one file together, as the loop below requires.
  std::ranges::stable_sort(links, [&](const ObjectEntry& a, const ObjectEntry& b) {
    const bool a_inside = all_inside(a);
    const bool b_inside = all_inside(b);
    if (a_inside != b_inside) return a_inside;
    return a.record.file_id < b.record.file_id;
  });
  for (size_t index = 0; index < links.size();) {
    const ObjectEntry& first = links[index];
    const LinkCount& count = hard_link_map_.at(first.record.file_id);
    allocated_.hard_linked_once += first.record.allocated;
    needed_.hard_linked_once += first.record.needed;
    if (count.seen != count.links) {
      allocated_.linked_outside += first.record.allocated;
      needed_.linked_outside += first.record.needed;
    }
    // Skips the file's other names: with 2 of 3 links seen, its size counts once in both sums and
    // the index moves on by 2.
    index += std::max<uint32_t>(count.seen, 1);
  }
  dirty_ = false;
}

std::pair<const SizeSums&, const SizeSums&> ObjectTable::Sums() {
  if (dirty_) RecomputeHardLinkSums();
  return {allocated_, needed_};
}

std::optional<size_t> ObjectTable::NextSelectable() {
  // Sorting must come before the search, or entries would shift under the cursor.
  if (dirty_) RecomputeHardLinkSums();
  for (; cursor_ < entry_count_; ++cursor_) {
    const uint32_t status = At(cursor_).status;
    if (status == entry_status::kListed || status == entry_status::kMoving) return cursor_;
  }
  return std::nullopt;
}

void ObjectTable::SetStatus(size_t index, uint32_t status) {
  ObjectEntry& entry = At(index);
  // The difference is -1, 0 or 1, so a change from kFailed to kMoved lowers the problem count and
  // leaves the finished count alone.
  problem_count_ += IsProblem(status) - IsProblem(entry.status);
  finished_count_ += IsFinished(status) - IsFinished(entry.status);
  entry.status = status;
}

ObjectsList& ObjectTable::View() {
  if (!view_) view_ = std::make_unique<MoverContainerObjectsList>(*this);
  return *view_;
}

}  // namespace parter_operation
