#include "imaging/volume/sector_copy.h"

#include <algorithm>
#include <cstring>

#include "imaging/volume/errors.h"

namespace resizer {
namespace {

// A piece at least this long that begins a new place is written from where it lies.
constexpr size_t kStraightBytes = 256 * kKiB;

}  // namespace

SectorWriter::SectorWriter(FSProcessor& target, size_t buffer_bytes)
    : target_(target),
      buffer_(std::max<size_t>(buffer_bytes / target.sector_size(), 1) * target.sector_size(),
              AlignedBuffer::Unzeroed{}) {}

void SectorWriter::Continue(uint64_t first) {
  if (held_ != 0 && first != first_ + held_ / target_.sector_size()) Flush();
  if (held_ == buffer_.size()) Flush();
  if (held_ == 0) first_ = first;
}

void SectorWriter::Write(uint64_t first, ConstByteSpan sectors) {
  const size_t size = target_.sector_size();
  if (sectors.size() % size != 0) ThrowInternal("a piece of a copy that cuts a sector");
  while (!sectors.empty()) {
    Continue(first);
    const bool aligned = reinterpret_cast<uintptr_t>(sectors.data()) % size == 0;
    if (held_ == 0 && aligned && sectors.size() >= kStraightBytes) {
      target_.WriteSectors(static_cast<uint32_t>(first), sectors);
      target_.ReportProgress();
      return;
    }
    const size_t part = std::min(buffer_.size() - held_, sectors.size());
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
  if (held_ == 0) return;
  target_.WriteSectors(static_cast<uint32_t>(first_), buffer_.span().first(held_));
  held_ = 0;
  target_.ReportProgress();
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
  bool write_failed = false;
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
  try {
    source.ReadSectorsInOrder(runs, [&](uint64_t first, ConstByteSpan sectors) {
      try {
        take(first, sectors);
      } catch (...) {
        write_failed = true;
        throw;
      }
    });
  } catch (...) {
    // What was read before a failed read is written; the read's failure is the one to tell.
    if (!write_failed) {
      try {
        writer.Flush();
      } catch (...) {  // NOLINT(bugprone-empty-catch)
      }
    }
    throw;
  }
  if (next != copies.size() || !open.empty()) ThrowInternal("a copy that the sweep did not finish");
  writer.Flush();
}

}  // namespace resizer
