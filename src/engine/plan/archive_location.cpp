/*
 * Finds the partition that holds an archive, so that a restore can compare disks and extents with
 * it, and sorts the kinds of volume that the model does not support.
 */
#include "engine/plan/archive_location.h"

#include "disks/holders/partition_types.h"
#include "engine/plan/marks.h"

namespace plan {
namespace {

std::optional<Extent> SelectedPartition() {
  if (!da_api_get(DaId::is_partition)) return std::nullopt;
  return Extent::OfSelection();
}

}  // namespace

// The extent is read while the directory's partition is still selected, before the two guards end.
ArchiveLocation ArchiveLocation::InDirectory(file_object& directory) {
  const KeptSelection kept;
  const Trial trial;
  da_api_set(DaId::find_dir, &directory);
  return {.partition = SelectedPartition()};
}

ArchiveLocation ArchiveLocation::InSelectedPlace() {
  return {.partition = SelectedPartition(), .is_place = true};
}

// Without a known partition IsOnDisk is already false, so the partitions are not counted.
bool ArchiveLocation::IsOnlyPartitionOf(uint32_t disk) const {
  return is_place && IsOnDisk(disk) && PartitionsOf(disk).size() == 1;
}

// No object counts as no obstacle, and an unknown partition type as kOther.
UnsupportedVolume ClassifyArchiveVolume(file_object* object) {
  if (!object) return UnsupportedVolume::kNone;
  switch (da_api_set(DaId::vol_unsup_ps, object).Number()) {
    case disks::partition_type::kUnused:
      return UnsupportedVolume::kNone;
    case disks::partition_type::kDynamicDisk:
      return UnsupportedVolume::kDynamicDisk;
    case disks::partition_type::kGpt:
      return UnsupportedVolume::kGptDisk;
    default:
      return UnsupportedVolume::kOther;
  }
}

}  // namespace plan
