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

}  // namespace

std::vector<ZeroedSectors> JoinZeroedSectors(std::vector<ZeroedSectors> ranges) {
  std::erase_if(ranges, [](const ZeroedSectors& range) { return range.count == 0; });
  std::ranges::sort(ranges, [](const ZeroedSectors& a, const ZeroedSectors& b) {
    return std::tie(a.disk, a.first) < std::tie(b.disk, b.first);
  });
  std::vector<ZeroedSectors> joined;
  for (const ZeroedSectors& range : ranges) {
    if (!joined.empty() && joined.back().disk == range.disk &&
        range.first <= joined.back().first + joined.back().count) {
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

Bytes EncodeZeroMap(const std::vector<PointZeros>& points) {
  ByteWriter map;
  for (const PointZeros& point : points) {
    if (point.sectors.empty()) continue;
    map.WriteBytes(point.point);
    map.Write<le32>(static_cast<uint32_t>(point.sectors.size()));
    for (const ZeroedSectors& range : point.sectors) {
      map.Write(StoredRange{range.disk, range.first, range.count});
    }
  }
  if (map.size() == 0) return {};
  if (map.size() > kMostMapBytes) ThrowInternal("too many zeroed sectors");
  map.Write(ZeroMapEnd{static_cast<uint32_t>(map.size()), ZeroMapEnd::kMagic});
  return map.Take();
}

std::vector<PointZeros> DecodeZeroMap(ConstByteSpan gap) {
  if (gap.size() < sizeof(ZeroMapEnd)) return {};
  const ByteReader whole(gap, ThrowImageCorrupted);
  const auto end = whole.ReadAt<ZeroMapEnd>(gap.size() - sizeof(ZeroMapEnd));
  if (end.magic != ZeroMapEnd::kMagic) return {};
  if (end.map_size != gap.size() - sizeof(ZeroMapEnd) || end.map_size > kMostMapBytes) {
    ThrowImageCorrupted();
  }
  std::vector<PointZeros> points;
  for (ByteReader map(gap.first(end.map_size), ThrowImageCorrupted); !map.AtEnd();) {
    PointZeros& point = points.emplace_back();
    std::ranges::copy(map.ReadBytes(point.point.size()), point.point.begin());
    const uint32_t count = map.Read<le32>();
    if (count == 0 || count > map.remaining() / sizeof(StoredRange)) ThrowImageCorrupted();
    for (uint32_t index = 0; index < count; ++index) {
      const auto stored = map.Read<StoredRange>();
      point.sectors.push_back({stored.disk, stored.first, stored.count});
    }
  }
  return points;
}

}  // namespace resizer
