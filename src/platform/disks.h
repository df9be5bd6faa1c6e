// The disks of the PC, numbered from 0x80 in the order in which they were attached. Nothing is
// ever attached unasked. Transfers and flushes are interrupt points.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform {

using Drive = uint8_t;

inline constexpr Drive kFirstDrive = 0x80;
inline constexpr uint32_t kDiskSectorSize = 512;

// The values are the status bytes of a PC's disk services.
enum class [[nodiscard]] DiskStatus : uint8_t{
    kOk = 0x00,
    kBadRequest = 0x01,  // No such drive, or a buffer that is not a whole number of sectors.
    kWriteProtected = 0x03,
    kSectorNotFound = 0x04,  // Beyond the end of the disk.
    kReadFault = 0x10,
    kWriteFault = 0xCC,
};

enum class DiskAccess { kReadOnly, kReadWrite };

// Reads of a medium that any thread may make, several at once and beside the drive's own
// requests. They are no interrupt points, and touch nothing but the medium.
class ConcurrentReader {
 public:
  virtual ~ConcurrentReader() = default;
  // False when not every sector was read, or the request does not fit the medium: the caller then
  // reads them again through ReadDisk, which reports the failure.
  [[nodiscard]] virtual bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const = 0;
};

// The medium behind a drive. Requests reach it checked: whole sectors, in range and permitted.
class Disk {
 public:
  virtual ~Disk() = default;
  virtual uint64_t SectorCount() const = 0;
  virtual DiskStatus Read(uint64_t lba, std::span<uint8_t> buffer) = 0;
  virtual DiskStatus Write(uint64_t lba, std::span<const uint8_t> data) = 0;
  virtual DiskStatus Flush() = 0;
  // Null for a medium that cannot serve reads from other threads.
  virtual const ConcurrentReader* concurrent_reader() const { return nullptr; }
};

struct DiskGeometry {
  uint32_t cylinders = 0;  // Not cut to 1024: the limits of CHS addressing are the driver's.
  uint32_t heads = 0;
  uint32_t sectors_per_track = 0;

  bool operator==(const DiskGeometry&) const = default;
};

struct DiskInfo {
  uint64_t sector_count = 0;
  uint32_t sector_size = kDiskSectorSize;
  bool read_only = false;
};

// Gives `disk` the next drive number; throws std::length_error when there is none. For image files
// and block devices see host/host_disk.h, for tests memory/memory_disk.h.
Drive AttachDisk(std::shared_ptr<Disk> disk, DiskAccess access = DiskAccess::kReadWrite);
// Forgets all disks. Call FlushAllDisks first to learn whether what was written is safe.
void DetachAllDisks();

unsigned DiskCount();
// 255 heads of 63 sectors, with the cylinders rounded down; fewer heads below one cylinder.
std::optional<DiskGeometry> Geometry(Drive drive);
std::optional<DiskInfo> ExtendedInfo(Drive drive);

// Move any number of whole sectors. After a failure, part of them may have been moved.
DiskStatus ReadDisk(Drive drive, uint64_t lba, std::span<uint8_t> buffer);
DiskStatus WriteDisk(Drive drive, uint64_t lba, std::span<const uint8_t> data);
DiskStatus ResetDisk(Drive drive);
// The drive's reader for other threads, valid until the disks are detached; null when there is
// none. Reads through it reach the medium as ReadDisk's do, unlike them from any thread.
const ConcurrentReader* ConcurrentReaderOf(Drive drive);

// Returns once everything written has reached the medium; free when nothing was written. A failure
// is final, because nobody can tell which writes were lost: every later flush fails too.
DiskStatus FlushDisk(Drive drive);
// Flushes every disk and gives the first failure.
DiskStatus FlushAllDisks();

}  // namespace platform
