/*
 * Stores and reads the block that closes a backup point: its record, copies of the earlier points'
 * records, the item tree, an end mark and a trailer. Writing ends in one WriteHeaderBlock, to
 * which the overload for a ready tree passes a callback. ReadNextRecord goes on from where the
 * reader stands, while ReadItemTree seeks to the block itself. Both also take the legacy form, in
 * which one stream holds tree and record together.
 */
#include "imaging/archive/header.h"

#include <ranges>

#include "imaging/archive/errors.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/writer.h"
#include "runtime/base/flags.h"

namespace Archive {

namespace {

// Stored byte for byte at the front of a record: 4 + 4 + 48 + 4 + 8 + 8 = 76 bytes, so padding or
// a moved field would change the format.
struct RecordHead {
  le32 major;
  le32 minor;
  uint8_t reserved[48];
  le32 index;
  le64 data_start;
  le64 time;
};
static_assert(sizeof(RecordHead) == 76);

// Far more than the fields and the longest name take.
constexpr uint64_t kLargestRecord = kMiB;
static_assert(sizeof(RecordHead) + 64 + PitRecord::kLongestName * sizeof(char16_t) <
              kLargestRecord);

struct LegacyRecord {
  PitRecord record;
  Slot tree;
};

// The version follows from kept_offset, not from record.version, so a copy of an older point's
// record does not show the version that the point was written in.
Bytes Serialize(const PitRecord& record) {
  const Version version = record.kept_offset != 0 ? kCurrentVersion : kVersionWithoutKeptRecord;
  ByteWriter writer;
  writer.Write(RecordHead{.major = version.major,
                          .minor = version.minor,
                          .reserved = {},
                          .index = record.index,
                          .data_start = record.data_start,
                          .time = record.time});
  WriteText16(writer, std::u16string_view(record.name).substr(0, PitRecord::kLongestName));
  writer.Write<le32>(record.password_check);
  writer.Write<le32>(ToNumber(record.kind));
  writer.Write<le32>(record.compression);
  writer.Write<le64>(record.header_offset);
  if (version >= kVersionWithKeptRecord) writer.Write<le64>(record.kept_offset);
  return writer.Take();
}

// `offset` stands in for the header offset in records too old to hold one. A 1.1 record, for
// example, gives its compression, takes `offset` and leaves kept_offset at 0.
PitRecord ParseRecord(ConstByteSpan content, uint64_t offset) {
  ByteReader reader(content);
  PitRecord record;
  // A newer record may differ in everything but its version.
  record.version = {reader.ReadAt<le32>(offsetof(RecordHead, major)),
                    reader.ReadAt<le32>(offsetof(RecordHead, minor))};
  // Only a newer major version is refused; with a newer minor one the known fields are read and
  // what follows them is left.
  if (record.version.major > kCurrentVersion.major) {
    throw Common::Error(MakeVersionError(record.version));
  }
  const auto head = reader.Read<RecordHead>();
  record.index = head.index;
  record.data_start = head.data_start;
  record.time = head.time;
  record.name = ReadText16(reader);
  record.password_check = reader.Read<le32>();
  record.kind = PointKind{reader.Read<le32>().value()};
  if (record.version >= kVersionWithCompression) record.compression = reader.Read<le32>();
  record.header_offset = offset;
  if (record.version >= kVersionWithHeaderOffset) record.header_offset = reader.Read<le64>();
  if (record.version >= kVersionWithKeptRecord) record.kept_offset = reader.Read<le64>();
  return record;
}

// The tree comes first with no length in front of it, so it must be parsed even when only the
// record is wanted. Time and kind are not read and keep their defaults.
LegacyRecord ParseLegacyRecord(ConstByteSpan content, uint64_t offset) {
  ByteReader reader(content);
  LegacyRecord legacy{.record = {.header_offset = offset, .is_legacy = true}, .tree = {}};
  legacy.tree.Read(reader, Version{});
  legacy.record.index = reader.Read<le32>();
  legacy.record.data_start = reader.Read<le64>();
  reader.Skip(sizeof(le64));
  legacy.record.name = ReadText16(reader);
  legacy.record.password_check = PasswordCheck(ReadText16(reader));
  return legacy;
}

bool EndsHeaderBlock(StreamKind kind) { return IsEntryStream(kind) || kind == StreamKind::kEnd; }

}  // namespace

uint32_t PasswordCheck(std::u16string_view password) {
  ByteWriter writer;
  writer.WriteUtf16(password);
  return Crc32(writer.bytes());
}

std::optional<PitRecord> ReadNextRecord(Reader& reader) {
  // Taken before a stream is opened, as the position behind its start would not serve for a later
  // Seek.
  const uint64_t offset = reader.GetPosition();
  while (const std::optional<StreamKind> kind = reader.OpenData()) {
    if (kind == StreamKind::kPointRecord) {
      return ParseRecord(reader.ReadContent(kLargestRecord), offset);
    }
    if (kind == StreamKind::kLegacyHeader) {
      return ParseLegacyRecord(reader.ReadContent(), offset).record;
    }
    if (kind == StreamKind::kItemTree || EndsHeaderBlock(*kind)) break;
  }
  return std::nullopt;
}

Version ReadRecordVersion(Reader& reader) {
  return ParseRecord(reader.ReadContent(kLargestRecord), 0).version;
}

uint64_t ReadRecordKeptOffset(Reader& reader) {
  return ParseRecord(reader.ReadContent(kLargestRecord), 0).kept_offset;
}

Slot ReadItemTree(Reader& reader, const PitRecord& record) {
  // The record may be a later point's copy, which has lost the version that the tree is in.
  Version version = record.version;
  reader.Seek(record.header_offset);
  for (bool first = true; const std::optional<StreamKind> kind = reader.OpenData(); first = false) {
    if (EndsHeaderBlock(*kind)) break;
    if (kind == StreamKind::kLegacyHeader) return ParseLegacyRecord(reader.ReadContent(), 0).tree;
    // Only the block's first stream is the point's own record; the records after it are copies of
    // earlier ones. If the own record is 1.2 and the caller's copy 2.1, reading the tree as 2.1
    // would look for data lengths that its items lack.
    if (kind == StreamKind::kPointRecord && first) {
      version = ReadRecordVersion(reader);
    } else if (kind == StreamKind::kItemTree) {
      const Bytes content = reader.ReadContent();
      ByteReader items(content);
      Slot tree;
      tree.Read(items, version);
      return tree;
    }
  }
  ThrowDamagedData();
}

void WriteHeaderBlock(Writer& writer, PitRecord record, std::span<const PitRecord> earlier,
                      const Slot& tree) {
  WriteHeaderBlock(writer, std::move(record), earlier, [&tree](const auto& sink) {
    ByteWriter items;
    // Spills hand over the bytes as the tree is walked; what is left after the last one follows
    // below.
    tree.Write(items, [&sink](ByteWriter& part) { sink(part.Take()); });
    sink(items.bytes());
  });
}

void WriteHeaderBlock(Writer& writer, PitRecord record, std::span<const PitRecord> earlier,
                      const TreeBytes& tree) {
  // Must be set before Serialize runs, as the record stores its own position; the trailer repeats
  // it.
  record.header_offset = writer.Position();
  writer.WriteStream(StreamKind::kPointRecord, Serialize(record));
  // With earlier indexes 1, 2 and 3 the copies follow as 3, 2, 1, so that ReadNextRecord meets the
  // latest point first.
  for (const PitRecord& other : std::views::reverse(earlier)) {
    writer.WriteStream(StreamKind::kPointRecord, Serialize(other));
  }
  writer.CreateStream(StreamKind::kItemTree);
  tree([&writer](ConstByteSpan bytes) { writer.Write(bytes); });
  writer.CloseStream();
  writer.WriteStream(StreamKind::kEnd, {});
  writer.WriteRaw(BytesOf(Trailer{record.header_offset, Trailer::kMagic}));
}

}  // namespace Archive
