#include <gtest/gtest.h>

#include "files/ntfs_format/fixups.h"
#include "files/ntfs_format/lznt1.h"
#include "files/ntfs_format/mapping_pairs.h"
#include "files/ntfs_format/records.h"
#include "runtime/base/byte_reader.h"

namespace ntfs {
namespace {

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

TEST(NtfsMappingPairs, UseTheNarrowestSignedFields) {
  const std::vector<ClusterRun> runs = {
      {0x100, 0x80}, {ClusterRun::kSparse, 2}, {0x80, 1}, {0xF0000080, 1}};
  const Bytes pairs = {0x22, 0x80, 0, 0, 1, 0x01, 2, 0x11, 1, 0x80, 0x51, 1, 0, 0, 0, 0xF0, 0, 0};
  EXPECT_EQ(EncodeMappingPairs(runs), pairs);
  EXPECT_EQ(DecodeMappingPairs(pairs), runs);
  EXPECT_EQ(RunsThatFit(runs, pairs.size()), 4);
  EXPECT_EQ(RunsThatFit(runs, pairs.size() - 1), 3);
}

TEST(NtfsMappingPairs, RefuseDamage) {
  EXPECT_TRUE(DecodeMappingPairs(Bytes{0x11, 10, 90, 0}, 100));
  for (const Bytes& pairs : {Bytes{0x11, 11, 90, 0}, Bytes{0x11, 0x80, 1, 0}, Bytes{0x11, 0, 1, 0},
                             Bytes{0x11, 1, 0xFE, 0}, Bytes{0x11, 1, 1}, Bytes{0x10, 1, 0}}) {
    EXPECT_FALSE(DecodeMappingPairs(pairs, 100)) << testing::PrintToString(pairs);
  }
}

TEST(Lznt1, ExpandsMatchesAndPadsChunks) {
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
