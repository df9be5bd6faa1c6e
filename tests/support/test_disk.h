// Sector devices for tests.
#pragma once

#include <filesystem>
#include <functional>

#include "runtime/base/simple_disk.h"

namespace support {

inline constexpr uint32_t kInjectedDiskError = 0x1003EB;

// A device with 255 heads and 63 sectors per track that counts its requests and can be made to
// fail.
class TestDisk : public Fdisk::SimpleDisk {
 public:
  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) final;

  // Asked before each read, write and flush; true fails it with `failure`.
  std::function<bool(Fdisk::IoCode code, uint64_t first_sector, uint64_t count)> fails;
  // Of a write that `fails` fails, the first sectors that reach the medium all the same, as when
  // the power fails in the middle of it.
  uint64_t torn_sectors = 0;
  uint32_t failure = kInjectedDiskError;
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t flushes = 0;

 protected:
  TestDisk(uint64_t size, uint32_t sector_size);

 private:
  virtual void Load(uint64_t offset, ByteSpan bytes) = 0;
  virtual void Store(uint64_t offset, ConstByteSpan bytes) = 0;
};

class MemoryDisk : public TestDisk {
 public:
  explicit MemoryDisk(Bytes content, uint32_t sector_size = kDefaultSectorSize)
      : TestDisk(content.size(), sector_size), bytes(std::move(content)) {}

  Bytes bytes;

 private:
  void Load(uint64_t offset, ByteSpan buffer) override;
  void Store(uint64_t offset, ConstByteSpan buffer) override;
};

// An existing image file. Nothing is buffered, so a checker may read the file at any time.
class FileDisk : public TestDisk {
 public:
  explicit FileDisk(const std::filesystem::path& image, uint32_t sector_size = kDefaultSectorSize);
  FileDisk(const FileDisk&) = delete;
  FileDisk& operator=(const FileDisk&) = delete;
  ~FileDisk() override;

 private:
  void Load(uint64_t offset, ByteSpan buffer) override;
  void Store(uint64_t offset, ConstByteSpan buffer) override;

  int descriptor_;
};

}  // namespace support
