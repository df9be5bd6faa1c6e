// The base of disks and volumes: a sector device that survives bad sectors. A request that fails is
// repeated sector by sector, and the DiskErrorHook decides about each sector that still fails; a
// write that the medium refuses as protected fails at once, unasked, and so does any request of a
// device that is no medium.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "disks/holders/failed_sectors.h"
#include "disks/holders/hooks.h"
#include "disks/holders/probe_failures.h"
#include "runtime/base/simple_disk.h"

namespace disks {

enum class DiskError : uint32_t {
  kTransferFailed = 0x1003EB,
};

// A transfer that failed, with the text that the user reads for it.
ErrorRef TransferFailedError(ErrorLocation location = std::source_location::current());
// The place of the failure that a sector passed over brings, and nothing else: the flush after a
// skipped write, which cannot say that the disk holds what it was given, or an exact transfer
// over a skipped sector. A fault of the device itself never carries it, however alike its code.
inline constexpr ErrorLocation kSkippedSectorFailure{0x5C1BBEDD00000001};
// Whether `error`, or an error that it stems from, is such a failure.
bool FollowsFromSkippedSector(const ErrorRef& error);
// A write that the medium refused because it is protected against writing, with its text.
ErrorRef WriteProtectedError(ErrorLocation location = std::source_location::current());

class smart_op_disk : public Fdisk::SimpleDisk {
 public:
  smart_op_disk(const smart_op_disk&) = delete;
  smart_op_disk& operator=(const smart_op_disk&) = delete;

  // A sector that the user chose to skip reads as zeros and does not fail the request, and counts
  // in passed_over_reads(): a Skip answers its own question, and a reader that keeps what it reads
  // keeps none of those zeros. A failed
  // flush is always an error, and so is the next flush after a write or notice that was skipped.
  // Under Fdisk::UnaskedReads a read that fails returns its failure as it is.
  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  // The same, but a skipped sector is an error: for data that must not be guessed at.
  ErrorRef ExactIoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count);
  // One attempt, without questions.
  virtual ErrorRef RawIo(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count);
  // Declines once the device has failed; a failed read is asked about when it is made again, and
  // one that succeeds forgets the failed places that it holds, as a read in turn does.
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t count) override;
  // What RawIo would read, for another thread; empty by default.
  virtual std::optional<Fdisk::ConcurrentRead> RawHandOverRead(uint64_t first_sector,
                                                               uint64_t count);

  uint64_t passed_over_reads() const override { return passed_over_reads_; }

  // The handle of the disk that this device is, or lies on.
  virtual uint32_t GetOrdinal() const = 0;
  // The number by which the platform knows the device, or 0.
  virtual uint32_t GetBriskApiNumber() const { return 0; }
  // Not 0 when there is something real to lock.
  virtual uint64_t GetLockTarget() const { return 0; }
  // The id of the holder that owns the device; 0 for a disk.
  virtual uint32_t GetErrorContext() const { return 0; }
  virtual uint32_t GetStartSector() const { return 0; }
  // The device is gone for good.
  virtual bool IsAborted() const { return false; }
  // Whether a sector that still fails is put to the DiskErrorHook. Sectors read from an archive
  // answer false: another try reads the same, and passing over one would put zeros in the place of
  // data that was saved, or never was. Their reader is told the error, and judges it.
  virtual bool AsksAboutFailedSectors() const { return true; }

  // Tells the device's computer that these sectors changed, so that the next refresh looks at them.
  virtual void RegisterBriskRange(uint64_t first_sector, uint64_t count) = 0;

  // Expires with the device.
  std::weak_ptr<const void> Lifetime() const { return life_; }

  // Also recomputes the highest cylinder from the last sector.
  void SetGeometry(uint8_t sectors_per_track, uint8_t highest_head);

 protected:
  smart_op_disk() { sector_size_ = kDefaultSectorSize; }

  // How a place within these sectors failed twice earlier in the run (FailedSectors); none for
  // writes.
  ErrorRef FailedInRun(Fdisk::IoCode code, uint64_t first_sector, uint64_t count);
  // For a device that finds, within a request that failed, the sector that fails alone.
  void NoteFailedInRun(Fdisk::IoCode code, uint64_t first_sector, uint64_t count,
                       const ErrorRef& error, FailedSectors::Failures failures);

 private:
  // RawIo, but a read of a probe that covers a place which failed earlier in that probe fails as
  // it did, unread, and so does a read that holds a place which failed twice in the run. `read`
  // tells whether the medium was met.
  ErrorRef TransferUnlessKnownToFail(Fdisk::IoCode code, uint64_t first_sector, void* buffer,
                                     uint64_t count, bool& read);
  // The sectors side by side of one request that fail alone, which one question is about.
  struct FailingRun {
    uint64_t end = 0;  // Past its last sector, counted as the request counts them.
    ErrorRef error;    // How the sectors after the first failed when the run was found.
    FailedRun question;
    // The request was read whole, and failed so: a sector of it that fails alone fails again.
    bool whole_failed = false;
  };
  // A read of one sector of a request that ends before `request_end`, asked about where it fails.
  ErrorRef TransferSector(Fdisk::IoCode code, uint64_t sector, uint8_t* buffer,
                          uint64_t request_end, FailingRun& run);
  // After `sector`, which failed, where the sectors that fail alone stop; each is read once.
  uint64_t FailingRunEnd(uint64_t sector, uint64_t request_end, bool whole_failed, ErrorRef& error);
  // How a sector of the last run found failed, where it lies in it; none once forgotten.
  ErrorRef RecentFailure(uint64_t sector);
  void ForgetRecentRun(uint64_t first_sector, uint64_t count);

  bool failed_ = false;
  // SkipAllAnswersForgotten() when the user answered kSkipAll about this device: until it moves on
  // with the operation's end, failed sectors are passed over unasked.
  std::optional<uint64_t> ignore_all_since_;
  uint64_t skipped_sectors_ = 0;
  uint64_t passed_over_reads_ = 0;
  bool unflushed_skips_ = false;  // A write or notice was skipped since the last flush.
  ProbeFailures probe_failures_;
  // The sectors after the first of the last run found, which each failed alone. A reader that takes
  // them one by one after the run's question finds the rest of its run without reading them again.
  // A read of them that succeeds, a Retry, or the operation's end forgets them.
  struct RecentRun {
    uint64_t first = 0;
    uint64_t end = 0;
    ErrorRef error;
    uint64_t since = 0;  // SkipAllAnswersForgotten() when it was found.
  };
  std::mutex recent_mutex_;
  RecentRun recent_run_;
  std::shared_ptr<const void> life_ = std::make_shared<char>();
};

}  // namespace disks
