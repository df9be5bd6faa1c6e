/*
 * Packs a list of zeroed sector ranges for each point, together with two lists of damage records,
 * into one byte map, and unpacks it again. The map is a run of keyed entries closed by a fixed end
 * record, so a reader starts at the end of the gap and works back to the size. A key is either a
 * point's identity, followed by ranges, or one of two reserved values, followed by a damage record
 * that names its point itself. The remaining functions merge and subtract ranges, look up a
 * volume's damage and shorten its text to the length that the decoder accepts.
 */
#include "imaging/image/zeroed_sectors.h"

#include <algorithm>

#include "imaging/image/records.h"
#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace resizer {
namespace {

struct ZeroMapEnd {
  static constexpr uint32_t kMagic = 0x5A0E4D61;
  le32 map_size;  // Of the map before this.
  le32 magic;
};
static_assert(sizeof(ZeroMapEnd) == 8);

struct StoredRange {
  le32 disk;
  le64 first;
  le32 count;
};
static_assert(sizeof(StoredRange) == 16);

// Far beyond what a run keeps: it stops after ten thousand sectors that fail.
constexpr size_t kMostMapBytes = 16 * kMiB;

// Entry bodies are counted in these units, not in bytes. A range fills exactly one, so three
// ranges make a body of 48 bytes and a count of 3.
constexpr size_t kEntryUnit = 16;
static_assert(sizeof(StoredRange) == kEntryUnit);

// The key of the entries of kept damage; a point's identity is random or a digest.
constexpr PointId kKeptDamageKey = {'k', 'e', 'p', 't', ' ', 'd', 'a', 'm',
                                    'a', 'g', 'e', 0,   0,   0,   0,   0};
constexpr PointId kReadErrorKey = {'r', 'e', 'a', 'd', ' ', 'e', 'r', 'r',
                                   'o', 'r', 's', 0,   0,   0,   0,   0};

namespace damage_flag {
inline constexpr uint32_t kFatBootSectorCopy = 1;
}  // namespace damage_flag

// Heads the two texts of a volume, which follow it directly. Their sizes count UTF-16 units, not
// bytes.
struct StoredVolumeDamage {
  le32 partition;
  le32 flags;
  le32 whole_units;
  le32 in_entries_units;
};
static_assert(sizeof(StoredVolumeDamage) == kEntryUnit);

// The body must be a multiple of the unit: the division drops a remainder, and the decoder would
// then look for the next key inside this body.
void WriteEntry(ByteWriter& map, const PointId& key, ConstByteSpan body) {
  map.WriteBytes(key);
  map.Write<le32>(static_cast<uint32_t>(body.size() / kEntryUnit));
  map.WriteBytes(body);
}

Bytes EncodeDamage(const PointDamage& point) {
  ByteWriter body;
  body.WriteBytes(point.point);
  body.Write<le32>(static_cast<uint32_t>(point.volumes.size()));
  for (const KeptVolumeDamage& volume : point.volumes) {
    // Shortened before the sizes are taken, since the decoder rejects a text above the limit.
    const std::u16string whole = KeptDamageWords(volume.whole);
    const std::u16string entries = KeptDamageWords(volume.in_entries);
    body.Write(StoredVolumeDamage{
        volume.partition, volume.fat_boot_sector_copy ? damage_flag::kFatBootSectorCopy : 0U,
        static_cast<uint32_t>(whole.size()), static_cast<uint32_t>(entries.size())});
    body.WriteUtf16(whole);
    body.WriteUtf16(entries);
  }
  // With one volume and texts of 5 and 0 units the body has 16 + 4 + 16 + 10 = 46 bytes and is
  // padded to 48, a count of 3.
  body.PadToMultipleOf(kEntryUnit);
  return body.Take();
}

PointDamage DecodeDamage(ConstByteSpan body) {
  ByteReader entry(body, ThrowImageCorrupted);
  PointDamage point;
  std::ranges::copy(entry.ReadBytes(point.point.size()), point.point.begin());
  const uint32_t volumes = entry.Read<le32>();
  // Bounds the loop by what the body could hold, counting the fixed heads alone; the texts are
  // checked as they are read.
  if (volumes > entry.remaining() / sizeof(StoredVolumeDamage)) ThrowImageCorrupted();
  for (uint32_t index = 0; index < volumes; ++index) {
    const auto stored = entry.Read<StoredVolumeDamage>();
    if (stored.whole_units > kMostKeptDamageUnits ||
        stored.in_entries_units > kMostKeptDamageUnits) {
      ThrowImageCorrupted();
    }
    KeptVolumeDamage& volume = point.volumes.emplace_back();
    volume.partition = stored.partition;
    volume.fat_boot_sector_copy = (stored.flags & damage_flag::kFatBootSectorCopy) != 0;
    volume.whole = entry.ReadUtf16(stored.whole_units);
    volume.in_entries = entry.ReadUtf16(stored.in_entries_units);
  }
  // Only the padding to a whole unit is left.
  if (entry.remaining() >= kEntryUnit) ThrowImageCorrupted();
  return point;
}

}  // namespace

// After sorting, only the last joined range can touch the next one. Ranges that merely adjoin are
// merged too: 5 sectors from 10 and 3 from 15 become 8 from 10.
std::vector<ZeroedSectors> JoinZeroedSectors(std::vector<ZeroedSectors> ranges) {
  std::erase_if(ranges, [](const ZeroedSectors& range) { return range.count == 0; });
  std::ranges::sort(ranges, [](const ZeroedSectors& a, const ZeroedSectors& b) {
    return std::tie(a.disk, a.first) < std::tie(b.disk, b.first);
  });
  std::vector<ZeroedSectors> joined;
  for (const ZeroedSectors& range : ranges) {
    if (!joined.empty() && joined.back().disk == range.disk &&
        range.first <= joined.back().first + joined.back().count) {
      // The larger end counts, because a range can lie wholly inside the one before it.
      const uint64_t end =
          std::max(joined.back().first + joined.back().count, range.first + range.count);
      joined.back().count =
          static_cast<uint32_t>(std::min<uint64_t>(end - joined.back().first, UINT32_MAX));
      continue;
    }
    joined.push_back(range);
  }
  return joined;
}

// Joining puts the holes in order and keeps them apart, so one pass can move the front of each
// range past them. From 50 sectors at 100, holes of 10 at 110 and 20 at 140 leave 10 at 100 and 20
// at 120.
std::vector<ZeroedSectors> WithoutSectors(const std::vector<ZeroedSectors>& ranges,
                                          std::vector<ZeroedSectors> taken) {
  taken = JoinZeroedSectors(std::move(taken));
  std::vector<ZeroedSectors> left;
  for (ZeroedSectors range : ranges) {
    for (const ZeroedSectors& hole : taken) {
      if (hole.disk != range.disk || range.count == 0) continue;
      const uint64_t end = range.first + range.count;
      const uint64_t hole_end = hole.first + hole.count;
      if (hole_end <= range.first || hole.first >= end) continue;
      if (hole.first > range.first) {
        left.push_back({range.disk, range.first, static_cast<uint32_t>(hole.first - range.first)});
      }
      range.count = static_cast<uint32_t>(end > hole_end ? end - hole_end : 0);
      range.first = std::min(hole_end, end);
    }
    if (range.count != 0) left.push_back(range);
  }
  return left;
}

// The result points into `points`, so it lasts only as long as that vector and its volumes stay
// unchanged.
const KeptVolumeDamage* FindVolumeDamage(const std::vector<PointDamage>& points,
                                         const PointId& identity, uint32_t partition) {
  const auto point = std::ranges::find(points, identity, &PointDamage::point);
  if (point == points.end()) return nullptr;
  const auto volume = std::ranges::find(point->volumes, partition, &KeptVolumeDamage::partition);
  return volume == point->volumes.end() ? nullptr : &*volume;
}

std::u16string KeptDamageWords(std::u16string_view text) {
  if (text.size() <= kMostKeptDamageUnits) return std::u16string(text);
  constexpr std::u16string_view kCut = u"; …";
  // The separator found here gives way to the one in the mark. Starting the search at the limit
  // less the mark's length keeps the result within the limit.
  const size_t last = text.rfind(u"; ", kMostKeptDamageUnits - kCut.size());
  const size_t kept =
      last == std::u16string_view::npos || last == 0 ? kMostKeptDamageUnits - kCut.size() : last;
  return std::u16string(text.substr(0, kept)).append(kCut);
}

Bytes EncodeZeroMap(const std::vector<PointZeros>& points, const std::vector<PointDamage>& damage,
                    const std::vector<PointDamage>& read_errors) {
  ByteWriter map;
  for (const PointZeros& point : points) {
    // An entry without units would be rejected as corrupt on reading.
    if (point.sectors.empty()) continue;
    ByteWriter ranges;
    for (const ZeroedSectors& range : point.sectors) {
      ranges.Write(StoredRange{range.disk, range.first, range.count});
    }
    WriteEntry(map, point.point, ranges.bytes());
  }
  for (const PointDamage& point : damage) {
    if (!point.volumes.empty()) WriteEntry(map, kKeptDamageKey, EncodeDamage(point));
  }
  for (const PointDamage& point : read_errors) {
    if (!point.volumes.empty()) WriteEntry(map, kReadErrorKey, EncodeDamage(point));
  }
  if (map.size() == 0) return {};
  if (map.size() > kMostMapBytes) ThrowInternal("too many zeroed sectors");
  // The size is taken before the end record is written, so it covers the entries alone.
  map.Write(ZeroMapEnd{static_cast<uint32_t>(map.size()), ZeroMapEnd::kMagic});
  return map.Take();
}

// A gap that is too short or lacks the magic simply holds no map. Once the magic matches, any
// mismatch is corruption. A single range gives 16 + 4 + 16 = 36 bytes of map in a gap of 44.
ZeroMap DecodeZeroMap(ConstByteSpan gap) {
  if (gap.size() < sizeof(ZeroMapEnd)) return {};
  const ByteReader whole(gap, ThrowImageCorrupted);
  const auto end = whole.ReadAt<ZeroMapEnd>(gap.size() - sizeof(ZeroMapEnd));
  if (end.magic != ZeroMapEnd::kMagic) return {};
  if (end.map_size != gap.size() - sizeof(ZeroMapEnd) || end.map_size > kMostMapBytes) {
    ThrowImageCorrupted();
  }
  ZeroMap found;
  for (ByteReader map(gap.first(end.map_size), ThrowImageCorrupted); !map.AtEnd();) {
    PointId key;
    std::ranges::copy(map.ReadBytes(key.size()), key.begin());
    const uint32_t count = map.Read<le32>();
    // Dividing what remains, instead of multiplying the count, keeps a huge count from wrapping
    // around in 32 bits.
    if (count == 0 || count > map.remaining() / kEntryUnit) ThrowImageCorrupted();
    ByteReader body = map.ReadNested(uint64_t{count} * kEntryUnit);
    if (key == kKeptDamageKey) {
      found.damage.push_back(DecodeDamage(body.ReadBytes(body.size())));
      continue;
    }
    if (key == kReadErrorKey) {
      found.read_errors.push_back(DecodeDamage(body.ReadBytes(body.size())));
      continue;
    }
    PointZeros& point = found.zeros.emplace_back();
    point.point = key;
    while (!body.AtEnd()) {
      const auto stored = body.Read<StoredRange>();
      point.sectors.push_back({stored.disk, stored.first, stored.count});
    }
  }
  return found;
}

}  // namespace resizer
