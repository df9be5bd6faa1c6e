/*
 * Works out again what follows from the trees of tables: overlaps, the fit of links, numbers, the
 * list of holders, free space and what may be created. Recalculate does this for each present disk
 * whose tree can be read, and then assigns the scheme letters once for the whole computer. Only
 * the disk named by the caller gets the full flags and can be written. NotifyChanged turns two
 * plain answers, modified and structure, into those flags.
 */
#include "disks/holders/recalculation.h"

#include <algorithm>

#include "disks/holders/computer.h"
#include "disks/holders/drive_letters.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_holder.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/table_io.h"

namespace disks {
namespace {

// Numbers the partitions of one disk, and clears their letters.
class Numbering {
 public:
  void Run(table_holder& root) { NumberTable(root, {}); }

 private:
  // The systems behind schemes 1 and 2 follow only one link of each table, and no hidden one.
  struct Reach {
    // Lasts while each link on the way down is visible and of type 0x05.
    bool scheme1 = true;
    // Lasts while each link on the way down is visible, of either extended type.
    bool scheme2 = true;
  };

  // Numbers a table's own partitions before entering its links, so they still see the reach given
  // to the table. With a visible 0x0F link followed by a visible 0x05 link, scheme 2 follows the
  // first and scheme 1 the second.
  void NumberTable(table_holder& table, Reach reach) {
    for (const TableEntry& entry : table.Entries()) {
      if (partition_holder* partition = AsPartition(entry.child.get())) Number(*partition, reach);
    }
    for (const TableEntry& entry : table.Entries()) {
      if (!entry.Table()) continue;
      const bool visible = entry.hiding == EntryHiding::kVisible;
      const bool plain = entry.stored.type == partition_type::kExtended;
      NumberTable(*entry.Table(), {reach.scheme1 && visible && plain, reach.scheme2 && visible});
      if (visible && plain) reach.scheme1 = false;
      if (visible) reach.scheme2 = false;
    }
  }

  void Number(partition_holder& partition, Reach reach) {
    partition.ResetLetters();
    // A primary partition is numbered by its slot, so index 2 gives 3 even if the slots before it
    // are empty. Logical ones count on from kFirstLogicalNumber.
    partition.SetNumber(0, partition.IsPrimary() ? partition.Index() + 1 : next_[0]++);
    // A blanked partition keeps its scheme 0 number and uses up none in the other schemes.
    if (partition.Hidden() == EntryHiding::kBlanked) return;
    if (reach.scheme1) partition.SetNumber(1, next_[1]++);
    if (reach.scheme2) partition.SetNumber(2, next_[2]++);
  }

  std::array<uint32_t, kNumberSchemes> next_{kFirstLogicalNumber, 1, 1};
};

// The sector at `end` no longer belongs to the extent, so neighbours share a bound.
struct Extent {
  uint64_t begin;
  uint64_t end;
};

// Whether the entry claims sectors about which the tree does not tell everything.
bool ClaimsUnknownSectors(const TableEntry& entry) {
  if (!entry.stored.IsUsed()) return false;
  return !entry.child || (entry.Table() && HealthOf(*entry.Table()) == ChainHealth::kBroken);
}

std::vector<Extent> OccupiedExtents(const stddisk& disk) {
  std::vector<Extent> extents;
  for (const holder* item : disk.Holders()) extents.push_back({item->Begin(), item->End()});
  // Sectors claimed by an entry of the MBR without a full tree behind it must not be offered as
  // free, so the stored range is used for them.
  for (const TableEntry& entry : disk.GetRootTableHolder()->Entries()) {
    if (!ClaimsUnknownSectors(entry)) continue;
    const uint64_t begin = entry.stored.first_sector;
    extents.push_back({begin, begin + entry.stored.sector_count});
  }
  std::ranges::sort(extents, {}, &Extent::begin);
  return extents;
}

void AddFreeSpace(stddisk& disk, Extent gap) {
  // Also keeps `gap.end - 1` below from wrapping at 0.
  if (gap.begin >= gap.end) return;
  const auto first = RoundPosition(Rounding::kCylinderOrNextTrackStart, gap.begin, disk.geometry());
  const auto last = RoundPosition(Rounding::kDownToCylinderEnd, gap.end - 1, disk.geometry());
  // Rounding moves the bounds inwards, and a gap too small to keep a usable stretch yields no
  // holder.
  if (!first || !last || *first > *last) return;
  disk.AdoptHolder(std::make_unique<holder>(&disk, *first, *last - *first + 1));
}

void FindFreeSpace(stddisk& disk) {
  const uint64_t disk_end = disk.TableSectorLimit();
  // Behind its boot sector every sector of a disk that one volume fills is that volume's: its
  // region is the rest of the disk, of which no track or cylinder is kept for a new partition,
  // since the disk takes none.
  if (disk.GetUnsupported() == partition_type::kWholeDiskVolume) {
    constexpr uint64_t kBootSector = 1;
    if (disk_end > kBootSector) {
      disk.AdoptHolder(std::make_unique<holder>(&disk, kBootSector, disk_end - kBootSector));
    }
    return;
  }
  // The furthest end met so far. Extents may overlap: after 63 to 1000 and 500 to 800 it stays at
  // 1000, so a next one from 2000 leaves the gap 1000 to 2000.
  uint64_t covered = 0;
  for (const Extent& extent : OccupiedExtents(disk)) {
    AddFreeSpace(disk, {covered, std::min(extent.begin, disk_end)});
    covered = std::max(covered, extent.end);
  }
  AddFreeSpace(disk, {covered, disk_end});
}

// The region must contain the start of a cylinder; one that ends before the next start cannot take
// a logical partition.
bool FitsLogical(const holder* item) {
  if (!item->IsFree() || !item->OwnerDisk()) return false;
  const auto start =
      RoundPosition(Rounding::kUpToCylinderStart, item->Begin(), item->OwnerDisk()->geometry());
  return start && *start < item->End();
}

// An entry counts as free when everything behind it is hidden.
bool CountsAsFree(const TableEntry& entry) {
  if (!entry.stored.IsUsed()) return true;
  // A used entry without a holder is not free, since what it covers is unknown. A link must itself
  // be hidden and have no visible partition at any depth.
  return entry.child && entry.child->hide_state != HideState::kVisible &&
         std::ranges::none_of(TreeHolders(entry.Table()), [](const holder* item) {
           return item->IsPartition() && item->hide_state == HideState::kVisible;
         });
}

// All flags stay false without a valid root or any free region. A free slot allows both kinds, and
// an existing link allows logical ones. With three other partitions and an intact link the slots
// are used up, so logical is allowed and preferred, provided a free region fits it.
CreationFlags FindCreationFlags(const stddisk& disk, const table_holder& root) {
  CreationFlags flags;
  if (!root.IsValid() || std::ranges::none_of(disk.Holders(), &holder::IsFree)) return flags;

  bool has_broken_chain = false;
  for (const TableEntry& entry : root.Entries()) {
    const bool is_link = IsExtendedType(entry.stored.type);
    if (CountsAsFree(entry)) {
      flags.primary = flags.logical = true;
    } else if (is_link) {
      flags.logical = true;
      has_broken_chain |= ClaimsUnknownSectors(entry);
    } else if (IsHideableType(entry.stored.type)) {
      flags.prefer_logical = true;
    }
  }
  flags.prefer_logical |= !flags.primary;
  // With a broken chain nothing logical is offered, even if another slot is free.
  if (has_broken_chain || std::ranges::none_of(disk.Holders(), FitsLogical)) {
    flags.logical = flags.prefer_logical = false;
  }
  return flags;
}

bool RecalculateDisk(stddisk& disk, table_holder& root, Recalc flags) {
  // The list goes first, because dropping tables can destroy holders it points to. Links are
  // refitted before the write so that the disk gets their new extents. Free space needs the
  // finished list, and the creation flags need the free space.
  disk.ClearHolders();
  MarkOverlaps(root);
  if (HasFlag(flags, Recalc::kStructure)) DropEmptyTables(root);
  RefitLinks(root);
  // A failed write is only remembered: the rest still runs, so the lists match the tree.
  const bool written = !HasFlag(flags, Recalc::kWrite) || WriteDirtyTables(disk);

  uint32_t sequence = 0;
  for (holder* item : TreeHolders(&root)) item->sequence = sequence++;
  Numbering().Run(root);
  ListVisibleHolders(disk);
  FindFreeSpace(disk);
  disk.Tables()->creation = FindCreationFlags(disk, root);
  return written;
}

}  // namespace

bool Recalculate(da_computer* computer, Recalc flags, stddisk* disk) {
  if (!computer || !computer->IsEditable()) return false;

  const Recalc for_others = disk ? Recalc::kNone : flags & Recalc::kStructure;
  // A named disk that is not present would be missed by the loop, so success is ruled out at the
  // start, except for the easy-volume disk.
  bool written = !disk || disk->IsPresent() || disk->IsEasyVolDisk();
  computer->any_creatable = false;
  for (stddisk* each : computer->PresentDisks()) {
    table_holder* root = ReadHolderTree(*each);
    if (!root) continue;
    // `&=` does not cut the evaluation short, so a failure on one disk does not keep the next from
    // being recalculated.
    written &= RecalculateDisk(*each, *root, each == disk ? flags : for_others);
    const CreationFlags creation = each->GetCreationFlags();
    computer->any_creatable |= creation.primary || creation.logical;
  }
  AssignSchemeLetters(*computer);
  return written;
}

// With a null disk nothing is written even if `modified` is set, since the write flag reaches only
// a named disk.
bool NotifyChanged(da_computer* computer, bool modified, stddisk* disk, bool structure) {
  Recalc flags = structure ? Recalc::kStructure : Recalc::kNone;
  if (modified) flags |= Recalc::kWrite;
  return Recalculate(computer, flags, disk);
}

bool IsCreatablePrimary(const holder& item) {
  return item.IsFree() && item.OwnerDisk() && item.OwnerDisk()->GetCreationFlags().primary;
}

bool IsCreatableLogical(const holder& item) {
  // FitsLogical must come first: it also makes sure that there is an owner disk.
  return FitsLogical(&item) && item.OwnerDisk()->GetCreationFlags().logical;
}

}  // namespace disks
