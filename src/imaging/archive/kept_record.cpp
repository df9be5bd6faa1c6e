#include "imaging/archive/kept_record.h"

#include "imaging/archive/format.h"
#include "imaging/archive/header.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/writer.h"

namespace Archive {

namespace {

// Far more than kMostEntries entries of kMostRanges ranges take with paths of common length.
constexpr uint64_t kLargestRecord = 64 * kMiB;

// The smallest an entry and a range take: a count of units and the counts after it.
constexpr size_t kSmallestEntry = sizeof(le32) + sizeof(le32) + sizeof(le64);
constexpr size_t kSmallestRange = sizeof(le32) + 2 * sizeof(le64);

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
  return writer.Take();
}

KeptRecord ParseKeptRecord(ConstByteSpan content) {
  ByteReader reader(content);
  KeptRecord record;
  const uint32_t count = reader.Read<le32>();
  if (count > KeptRecord::kMostEntries || count > reader.remaining() / kSmallestEntry) {
    ThrowDamagedData();
  }
  record.entries.resize(count);
  for (KeptRecord::Entry& entry : record.entries) {
    entry.path = ReadText16(reader);
    const uint32_t ranges = reader.Read<le32>();
    if (ranges > KeptRecord::kMostRanges || ranges > reader.remaining() / kSmallestRange) {
      ThrowDamagedData();
    }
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
  reader.Seek(start);
  if (reader.OpenData() != StreamKind::kKeptRecord) ThrowDamagedData();
  return ParseKeptRecord(reader.ReadContent(kLargestRecord));
}

}  // namespace Archive
