/*
 * Turns byte buffers into sector requests and passes them through stacked devices down to one that
 * carries them out. Read, Write and the default ReadRuns all end in the virtual IoOp;
 * ContiguousDisk shifts the sector numbers on the way, and SimpleDiskRestricted forwards or
 * refuses by its mode. ProbeReads stands apart and numbers the probes of each thread.
 */
#include "runtime/base/simple_disk.h"

#include <algorithm>
#include <atomic>

#include "runtime/base/aligned_buffer.h"
#include "runtime/base/arithmetic.h"

namespace Fdisk {

ErrorRef SimpleDisk::Read(uint64_t first_sector, ByteSpan buffer) {
  return Transfer(IoCode::kRead, first_sector, buffer.data(), buffer.size());
}

ErrorRef SimpleDisk::Write(uint64_t first_sector, ConstByteSpan buffer) {
  return Transfer(IoCode::kWrite, first_sector, const_cast<uint8_t*>(buffer.data()), buffer.size());
}

ErrorRef SimpleDisk::Transfer(IoCode code, uint64_t first_sector, void* buffer, size_t size) {
  // A device without a sector size is caught first, since the remainder and the division below
  // would divide by zero.
  if (sector_size_ == 0 || size % sector_size_ != 0) {
    return make_error(DeviceError::kUnsupportedRequest);
  }
  return IoOp(code, first_sector, buffer, size / sector_size_);
}

std::optional<ConcurrentRead> SimpleDisk::HandOverRead(uint64_t, uint64_t) { return std::nullopt; }

ErrorRef SimpleDisk::ReadRuns(std::span<const SectorRun> runs, const SectorPieces& take) {
  constexpr size_t kPieceBytes = 4 * kMiB;
  if (runs.empty()) return {};
  if (sector_size_ == 0) return make_error(DeviceError::kUnsupportedRequest);
  uint64_t longest = 0;
  for (const SectorRun& run : runs) longest = std::max(longest, run.count);
  // Sectors per request: 4 MiB of 512-byte sectors are 8192, but if the longest run has 100, the
  // buffer holds just 100. The lower bound of 1 serves sectors larger than 4 MiB.
  const uint64_t piece = std::clamp<uint64_t>(kPieceBytes / sector_size_, 1, longest);
  AlignedBuffer buffer(piece * sector_size_, AlignedBuffer::Unzeroed{});
  for (const SectorRun& run : runs) {
    for (uint64_t done = 0; done < run.count;) {
      const uint64_t count = std::min(piece, run.count - done);
      const ByteSpan sectors = buffer.span().first(count * sector_size_);
      if (ErrorRef error = IoOp(IoCode::kRead, run.first + done, sectors.data(), count)) {
        return error;
      }
      take(run.first + done, sectors);
      done += count;
    }
  }
  return {};
}

ProbeReads::ProbeReads() {
  static constinit std::atomic<uint64_t> last_probe = 0;
  // Only the outermost probe draws a number; nested ones keep it. Incrementing before use makes
  // the first number 1, which leaves 0 for no probe.
  if (depth_++ == 0) current_ = ++last_probe;
}

ProbeReads::~ProbeReads() {
  if (--depth_ == 0) current_ = 0;
}

std::optional<ConcurrentRead> ContiguousDisk::HandOverRead(uint64_t first_sector, uint64_t count) {
  if (!RangeFits(first_sector, count, sector_count())) return std::nullopt;
  return parent_->HandOverRead(start_ + first_sector, count);
}

ErrorRef ContiguousDisk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  constexpr ErrorLocation kOutsideRun(0x6B9C76B71D928E53);
  // Checked against this run's own length, because the parent would accept sectors beyond it. In a
  // run that starts at 2048, sector 10 becomes the parent's 2058.
  if (!RangeFits(first_sector, count, sector_count())) {
    return make_error({DeviceError::kOutsideDevice, kOutsideRun});
  }
  return parent_->IoOp(code, start_ + first_sector, buffer, count);
}

SimpleDiskRestricted::SimpleDiskRestricted(SimpleDisk* inner, Mode mode)
    : inner_(inner), mode_(mode) {
  // Copies the shape once, so later changes to the inner device's size don't show here. Without an
  // inner device the sector size stays 0, and Read and Write are refused before they reach IoOp.
  if (inner != nullptr) SimpleDisk::operator=(*inner);
}

ErrorRef SimpleDiskRestricted::IoOp(IoCode code, uint64_t first_sector, void* buffer,
                                    uint64_t count) {
  switch (mode_) {
    case Mode::kPassThrough:
      if (inner_ == nullptr)
        throw Error({DeviceError::kNoDevice, ErrorLocation(0xFEC703ECD0DF1A8F)});
      return inner_->IoOp(code, first_sector, buffer, count);
    case Mode::kPassThroughToo:
      if (inner_ == nullptr)
        throw Error({DeviceError::kNoDevice, ErrorLocation(0xFEC703ECD0DF1A94)});
      return inner_->IoOp(code, first_sector, buffer, count);
    case Mode::kRefuse:
      return make_error({DeviceError::kAccessRefused, ErrorLocation(0xFEC703ECD0DF1A98)});
  }
  // Reached only when the mode holds a value outside the enumerators.
  return make_error({DeviceError::kUnsupportedRequest, ErrorLocation(0xFEC703ECD0DF1A9A)});
}

}  // namespace Fdisk
