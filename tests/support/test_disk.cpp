/*
 * Serves sector requests from memory or from an image file. TestDisk checks, counts and, on
 * request, fails them, then turns sectors into byte offsets for the Load and Store of the derived
 * class, which rely on its range check.
 */
#include "support/test_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "runtime/base/arithmetic.h"

namespace support {

using Fdisk::IoCode;

// Heads and cylinders are given by their highest number. 64 MiB in sectors of 512 bytes is 131072
// sectors, 8 whole cylinders of 16065, so the last is 7. Taking at least 1 before subtracting
// keeps a smaller disk from wrapping below zero.
TestDisk::TestDisk(uint64_t size, uint32_t sector_size)
    : SimpleDisk(sector_size, size / sector_size,
                 {63, 254, std::max<uint64_t>(size / sector_size / (255 * 63), 1) - 1}) {}

ErrorRef TestDisk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  if (code == IoCode::kSectorZeroWritten) return {};
  if (!RangeFits(first_sector, count, sector_count())) {
    return make_error(Fdisk::DeviceError::kOutsideDevice);
  }
  // Succeeds without being counted or offered to `fails`, so an n-th request counts only those
  // that move data and flushes.
  if (code != IoCode::kFlush && (buffer == nullptr || count == 0)) return {};

  ++(code == IoCode::kRead ? reads : code == IoCode::kWrite ? writes : flushes);
  const ByteSpan bytes(static_cast<uint8_t*>(buffer), count * sector_size());
  if (fails && fails(code, first_sector, count)) {
    // With `torn_sectors` at 3, a failed write of 8 sectors stores the first 3 and still reports
    // the failure.
    if (code == IoCode::kWrite && torn_sectors != 0) {
      Store(first_sector * sector_size(),
            bytes.first(std::min(torn_sectors, count) * sector_size()));
    }
    return make_error(failure);
  }
  if (code == IoCode::kRead) Load(first_sector * sector_size(), bytes);
  if (code == IoCode::kWrite) Store(first_sector * sector_size(), bytes);
  return {};
}

void MemoryDisk::Load(uint64_t offset, ByteSpan buffer) {
  std::memcpy(buffer.data(), &bytes[offset], buffer.size());
}

void MemoryDisk::Store(uint64_t offset, ConstByteSpan buffer) {
  std::memcpy(&bytes[offset], buffer.data(), buffer.size());
}

FileDisk::FileDisk(const std::filesystem::path& image, uint32_t sector_size)
    : TestDisk(std::filesystem::file_size(image), sector_size),
      descriptor_(open(image.c_str(), O_RDWR | O_CLOEXEC)) {
  if (descriptor_ < 0) throw std::runtime_error("cannot open " + image.string());
}

FileDisk::~FileDisk() { close(descriptor_); }

void FileDisk::Load(uint64_t offset, ByteSpan buffer) {
  // A short read is an error too. It leaves IoOp as an exception, so it cannot pass for an
  // injected failure.
  if (pread(descriptor_, buffer.data(), buffer.size(), offset) != std::ssize(buffer)) {
    throw std::runtime_error("cannot read the image file");
  }
}

void FileDisk::Store(uint64_t offset, ConstByteSpan buffer) {
  if (pwrite(descriptor_, buffer.data(), buffer.size(), offset) != std::ssize(buffer)) {
    throw std::runtime_error("cannot write the image file");
  }
}

}  // namespace support
