#include "imaging/archive/kept_record.h"

#include <gmock/gmock.h>

#include "imaging/archive/format.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/file_error.h"
#include "support/errors.h"

namespace Archive {
namespace {

using support::FailedWith;

const KeptRecord kRecord{
    .entries = {{.path = u"D:\\a.bin", .ranges = {{u"", 0, 511}, {u"s", 4096, 4607}}},
                {.path = u"D:\\dir\\b", .ranges = {}, .more_ranges = 3}},
    .more_entries = 2};

TEST(KeptRecord, ReadsBackAsWritten) {
  EXPECT_EQ(ParseKeptRecord(SerializeKeptRecord(kRecord)), kRecord);
  EXPECT_EQ(ParseKeptRecord(SerializeKeptRecord({})), KeptRecord{});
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
  const struct {
    const char* name;
    Bytes content;
  } cases[] = {
      {"empty", {}},
      {"cut", Bytes(whole.begin(), whole.end() - 1)},
      {"count past the bytes", huge.Take()},
      {"range that ends before it begins", backwards.Take()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_TRUE(
        FailedWith(support::ErrorOf([&] { ParseKeptRecord(test.content); }), FileError::kDamaged));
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
}

}  // namespace
}  // namespace Archive
