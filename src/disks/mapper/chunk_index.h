// Where the chunks of a parity plex lie. Chunks are counted over the volume's data; each stripe has
// D data chunks and one parity chunk on N = D + 1 members:
//
//   RAID-4            parity on the last member, data in member order
//   left-asymmetric   parity from the last member down, data in member order around it
//   left-symmetric    parity from the last member down, data starting after it and wrapping
//   right-asymmetric  parity from the first member up, data in member order around it
//   right-symmetric   parity from the first member up, data starting after it and wrapping
#pragma once

#include <cstdint>

#include "disks/mapper/dm_types.h"

namespace Fdisk::DM {

struct ChunkResult {
  uint32_t parity = 0;  // Member indexes.
  uint32_t data = 0;
  uint64_t stripe = 0;

  bool operator==(const ChunkResult&) const = default;
};

// Holds the last result. The layout is one of the four; D is at least 1 and N = D + 1.
class ChunkIndex : public ChunkResult {
 public:
  virtual ~ChunkIndex() = default;
  virtual ChunkResult Compute(LayoutType layout, uint64_t chunk, uint32_t data_members,
                              uint32_t members) = 0;
};

class ChunkIndex4 final : public ChunkIndex {
 public:
  ChunkResult Compute(LayoutType layout, uint64_t chunk, uint32_t data_members,
                      uint32_t members) override;
};

class ChunkIndex5 final : public ChunkIndex {
 public:
  ChunkResult Compute(LayoutType layout, uint64_t chunk, uint32_t data_members,
                      uint32_t members) override;
};

}  // namespace Fdisk::DM
