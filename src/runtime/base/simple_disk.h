// The sector device: disks, partitions, volumes and image streams all present themselves as one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "runtime/base/bytes.h"
#include "runtime/base/error.h"
#include "runtime/base/thread_mark.h"

inline constexpr uint32_t kDefaultSectorSize = 512;

namespace platform {
class ConcurrentReader;
}

// A cylinder/head/sector address. A geometry is the largest address of a device: sectors per track,
// highest head and highest cylinder.
struct ChsAddress {
  uint8_t sector = 0;  // Counts from 1.
  uint8_t head = 0;
  uint64_t cylinder = 0;

  bool operator==(const ChsAddress&) const = default;
};

namespace Fdisk {

class Error : public Common::Error {
 public:
  using Common::Error::Error;
};

enum class IoCode {
  kRead = 2,
  kWrite = 3,
  kFlush = 4,              // What was written reaches the medium. No sectors, no buffer.
  kSectorZeroWritten = 6,  // A disk tells its driver that the partition table may have changed.
};

enum class DeviceError : uint32_t {
  kUnsupportedRequest = 0x1003E9,
  kAccessRefused = 0x1003F1,
  // The medium is protected against writing: a write changes nothing, however often it is made.
  kWriteProtected = 0x1003F2,
  kNoDevice = 0x101B5C,
  kOutsideDevice = 0x101F40,
};

// Sectors of a device, one after another.
struct SectorRun {
  uint64_t first = 0;
  uint64_t count = 0;
};

// Takes a piece of a read, `sectors` from `first_sector` on; the bytes are valid during the call.
using SectorPieces = std::function<void(uint64_t first_sector, ConstByteSpan sectors)>;

// Where sectors of a device lie on a medium that other threads may read at once.
struct ConcurrentRead {
  const platform::ConcurrentReader* reader = nullptr;
  uint64_t lba = 0;  // The first sector, in the medium's sectors of 512 bytes.
};

class SimpleDisk {
 public:
  virtual ~SimpleDisk() = default;

  // Carries out one request; a failure is returned, not thrown. `buffer` holds `count` whole
  // sectors and is only read by a write. A count of 0 succeeds. A read with a null buffer transfers
  // nothing: it tells a sequential device, such as an image stream, to pass over those sectors.
  // Wrappers pass on the codes that they do not know.
  virtual ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) = 0;

  // The usual requests. A buffer that is not a whole number of sectors is refused.
  ErrorRef Read(uint64_t first_sector, ByteSpan buffer);
  ErrorRef Write(uint64_t first_sector, ConstByteSpan buffer);
  ErrorRef Flush() { return IoOp(IoCode::kFlush, 0, nullptr, 0); }

  // Hands a read of `count` sectors over to another thread, which then reads the same bytes from
  // the medium. It counts as a read of the device now; a handed-over read that fails is made again
  // through IoOp, which reports or recovers the failure. Empty where the device cannot hand a read
  // over: it changes data on the way, holds it itself, or has failed.
  virtual std::optional<ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t count);

  // How many sectors its reads have passed over so far at the user's word, with zeros in their
  // place: what such a read gave is not the medium's data, so whoever keeps what it reads compares
  // this before and after. Wrappers pass it on.
  virtual uint64_t passed_over_reads() const { return 0; }

  // Tells the device that reads of `count` sectors from each of `first_sectors` come next, in this
  // order, so that one that has work to do for a read, as an image stream inflates its chunks, may
  // do it ahead. Only a hint: the reads are still made, and a device that has no use for it
  // ignores it.
  virtual void ExpectReads(std::span<const uint64_t> /*first_sectors*/, uint64_t /*count*/) {}

  // Reads `runs`, which ascend and lie apart, handing their sectors to `take` in pieces, in the
  // order of the sectors. A device that works for its reads, as an image stream inflates its
  // chunks, spreads that work over the cores for the whole list and hands over what it holds
  // without copying it; the others read in requests of a few MiB. Returns the first read that
  // failed, the pieces before it handed over; what `take` throws goes through.
  virtual ErrorRef ReadRuns(std::span<const SectorRun> runs, const SectorPieces& take);

  uint32_t sector_size() const { return sector_size_; }
  uint64_t last_sector() const { return last_sector_; }
  uint64_t sector_count() const { return last_sector_ + 1; }
  const ChsAddress& geometry() const { return geometry_; }

 protected:
  SimpleDisk() = default;
  SimpleDisk(uint32_t sector_size, uint64_t sector_count, const ChsAddress& geometry)
      : sector_size_(sector_size), last_sector_(sector_count - 1), geometry_(geometry) {}
  SimpleDisk(const SimpleDisk&) = default;
  SimpleDisk& operator=(const SimpleDisk&) = default;

  uint32_t sector_size_ = 0;
  uint64_t last_sector_ = 0;
  ChsAddress geometry_{.sector = 63, .head = 15, .cylinder = 0};

 private:
  ErrorRef Transfer(IoCode code, uint64_t first_sector, void* buffer, size_t size);
};

// While one lives, the reads of its thread that fail fail at once: a device that would repeat them
// sector by sector and ask the user about each sector that it cannot read does neither. For a
// reader that can read the same data from another place, such as the next copy of a table, and
// reads the first place again in the usual way only once every other place has failed too.
class UnaskedReads : public ThreadMark<UnaskedReads> {};

// While one lives, the reads of its thread are work done beside another walk over the same
// volume, such as a count of what that walk will read: they ask nothing, as under UnaskedReads,
// and a place that has failed since the volume last changed fails at once, unread, so that the
// medium and the user meet it only in the walk's own turn.
class ReadsBeside : public ThreadMark<ReadsBeside> {
  const UnaskedReads unasked_;
};

// While one lives, the reads of its thread ask nothing, as under UnaskedReads, and a place that
// fails is lost to the walk that reads it, as it would be once the user had skipped it: a survey of
// a volume that names what a run over it would lose, and is no work done ahead of that run.
class SurveyReads : public ThreadMark<SurveyReads> {
  const UnaskedReads unasked_;
};

// While one lives, the reads of its thread are a probe of what a device holds, such as the look
// for each kind of file system and array member at the start of a partition, where every prober
// reads the same first sectors in its own way. A device that meets a failure there keeps it until
// the thread's outermost probe ends: a later read of the probe that covers a place known to fail
// fails at once, unread, and a sector that failed when read alone at its question is put to its
// question again without another read first. So the medium meets each failing place about once
// per probe, and the user's questions are as they were; a Retry still reads.
class ProbeReads {
 public:
  ProbeReads();
  ProbeReads(const ProbeReads&) = delete;
  ProbeReads& operator=(const ProbeReads&) = delete;
  ~ProbeReads();

  // The number of the thread's outermost probe under way, or 0 outside any; each probe of every
  // thread has a number of its own.
  static uint64_t Current() { return current_; }

 private:
  static constinit inline thread_local int depth_ = 0;
  static constinit inline thread_local uint64_t current_ = 0;
};

// A run of sectors of another device, numbered from 0. The parent must outlive it.
class ContiguousDisk : public SimpleDisk {
 public:
  ContiguousDisk(SimpleDisk& parent, uint64_t start, uint64_t size)
      : SimpleDisk(parent.sector_size(), size, parent.geometry()),
        parent_(&parent),
        start_(start) {}

  void SetStart(uint64_t start) { start_ = start; }
  void SetSize(uint64_t size) { last_sector_ = size - 1; }

  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  std::optional<ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t count) override;
  uint64_t passed_over_reads() const override { return parent_->passed_over_reads(); }

 private:
  SimpleDisk* parent_;
  uint64_t start_;
};

// Another device, or none, behind an access mode. It takes the inner device's shape.
class SimpleDiskRestricted : public SimpleDisk {
 public:
  enum class Mode : uint32_t {
    kPassThrough = 0,
    kPassThroughToo = 1,  // The same as kPassThrough.
    kRefuse = 2,          // Every request fails; the inner device is never touched.
  };

  SimpleDiskRestricted(SimpleDisk* inner, Mode mode);
  SimpleDiskRestricted(const SimpleDiskRestricted&) = delete;
  SimpleDiskRestricted& operator=(const SimpleDiskRestricted&) = delete;

  SimpleDisk* inner() const { return inner_; }
  Mode mode() const { return mode_; }

  // A pass-through without an inner device throws Fdisk::Error(kNoDevice).
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;
  uint64_t passed_over_reads() const override {
    return inner_ != nullptr && mode_ != Mode::kRefuse ? inner_->passed_over_reads() : 0;
  }

 private:
  SimpleDisk* inner_;
  Mode mode_;
};

}  // namespace Fdisk
