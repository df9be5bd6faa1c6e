#include "imaging/archive/kept_record.h"

#include "imaging/archive/format.h"
#include "imaging/archive/header.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/writer.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace Archive {

namespace {

// Far more than kMostEntries entries of kMostRanges ranges take with paths of common length.
constexpr uint64_t kLargestRecord = 64 * kMiB;

// The smallest an entry and a range take: a count of units and the counts after it.
constexpr size_t kSmallestEntry = sizeof(le32) + sizeof(le32) + sizeof(le64);
constexpr size_t kSmallestRange = sizeof(le32) + 2 * sizeof(le64);
constexpr size_t kSmallestPlace = 4 * sizeof(le32);
constexpr size_t kSmallestLostPart = 3 * sizeof(le32) + sizeof(le64);
constexpr size_t kSmallestLeftOut = 2 * sizeof(le32);

// The names that a volume's listing gives a place of one file, "[общие блоки {0}]" and the like.
constexpr TextId kFilePlaceNames[] = {texts::kSharedBlocksName, texts::kOwnTableName,
                                      texts::kBadPointersName, texts::kCutFileName,
                                      texts::kCrossedFileName};

bool KnownWay(uint32_t way) { return way >= 1 && way <= kKeptKinds; }

// A count that the record gives of what follows: at most `most`, and no more than what is left
// holds of items of at least `smallest` bytes.
uint32_t ReadCount(ByteReader& reader, size_t most, size_t smallest) {
  const uint32_t count = reader.Read<le32>();
  if (count > most || count > reader.remaining() / smallest) ThrowDamagedData();
  return count;
}

// `item` kept where `items` has room for it, else only counted in `more`.
template <typename Item, typename Count>
void AddBounded(std::vector<Item>& items, Count& more, size_t most, Item item) {
  if (items.size() == most) {
    ++more;
    return;
  }
  items.push_back(std::move(item));
}

}  // namespace

void KeptRecord::Add(Entry entry) {
  if (entries.size() == kMostEntries) {
    ++more_entries;
    return;
  }
  if (entry.ranges.size() > kMostRanges) {
    entry.more_ranges += entry.ranges.size() - kMostRanges;
    entry.ranges.resize(kMostRanges);
  }
  entries.push_back(std::move(entry));
}

void KeptRecord::Add(Place place) {
  AddBounded(places, more_places, kMostPlaces, std::move(place));
}

void KeptRecord::Add(LostPart part) {
  AddBounded(lost_parts, more_lost_parts, kMostLostParts, std::move(part));
}

void KeptRecord::Add(LeftOut left) {
  AddBounded(left_out, more_left_out, kMostLeftOut, std::move(left));
}

std::u16string OwnerOfPlace(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  const std::u16string_view folder =
      slash == std::u16string_view::npos ? u"" : path.substr(0, slash);
  for (const TextId text : kFilePlaceNames) {
    const std::u16string_view name_text = CatalogueText(text);
    const size_t hole = name_text.find(u"{0}");
    if (hole == std::u16string_view::npos) continue;
    const std::u16string_view before = name_text.substr(0, hole);
    const std::u16string_view after = name_text.substr(hole + 3);
    // A file's name may hold what the folder's path is cut at: the place's name begins there.
    const size_t begins = path.rfind(std::u16string(u"\\").append(before));
    if (begins == std::u16string_view::npos || !path.ends_with(after)) continue;
    const size_t name_at = begins + 1 + before.size();
    if (name_at + after.size() > path.size()) continue;
    return std::u16string(path.substr(0, begins + 1))
        .append(path.substr(name_at, path.size() - after.size() - name_at));
  }
  return std::u16string(folder);
}

Bytes SerializeKeptRecord(const KeptRecord& record) {
  ByteWriter writer;
  writer.Write<le32>(static_cast<uint32_t>(record.entries.size()));
  for (const KeptRecord::Entry& entry : record.entries) {
    WriteText16(writer, entry.path);
    writer.Write<le32>(static_cast<uint32_t>(entry.ranges.size()));
    for (const KeptRecord::Range& range : entry.ranges) {
      WriteText16(writer, range.stream);
      writer.Write<le64>(range.first);
      writer.Write<le64>(range.last);
    }
    writer.Write<le64>(entry.more_ranges);
  }
  writer.Write<le64>(record.more_entries);
  writer.Write<le32>(static_cast<uint32_t>(record.places.size()));
  for (const KeptRecord::Place& place : record.places) {
    writer.Write<le32>(static_cast<uint32_t>(place.way));
    WriteText16(writer, place.owner);
    WriteText16(writer, place.place);
    WriteText16(writer, place.reason);
  }
  writer.Write<le64>(record.more_places);
  writer.Write<le32>(static_cast<uint32_t>(record.lost_parts.size()));
  for (const KeptRecord::LostPart& part : record.lost_parts) {
    WriteText16(writer, part.owner);
    WriteText16(writer, part.place);
    WriteText16(writer, part.reason);
    writer.Write<le64>(part.entries ? *part.entries + 1 : 0);
  }
  writer.Write<le64>(record.more_lost_parts);
  writer.Write<le32>(static_cast<uint32_t>(record.left_out.size()));
  for (const KeptRecord::LeftOut& left : record.left_out) {
    WriteText16(writer, left.path);
    WriteText16(writer, left.reason);
  }
  writer.Write<le64>(record.more_left_out);
  return writer.Take();
}

KeptRecord ParseKeptRecord(ConstByteSpan content) {
  ByteReader reader(content);
  KeptRecord record;
  const uint32_t count = ReadCount(reader, KeptRecord::kMostEntries, kSmallestEntry);
  record.entries.resize(count);
  for (KeptRecord::Entry& entry : record.entries) {
    entry.path = ReadText16(reader);
    const uint32_t ranges = ReadCount(reader, KeptRecord::kMostRanges, kSmallestRange);
    entry.ranges.resize(ranges);
    for (KeptRecord::Range& range : entry.ranges) {
      range.stream = ReadText16(reader);
      range.first = reader.Read<le64>();
      range.last = reader.Read<le64>();
      if (range.last < range.first) ThrowDamagedData();
    }
    entry.more_ranges = reader.Read<le64>();
  }
  record.more_entries = reader.Read<le64>();
  // A record written before the places ends here.
  if (reader.remaining() == 0) return record;
  const uint32_t places = ReadCount(reader, KeptRecord::kMostPlaces, kSmallestPlace);
  for (uint32_t at = 0; at < places; ++at) {
    const uint32_t way = reader.Read<le32>();
    KeptRecord::Place place{.way = static_cast<Kept>(way)};
    place.owner = ReadText16(reader);
    place.place = ReadText16(reader);
    place.reason = ReadText16(reader);
    // A way of a later form is passed over, and the place counted.
    if (KnownWay(way)) {
      record.places.push_back(std::move(place));
    } else {
      ++record.more_places;
    }
  }
  record.more_places += reader.Read<le64>();
  // A record written before the lost parts ends here.
  if (reader.remaining() == 0) return record;
  record.lost_parts.resize(ReadCount(reader, KeptRecord::kMostLostParts, kSmallestLostPart));
  for (KeptRecord::LostPart& part : record.lost_parts) {
    part.owner = ReadText16(reader);
    part.place = ReadText16(reader);
    part.reason = ReadText16(reader);
    if (const uint64_t entries = reader.Read<le64>(); entries != 0) part.entries = entries - 1;
  }
  record.more_lost_parts = reader.Read<le64>();
  // A record written before the entries left out ends here.
  if (reader.remaining() == 0) return record;
  record.left_out.resize(ReadCount(reader, KeptRecord::kMostLeftOut, kSmallestLeftOut));
  for (KeptRecord::LeftOut& left : record.left_out) {
    left.path = ReadText16(reader);
    left.reason = ReadText16(reader);
  }
  record.more_left_out = reader.Read<le64>();
  return record;
}

uint64_t WriteKeptRecord(Writer& writer, const KeptRecord& record) {
  if (record.empty()) return 0;
  // An identifier of no entry: an empty name, a file's kind and depth 0.
  ByteWriter identifier;
  WriteText16(identifier, u"");
  identifier.WriteZeros(sizeof(uint8_t) + sizeof(le32));
  writer.WriteStream(StreamKind::kIdentifier, identifier.bytes());
  const uint64_t start = writer.Position();
  writer.WriteStream(StreamKind::kKeptRecord, SerializeKeptRecord(record));
  return start;
}

KeptRecord ReadKeptRecord(ri_file& archive, const PitRecord& point) {
  if (point.is_legacy) return {};
  Reader reader(archive);
  // A copy in a later point's header block may have been written by a build that did not keep
  // the offset; the point's own record has it.
  reader.Seek(point.header_offset);
  if (reader.OpenData() != StreamKind::kPointRecord) ThrowDamagedData();
  const uint64_t start = ReadRecordKeptOffset(reader);
  if (start == 0) return {};
  // An offset past the archive's end is the record's damage, not a failure of the medium.
  if (start >= SizeOfArchive(archive)) ThrowDamagedData();
  reader.Seek(start);
  if (reader.OpenData() != StreamKind::kKeptRecord) ThrowDamagedData();
  return ParseKeptRecord(reader.ReadContent(kLargestRecord));
}

}  // namespace Archive
