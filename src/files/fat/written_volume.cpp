#include "files/fat/written_volume.h"

#include <algorithm>

#include "files/fat/fat_names.h"
#include "runtime/base/byte_reader.h"

namespace fat {
namespace {

// The bits of the second entry that a system clears while the volume is in use or after a
// failed transfer; FAT12 has none.
constexpr uint32_t kFat16MarkBits = 0xC000;
constexpr uint32_t kFat32MarkBits = 0x0C000000;
constexpr uint32_t kFat32EntryMask = 0x0FFFFFFF;
// The values from this distance below all ones up end a chain.
constexpr uint32_t kEndDistance = 7;
constexpr uint32_t kMediaBits = 0xFF;
// Set by no writer: the "device" bit, and the one above it.
constexpr uint8_t kNeverWrittenAttributes = 0xC0;

}  // namespace

bool LeadingEntriesAsWritten(uint32_t entry_bits, uint32_t first, uint32_t second, uint8_t media) {
  const uint32_t all_ones = entry_bits == 32 ? kFat32EntryMask : (1u << entry_bits) - 1;
  const uint32_t marks = entry_bits == 32 ? kFat32MarkBits : entry_bits == 16 ? kFat16MarkBits : 0;
  first &= all_ones;
  second = (second & all_ones) | marks;
  return first == ((all_ones & ~kMediaBits) | media) && second >= all_ones - kEndDistance;
}

bool TableBeginsAsWritten(std::span<const uint8_t> first_sector, uint32_t entry_bits,
                          uint8_t media) {
  uint32_t first = 0;
  uint32_t second = 0;
  if (entry_bits == 12) {
    first = first_sector[0] | (first_sector[1] & 0x0Fu) << 8;
    second = first_sector[1] >> 4 | uint32_t{first_sector[2]} << 4;
  } else if (entry_bits == 16) {
    first = LoadRecord<le16>(first_sector, 0);
    second = LoadRecord<le16>(first_sector, sizeof(le16));
  } else {
    first = LoadRecord<le32>(first_sector, 0);
    second = LoadRecord<le32>(first_sector, sizeof(le32));
  }
  return LeadingEntriesAsWritten(entry_bits, first, second, media);
}

namespace {

// How far from a given place a copy of the table is looked for: further than a field's small
// error moves it, and few sectors to read.
constexpr uint64_t kTableSearchSectors = 32;

// Where a writer puts the first copy of the table: behind the boot sector on FAT12 and FAT16,
// behind the 32 reserved sectors that FAT32 keeps for its boot records.
constexpr uint64_t SoundFirstTableSector(uint32_t entry_bits) { return entry_bits == 32 ? 32 : 1; }

// The media bytes that a boot sector and its table may name.
constexpr bool IsMediaByte(uint8_t media) { return media == 0xF0 || media >= 0xF8; }

}  // namespace

TablePlacement FindTablePlacement(const std::function<std::optional<Bytes>(uint64_t)>& read,
                                  uint64_t first_table, uint64_t fat_sectors, uint32_t fat_count,
                                  uint32_t entry_bits, uint8_t media, uint64_t fat_sectors_needed) {
  const auto begins = [&](uint64_t sector) -> std::optional<bool> {
    const std::optional<Bytes> bytes = read(sector);
    if (!bytes || bytes->size() < sizeof(le32)) return std::nullopt;
    return TableBeginsAsWritten(*bytes, entry_bits, media);
  };
  const auto place = [&](uint32_t copy) { return first_table + copy * fat_sectors; };
  std::vector<std::optional<bool>> at_place;
  for (uint32_t copy = 0; copy < fat_count; ++copy) at_place.push_back(begins(place(copy)));
  const bool none_as_written =
      std::ranges::none_of(at_place, [](const auto& as_written) { return as_written == true; });
  if (none_as_written) {
    // A first sector that does not read may hold the table's start: nothing tells then.
    if (std::ranges::any_of(at_place, [](const auto& as_written) { return !as_written; })) {
      return TablePlacement::kAsGiven;
    }
    // Sector 0 is the boot sector; a copy of the table begins behind it.
    for (uint64_t distance = 1; distance <= kTableSearchSectors; ++distance) {
      if (begins(first_table + distance) == true) return TablePlacement::kAllShifted;
      if (first_table > distance && begins(first_table - distance) == true) {
        return TablePlacement::kAllShifted;
      }
    }
    // A first sector that begins as a table of another media byte is a table whose boot sector
    // names the media wrong, and stands where given.
    for (uint32_t copy = 0; copy < fat_count; ++copy) {
      const std::optional<Bytes> bytes = read(place(copy));
      if (bytes && bytes->size() >= sizeof(le32) && IsMediaByte((*bytes)[0]) &&
          TableBeginsAsWritten(*bytes, entry_bits, (*bytes)[0])) {
        return TablePlacement::kAsGiven;
      }
    }
    // A count of reserved sectors far too large puts the tables anywhere: a table that begins
    // where a sound layout puts it shows them moved.
    const uint64_t sound_place = SoundFirstTableSector(entry_bits);
    if (first_table != sound_place && begins(sound_place) == true) {
      return TablePlacement::kAllShifted;
    }
    // Writers reserve a few sectors more than the least, to align what follows: a table that
    // begins among the volume's first sectors, where the count puts the tables far behind them,
    // shows them moved too.
    if (first_table > 2 * kTableSearchSectors) {
      for (uint64_t sector = 1; sector <= 2 * kTableSearchSectors; ++sector) {
        if (begins(sector) == true) return TablePlacement::kAllShifted;
      }
    }
    return TablePlacement::kNotFound;
  }
  // A later copy that begins as no writer writes it may be damaged; it lies elsewhere only where a
  // sector near its place holds the very first sector of copy 0.
  if (at_place.front() != true) return TablePlacement::kAsGiven;
  const std::optional<Bytes> first = read(first_table);
  if (!first) return TablePlacement::kAsGiven;
  // A table smaller than its clusters need was given too small a size: its later copy lies where
  // a table of the size that they need would end, give or take what a writer rounds.
  const bool too_small = fat_sectors_needed > fat_sectors;
  for (uint32_t copy = 1; copy < fat_count; ++copy) {
    if (at_place[copy] != false) continue;
    std::vector<uint64_t> around = {place(copy)};
    if (too_small) around.push_back(first_table + copy * fat_sectors_needed);
    for (const uint64_t middle : around) {
      for (uint64_t distance = 0; distance <= 2 * kTableSearchSectors; ++distance) {
        for (const uint64_t sector : {middle + distance, middle - distance}) {
          if (sector <= first_table || sector == place(copy)) continue;
          if (read(sector) == first) return TablePlacement::kSizeWrong;
        }
      }
    }
  }
  return TablePlacement::kAsGiven;
}

bool Fat32FieldsHoldTogether(const std::function<std::optional<Bytes>(uint64_t)>& read,
                             const Fat32Fields& fields) {
  constexpr uint32_t kEntryBytes = 4;
  // A writer rounds the size that the clusters need up; a table more than twice that, and a few
  // sectors, was given the size of another cluster size's.
  constexpr uint64_t kRoundingSectors = 8;
  constexpr uint32_t kFreeEntry = 0;
  constexpr uint32_t kReservedEntry = 1;
  constexpr uint32_t kBadEntry = kFat32EntryMask - kEndDistance - 1;
  if (fields.table_cuts_clusters) return false;
  const uint64_t needed = (uint64_t{fields.clusters} + kFirstCluster) * kEntryBytes;
  const uint64_t needed_sectors = (needed + fields.sector_size - 1) / fields.sector_size;
  if (fields.fat_sectors > 2 * needed_sectors + kRoundingSectors) return false;

  const uint32_t root = fields.root_cluster;
  if (root < kFirstCluster || root - kFirstCluster >= fields.clusters) return false;
  const uint64_t at = uint64_t{root} * kEntryBytes;
  if (const std::optional<Bytes> sector = read(fields.active_table + at / fields.sector_size)) {
    const uint32_t entry = LoadRecord<le32>(*sector, at % fields.sector_size) & kFat32EntryMask;
    if (entry == kFreeEntry || entry == kReservedEntry || entry == kBadEntry) return false;
  }
  const uint64_t first =
      fields.first_data_sector + uint64_t{root - kFirstCluster} * fields.cluster_sectors;
  const std::optional<Bytes> sector = read(first);
  if (!sector) return true;
  std::vector<DirEntry> entries(sector->size() / sizeof(DirEntry));
  for (size_t slot = 0; slot < entries.size(); ++slot) {
    entries[slot] = LoadRecord<DirEntry>(*sector, slot * sizeof(DirEntry));
  }
  // A subfolder opens with its dot entries; a root that lists nothing tells nothing.
  if (entries.size() >= 2 && (IsDotEntry(entries[0], 1) || IsDotEntry(entries[1], 2))) return false;
  const size_t end = FindEntriesEnd(entries.size(), [&](size_t slot) { return entries[slot]; }).end;
  const std::span<const DirEntry> listed(entries.data(), end);
  return !std::ranges::any_of(listed, &DirEntry::IsListed) || IsMostlyWritten(listed);
}

bool HasWrittenAttributes(const DirEntry& entry) {
  return (entry.attributes & kNeverWrittenAttributes) == 0;
}

bool IsWrittenEntry(const DirEntry& entry) {
  return IsWrittenShortName(entry.name) && HasWrittenAttributes(entry);
}

namespace {

// Of the entries that a folder lists: how many, and how many of them are written ones.
struct WrittenCount {
  uint64_t listed = 0;
  uint64_t written = 0;

  void Add(const DirEntry& entry) {
    if (!entry.IsListed()) return;
    ++listed;
    if (IsWrittenEntry(entry)) ++written;
  }
  bool Mostly() const { return written * 2 > listed; }
  bool Half() const { return written * 2 >= listed; }
};

}  // namespace

bool IsMostlyWritten(std::span<const DirEntry> block) {
  WrittenCount count;
  for (const DirEntry& entry : block) count.Add(entry);
  return count.Mostly();
}

bool IsHalfWritten(std::span<const DirEntry> others) {
  WrittenCount count;
  for (const DirEntry& entry : others) count.Add(entry);
  return count.Half();
}

// The slots of '.' and '..' that open every folder but the root.
constexpr size_t kDotSlots = 2;

bool ListsEntriesPastDots(std::span<const DirEntry> first_entries) {
  if (first_entries.size() <= kDotSlots) return false;
  const std::span<const DirEntry> rest = first_entries.subspan(kDotSlots);
  return std::ranges::any_of(rest, &DirEntry::IsListed) && IsMostlyWritten(rest);
}

bool IsDotEntry(const DirEntry& entry, int dots) {
  ShortName name;
  name.fill(' ');
  std::fill_n(name.begin(), dots, '.');
  return entry.name == name && entry.IsDirectory() && !entry.HasLabelBit();
}

bool OpensAsFolder(std::span<const DirEntry> first_entries) {
  if (first_entries.size() >= 1 && IsDotEntry(first_entries[0], 1)) return true;
  if (first_entries.size() >= kDotSlots && IsDotEntry(first_entries[1], 2)) return true;
  return ListsEntriesPastDots(first_entries);
}

EntriesEnd FindEntriesEnd(size_t count, const std::function<DirEntry(size_t)>& at) {
  EntriesEnd found;
  while (found.mark < count && !at(found.mark).IsEndMark()) ++found.mark;
  found.end = found.mark;
  WrittenCount behind;
  size_t last = found.mark;
  for (size_t slot = found.mark + 1; slot < count; ++slot) {
    const DirEntry entry = at(slot);
    if (!entry.IsListed()) continue;
    behind.Add(entry);
    last = slot;
  }
  if (behind.listed != 0 && behind.Mostly()) {
    found.end = last + 1;
    found.hidden = behind.listed;
  }
  return found;
}

bool MayBeEmptiedFile(const DirEntry& entry, uint64_t data_bytes) {
  return IsWrittenEntry(entry) && entry.size <= data_bytes;
}

}  // namespace fat
