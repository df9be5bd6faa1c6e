#include "imaging/volume/sector_copy.h"

#include <algorithm>
#include <cstring>

#include "imaging/volume/errors.h"

namespace resizer {
namespace {

// What lies between the boundaries of a piece, where at least this long, is written from where it
// lies; shorter pieces are joined to what is held.
constexpr size_t kStraightBytes = 64 * kKiB;
// The host's cache keeps a file in folios of up to this size or more, each on a boundary of its
// size, and the disk driver cuts a write into transfers of this size from where the write begins:
// writes that begin and end on such boundaries of the device fill whole folios, as the whole disk's
// restore does. Onto a partition at sector 63 the transfers would each share a folio at both ends
// with their neighbours, which costs the host half as much again.
constexpr size_t kBoundaryBytes = 32 * kKiB;

}  // namespace

SectorWriter::SectorWriter(FSProcessor& target, size_t buffer_bytes)
    : target_(target),
      buffer_(std::max<size_t>(buffer_bytes / target.sector_size(), 1) * target.sector_size(),
              AlignedBuffer::Unzeroed{}),
      boundary_sectors_(std::max<size_t>(kBoundaryBytes / target.sector_size(), 1)) {}

uint64_t SectorWriter::ToBoundary(uint64_t first) const {
  const uint64_t into = (target_.start_sector() + first) % boundary_sectors_;
  return into == 0 ? 0 : boundary_sectors_ - into;
}

void SectorWriter::Continue(uint64_t first) {
  const size_t size = target_.sector_size();
  if (held_ != 0 && first != first_ + held_ / size) Flush();
  if (held_ != buffer_.size()) {
    if (held_ == 0) first_ = first;
    return;
  }
  // A full buffer goes up to its last boundary; the sectors past it begin the next write.
  const uint64_t held = held_ / size;
  const uint64_t past = (target_.start_sector() + first_ + held) % boundary_sectors_;
  WriteHeld(past < held ? held - past : held);
}

void SectorWriter::WriteHeld(uint64_t sectors) {
  const size_t size = target_.sector_size();
  const ConstByteSpan out = buffer_.span().first(sectors * size);
  const uint64_t head = ToBoundary(first_);
  // A write that crosses a boundary has its head written apart, so that its transfers begin on one.
  const size_t split = sectors > head ? head * size : 0;
  if (split != 0) target_.WriteSectors(static_cast<uint32_t>(first_), out.first(split));
  target_.WriteSectors(static_cast<uint32_t>(first_ + split / size), out.subspan(split));
  std::memmove(buffer_.data(), buffer_.data() + out.size(), held_ - out.size());
  held_ -= out.size();
  first_ += sectors;
  target_.ReportProgress();
}

void SectorWriter::Write(uint64_t first, ConstByteSpan sectors) {
  const size_t size = target_.sector_size();
  if (sectors.size() % size != 0) ThrowInternal("a piece of a copy that cuts a sector");
  const bool aligned = reinterpret_cast<uintptr_t>(sectors.data()) % size == 0;
  while (!sectors.empty()) {
    Continue(first);
    const uint64_t count = sectors.size() / size;
    const uint64_t head = std::min(ToBoundary(first), count);
    // The sectors between the boundaries that follow the head.
    const uint64_t whole = (count - head) / boundary_sectors_ * boundary_sectors_;
    size_t part = std::min(buffer_.size() - held_, sectors.size());
    if (aligned && whole * size >= kStraightBytes) {
      if (head == 0) {
        // What is held ends on this boundary.
        Flush();
        target_.WriteSectors(static_cast<uint32_t>(first), sectors.first(whole * size));
        target_.ReportProgress();
        sectors = sectors.subspan(whole * size);
        first += whole;
        continue;
      }
      part = std::min(part, head * size);
    }
    std::memcpy(buffer_.data() + held_, sectors.data(), part);
    held_ += part;
    sectors = sectors.subspan(part);
    first += part / size;
  }
}

void SectorWriter::WriteZeros(uint64_t first, uint64_t count) {
  const size_t size = target_.sector_size();
  for (uint64_t left = count * size; left != 0;) {
    Continue(first);
    const size_t part = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - held_, left));
    std::memset(buffer_.data() + held_, 0, part);
    held_ += part;
    left -= part;
    first += part / size;
  }
}

void SectorWriter::Flush() {
  if (held_ != 0) WriteHeld(held_ / target_.sector_size());
}

void SectorWriter::FlushQuietly() noexcept {
  try {
    Flush();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
}

void CopyInOneSweep(const FSProcessor& source, std::vector<SectorCopy> copies,
                    SectorWriter& writer) {
  std::erase_if(copies, [&](const SectorCopy& copy) {
    if (copy.count != 0) return false;
    writer.WriteZeros(copy.target, copy.zeros_after);
    return true;
  });
  std::ranges::sort(copies, {}, &SectorCopy::source);
  // What the sweep reads: the copies' sectors, those that overlap read once.
  std::vector<Fdisk::SectorRun> runs;
  for (const SectorCopy& copy : copies) {
    if (!runs.empty() && copy.source <= runs.back().first + runs.back().count) {
      runs.back().count = std::max(runs.back().count, copy.source + copy.count - runs.back().first);
    } else {
      runs.push_back({copy.source, copy.count});
    }
  }
  const size_t size = source.sector_size();
  if (size != writer.sector_size()) ThrowInternal("a copy between sectors of two sizes");
  size_t next = 0;
  std::vector<size_t> open;  // copies that have begun, in order of their first sectors
  const auto take = [&](uint64_t first, ConstByteSpan sectors) {
    const uint64_t end = first + sectors.size() / size;
    while (next < copies.size() && copies[next].source < end) open.push_back(next++);
    std::erase_if(open, [&](size_t index) {
      const SectorCopy& copy = copies[index];
      const uint64_t from = std::max(first, copy.source);
      const uint64_t to = std::min(end, copy.source + copy.count);
      if (from < to) {
        writer.Write(copy.target + (from - copy.source),
                     sectors.subspan((from - first) * size, (to - from) * size));
      }
      if (to != copy.source + copy.count) return false;
      writer.WriteZeros(copy.target + copy.count, copy.zeros_after);
      return true;
    });
  };
  SweepThrough(writer, [&](const auto& taken) {
    source.ReadSectorsInOrder(
        runs, [&](uint64_t first, ConstByteSpan sectors) { taken([&] { take(first, sectors); }); });
    if (next != copies.size() || !open.empty()) {
      ThrowInternal("a copy that the sweep did not finish");
    }
  });
}

}  // namespace resizer
