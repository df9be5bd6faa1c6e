// Copies stretches of one volume's sectors to places of another in one sweep of the source.
#pragma once

#include <vector>

#include "imaging/volume/fs_processor.h"

namespace resizer {

// Writes the pieces of a copy to places of a volume that mostly follow one another: a piece that
// continues what is held is joined to it in a buffer, and a long one goes out from where it lies.
// Where places follow one another, each write begins and ends on a boundary of 32 KiB from the
// device's start, not the partition's: a partition that begins at sector 63, as old tools and this
// program's own placement on cylinders make it, has no block on such a boundary.
class SectorWriter {
 public:
  SectorWriter(FSProcessor& target, size_t buffer_bytes);

  // `sectors`, valid during the call, go to the sectors from `first` on, counted from the start of
  // the target's partition.
  void Write(uint64_t first, ConstByteSpan sectors);
  void WriteZeros(uint64_t first, uint64_t count);
  // Writes what is held. The destructor does not.
  void Flush();
  // The same, where a failure of its own would hide the one that ends the copy.
  void FlushQuietly() noexcept;
  uint32_t sector_size() const { return target_.sector_size(); }

 private:
  // Makes room in the buffer for sectors from `first` on.
  void Continue(uint64_t first);
  // Sectors from `first` on up to the next boundary of the device: 0 on a boundary.
  uint64_t ToBoundary(uint64_t first) const;
  // Writes the first `sectors` held and keeps the rest at the buffer's front.
  void WriteHeld(uint64_t sectors);

  FSProcessor& target_;
  AlignedBuffer buffer_;
  uint64_t boundary_sectors_;
  uint64_t first_ = 0;  // of what is held
  size_t held_ = 0;     // bytes
};

// Runs `sweep(taken)`, a read of the source that hands each piece to `taken(step)`, where `step`
// writes it through `writer`; then writes what is held. When a read fails, what came before it is
// written before the failure goes on; what a step throws goes on at once, the copy ending there.
template <typename Sweep>
void SweepThrough(SectorWriter& writer, const Sweep& sweep) {
  bool step_failed = false;
  const auto taken = [&](auto&& step) {
    try {
      step();
    } catch (...) {
      step_failed = true;
      throw;
    }
  };
  try {
    sweep(taken);
  } catch (...) {
    // The read's failure is the one to tell.
    if (!step_failed) writer.FlushQuietly();
    throw;
  }
  writer.Flush();
}

// Sectors of the source, counted from the start of its partition, to copy to `target`, counted
// likewise, followed there by `zeros_after` sectors of zeros.
struct SectorCopy {
  uint64_t source = 0;
  uint64_t count = 0;
  uint64_t target = 0;
  uint64_t zeros_after = 0;
};

// Reads the sectors of `copies`, which may come in any order and overlap, in one sweep of
// `source` in the order they lie there, and writes each piece through `writer` as it comes,
// followed by its zeros once the copy is whole. A read that fails throws, what came before it
// written.
void CopyInOneSweep(const FSProcessor& source, std::vector<SectorCopy> copies,
                    SectorWriter& writer);

}  // namespace resizer
