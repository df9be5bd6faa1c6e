// The inflation of items' data regions, for the compute pool: it reads each region's streams as
// the restore's reader would (identifier first, then the entry's streams up to the region's end or
// to a stream of another kind), checks the CRC-32 of each and keeps the content of the entry's
// streams, touching neither the archive nor any scheduler object.
//
// A region counts only where everything in it was found sound. Wherever a reader in order would
// meet anything at all (a stream that does not inflate, a wrong check value, a stream that runs
// past the region, a wrong kind, more content than was allowed for), the region is marked failed
// and the ordering thread reads it in order, so that it meets what it meets in its place.
#pragma once

#include <vector>

#include "imaging/archive/deflater.h"
#include "imaging/archive/format.h"

namespace Archive {

struct InflatedRegions {
  struct Stream {
    StreamKind kind{};
    size_t offset = 0;  // In `content`.
    size_t length = 0;
  };
  struct Region {
    bool sound = false;
    uint32_t first_stream = 0;
    uint32_t stream_count = 0;
  };

  Buffer content;
  std::vector<Stream> streams;
  std::vector<Region> regions;
};

// Where a region's bytes lie in the bytes handed over, and how much content it may inflate to.
struct RegionToInflate {
  size_t offset = 0;
  size_t length = 0;
  size_t most_content = 0;
};

InflatedRegions InflateRegions(ConstByteSpan bytes, std::span<const RegionToInflate> regions);

}  // namespace Archive
