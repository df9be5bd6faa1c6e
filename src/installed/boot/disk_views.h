// The machine as the boot configuration sees it: computers, their disks, and their partitions. One
// implementation asks the engine (engine_views.h), the other is a copy (offline_views.h).
//
// Lookups give null or 0 when there is nothing; none throws.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/volume/fs_type.h"
#include "installed/boot/boot_entry.h"
#include "runtime/base/directory.h"
#include "runtime/base/simple_disk.h"

namespace bwl {

enum class ErrorCode : uint32_t {
  kUnsupported = 0x600000,
  kNoDevice = 0x600064,
  kLockRefused = 0x600065,
};

// These name a disk or partition across commits, independently of any view.
enum class disk_identifier : uint32_t {};
enum class partition_identifier : uint32_t {};

class computer_info;
class disk_info;
class partition_info;
using ComputerView = std::shared_ptr<const computer_info>;
using DiskView = std::shared_ptr<const disk_info>;
using PartitionView = std::shared_ptr<const partition_info>;

using computers_workspace = std::vector<ComputerView>;

// The operations that are not pure answer what a copy can: nothing, or kUnsupported.
class computer_info {
 public:
  virtual ~computer_info() = default;

  virtual bool is_local() const = 0;
  virtual std::vector<DiskView> disks() const = 0;
  // The partition on which a directory lies.
  virtual PartitionView find_partition_of(file_object&) const { return nullptr; }

  std::vector<PartitionView> partitions() const;
  DiskView find_disk_by_bios_number(uint32_t number) const;
  DiskView find_disk_by_signature(uint32_t signature) const;
};

class disk_info {
 public:
  virtual ~disk_info() = default;

  virtual disk_identifier identifier() const = 0;
  // The disk whose contents were restored or copied onto this one.
  virtual std::optional<disk_identifier> restored_from() const { return std::nullopt; }
  virtual ComputerView computer() const = 0;
  virtual std::vector<PartitionView> partitions() const = 0;

  virtual uint32_t bios_number() const = 0;  // 0 when it has none.
  virtual uint32_t signature() const = 0;
  virtual uint32_t sector_size() const = 0;
  virtual ChsAddress geometry() const { return {}; }
  // The sectors before the first partition, sector 0 included; 0 unless this is a plain MBR disk.
  virtual uint32_t boot_area_sectors() const { return 0; }

  // Reads or writes whole sectors.
  virtual ErrorRef io(Fdisk::IoCode code, uint64_t first_sector, ByteSpan buffer) const;
  // Makes this disk's MBR start a loader at `sector` of `source`, which is locked meanwhile.
  virtual ErrorRef smart_lock(const disk_info& source, uint32_t sector) const;

  PartitionView find_partition_at(uint64_t first_sector) const;
  PartitionView find_partition_containing(uint64_t sector) const;
  PartitionView find_partition_by_number(uint32_t scheme, uint32_t number) const;
};

// In sectors, but for the root directory's entries and the number of tables.
struct FatLayout {
  uint32_t block = 0;
  uint32_t boot = 0;
  uint32_t fat = 0;
  uint32_t fats = 0;
  uint32_t root_entries = 0;
};

class partition_info {
 public:
  virtual ~partition_info() = default;

  virtual partition_identifier identifier() const = 0;
  virtual std::optional<partition_identifier> restored_from() const = 0;
  virtual DiskView disk() const = 0;

  virtual uint64_t begin() const = 0;
  virtual uint64_t size() const = 0;
  // The schemes are those of the engine's `sort_numbers` and `sort_letters`.
  virtual uint32_t number(uint32_t scheme) const = 0;
  virtual char letter(uint32_t /*scheme*/) const { return 0; }
  virtual uint8_t type() const { return 0; }

  virtual resizer::FsType fs() const { return resizer::FsType::kNone; }
  virtual FatLayout fat_layout() const { return {}; }
  virtual std::unique_ptr<rio_dir> root_dir() const { return nullptr; }
  // Sectors count from the start of the partition.
  virtual ErrorRef io(Fdisk::IoCode code, uint64_t first_sector, ByteSpan buffer) const;

  // The root directory, if the file system is one from which Windows starts.
  std::unique_ptr<rio_dir> windows_root_dir() const;
};

// The disk and the partition that a boot entry names. `home` is the disk of the configuration,
// which is the first BIOS disk whenever the entry is used.
DiskView FindEntryDisk(const nt_boot_entry& entry, BootRole role, const DiskView& home);
PartitionView FindEntryPartition(const nt_boot_entry& entry, BootRole role, const DiskView& home,
                                 uint32_t numbering_scheme);

// For traces.
std::string DescribeComputer(const computer_info& computer);
std::string DescribeDisk(const disk_info& disk);
std::string DescribePartition(const partition_info& partition);

}  // namespace bwl
