/*
 * Checks the NTFS codecs against hand-worked bytes: the sequence numbers that end a record's
 * sectors, the mapping pairs that list cluster runs, and LZNT1 compression. Sound data goes
 * through and is compared, then a changed byte or number must be refused. Sector protection is
 * undone in place, so a test copies the buffer where it needs the protected bytes again.
 */
#include <gtest/gtest.h>

#include "files/ntfs_format/fixups.h"
#include "files/ntfs_format/lznt1.h"
#include "files/ntfs_format/mapping_pairs.h"
#include "files/ntfs_format/records.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

// The array at 42 holds three numbers: the sequence number and the two real sector endings. Its
// bytes are still 0xFFFF, so counting up wraps to 0, which is skipped, and 1 is stamped at offsets
// 510 and 1022.
TEST(NtfsFixups, RevealATornWrite) {
  Bytes record(1024, 0xFF);
  StoreRecord(record, 0, MultiSectorHeader{FileRecordHeader::kMagic, 42, 3});
  ASSERT_TRUE(ProtectSectors(record));
  EXPECT_EQ(LoadRecord<le16>(record, 510), 1) << "0 is never a sequence number";

  Bytes torn = record;
  torn[1022] = 2;
  EXPECT_FALSE(UnprotectSectors(torn, 42));
  EXPECT_FALSE(UnprotectSectors(record, 44));
  ASSERT_TRUE(UnprotectSectors(record, 42));
  EXPECT_EQ(LoadRecord<le16>(record, 1022), 0xFFFF);
}

// A file record whose header gives its array a wrong place or length is read by the array where
// NTFS puts it, as long as every sector ends in the number that the array begins with; a folder's,
// a system file's or an extension's is not, nor one whose sectors disagree.
TEST(NtfsFixups, ReadAFileRecordWhoseHeaderMisplacesTheArray) {
  constexpr uint32_t kNumber = 71;
  // The newer header holds the record's number, where the older holds its array.
  const auto record = [](size_t place, uint16_t flags) {
    Bytes stored(1024, 0xAB);
    FileRecordHeader header{};
    header.protection = {FileRecordHeader::kMagic, static_cast<uint16_t>(place), 3};
    header.first_attribute = 0x38;
    header.flags = flags;
    StoreRecord(stored, 0, header);
    // Stored before the sectors are protected, because an array at 0x2A takes six bytes, up to
    // 0x2F, and has to go over the number.
    StoreRecord(stored, FileRecordHeader::kRecordNumberOffset, le32(kNumber));
    EXPECT_TRUE(ProtectSectors(stored));
    return stored;
  };
  struct Case {
    const char* what;
    size_t place;
    size_t offset;  // of the patched field
    uint16_t value;
    uint16_t flags = FileRecordHeader::kInUse;
    std::optional<MisplacedSequence> read;
  };
  // Offsets 4 and 6 are the header's place and length of the array. Patching 1022 tears the second
  // sector; patching 0x30 changes the array's own number, so neither sector end agrees with it.
  // Rows without the last member expect no value.
  const Case cases[] = {
      {"offset", 0x30, 4, 0x71, FileRecordHeader::kInUse, MisplacedSequence{0x30, true, false}},
      {"count", 0x30, 6, 0x42, FileRecordHeader::kInUse, MisplacedSequence{0x30, false, true}},
      {"older header", 0x2A, 4, 0x6B, FileRecordHeader::kInUse,
       MisplacedSequence{0x2A, true, false}},
      {"folder", 0x30, 4, 0x71, FileRecordHeader::kInUse | FileRecordHeader::kDirectory},
      {"torn", 0x30, 1022, 0x7777},
      {"array itself", 0x30, 0x30, 0x7777}};
  for (const Case& one : cases) {
    Bytes stored = record(one.place, one.flags);
    StoreRecord(stored, one.offset, le16(one.value));
    const Bytes damaged = stored;
    const auto read = UnprotectFileRecordByUsualPlace(kNumber, stored);
    ASSERT_EQ(read.has_value(), one.read.has_value()) << one.what;
    if (!read) {
      EXPECT_EQ(stored, damaged) << one.what;
      continue;
    }
    EXPECT_EQ(read->place, one.read->place) << one.what;
    EXPECT_EQ(read->offset_wrong, one.read->offset_wrong) << one.what;
    EXPECT_EQ(read->count_wrong, one.read->count_wrong) << one.what;
    EXPECT_EQ(LoadRecord<le16>(stored, 510), 0xABAB) << one.what;
    EXPECT_EQ(LoadRecord<le16>(stored, 1022), 0xABAB) << one.what;
  }
  Bytes system = record(0x30, FileRecordHeader::kInUse);
  StoreRecord(system, 4, le16(0x71));
  EXPECT_FALSE(UnprotectFileRecordByUsualPlace(5, system)) << "a system file's";
}

TEST(NtfsMappingPairs, UseTheNarrowestSignedFields) {
  // Each field takes the fewest bytes that keep its sign. Length 0x80 needs two, as one byte would
  // read as negative. The sparse run has no offset and leaves the base at 0x100, so the next
  // offset is 0x80 - 0x100 = -0x80, one byte. The last, 0xF0000000, needs a fifth byte to stay
  // positive.
  const std::vector<ClusterRun> runs = {
      {0x100, 0x80}, {ClusterRun::kSparse, 2}, {0x80, 1}, {0xF0000080, 1}};
  const Bytes pairs = {0x22, 0x80, 0, 0, 1, 0x01, 2, 0x11, 1, 0x80, 0x51, 1, 0, 0, 0, 0xF0, 0, 0};
  EXPECT_EQ(EncodeMappingPairs(runs), pairs);
  EXPECT_EQ(DecodeMappingPairs(pairs), runs);
  EXPECT_EQ(RunsThatFit(runs, pairs.size()), 4);
  // Seventeen bytes hold the four runs but not the 0 that ends them.
  EXPECT_EQ(RunsThatFit(runs, pairs.size() - 1), 3);
}

TEST(NtfsMappingPairs, RefuseDamage) {
  // The run 90..99 just fits 100 clusters. The refused ones, in order, end past the last cluster,
  // have a negative length, a zero length, a start at -2, no end mark, and no length field.
  EXPECT_TRUE(DecodeMappingPairs(Bytes{0x11, 10, 90, 0}, 100));
  for (const Bytes& pairs : {Bytes{0x11, 11, 90, 0}, Bytes{0x11, 0x80, 1, 0}, Bytes{0x11, 0, 1, 0},
                             Bytes{0x11, 1, 0xFE, 0}, Bytes{0x11, 1, 1}, Bytes{0x10, 1, 0}}) {
    EXPECT_FALSE(DecodeMappingPairs(pairs, 100)) << testing::PrintToString(pairs);
  }
}

TEST(Lznt1, ExpandsMatchesAndPadsChunks) {
  // 0xB004 heads a compressed chunk of 5 bytes. Flag bit 2 makes the third item a match: 0x1004
  // means distance 1 + 1 = 2 and length 4 + 3 = 7, which turns "ab" into nine characters. 0x3FFF
  // heads a chunk of 4096 plain bytes.
  Bytes stored = {0x04, 0xB0, 0b100, 'a', 'b', 0x04, 0x10, 0xFF, 0x3F};
  stored.resize(stored.size() + kLznt1ChunkSize, 'x');
  Bytes unit(3 * kLznt1ChunkSize, 0xEE);
  ASSERT_TRUE(DecompressLznt1(stored, unit));

  Bytes expected(unit.size());
  std::ranges::copy(TextBytes("ababababa"), expected.begin());
  std::fill_n(expected.begin() + kLznt1ChunkSize, kLznt1ChunkSize, 'x');
  EXPECT_EQ(unit, expected);

  stored[6] = 0x20;  // reaches before the chunk
  EXPECT_FALSE(DecompressLznt1(stored, unit));
}

// Compressed data comes back as it was, and data that does not shrink does not fit less room.
TEST(Lznt1, CompressesWhatItExpandsAgain) {
  uint32_t state = 1;
  const auto noise = [&](size_t size) {
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = (state = state * 1103515245 + 12345) >> 24;
    return bytes;
  };
  Bytes text;
  while (text.size() < 20000) {
    const ConstByteSpan word = TextBytes(state % 3 == 0 ? "ab " : "alpha beta gamma ");
    text.insert(text.end(), word.begin(), word.end());
    state = state * 1103515245 + 12345;
  }
  const Bytes random = noise(3 * kLznt1ChunkSize + 5);
  const Bytes cases[] = {Bytes(65536, 7), text, random, noise(1000), Bytes(1, 1), Bytes(4095, 0)};
  for (const Bytes& data : cases) {
    Bytes room(65536, 0);
    const auto size = CompressLznt1(data, room);
    ASSERT_TRUE(size.has_value()) << data.size();
    Bytes unit(65536, 0xEE);
    // Takes in two zero bytes after the compressed data, which read as the zero chunk header that
    // ends it.
    ASSERT_TRUE(DecompressLznt1(ConstByteSpan(room).first(*size + 2), unit)) << data.size();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), unit.begin())) << data.size();
  }
  Bytes room(random.size() - 1);
  EXPECT_FALSE(CompressLznt1(random, room).has_value());
  room.resize(512);
  ASSERT_TRUE(CompressLznt1(Bytes(65536, 7), room).has_value());
}

}  // namespace
}  // namespace ntfs
