// Collects blocks for scattered places of a volume and writes them in batches.
#pragma once

#include <vector>

#include "imaging/volume/fs_processor.h"

namespace resizer {

class BlockWriter {
 public:
  // `capacity` is the number of blocks in a batch.
  BlockWriter(FSProcessor& target, size_t capacity);

  // Zeroed room for the contents of `block`, valid until the next call. Writes a full batch first.
  ByteSpan Add(uint32_t block);
  // Room for the contents of `block`, as Add gives it, filled with `bytes`, which are a block.
  ByteSpan AddCopy(uint32_t block, ConstByteSpan bytes);
  size_t capacity() const { return capacity_; }
  // Writes what has been collected. The destructor does not.
  void Write();

 private:
  // The next block's place in the batch, unfilled.
  ByteSpan Room(uint32_t block);

  FSProcessor& target_;
  size_t capacity_;
  AlignedBuffer buffer_;
  std::vector<uint32_t> blocks_;
};

}  // namespace resizer
