#include "engine/core/virt_fs.h"

#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "disks/holders/table_holder.h"
#include "engine/core/fs_vocabulary.h"

namespace engine {
namespace {

DaLocations LocationsOf(const disks::holder& item) {
  DaLocations locations;
  for (const disks::VolumeLocation& location : item.Locations()) {
    const disks::stddisk* disk = disks::FindDiskByHandle(location.disk_ordinal);
    locations.push_back({.disk = location.disk_ordinal,
                         .disk_number = disk ? disk->GetDiskNum() : location.disk_number,
                         .begin = location.first_sector,
                         .size = location.sector_count});
  }
  return locations;
}

}  // namespace

HolderFacts HolderFacts::Of(const disks::holder& item) {
  HolderFacts facts{.id = item.Id(),
                    .disk = item.OwnerDisk()->GetOrdinal(),
                    .begin = item.Begin(),
                    .size = item.Size(),
                    .table_sector = item.Parent() ? item.Parent()->Begin() : 0,
                    .index = item.Index(),
                    .type = item.Type(),
                    .type_present = item.IsTypePresent(),
                    .primary = item.IsPrimary() || item.IsEasyVolume(),
                    .active = item.Active(),
                    .easy_volume = item.IsEasyVolume(),
                    .hiding = item.Hidden(),
                    .assigned_letter = item.AssignedLetter(),
                    .locations = LocationsOf(item)};
  for (uint32_t scheme = 0; scheme < facts.letters.size(); ++scheme) {
    facts.letters[scheme] = item.Letter(scheme);
    facts.letter_flags[scheme] = item.LetterFlags(scheme);
  }
  for (uint32_t scheme = 0; scheme < facts.numbers.size(); ++scheme) {
    facts.numbers[scheme] = item.Number(scheme);
  }
  return facts;
}

std::unique_ptr<disks::user_holder_data> virt_fs::Clone() const {
  auto clone = std::make_unique<virt_fs>(*this);
  clone->merge_dir.clear();
  return clone;
}

Bytes virt_fs::SerialNumber() const {
  const resizer::PartitionParameters information = Information(0, 0);
  const auto serial = information.identifier.begin();
  return Bytes(serial, serial + da_fs_serial_length(information.type));
}

bool virt_fs::IsFat12() const {
  const resizer::PartitionParameters information = Information(0, 0);
  return information.type == resizer::FsType::kFat16 &&
         (information.options & resizer::fs_option::kFat12) != 0;
}

resizer::PartitionParameters virt_fs::Information(uint32_t begin, uint32_t size) const {
  resizer::PartitionParameters information{.sector_size = kDefaultSectorSize};
  if (planned) {
    information = *planned;
  } else if (analysis) {
    information = analysis->information;
  }
  if (planned_label) information.label = *planned_label;
  information.start_sector = begin;
  information.partition_sectors = size;
  return information;
}

virt_fs* FsOf(const disks::holder& item) { return dynamic_cast<virt_fs*>(item.UserData()); }

Region Region::Of(const disks::holder& item) {
  const virt_fs* fs = FsOf(item);
  return {HolderFacts::Of(item), fs ? *fs : virt_fs{}};
}

Region Region::OfDisk(const disks::stddisk& disk) {
  Region region;
  region.disk = disk.GetOrdinal();
  region.size = std::min<uint64_t>(disk.sector_count(), UINT32_MAX);
  region.type = disk.GetLbaFlag();
  return region;
}

}  // namespace engine
