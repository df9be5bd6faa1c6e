/*
 * Serves a disk region's columns and comparisons from values read out of the engine's single
 * selection. Select walks the holders of one disk to reach the region, and Load copies the size,
 * sector size, unsupported type and write state of whatever holder is then selected. The MBR and
 * free-space kinds answer the title column themselves and hand columns they don't treat specially
 * to DiskSpaceImpl.
 */
#include "operations/model/region_impl.h"

#include "disks/holders/partition_types.h"
#include "operations/model/selection.h"
#include "texts/disk_model.h"

namespace DaProcessor {
namespace {

// A type without a name here gives nullopt, and DiskSpaceImpl then has no title text to offer
// either.
std::optional<String> UnsupportedPartitioningName(uint8_t type) {
  switch (type) {
    case disks::partition_type::kDynamicDisk:
      return texts::kDynamicDisk;
    case disks::partition_type::kRollbackOverlay:
      return texts::kRollbackOverlay;
    case disks::partition_type::kShiftingOverlay:
      return texts::kShiftingOverlay;
    case disks::partition_type::kRelocatingOverlay:
      return texts::kRelocatingOverlay;
    case disks::partition_type::kGpt:
      return texts::kGuidPartitionTable;
    case disks::partition_type::kWholeDiskVolume:
      return texts::kWholeDiskVolumeRegion;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool DiskSpaceImpl::Select() {
  da_api_set(DaId::cur_disk, place_.disk);
  da_api_set(DaId::sort_disk, place_.disk);
  // Holder 0 puts the walk back at the start of the disk, so the result doesn't depend on what was
  // selected before. A search that finds nothing ends with no holder selected and the disk still
  // switched.
  da_api_set(DaId::holder, 0);
  while (NextHolder(DaId::next_disk)) {
    if (da_api_get(DaId::begin) == place_.begin) return true;
  }
  return false;
}

bool DiskSpaceImpl::IsSelected() {
  return da_api_get(DaId::disk) == place_.disk && da_api_get(DaId::begin) == place_.begin;
}

// The size counts as well as the place: regions of 100 and 200 sectors that both begin at sector
// 63 of one disk are unrelated. An object that is no DiskSpace gives a null reference, which is
// tested before it is used.
TreeRelation DiskSpaceImpl::GetRelation(CompareTree* other) {
  const AutoRef<DiskSpace> region = Query<DiskSpace>(other);
  const bool same = region && region->GetDiskHandle() == GetDiskHandle() &&
                    region->GetBegin() == GetBegin() &&
                    region->GetSectorCount() == GetSectorCount();
  return same ? TreeRelation::kSame : TreeRelation::kUnrelated;
}

void DiskSpaceImpl::Load() {
  HolderImpl::Load();
  sector_count_ = da_api_get(DaId::size);
  sector_size_ = da_api_get(DaId::sector_size);
  unsupported_type_ = da_api_get(DaId::disk_unsup).As<uint8_t>();
  read_write_ = da_api_get(DaId::disk_is_read_write) != 0;
}

std::optional<String> DiskSpaceImpl::GetColumnText(int column) {
  if (IsTitleColumn(column)) return UnsupportedPartitioningName(unsupported_type_);
  if (column == kColumnSize) return FormatSize(GetSizeBytes());
  return std::nullopt;
}

std::optional<String> MBRImpl::GetColumnText(int column) {
  if (IsTitleColumn(column)) return texts::kMbr;
  // The empty string is an answer, so the column stays blank. Falling through to DiskSpaceImpl
  // would show the size of the region.
  if (column == kColumnSize) return String();
  return DiskSpaceImpl::GetColumnText(column);
}

TreeRelation FreeSpaceImpl::GetRelation(CompareTree* other) {
  return Query<FreeSpace>(other) ? DiskSpaceImpl::GetRelation(other) : TreeRelation::kUnrelated;
}

std::optional<String> FreeSpaceImpl::GetColumnText(int column) {
  if (IsTitleColumn(column)) return texts::kUnallocated;
  return DiskSpaceImpl::GetColumnText(column);
}

}  // namespace DaProcessor
