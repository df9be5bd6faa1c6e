// Copies stretches of one volume's sectors to places of another in one sweep of the source.
#pragma once

#include <vector>

#include "imaging/volume/fs_processor.h"

namespace resizer {

// Writes the pieces of a copy to places of a volume that mostly follow one another: a piece that
// continues what is held is joined to it in a buffer, and a long one that begins a new place goes
// out from where it lies.
class SectorWriter {
 public:
  SectorWriter(FSProcessor& target, size_t buffer_bytes);

  // `sectors`, valid during the call, go to the sectors from `first` on, counted from the start of
  // the target's partition.
  void Write(uint64_t first, ConstByteSpan sectors);
  void WriteZeros(uint64_t first, uint64_t count);
  // Writes what is held. The destructor does not.
  void Flush();
  uint32_t sector_size() const { return target_.sector_size(); }

 private:
  // Makes room in the buffer for sectors from `first` on.
  void Continue(uint64_t first);

  FSProcessor& target_;
  AlignedBuffer buffer_;
  uint64_t first_ = 0;  // of what is held
  size_t held_ = 0;     // bytes
};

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
