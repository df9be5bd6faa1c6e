#include "imaging/archive/kept_record.h"

#include <gmock/gmock.h>

#include "imaging/archive/format.h"
#include "imaging/archive/header.h"
#include "imaging/archive/writer.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/file_error.h"
#include "runtime/base/memory_file.h"
#include "support/errors.h"

namespace Archive {
namespace {

using support::FailedWith;

const KeptRecord kRecord{
    .entries = {{.path = u"D:\\a.bin", .ranges = {{u"", 0, 511}, {u"s", 4096, 4607}}},
                {.path = u"D:\\dir\\b", .ranges = {}, .more_ranges = 3}},
    .more_entries = 2,
    .places = {{.way = Kept::kAsRead,
                .owner = u"D:\\d\\b.bin",
                .place = u"D:\\d\\[общие блоки b.bin]",
                .reason = u"Карта блоков файла b.bin называет и блоки файла a.bin (i-node 13)."},
               {.way = Kept::kCut, .owner = u"D:\\d", .place = u"D:\\d\\[список кластеров]"},
               {.way = Kept::kMended, .owner = u"D:", .place = u"D:\\[журнал тома]"}},
    .more_places = 4,
    .lost_parts = {{.owner = u"D:\\d",
                    .place = u"D:\\d\\[блок индекса 2]",
                    .reason = u"Блок индекса 2 папки поврежден.",
                    .entries = 0},
                   {.owner = u"D:", .place = u"D:\\[блок 7]", .entries = std::nullopt}},
    .more_lost_parts = 5,
    .left_out = {{.path = u"D:\\d\\f3.bin", .reason = u"Не удалось прочитать сектор 4711."},
                 {.path = u"D:\\e"}},
    .more_left_out = 6};

// The place's fields, without the counts after them.
void WritePlace(ByteWriter& writer, uint32_t way) {
  writer.Write<le32>(way);
  for (const char16_t* text : {u"D:\\a", u"D:\\[конец файла a]", u"why"}) {
    WriteText16(writer, text);
  }
}

TEST(KeptRecord, ReadsBackAsWritten) {
  EXPECT_EQ(ParseKeptRecord(SerializeKeptRecord(kRecord)), kRecord);
  EXPECT_EQ(ParseKeptRecord(SerializeKeptRecord({})), KeptRecord{});
}

// A record written before the places ends after its count of entries, one written before the
// lost parts after its count of places, and one written before the entries left out after its
// count of lost parts; one of a later form may hold places of a way that this build does not know,
// which are counted, and more after its entries left out.
TEST(KeptRecord, ReadsTheFormsBeforeAndAfterIt) {
  constexpr size_t kCounts = sizeof(le32) + sizeof(le64);
  KeptRecord parts = kRecord;
  parts.left_out.clear();
  parts.more_left_out = 0;
  Bytes before_left_out = SerializeKeptRecord(parts);
  before_left_out.resize(before_left_out.size() - kCounts);
  EXPECT_EQ(ParseKeptRecord(before_left_out), parts);
  KeptRecord places = parts;
  places.lost_parts.clear();
  places.more_lost_parts = 0;
  Bytes before_parts = SerializeKeptRecord(places);
  before_parts.resize(before_parts.size() - 2 * kCounts);
  EXPECT_EQ(ParseKeptRecord(before_parts), places);
  KeptRecord zeros = places;
  zeros.places.clear();
  zeros.more_places = 0;
  Bytes older = SerializeKeptRecord(zeros);
  older.resize(older.size() - 3 * kCounts);
  EXPECT_EQ(ParseKeptRecord(older), zeros);

  ByteWriter later;
  later.Write<le32>(0);
  later.Write<le64>(0);
  later.Write<le32>(2);
  WritePlace(later, static_cast<uint32_t>(Kept::kCut));
  WritePlace(later, 77);
  later.Write<le64>(1);
  later.Write<le32>(0);
  later.Write<le64>(0);
  later.Write<le32>(1);
  WriteText16(later, u"D:\\a");
  WriteText16(later, u"why");
  later.Write<le64>(0);
  later.Write<le32>(0xABCD);  // What a later form adds.
  const KeptRecord read = ParseKeptRecord(later.bytes());
  ASSERT_EQ(read.places.size(), 1u);
  EXPECT_EQ(read.places.front().way, Kept::kCut);
  EXPECT_EQ(read.places.front().place, u"D:\\[конец файла a]");
  EXPECT_EQ(read.more_places, 2u);
  EXPECT_EQ(read.left_out, (std::vector<KeptRecord::LeftOut>{{u"D:\\a", u"why"}}));
  EXPECT_EQ(read.Unnamed(), 2u);
  EXPECT_EQ(kRecord.Unnamed(), 2u + 4u + 5u + 6u);
}

TEST(KeptRecord, APlaceIsOfTheFileThatItsNameNamesOrOfItsFolder) {
  const struct {
    std::u16string_view place;
    std::u16string_view owner;
  } cases[] = {
      {u"D:\\d\\[общие блоки a.bin]", u"D:\\d\\a.bin"},
      {u"D:\\[блок карты x]", u"D:\\x"},
      {u"D:\\d\\[нули в e.bin]", u"D:\\d\\e.bin"},
      {u"D:\\d\\[конец файла A.BIN]", u"D:\\d\\A.BIN"},
      {u"D:\\d\\[общие кластеры B]", u"D:\\d\\B"},
      // A name that holds what the names of places hold.
      {u"D:\\d\\[общие блоки a]b]", u"D:\\d\\a]b"},
      // Places of the folder, or of the volume.
      {u"D:\\d\\[размер папки]", u"D:\\d"},
      {u"D:\\d\\[список кластеров]", u"D:\\d"},
      {u"D:\\[основной суперблок]", u"D:"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(OwnerOfPlace(test.place), test.owner);
  }
}

// Counts are bounded by the bytes that hold them, and a range by its own first byte.
TEST(KeptRecord, WhatDoesNotHoldARecordIsDamaged) {
  const Bytes whole = SerializeKeptRecord(kRecord);
  ByteWriter huge;
  huge.Write<le32>(0x7FFFFFFF);
  ByteWriter backwards;
  backwards.Write<le32>(1);
  WriteText16(backwards, u"a");
  backwards.Write<le32>(1);
  WriteText16(backwards, u"");
  backwards.Write<le64>(10);
  backwards.Write<le64>(9);
  backwards.Write<le64>(0);
  backwards.Write<le64>(0);
  ByteWriter places;
  places.Write<le32>(0);
  places.Write<le64>(0);
  places.Write<le32>(KeptRecord::kMostPlaces + 1);
  for (size_t at = 0; at <= KeptRecord::kMostPlaces; ++at) WritePlace(places, 1);
  places.Write<le64>(0);
  ByteWriter parts;
  parts.Write<le32>(0);
  parts.Write<le64>(0);
  parts.Write<le32>(0);
  parts.Write<le64>(0);
  parts.Write<le32>(2);
  for (const char16_t* text : {u"D:\\d", u"D:\\d\\[блок 3]", u"why"}) WriteText16(parts, text);
  parts.Write<le64>(0);
  ByteWriter left_out;
  for (int counts = 0; counts < 3; ++counts) {
    left_out.Write<le32>(0);
    left_out.Write<le64>(0);
  }
  left_out.Write<le32>(3);
  for (const char16_t* text : {u"D:\\f", u"why"}) WriteText16(left_out, text);
  left_out.Write<le64>(0);
  const struct {
    const char* name;
    Bytes content;
  } cases[] = {
      {"empty", {}},
      {"cut", Bytes(whole.begin(), whole.end() - 1)},
      {"count past the bytes", huge.Take()},
      {"range that ends before it begins", backwards.Take()},
      {"more places than a record holds", places.Take()},
      {"entry left out cut", Bytes(whole.begin(), whole.end() - sizeof(le64) - 1)},
      {"more lost parts than the bytes hold", parts.Take()},
      {"more entries left out than the bytes hold", left_out.Take()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_TRUE(
        FailedWith(support::ErrorOf([&] { ParseKeptRecord(test.content); }), FileError::kDamaged));
  }
}

// A point record whose offset leads to no stream of the record, past the archive's end or into
// another stream, is damage that a reader names, as every reader of the record takes it.
TEST(KeptRecord, AnOffsetThatLeadsToNoRecordIsDamage) {
  for (const uint64_t offset : {uint64_t{1} << 40, uint64_t{7}}) {
    SCOPED_TRACE(offset);
    const std::unique_ptr<rio_file> archive = NewMemoryFile();
    Writer writer(*archive, 0, 1);
    PitRecord record{.kind = PointKind::kFull, .name = u"p", .kept_offset = offset};
    WriteHeaderBlock(writer, record, {}, [](const auto&) {});
    writer.Close();
    record.header_offset = 0;
    EXPECT_TRUE(FailedWith(support::ErrorOf([&] { ReadKeptRecord(*archive, record); }),
                           FileError::kDamaged));
  }
}

TEST(KeptRecord, CountsWhatItCannotHold) {
  KeptRecord record;
  KeptRecord::Entry many{.path = u"x"};
  many.ranges.resize(KeptRecord::kMostRanges + 5, {u"", 0, 0});
  for (size_t i = 0; i < KeptRecord::kMostEntries + 2; ++i) record.Add(many);
  EXPECT_EQ(record.entries.size(), KeptRecord::kMostEntries);
  EXPECT_EQ(record.more_entries, 2u);
  EXPECT_EQ(record.entries.front().ranges.size(), KeptRecord::kMostRanges);
  EXPECT_EQ(record.entries.front().more_ranges, 5u);

  for (size_t i = 0; i < KeptRecord::kMostPlaces + 3; ++i) record.Add(KeptRecord::Place{});
  EXPECT_EQ(record.places.size(), KeptRecord::kMostPlaces);
  EXPECT_EQ(record.more_places, 3u);
  EXPECT_EQ(record.Unnamed(), 5u);
}

}  // namespace
}  // namespace Archive
