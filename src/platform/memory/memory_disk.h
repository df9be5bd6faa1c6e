// A disk for tests, in sparse memory or in an image file, which counts what it is asked to do and
// fails on demand.
#pragma once

#include <atomic>
#include <limits>
#include <mutex>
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
  // Reads made in turn that met a failing sector; those handed over count apart.
  uint64_t failed_reads = 0;
};

class MemoryDisk final : public Disk, public ConcurrentReader {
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

  // From now on other threads may read the disk, as they may a disk of the host: such a read fails
  // where it meets a sector that fails, and moves nothing then.
  void HandOverReads() { hands_over_ = true; }
  // How many of those reads have met a failing sector.
  uint64_t failed_handed_over_reads() const { return failed_handed_over_reads_; }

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
  const ConcurrentReader* concurrent_reader() const override {
    return hands_over_ ? this : nullptr;
  }
  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override;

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
  // The same for the sector faults alone; under `faults_mutex_`.
  uint64_t SectorsBeforeFault(Transfers direction, uint64_t lba, uint64_t sectors) const;

  host::Descriptor file_;
  uint64_t sector_count_;
  std::vector<TransferFault> transfer_faults_;
  // Read by the threads that reads are handed over to, while the test may mend the disk.
  mutable std::mutex faults_mutex_;
  std::vector<SectorFault> sector_faults_;
  bool flushes_fail_ = false;
  DiskCounters counters_;
  bool recording_ = false;
  std::atomic<bool> hands_over_ = false;
  mutable std::atomic<uint64_t> failed_handed_over_reads_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> written_;
};

}  // namespace platform::memory
