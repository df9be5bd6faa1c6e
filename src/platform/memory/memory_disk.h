// A disk for tests, in sparse memory or in an image file, which counts what it is asked to do and
// fails on demand.
#pragma once

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/disks.h"
#include "platform/host/descriptor.h"

namespace platform::memory {

enum class Transfers { kReads, kWrites, kAll };

struct DiskCounters {
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t flushes = 0;
  uint64_t sectors_read = 0;
  uint64_t sectors_written = 0;
  uint64_t unflushed_writes = 0;
};

class MemoryDisk final : public Disk {
 public:
  static constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

  // Full of zeros; only what is written takes memory.
  explicit MemoryDisk(uint64_t sector_count);
  // The file is neither locked nor synced, and checkers see every write at once.
  explicit MemoryDisk(const std::string& image_path);

  // Fails the n-th such transfer from now (1 is the next), and `times` in a row from there on.
  // Those transfers move nothing. Mind that drivers retry.
  void FailTransfer(Transfers which, uint64_t n, uint64_t times = kForever);
  // A transfer that meets one of these sectors moves those before it, and fails.
  void FailSectors(Transfers which, uint64_t first, uint64_t count = 1);
  void FailFlushes() { flushes_fail_ = true; }
  // Ends all of the above.
  void Repair();

  const DiskCounters& counters() const { return counters_; }

  // From now on, notes the sectors that writes are aimed at, failed ones included. A test that puts
  // back an image needs to write only those.
  void RecordWrites() { recording_ = true; }
  // As runs of (first, count), in the order of the writes since the last call.
  std::vector<std::pair<uint64_t, uint64_t>> TakeWritten() { return std::exchange(written_, {}); }

  uint64_t SectorCount() const override { return sector_count_; }
  DiskStatus Read(uint64_t lba, std::span<uint8_t> buffer) override;
  DiskStatus Write(uint64_t lba, std::span<const uint8_t> data) override;
  DiskStatus Flush() override;

 private:
  struct TransferFault {
    Transfers which;
    uint64_t still_good;
    uint64_t times;
  };
  struct SectorFault {
    Transfers which;
    uint64_t first;
    uint64_t count;
  };

  // How many bytes of a transfer get through.
  size_t Admit(Transfers direction, uint64_t lba, size_t bytes);

  host::Descriptor file_;
  uint64_t sector_count_;
  std::vector<TransferFault> transfer_faults_;
  std::vector<SectorFault> sector_faults_;
  bool flushes_fail_ = false;
  DiskCounters counters_;
  bool recording_ = false;
  std::vector<std::pair<uint64_t, uint64_t>> written_;
};

}  // namespace platform::memory
