// Listing, creating, deleting, moving and changing partitions in one disk's tables. Free space is
// offered in whole cylinders; a primary starts on a track, an EBR on a cylinder and its logical
// partition one track later.
#include <algorithm>

#include "disks/holders/chs.h"
#include "disks/mbr/disk_layout.h"

namespace Fdisk::Mbr {

namespace {

// The numbers reach disks::RoundPosition through a cast to disks::Rounding, so they must keep
// matching that enum.
enum Move {
  kNextCylinderStart = 0,
  kCylinderStart = 1,
  kUpToCylinder = 2,
  kDownToCylinderEnd = 3,
  kNextTrackStart = 4,
  kUpToTrack = 5,
};

// For lookups a table record is one sector long: only its table sector is its own.
uint64_t LookupEnd(const Partition& record) {
  // Counting one sector lets a search inside an extended partition pass over its table. With a
  // table at 63 and a logical partition at 126, a lookup of 126 skips the table because 64 is not
  // past 126.
  return record.IsTable() ? record.start() + 1 : record.end();
}

}  // namespace

// On failure the sector is left as it came, and callers that ignore the result depend on that. A
// geometry with zero sectors per track cannot be rounded.
bool DiskLayout::TryRound(int mode, uint64_t& sector) const {
  const ChsAddress& geometry = disk_->geometry();
  if (geometry.sector == 0) return false;
  const std::optional<uint64_t> moved =
      disks::RoundPosition(static_cast<disks::Rounding>(mode), sector, geometry);
  if (!moved) return false;
  sector = *moved;
  return true;
}

uint64_t DiskLayout::Round(int mode, uint64_t sector) const {
  TryRound(mode, sector);
  return sector;
}

// Gives the first record that ends past the sector, so it either covers the sector or lies after
// it; callers compare its start to tell which. Index 0, the root, is left out.
size_t DiskLayout::FindByStart(uint64_t sector) const {
  for (size_t i = 1; i < partitions_.size(); ++i) {
    if (LookupEnd(partitions_[i]) > sector) return i;
  }
  return partitions_.size();
}

size_t DiskLayout::FindDataAt(uint64_t start) const {
  for (size_t i = 1; i < partitions_.size(); ++i) {
    if (!partitions_[i].IsTable() && partitions_[i].start() == start) return i;
  }
  return partitions_.size();
}

size_t DiskLayout::RequireDataAt(uint64_t start) const {
  const size_t index = FindDataAt(start);
  if (index == partitions_.size()) throw Error(ErrorCode::kNoPartitionThere);
  return index;
}

size_t DiskLayout::FindParent(size_t index) const {
  const uint64_t table = partitions_[index].table_sector();
  if (table == 0) return 0;
  const size_t parent = FindByStart(table);
  if (parent == partitions_.size() || partitions_[parent].start() != table) {
    throw Error(ErrorCode::kNoPartitionThere);
  }
  return parent;
}

size_t DiskLayout::FindChainHead(size_t index) const {
  const size_t head = FindByStart(partitions_[index].chain_base());
  if (head == partitions_.size()) throw Error(ErrorCode::kNoPartitionThere);
  return head;
}

void DiskLayout::PutIntoParent(size_t index) {
  const size_t parent = FindParent(index);
  partitions_[parent].PutEntry(partitions_[index], partitions_[index].slot());
}

// One past the data partition that starts last, taken over the whole chain for a primary extended
// partition and over its own table for an EBR link. Without such a partition it is the table's
// sector plus one. Logical partitions 126 to 225 and 300 to 349 give 350.
uint64_t DiskLayout::ExtentEnd(size_t table_index) const {
  const Partition& table = partitions_[table_index];
  uint64_t end = table.start() + 1;
  uint64_t last_start = 0;
  for (const Partition& record : partitions_) {
    if (record.IsTable() || &record == &partitions_[0]) continue;
    const bool member = table.in_mbr() ? record.chain_base() == table.start()
                                       : record.table_sector() == table.start();
    if (member && record.start() >= last_start) {
      last_start = record.start();
      end = record.end();
    }
  }
  return end;
}

void DiskLayout::Rebase(size_t from, uint64_t new_base) {
  const uint64_t old_base = partitions_[from].chain_base();
  for (size_t i = from; i < partitions_.size(); ++i) {
    if (partitions_[i].chain_base() == old_base) partitions_[i].SetBase(new_base);
  }
}

// Equal starts go behind the records already there. The insertion shifts later indices and may
// reallocate, so references into partitions_ must be taken again afterwards.
size_t DiskLayout::Insert(Partition record) {
  const auto place = std::upper_bound(
      partitions_.begin() + 1, partitions_.end(), record.start(),
      [](uint64_t start, const Partition& other) { return start < other.start(); });
  const auto inserted = partitions_.insert(place, std::move(record));
  return static_cast<size_t>(inserted - partitions_.begin());
}

// The region must lie on the disk and within reach of 32-bit entries.
void DiskLayout::CheckRegion(uint64_t start, uint64_t last) const {
  if (start > last || last > disk_->last_sector() || last > UINT32_MAX) {
    throw Error(ErrorCode::kEmptyRegion);
  }
}

// No record of another chain, nor a primary, may lie in [from, to).
void DiskLayout::CheckNoStranger(uint64_t from, uint64_t to, uint64_t chain_base) const {
  for (size_t i = 1; i < partitions_.size(); ++i) {
    const Partition& record = partitions_[i];
    if (record.start() >= from && record.start() < to && record.chain_base() != chain_base) {
      throw Error(ErrorCode::kOverlap);
    }
  }
}

// The position runs along the sorted records, and the stretch before a record becomes a free
// region. A table is not listed and counts for one sector, so unused room inside an extended
// partition comes out as free.
std::vector<Partition> DiskLayout::ListRegions() const {
  std::vector<Partition> regions;
  const uint64_t last = disk_->last_sector();
  const uint64_t end = Round(kDownToCylinderEnd, last);
  uint64_t position = Round(kUpToTrack, 1);
  for (size_t i = 1; i < partitions_.size(); ++i) {
    const Partition& record = partitions_[i];
    // For a start of 0 the subtraction below would wrap around.
    if (record.start() == 0) continue;
    // The last free sector, inclusive. The smaller value keeps the gap off the record when
    // rounding fails and returns the start itself: a record at 2048 then gives 2047.
    const uint64_t gap_end =
        std::min(Round(kDownToCylinderEnd, record.start()), record.start() - 1);
    if (position < gap_end) {
      regions.push_back(Partition::FreeRegion(position, gap_end - position + 1));
    }
    if (!record.IsTable()) regions.push_back(record);
    const uint64_t next = std::min(record.start() + (record.IsTable() ? 1 : record.size()), last);
    position = std::max(position, Round(kUpToTrack, next - 1));
  }
  if (position < end) regions.push_back(Partition::FreeRegion(position, end - position + 1));
  return regions;
}

const Partition& DiskLayout::CreateAt(uint64_t start, uint64_t size, bool primary, uint32_t type,
                                      bool align) {
  if (size == 0) throw Error(ErrorCode::kEmptyRegion);
  if (IsExtendedType(type) || type == 0 || type > 0xFF) throw Error(ErrorCode::kBadType);
  uint64_t last = start + size - 1;
  if (type != kProtective && !TryRound(kDownToCylinderEnd, last)) {
    throw Error(ErrorCode::kNoCylinderEnd);
  }
  return primary ? CreatePrimary(start, size, type, align)
                 : CreateLogical(start, size, type, align);
}

const Partition& DiskLayout::CreatePrimary(uint64_t start, uint64_t size, uint32_t type,
                                           bool align) {
  uint64_t last = start + size - 1;
  if (align) TryRound(kUpToTrack, start);
  // A GPT's protective entry covers the disk exactly, as UEFI asks.
  if (type != kProtective) TryRound(kDownToCylinderEnd, last);
  CheckRegion(start, last);
  size = last - start + 1;
  const size_t next = FindByStart(start);
  if (next != partitions_.size() && partitions_[next].start() < start + size) {
    throw Error(ErrorCode::kOverlap);
  }
  // Nor inside an extended partition, whose table record counts one sector for lookups.
  for (const Partition& record : partitions_) {
    if (record.IsTable() && record.in_mbr() && record.start() < start + size &&
        start < record.end()) {
      throw Error(ErrorCode::kOverlap);
    }
  }
  Partition record(*this, start, size);
  record.SetInMbr(true);
  record.SetStartField(start);
  record.SetType(type);
  // The table entry comes before the insertion: a throw here leaves the list without the new
  // record, and after the move the local record is spent.
  partitions_[0].PutEntry(record, -1);
  return partitions_[Insert(std::move(record))];
}

// The size spans the EBR and the partition together, so the track between them is taken off. With
// 63 sectors per track, an EBR at 16065 and a size of 16065, the data starts at 16128 with a start
// field of 63 and a size of 16002.
Partition DiskLayout::MakeLogicalEntry(uint64_t ebr, uint64_t size, uint32_t type,
                                       uint64_t base) const {
  uint64_t start = ebr;
  if (!TryRound(kNextTrackStart, start)) throw Error(ErrorCode::kEmptyRegion);
  const uint64_t distance = start - ebr;
  if (size <= distance) throw Error(ErrorCode::kEmptyRegion);
  Partition record(*this, start, size - distance);
  record.SetStartField(distance);
  record.SetType(type);
  record.SetTableSector(ebr);
  record.SetChainBase(base);
  return record;
}

// Links a new EBR between parent and next, or behind parent when there is no next. It begins as a
// copy of the parent and so takes over its type, chain base and tail; slot 0 is left for the
// caller to fill.
size_t DiskLayout::InsertEbr(uint64_t start, uint64_t size, size_t parent,
                             std::optional<size_t> next) {
  Partition ebr = partitions_[parent];
  ebr.SetStartField(start - partitions_[parent].chain_base());
  ebr.SetStart(start);
  ebr.SetSize(size);
  ebr.SetInMbr(false);
  ebr.SetStatus(0);
  // The new link takes over the slot that pointed to next, which is read before next is entered in
  // the new table below.
  partitions_[parent].PutEntry(ebr, next ? partitions_[*next].slot() : -1);
  if (next) {
    ebr.PutEntry(partitions_[*next], 1);
  } else {
    ebr.ClearSlot(1);
  }
  ebr.ClearSlot(2);
  ebr.ClearSlot(3);
  ebr.Mark();
  return Insert(std::move(ebr));
}

// The first table behind the region decides the case. A primary extended partition gets a new head
// in front of it, and an EBR link gets a new EBR before it in the chain. With no table behind, the
// region is appended to the last table or founds the first extended partition.
const Partition& DiskLayout::CreateLogical(uint64_t start, uint64_t size, uint32_t type,
                                           bool align) {
  uint64_t last = start + size - 1;
  if (align) TryRound(kUpToCylinder, start);
  TryRound(kDownToCylinderEnd, last);
  CheckRegion(start, last);
  size = last - start + 1;
  const size_t after = FindByStart(start);
  if (after != partitions_.size() && partitions_[after].start() < start + size) {
    throw Error(ErrorCode::kOverlap);
  }
  size_t next = after;
  while (next < partitions_.size() && !partitions_[next].IsTable()) ++next;
  // The region's start serves as a provisional chain base. It is right where the new EBR heads the
  // chain; the branches that insert a link replace it with the base inherited from the parent.
  Partition logical = MakeLogicalEntry(start, size, type, start);

  // A data partition between the region and the old head would end up inside the enlarged extended
  // partition, hence the comparison of after with next.
  if (next < partitions_.size() && partitions_[next].in_mbr()) {
    // The new EBR heads the chain, and the old head becomes its link.
    if (after != next) throw Error(ErrorCode::kOverlap);
    Partition head(*this, start, ExtentEnd(next) - start);
    head.SetInMbr(true);
    head.SetType(kPlainExtended);
    head.SetStartField(start);
    head.SetChainBase(start);
    head.NewTail();
    partitions_[0].PutEntry(head, partitions_[next].slot());
    head.PutEntry(logical, 0);
    Rebase(next, start);
    partitions_[next].SetSize(ExtentEnd(next) - partitions_[next].start());
    head.PutEntry(partitions_[next], 1);
    Insert(std::move(head));
  } else if (next < partitions_.size()) {
    const size_t parent = FindParent(next);
    const size_t ebr = InsertEbr(start, size, parent, next);
    logical.SetChainBase(partitions_[ebr].chain_base());
    partitions_[ebr].PutEntry(logical, 0);
  } else {
    size_t table = partitions_.size();
    for (size_t i = partitions_.size(); i-- > 1;) {
      if (partitions_[i].IsTable()) {
        table = i;
        break;
      }
    }
    if (table == partitions_.size()) {
      // The disk's first logical partition, in an extended partition just as large.
      Partition head(*this, start, size);
      head.SetStartField(start);
      head.SetChainBase(start);
      head.SetType(kPlainExtended);
      head.SetInMbr(true);
      head.NewTail();
      head.PutEntry(logical, 0);
      partitions_[0].PutEntry(head, -1);
      Insert(std::move(head));
    } else {
      // Appended to the chain, whose extended partition grows up to it.
      const size_t head_index = FindChainHead(table);
      const uint64_t base = partitions_[head_index].start();
      // Growing the head up to the new EBR would swallow whatever lies between, so this check
      // comes before the first change to the tables.
      CheckNoStranger(base, start, base);
      const size_t ebr = InsertEbr(start, size, table, std::nullopt);
      logical.SetChainBase(partitions_[ebr].chain_base());
      partitions_[ebr].PutEntry(logical, 0);
      // Looked up again because InsertEbr may have moved the storage. With the head at 16065 and a
      // new EBR of 16065 sectors at 48195, the head's size becomes 64260 - 16065 = 48195.
      Partition& head = partitions_[FindChainHead(ebr)];
      head.SetSize(partitions_[ebr].end() - head.start());
      head.Mark();
      partitions_[0].PutEntry(head, head.slot());
    }
  }
  return partitions_[Insert(std::move(logical))];
}

bool DiskLayout::DeleteAndRepair(uint64_t start) {
  const size_t index = FindByStart(start);
  if (index == partitions_.size() || partitions_[index].start() != start ||
      partitions_[index].IsTable()) {
    throw Error(ErrorCode::kNoPartitionThere);
  }
  const Partition& record = partitions_[index];
  if (record.table_sector() == 0) {
    partitions_[0].ClearSlot(record.slot());
    partitions_.erase(partitions_.begin() + static_cast<ptrdiff_t>(index));
    return false;
  }
  // The index is used again after the erase, which relies on the table sorting ahead of its
  // partition. The slot is read before the erase too, since record refers into the list.
  const size_t parent = FindParent(index);
  partitions_[parent].ClearSlot(record.slot());
  partitions_.erase(partitions_.begin() + static_cast<ptrdiff_t>(index));
  const bool empty = partitions_[parent].state() == EbrState::EbrEmpty;
  if (empty) Repair();
  return empty;
}

// Moves the table's sector while its end stays put. The list is not sorted again, so no other
// record may lie between the old and the new start; Repair checks that before calling.
void DiskLayout::MoveTableStart(size_t index, uint64_t new_start) {
  Partition& table = partitions_[index];
  const uint64_t old_start = table.start();
  const uint64_t end = table.end();
  table.SetStart(new_start);
  table.SetSize(end - new_start);
  for (size_t i = index + 1; i < partitions_.size(); ++i) {
    Partition& record = partitions_[i];
    if (record.table_sector() != old_start) continue;
    record.SetTableSector(new_start);
    // A data entry counts from its table, so its field changes with the move: for data at 32193,
    // going from 16065 to 32130 turns 16128 into 63. A link counts from the chain base and here
    // needs just its new table sector.
    if (!record.IsTable()) {
      record.SetStartField(record.start() - new_start);
      partitions_[index].PutEntry(record, record.slot());
    }
  }
  if (!partitions_[index].in_mbr()) {
    partitions_[index].SetStartField(new_start - partitions_[index].chain_base());
    PutIntoParent(index);
  } else {
    partitions_[index].SetStartField(new_start);
    partitions_[0].PutEntry(partitions_[index], partitions_[index].slot());
    Rebase(index, new_start);
  }
  partitions_[index].Mark();
}

// Draws detached tables up towards the partition they precede and removes empty ones. After an
// erase i stays as it is, because the next record has slid into its place.
void DiskLayout::Repair() {
  for (size_t i = 1; i < partitions_.size();) {
    Partition& record = partitions_[i];
    if (record.IsTable() && record.state() == EbrState::EbrDetached && i + 1 < partitions_.size() &&
        partitions_[i + 1].table_sector() == record.start()) {
      // The target is the start of the cylinder that holds the table's next member. The table
      // moves forward only, and not onto a sector where another record starts or which one covers.
      const uint64_t target = Round(kCylinderStart, partitions_[i + 1].start());
      const size_t occupant = FindByStart(target);
      if (record.start() < target && (occupant == partitions_.size() ||
                                      partitions_[occupant].start() > target || occupant == i)) {
        MoveTableStart(i, target);
      }
      ++i;
      continue;
    }
    if (!(record.IsTable() && record.state() == EbrState::EbrEmpty)) {
      ++i;
      continue;
    }
    const Partition gone = record;
    const uint64_t extent_end = ExtentEnd(i);
    partitions_.erase(partitions_.begin() + static_cast<ptrdiff_t>(i));
    size_t link = partitions_.size();
    for (size_t k = i; k < partitions_.size(); ++k) {
      if (partitions_[k].table_sector() == gone.start()) {
        link = k;
        break;
      }
    }
    const bool has_link = link != partitions_.size();
    if (!gone.in_mbr()) {
      size_t parent = 0;
      if (gone.table_sector() != 0) {
        parent = FindByStart(gone.table_sector());
        if (parent == partitions_.size()) continue;
      }
      if (has_link) {
        partitions_[parent].PutEntry(partitions_[link], gone.slot());
      } else {
        partitions_[parent].ClearSlot(gone.slot());
        const size_t head = FindByStart(gone.chain_base());
        if (head != partitions_.size() && partitions_[head].IsTable()) {
          partitions_[head].SetSize(ExtentEnd(head) - partitions_[head].start());
          partitions_[0].PutEntry(partitions_[head], partitions_[head].slot());
        }
      }
    } else {
      if (!has_link) {
        partitions_[0].ClearSlot(gone.slot());
      } else {
        // The next link becomes the primary extended partition, with an absolute start and the old
        // extent's end. A link at 48195 and an extent ending at 80325 give a size of 32130, and
        // Rebase then moves the rest of the chain to base 48195.
        Partition& next = partitions_[link];
        next.SetTableSector(0);
        next.SetStartField(next.start());
        next.SetSize(extent_end - next.start());
        partitions_[0].PutEntry(next, gone.slot());
        Rebase(link, partitions_[link].start());
      }
      partitions_[0].Mark();
      image_changed_ = true;
    }
  }
}

// The old partition is deleted first so that the new place may overlap it, and a copy supplies its
// type, hidden mode and status byte. The new start and size come back as they are after alignment.
Partition DiskLayout::MoveAt(uint64_t start, uint64_t& new_start, uint64_t& new_size) {
  const Partition old = partitions_[RequireDataAt(start)];
  DeleteAndRepair(start);
  const Partition& created =
      CreateAt(new_start, new_size, old.table_sector() == 0, old.type(), true);
  const uint64_t moved = created.start();
  size_t index = FindDataAt(moved);
  if (old.hidden_mode() != HiddenMode::Visible && old.table_sector() != 0) {
    SetHiddenAt(moved, old.hidden_mode());
    index = FindDataAt(moved);
  }
  partitions_[index].SetStatus(old.entry().status);
  PutIntoParent(index);
  new_start = partitions_[index].start();
  new_size = partitions_[index].size();
  return partitions_[index];
}

void DiskLayout::ResizeAt(uint64_t start, uint64_t new_size) {
  const size_t index = RequireDataAt(start);
  if (new_size == 0) throw Error(ErrorCode::kEmptyRegion);
  const uint64_t last = start + new_size - 1;
  CheckRegion(start, last);
  if (index + 1 < partitions_.size() && partitions_[index + 1].start() <= last) {
    throw Error(ErrorCode::kOverlap);
  }
  const bool primary = partitions_[index].table_sector() == 0;
  if (primary) {
    for (const Partition& record : partitions_) {
      if (record.IsTable() && record.in_mbr() && record.start() > start && record.start() <= last) {
        throw Error(ErrorCode::kOverlap);
      }
    }
  }
  partitions_[index].SetSize(new_size);
  PutIntoParent(index);
  if (primary) return;
  const uint64_t end = partitions_[index].end();
  const size_t ebr = FindParent(index);
  if (!partitions_[ebr].in_mbr()) {
    partitions_[ebr].SetSize(end - partitions_[ebr].start());
    PutIntoParent(ebr);
  }
  const size_t head = FindChainHead(index);
  // The extended partition grows with the logical partition but does not shrink: if it ends at
  // 5000 and the partition now ends at 4000, it stays.
  if (partitions_[head].end() < end) {
    partitions_[head].SetSize(end - partitions_[head].start());
    partitions_[0].PutEntry(partitions_[head], partitions_[head].slot());
  }
}

const Partition& DiskLayout::SetTypeAt(uint64_t start, uint32_t type) {
  const size_t index = RequireDataAt(start);
  if (IsExtendedType(type) || type == 0) throw Error(ErrorCode::kBadType);
  partitions_[index].SetType(type);
  PutIntoParent(index);
  return partitions_[index];
}

Partition DiskLayout::SetHiddenAt(uint64_t start, HiddenMode mode) {
  const size_t index = RequireDataAt(start);
  partitions_[index].SetHiddenMode(mode);
  PutIntoParent(index);
  return partitions_[index];
}

// The conversion deletes and creates anew, so boundaries may shift. Going logical, the start is
// rounded up to a cylinder and the data begins a track later; going primary, the start may move
// down into the room of a removed EBR.
Partition DiskLayout::SetPrimaryAt(uint64_t start, bool primary) {
  const Partition old = partitions_[RequireDataAt(start)];
  if ((old.table_sector() == 0) == primary) return old;
  if (!primary) {
    DeleteAndRepair(start);
    const uint64_t moved = CreateLogical(old.start(), old.size(), old.type(), true).start();
    if (old.hidden_mode() != HiddenMode::Visible) SetHiddenAt(moved, old.hidden_mode());
    const size_t index = FindDataAt(moved);
    partitions_[index].SetStatus(old.entry().status);
    PutIntoParent(index);
    return partitions_[index];
  }
  const uint64_t ebr = old.table_sector();
  DeleteAndRepair(start);
  uint64_t new_start = Round(kUpToCylinder, old.start());
  if (ebr < new_start) {
    bool ebr_gone = true;
    for (const Partition& record : partitions_) ebr_gone = ebr_gone && record.start() != ebr;
    if (ebr_gone) new_start = FindByStart(ebr) == 1 ? Round(kUpToTrack, 1) : ebr;
  }
  // Rounding up to a cylinder may pass the old start, and the primary would then lose its first
  // sectors.
  if (new_start > old.start()) new_start = old.start();
  // A primary has no hidden mode of its own: the type stays visible.
  const uint64_t moved = CreatePrimary(new_start, old.end() - new_start, old.type(), true).start();
  const size_t index = FindDataAt(moved);
  partitions_[index].SetStatus(old.entry().status);
  PutIntoParent(index);
  return partitions_[index];
}

}  // namespace Fdisk::Mbr
