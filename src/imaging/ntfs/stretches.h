// Cuts an attribute into what a resize moves as one: stretches of whole clusters of the target.
//
// At the same or a smaller cluster size a stretch is a run. At a larger one, a cluster of the
// target may have to be put together from several runs, holes and padding. Other systems read only
// compression units of 16 clusters and we have no compressor, so any change of the cluster size
// decompresses a file.
#pragma once

#include "imaging/ntfs/attribute.h"

namespace resizer::ntfs {

// Sectors of the source, and how many sectors into its stretch they go.
struct Piece {
  uint32_t source_sector;
  uint32_t sectors;
  uint32_t offset;
};

struct Stretch {
  uint64_t vcn = 0;
  uint32_t clusters = 0;
  std::vector<Piece> pieces;  // at least one; what they leave open is zeros
  // The offsets of the compression units to decompress once the pieces are in place.
  std::vector<uint32_t> packed_units;
  uint32_t unit_sectors = 0;

  // No two stretches of a volume have the same.
  uint32_t key() const { return pieces.front().source_sector; }
  bool IsPlainCopy() const {
    return pieces.size() == 1 && pieces[0].offset == 0 && packed_units.empty();
  }
  // Throws FullCopyingRequired when a unit is damaged.
  void Unpack(ByteSpan contents) const;
};

struct CutStream {
  NonResidentHeader header;        // with the flags and sizes that it has on the target
  std::vector<Stretch> stretches;  // ascending; between them are holes
  uint64_t end_vcn = 0;
};

CutStream CutIntoStretches(const Stream& stream, const Geometry& source, const Geometry& target);

}  // namespace resizer::ntfs
