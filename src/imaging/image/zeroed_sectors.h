// The sectors of the source that a point holds as zeros because they could not be read when it was
// made, the damage that its backup kept as read in the volumes that it saved by their used blocks,
// and the words in which it named the damage that made it save others sector by sector. A later
// check, listing or restore names what they cost from this map.
//
// The map lies between the item table and the trailer records, where a reader that does not know
// it passes over it: nothing refers to those bytes, and the trailer is found from the end.
//
//   item table | zero map | ZeroMapEnd | trailer records | TrailerEnd
//
//   zero map:  entries, each 16-byte key | le32 count (at least 1) | count × 16 bytes
//
//   zeros of a point:  the point's identity | count × (le32 disk number | le64 first sector of the
//                      disk | le32 sectors)
//   kept damage:       kKeptDamageKey | count × 16 bytes of: the point's identity | le32 volumes
//                      | volumes × (le32 partition, counted among the point's from 0 | le32 flags
//                      | le32 units of all that was named | le32 units of what the entries hold
//                      | both texts, UTF-16LE) | zeros up to the count
//   read errors:       kReadErrorKey | the same, of the volumes saved sector by sector for damage
//                      of their file systems: no flags, the backup's words for that damage as the
//                      first text and none as the second. The partition's own record keeps only
//                      the damage's code.
//
// A reader passes over an entry whose key is no point of its list: readers that came before the
// kept damage or the read errors skip them so, and so can they any later kind of entry.
//
// Only a map that ends exactly where the trailer records begin and starts exactly where the item
// table ends counts, so that nothing else can be taken for one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// What the backup of one volume kept by its used blocks as it read it, in the backup's words.
struct KeptVolumeDamage {
  uint32_t partition = 0;             // Among the partitions of its point, from 0.
  bool fat_boot_sector_copy = false;  // A FAT boot sector read through its copy.
  std::u16string whole;               // All that the backup named of it.
  // Of that, what its files and folders hold as they were read, which a copy of the volume written
  // anew keeps: no record lost or read through its copy, nor the chains of clusters that no entry
  // reaches, which such a copy keeps as found files and names as such.
  std::u16string in_entries;

  bool operator==(const KeptVolumeDamage&) const = default;
};

struct PointDamage {
  PointId point{};
  std::vector<KeptVolumeDamage> volumes;
};

// Of the point `identity` in `points`, its partition `partition`; null where there is none.
const KeptVolumeDamage* FindVolumeDamage(const std::vector<PointDamage>& points,
                                         const PointId& identity, uint32_t partition);

// Longer texts are cut there, a whole part of the list at a time.
inline constexpr size_t kMostKeptDamageUnits = 8192;

// `text` as it is kept: as it stands where it fits, else cut after the last "; " that fits, with
// "…" in place of the rest.
std::u16string KeptDamageWords(std::u16string_view text);

// All that the map holds that this reader knows.
struct ZeroMap {
  std::vector<PointZeros> zeros;
  std::vector<PointDamage> damage;
  // Each volume's `whole` is what its backup named of the damage that its reading met.
  std::vector<PointDamage> read_errors;
};

// Sorts the ranges and joins those that overlap or touch.
std::vector<ZeroedSectors> JoinZeroedSectors(std::vector<ZeroedSectors> ranges);

// `ranges` without the sectors of `taken`; both sorted and joined.
std::vector<ZeroedSectors> WithoutSectors(const std::vector<ZeroedSectors>& ranges,
                                          std::vector<ZeroedSectors> taken);

// The bytes to write between the item table and the trailer: none without any zeros or damage.
Bytes EncodeZeroMap(const std::vector<PointZeros>& points,
                    const std::vector<PointDamage>& damage = {},
                    const std::vector<PointDamage>& read_errors = {});

// `gap` is all that lies between the item table and the trailer records. Throws "Image corrupted"
// where it ends as a map does but does not read as one; anything else there reads as no map.
ZeroMap DecodeZeroMap(ConstByteSpan gap);

}  // namespace resizer
