// The sectors of the source that a point holds as zeros because they could not be read when it was
// made. A later check, listing or restore names what they cost from this map.
//
// The map lies between the item table and the trailer records, where a reader that does not know
// it passes over it: nothing refers to those bytes, and the trailer is found from the end.
//
//   item table | zero map | ZeroMapEnd | trailer records | TrailerEnd
//
//   zero map:  for each point that has any: 16-byte identity | le32 count
//              | count × (le32 disk number | le64 first sector of the disk | le32 sectors)
//
// Only a map that ends exactly where the trailer records begin and starts exactly where the item
// table ends counts, so that nothing else can be taken for one.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image/descriptions.h"
#include "runtime/base/bytes.h"

namespace resizer {

struct ZeroedSectors {
  uint32_t disk = 0;  // The number of the disk, as its disk item holds it.
  uint64_t first = 0;
  uint32_t count = 0;

  bool operator==(const ZeroedSectors&) const = default;
};

struct PointZeros {
  PointId point{};
  std::vector<ZeroedSectors> sectors;  // Sorted, joined where they touch.
};

// Sorts the ranges and joins those that overlap or touch.
std::vector<ZeroedSectors> JoinZeroedSectors(std::vector<ZeroedSectors> ranges);

// `ranges` without the sectors of `taken`; both sorted and joined.
std::vector<ZeroedSectors> WithoutSectors(const std::vector<ZeroedSectors>& ranges,
                                          std::vector<ZeroedSectors> taken);

// The bytes to write between the item table and the trailer: none without any zeros.
Bytes EncodeZeroMap(const std::vector<PointZeros>& points);

// `gap` is all that lies between the item table and the trailer records. Throws "Image corrupted"
// where it ends as a map does but does not read as one; anything else there reads as no map.
std::vector<PointZeros> DecodeZeroMap(ConstByteSpan gap);

}  // namespace resizer
