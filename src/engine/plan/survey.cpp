/*
 * Reads the state of disks and their extents by moving the engine's selection about as a trial.
 * KeptSelection puts the caller's selection back, so these functions can be called in the middle
 * of planning, and they then see the disk as planned. Lists of disks and extents come from
 * stepping the engine on until it selects nothing. Faults in partition tables come from the disk
 * holders instead, looked up by the same handles.
 */
#include "engine/plan/survey.h"

#include <algorithm>

#include "disks/bridge/table_faults.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "engine/plan/marks.h"

namespace plan {
namespace {

bool HasUnreadTable(uint32_t handle) {
  const disks::stddisk* disk = disks::FindDiskByHandle(handle);
  return disk && disks::UnreadTable(*disk);
}

}  // namespace

DiskFacts DiskFacts::Of(uint32_t disk) {
  const KeptSelection kept;
  const Trial trial;
  da_api_set(DaId::cur_disk, disk);
  // A disk that cannot be selected yields default facts instead of those of some other disk.
  if (!da_api_get(DaId::cur_disk)) return {};
  // The engine gives the last sector and the last head, counted from zero, so a disk_size1 of 999
  // means 1000 sectors.
  return {.sectors = da_api_get(DaId::disk_size1).As<uint64_t>() + 1,
          .heads = da_api_get(DaId::max_head).Number() + 1,
          .sectors_per_track = da_api_get(DaId::max_sect),
          .writable = da_api_get(DaId::disk_is_read_write).As<bool>(),
          .tables_unread = HasUnreadTable(disk),
          .whole = da_api_get(DaId::disk_is_copied).As<bool>(),
          .whole_volume = da_api_get(DaId::disk_whole_volume).As<bool>()};
}

Extent Extent::OfSelection() {
  return {.name = da_api_get(DaId::holder).Get<DaHolder>(),
          .disk = da_api_get(DaId::disk),
          .begin = da_api_get(DaId::begin),
          .size = da_api_get(DaId::size),
          .type = da_api_get(DaId::type).As<uint8_t>()};
}

bool Extent::IsKeepvault() const {
  return IsPartition() && type == disks::partition_type::kKeepvault;
}

std::vector<Extent> ExtentsOf(uint32_t disk) {
  const KeptSelection kept;
  const Trial trial;
  std::vector<Extent> extents;
  da_api_set(DaId::cur_disk, disk);
  // Clearing the holder makes the first step land on the disk's first extent; the walk ends when a
  // step leaves none selected.
  da_api_set(DaId::holder, 0);
  for (da_api_set(DaId::next_disk); da_api_get(DaId::holder); da_api_set(DaId::next_disk)) {
    extents.push_back(Extent::OfSelection());
  }
  // Callers rely on this order, such as the search for the first free space.
  std::ranges::stable_sort(extents, {}, &Extent::begin);
  return extents;
}

std::vector<Extent> PartitionsOf(uint32_t disk) {
  std::vector<Extent> extents = ExtentsOf(disk);
  std::erase_if(extents, std::not_fn(&Extent::IsPartition));
  return extents;
}

// The caller chooses the computer beforehand, as LocalDisks does.
std::vector<uint32_t> DisksOfSelectedComputer() {
  const KeptSelection kept;
  const Trial trial;
  std::vector<uint32_t> handles;
  da_api_set(DaId::cur_disk, 0);
  for (da_api_set(DaId::disk_next); da_api_get(DaId::cur_disk); da_api_set(DaId::disk_next)) {
    handles.push_back(da_api_get(DaId::cur_disk));
  }
  return handles;
}

std::vector<uint32_t> LocalDisks() {
  const KeptSelection kept;
  const Trial trial;
  da_api_set(DaId::computer_local);
  return DisksOfSelectedComputer();
}

namespace {

// Of the local disks, each with the number that the user counts it by; all for a `handle` of 0.
std::vector<Processor::String> TableFaultsOfLocal(uint32_t handle) {
  std::vector<Processor::String> lines;
  for (uint32_t number = 0; const uint32_t local : LocalDisks()) {
    // Counted before any disk is skipped, so the third disk is number 3 even when it is the only
    // one asked for.
    ++number;
    disks::stddisk* disk = disks::FindDiskByHandle(local);
    if (!disk || (handle != 0 && local != handle)) continue;
    for (Processor::String& line : disks::TableFaultLines(*disk, number)) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace

std::vector<Processor::String> LocalTableFaults() { return TableFaultsOfLocal(0); }

std::vector<Processor::String> LocalTableFaultsOf(uint32_t handle) {
  // A handle of 0 must be caught here, because the helper would take it to mean every local disk.
  return handle == 0 ? std::vector<Processor::String>{} : TableFaultsOfLocal(handle);
}

// Gives nothing for a handle that is not among the local disks. The number is again the disk's
// position in the full list.
std::optional<Processor::String> UnreadTableOfLocal(uint32_t handle) {
  for (uint32_t number = 0; const uint32_t local : LocalDisks()) {
    ++number;
    if (local != handle) continue;
    disks::stddisk* disk = disks::FindDiskByHandle(local);
    if (!disk) return std::nullopt;
    disks::ReadHolderTree(*disk);
    return disks::UnreadTableLine(*disk, number);
  }
  return std::nullopt;
}

}  // namespace plan
