#include "disks/holders/changed_ranges.h"

#include <algorithm>

#include "disks/holders/partition_chain.h"
#include "disks/holders/stddisk.h"

namespace disks {
namespace {

void BindToHolder(ChangedRange& record, const holder& item) {
  record.bound_disk = item.OwnerDisk()->GetOrdinal();
  record.start = item.Begin();
  record.count = item.Size();
}

}  // namespace

void ChangedRanges::AddRange(uint32_t disk_number, uint32_t start, uint32_t count) {
  const bool names_only_disk = start == 0 && count == 1;
  const auto covers = [&](const ChangedRange& record) {
    if (record.disk_number != disk_number) return false;
    return names_only_disk || (record.start <= start &&
                               uint64_t{start} + count <= uint64_t{record.start} + record.count);
  };
  if (disk_number == 0 || std::ranges::any_of(records_, covers)) return;
  records_.push_back({.disk_number = disk_number, .start = start, .count = count});
}

void ChangedRanges::AddVolume(uint32_t volume_number) {
  if (volume_number == 0) return;
  if (std::ranges::count(records_, volume_number, &ChangedRange::volume_number) != 0) return;
  records_.push_back({.volume_number = volume_number});
}

void ChangedRanges::AddHolder(const holder& item) {
  const uint32_t number = item.VolumeNumber();
  const auto known = std::ranges::find(records_, number, &ChangedRange::volume_number);
  const bool is_known = number != 0 && known != records_.end();
  BindToHolder(is_known ? *known : records_.emplace_back(ChangedRange{.volume_number = number}),
               item);
}

bool ChangedRanges::BindTo(const stddisk& disk) {
  const std::vector<holder*> baseline = BaselineHolders(disk);
  bool matched = false;
  for (ChangedRange& record : records_) {
    if (record.disk_number != 0 && record.disk_number == disk.GetBriskApiNumber()) {
      record.bound_disk = disk.GetOrdinal();
      matched = true;
    }
    for (const holder* item : baseline) {
      if (record.volume_number == 0 || record.volume_number != item->VolumeNumber()) continue;
      BindToHolder(record, *item);
      matched = true;
    }
  }
  return matched;
}

}  // namespace disks
