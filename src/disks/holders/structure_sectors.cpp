#include "disks/holders/structure_sectors.h"

#include <algorithm>
#include <iterator>

#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/plain_disk.h"
#include "disks/holders/table_io.h"
#include "disks/holders/whole_disk_volume.h"

namespace disks {
namespace {

constexpr uint64_t kLargestBootArea = 2048;

bool IsSound(table_holder* root) {
  const auto is_faulty = [](const holder* item) { return item->errors != StructError::kNone; };
  return root && root->IsValid() && std::ranges::none_of(TreeHolders(root), is_faulty);
}

uint32_t BootAreaOf(const stddisk& disk, table_holder* root) {
  uint64_t end = std::min(kLargestBootArea, disk.sector_count());
  for (const holder* item : TreeHolders(root)) {
    if (item->Begin() != 0) end = std::min<uint64_t>(end, item->Begin());
  }
  return static_cast<uint32_t>(end);
}

std::vector<SectorRange> Gaps(const stddisk& disk) {
  std::vector<SectorRange> gaps;
  uint64_t covered = 0;
  const auto add_gap_before = [&](uint64_t end) {
    if (covered < end) gaps.push_back({covered, end - covered});
  };
  for (const holder* item : disk.Holders()) {
    if (!item->IsPartition()) continue;
    add_gap_before(item->Begin());
    covered = std::max(covered, item->End());
  }
  add_gap_before(disk.sector_count());
  return gaps;
}

// The gaps, and every table that the tree reads from a sector inside a listed partition: an entry
// of damaged tables may name a partition's own sector (a boot sector reads as an EBR), or sector 0
// itself, and the partition's image need not hold that sector, or not as the tables read it now.
// A restore writes these after the partitions, and reads the tables as the backup did.
std::vector<SectorRange> GapsAndTables(stddisk& disk, table_holder* stored) {
  std::vector<SectorRange> ranges = Gaps(disk);
  const auto in_gap = [&](uint64_t sector) {
    return std::ranges::any_of(ranges, [&](const SectorRange& gap) {
      return gap.first <= sector && sector - gap.first < gap.count;
    });
  };
  std::vector<holder*> tables = TreeHolders(stored);
  if (disk.Tables())
    std::ranges::copy(TreeHolders(disk.Tables()->Baseline()), std::back_inserter(tables));
  for (const holder* item : tables) {
    if (!item->IsTable() || item->Begin() >= disk.sector_count()) continue;
    if (!in_gap(item->Begin())) ranges.push_back({item->Begin(), 1});
  }
  std::ranges::sort(ranges, {}, &SectorRange::first);
  return ranges;
}

std::vector<SectorRange> TableSectors(stddisk& disk) {
  // The model drops empty EBRs, but the links on the disk still lead through them.
  const StoredTables stored = ReadStoredTables(disk);
  if (MustBeImagedWhole(disk) || !IsSound(stored.root.get())) {
    return GapsAndTables(disk, stored.root.get());
  }

  std::vector<SectorRange> ranges{{0, BootAreaOf(disk, stored.root.get())}};
  for (const holder* item : TreeHolders(stored.root.get())) {
    if (item->IsTable() && !item->IsMbr()) ranges.push_back({item->Begin(), 1});
  }
  std::ranges::sort(ranges, {}, &SectorRange::first);
  return ranges;
}

}  // namespace

bool HasSoundTables(const stddisk& disk) {
  return disk.Tables() && IsSound(disk.Tables()->Baseline());
}

bool MustBeImagedWhole(const stddisk& disk) {
  if (!disk.Tables()) return false;
  return !HasSoundTables(disk) || std::ranges::none_of(BaselineHolders(disk), &holder::IsPartition);
}

uint32_t BootAreaSectors(const stddisk& disk) {
  return BootAreaOf(disk, disk.GetRootTableHolder());
}

std::vector<SectorRange> StructureSectors(stddisk& disk, Structure which) {
  if (!ReadHolderTree(disk)) return {};
  if (which == Structure::kBootArea) return {{0, BootAreaOf(disk, disk.Tables()->Baseline())}};
  // A volume that fills the disk from its sector 0 is all that the disk holds: the sectors behind
  // one restored onto a larger disk are no part of it, but for the copy of its boot sector that
  // NTFS keeps in the disk's last sector.
  if (disk.GetUnsupported() == partition_type::kWholeDiskVolume) {
    std::vector<SectorRange> ranges{{0, WholeDiskVolumeSectors(disk)}};
    if (const std::optional<uint64_t> copy = WholeDiskVolumeCopyBehind(disk)) {
      ranges.push_back({*copy, 1});
    }
    return ranges;
  }
  return which == Structure::kGaps ? Gaps(disk) : TableSectors(disk);
}

uint64_t StructureSectorCount(stddisk& disk, Structure which) {
  uint64_t total = 0;
  for (const SectorRange& range : StructureSectors(disk, which)) total += range.count;
  return total;
}

}  // namespace disks
