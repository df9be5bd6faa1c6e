#include "installed/boot/disk_views.h"

#include "disks/holders/stddisk.h"
#include "engine/core/fs_vocabulary.h"
#include "installed/boot/trace.h"

namespace bwl {
namespace {

template <typename View, typename Predicate>
View FirstThat(const std::vector<View>& views, Predicate matches) {
  const auto found = std::ranges::find_if(views, [&](const View& view) { return matches(*view); });
  return found == views.end() ? nullptr : *found;
}

ErrorRef Unsupported() { return make_error_text(ErrorCode::kUnsupported, "Unsupported"); }

}  // namespace

std::vector<PartitionView> computer_info::partitions() const {
  std::vector<PartitionView> all;
  for (const DiskView& disk : disks())
    std::ranges::move(disk->partitions(), std::back_inserter(all));
  return all;
}

DiskView computer_info::find_disk_by_bios_number(uint32_t number) const {
  return FirstThat(disks(), [&](const disk_info& disk) { return disk.bios_number() == number; });
}

DiskView computer_info::find_disk_by_signature(uint32_t signature) const {
  return FirstThat(disks(), [&](const disk_info& disk) { return disk.signature() == signature; });
}

ErrorRef disk_info::io(Fdisk::IoCode, uint64_t, ByteSpan) const { return Unsupported(); }

ErrorRef disk_info::smart_lock(const disk_info&, uint32_t) const { return Unsupported(); }

PartitionView disk_info::find_partition_at(uint64_t first_sector) const {
  return FirstThat(partitions(), [&](const partition_info& partition) {
    return partition.begin() == first_sector;
  });
}

PartitionView disk_info::find_partition_containing(uint64_t sector) const {
  return FirstThat(partitions(), [&](const partition_info& partition) {
    return sector >= partition.begin() && sector - partition.begin() < partition.size();
  });
}

PartitionView disk_info::find_partition_by_number(uint32_t scheme, uint32_t number) const {
  // 0 is what a partition without a number answers; to a loader it means the whole disk.
  if (number == 0) return nullptr;
  return FirstThat(partitions(), [&](const partition_info& partition) {
    return partition.number(scheme) == number;
  });
}

ErrorRef partition_info::io(Fdisk::IoCode, uint64_t, ByteSpan) const { return Unsupported(); }

std::unique_ptr<rio_dir> partition_info::windows_root_dir() const {
  return da_is_windows_fs_type(fs()) ? root_dir() : nullptr;
}

DiskView FindEntryDisk(const nt_boot_entry& entry, BootRole role, const DiskView& home) {
  if (const auto signature = entry.Get(role, BootField::kSignature)) {
    // Two disks may share a signature, a copy and its source above all.
    if (*signature == home->signature()) return home;
    return home->computer()->find_disk_by_signature(*signature);
  }
  const auto number = entry.Get(role, BootField::kBiosDisk);
  if (!number) return nullptr;
  return *number == disks::kFirstBiosDisk ? home
                                          : home->computer()->find_disk_by_bios_number(*number);
}

PartitionView FindEntryPartition(const nt_boot_entry& entry, BootRole role, const DiskView& home,
                                 uint32_t numbering_scheme) {
  const DiskView disk = FindEntryDisk(entry, role, home);
  if (!disk) return nullptr;
  if (const auto start = entry.Get(role, BootField::kStartSector)) {
    return disk->find_partition_at(*start);
  }
  const auto number = entry.Get(role, BootField::kPartitionNumber);
  return number ? disk->find_partition_by_number(numbering_scheme, *number) : nullptr;
}

std::string DescribeComputer(const computer_info& computer) {
  return Format("Computer - %s", computer.is_local() ? "local" : "archive");
}

std::string DescribeDisk(const disk_info& disk) {
  return Format("Disk BIOS num - %d", disk.bios_number());
}

std::string DescribePartition(const partition_info& partition) {
  return Format("Partition num - %d", partition.number(0));
}

}  // namespace bwl
