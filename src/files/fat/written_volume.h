// What a FAT writer writes, by which a volume damaged here and there is told from one whose table
// or folders hold garbage, as bytes written over them give. An entry whose first cluster holds none
// of its bytes is a file that a checker empties only on the first: on the other it is part of the
// garbage, and the volume is damaged as a whole.

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "files/fat/fat_format.h"
#include "runtime/base/bytes.h"

namespace fat {

// The two entries of a table of `entry_bits` bits that stand before cluster 2's: the first holds
// the boot sector's `media` byte with every bit above it set, the second an end of chain, whose
// clean-shutdown and hard-error bits a system may have cleared.
bool LeadingEntriesAsWritten(uint32_t entry_bits, uint32_t first, uint32_t second, uint8_t media);
// The same of the first sector of a copy of the table, which holds those two entries.
bool TableBeginsAsWritten(std::span<const uint8_t> first_sector, uint32_t entry_bits,
                          uint8_t media);

// Where the copies of the table stand against the places that a boot sector gives them: there
// (or unknown, where a first sector cannot be read or nothing tells), a few sectors before or
// behind all of them, as a reserved-sector count that is wrong puts them, or the first copy there
// and a later one a few sectors off, as a table size that is wrong puts it, or nowhere: no copy
// begins as a table where it is given, nor near it, though each first sector reads.
enum class TablePlacement { kAsGiven, kAllShifted, kSizeWrong, kNotFound };
// `read` gives a sector of the volume, nothing where it cannot be read; `first_table` is the
// first sector of copy 0, and each copy takes `fat_sectors`, where the volume's clusters need
// `fat_sectors_needed` (0 where not known). Reads past the given places only where no copy, or a
// later one alone, begins as a writer writes it there.
TablePlacement FindTablePlacement(const std::function<std::optional<Bytes>(uint64_t)>& read,
                                  uint64_t first_table, uint64_t fat_sectors, uint32_t fat_count,
                                  uint32_t entry_bits, uint8_t media,
                                  uint64_t fat_sectors_needed = 0);

// The fields of a FAT32 boot sector that place its clusters and its root folder, as read.
struct Fat32Fields {
  uint32_t sector_size = 0;
  uint64_t active_table = 0;  // The first sector of the active copy of the table.
  uint64_t fat_sectors = 0;
  uint64_t first_data_sector = 0;
  uint32_t cluster_sectors = 0;
  uint32_t clusters = 0;
  bool table_cuts_clusters = false;  // The table has no entry for some clusters.
  uint32_t root_cluster = 0;         // As stored: the first cluster is 2.
};
// Whether those fields describe a volume that holds together: a table with room for the entries of
// its clusters and not far more than they need, as a writer sizes it, and a root cluster that the
// table gives as in use, whose first sector opens a root folder and not a subfolder or another's
// bytes. `read` gives a sector of the volume, nothing where it cannot be read, which tells nothing.
// A cluster size or root cluster damaged in a boot sector whose copy is sound fails this.
bool Fat32FieldsHoldTogether(const std::function<std::optional<Bytes>(uint64_t)>& read,
                             const Fat32Fields& fields);

// Whether the entry's name and attributes are such as a writer writes: the name as
// IsWrittenShortName has it, and no attribute bit that no writer sets.
bool IsWrittenEntry(const DirEntry& entry);
bool HasWrittenAttributes(const DirEntry& entry);

// Whether most of the entries that a block of a folder lists (neither deleted, nor long names,
// labels or dot entries) are written ones, as a folder's block holds, and not garbage.
bool IsMostlyWritten(std::span<const DirEntry> block);
// Whether at least half of the entries that `others` list are written ones, or they list none: the
// others of a block beside an entry whose name alone is damaged, where garbage lists few written.
bool IsHalfWritten(std::span<const DirEntry> others);

// Whether the first entries of a folder's chain, of its first sector or cluster, list entries past
// the two slots of its dot entries, most of them written ones: a folder's first block then, whose
// dot entries alone may be lost, and not another's bytes.
bool ListsEntriesPastDots(std::span<const DirEntry> first_entries);
// Whether the entry stands where a folder's '.' (`dots` 1) or '..' (`dots` 2) stands, as a writer
// writes it.
bool IsDotEntry(const DirEntry& entry, int dots);
// Whether the entries of a first sector open a folder: with '.' or '..', or with entries past
// them as ListsEntriesPastDots has it. An entry flagged as a folder whose first sector does not is
// a file, where its chain holds its count of bytes.
bool OpensAsFolder(std::span<const DirEntry> first_entries);

// Where the entries of a folder of `count` slots, which `at` gives, end: at the first end mark,
// unless entries stand behind it, most of them written ones, which no writer leaves there but a
// checker reads on to. They end after the last of those then, of which `hidden` are listed.
struct EntriesEnd {
  size_t mark = 0;  // The first end mark, or `count`.
  size_t end = 0;
  size_t hidden = 0;
};
EntriesEnd FindEntriesEnd(size_t count, const std::function<DirEntry(size_t)>& at);

// Whether a file's entry whose first cluster holds none of its bytes may be a file that a writer
// wrote, whose chain was lost since: a written entry that counts no more bytes than the
// `data_bytes` of the volume's clusters.
bool MayBeEmptiedFile(const DirEntry& entry, uint64_t data_bytes);

}  // namespace fat
