/*
 * Checks the byte layout of id-sorted record blocks and the parameter and label encodings built on
 * them. Values go through a writer or a serializer into a block, which is then compared byte by
 * byte or parsed back. Parsing tests cover the current layout, an older NTFS one and malformed
 * input. The two helpers turn a partition into its exact block and pull one record's value out of
 * such a block.
 */
#include "imaging/image/description_records.h"
#include "imaging/image/parameter_records.h"
#include "test_archive.h"

namespace resizer {
namespace {

// The value is copied out of the reader's span. A missing record fails at value(), so a comparison
// with empty bytes also shows that the record is present.
Bytes ValueOf(const Bytes& block, RecordId id) {
  const ConstByteSpan value = RecordReader(block).Find(id).value();
  return {value.begin(), value.end()};
}

Bytes Serialized(const PartitionParameters& partition) {
  Bytes block(1000);
  size_t size = 0;
  ThrowIfError(SerializePartitionParameters(block, size, partition));
  // Cuts the spare room off, so that blocks compare by their written bytes alone.
  block.resize(size);
  return block;
}

TEST(Records, AreSortedTrimmedAndLeftOutWhenZero) {
  RecordWriter writer;
  writer.PutU32(0x105, 0x100);
  writer.PutU32(3, 0);
  writer.PutU32(2, 0, Keep::kYes);
  // Each record is a two-byte little-endian id, a length and the value without its high zero
  // bytes: 0x105 holding 0x100 becomes 5, 1, 2, 0, 1. Record 3 is zero and left out; record 2 is
  // zero too, but Keep::kYes keeps it with length 0.
  EXPECT_EQ(writer.Serialize(), (Bytes{2, 0, 0, 5, 1, 2, 0, 1}));

  writer.Put(0, Bytes(128, 9));
  const Bytes block = writer.Serialize();
  // From 128 bytes on the length takes two bytes, high one first with its top bit set: 128 gives
  // 0x80, 0x80. That leaves 15 bits, so 0x8000 bytes are refused below.
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 5), (Bytes{0, 0, 0x80, 0x80, 9}));
  EXPECT_EQ(RecordReader(block).GetU32(0x105), 0x100);

  EXPECT_TRUE(ErrorOf([&] { writer.Put(7, Bytes(0x8000, 1)); }));
  // Id 2 is in the writer already; the duplicate is reported by Serialize, not by the call that
  // adds it.
  writer.PutFlag(2);
  EXPECT_TRUE(ErrorOf([&] { writer.Serialize(); }));
}

TEST(Records, BadBlocksAndUnknownRecordsAreRefused) {
  using enum ErrorCode;
  // In order: an empty block, a repeated id, a header without its length, a value shorter than its
  // length, and half of a two-byte length. The last two are well formed, but hold a value too wide
  // for GetU8 and a record that nobody reads.
  const std::pair<Bytes, ErrorCode> cases[] = {
      {{}, kImageCorrupted},
      {{3, 0, 0, 3, 0, 0}, kImageCorrupted},
      {{3, 0, 0, 4, 0}, kImageCorrupted},
      {{3, 0, 2, 1}, kImageCorrupted},
      {{3, 0, 0x80}, kImageCorrupted},
      {{3, 0, 2, 1, 1}, kUnsupportedImageVersion},
      {{3, 0, 0, 4, 0, 0}, kUnsupportedImageVersion},
  };
  for (const auto& [block, expected] : cases) {
    const auto read = [&block = block] {
      RecordReader reader(block);
      reader.GetU8(3);
      reader.CheckAllRead();
    };
    EXPECT_TRUE(FailedWith(ErrorOf(read), expected));
  }
}

TEST(ParameterRecords, APartitionOfEveryTypeComesBackWhole) {
  PartitionParameters partition = {.sector_size = 512,
                                   .start_sector = 63,
                                   .partition_sectors = 1000,
                                   .placement_tag = {70},
                                   .candidate_types = TypeBit(FsType::kHpfs),
                                   .read_error = MakeError(ErrorCode::kImageCorrupted),
                                   .state_flags = 0x49,
                                   .fs_sectors = 999,
                                   .block_size = 8,
                                   .options = 0x411,
                                   .label = {'A'},
                                   .change_stamp = 1ULL << 40,
                                   .valid = true,
                                   .required_clusters = {5, 3},
                                   .index_sectors = {1, 0, 0, 0, 0, 0, 7},
                                   .used_data_blocks = 11,
                                   .journal_block_count = 12};
  for (uint32_t type = 0; type < kFsTypeCount; ++type) {
    partition.type = static_cast<FsType>(type);
    PartitionParameters parsed;
    ASSERT_TRUE(Succeeded(ParsePartitionParameters(Serialized(partition), parsed)));
    EXPECT_EQ(parsed.type, partition.type);
    // Comparing the serialized forms leaves aside fields that are not stored for the type.
    EXPECT_EQ(Serialized(parsed), Serialized(partition)) << type;
  }
  partition.type = FsType::kFat32;
  const Bytes block = Serialized(partition);
  // The third count is zero, and no byte is stored for it.
  EXPECT_EQ(ValueOf(block, 54), (Bytes{5, 3}));
  EXPECT_EQ(ValueOf(block, 91), Bytes{7});
  EXPECT_EQ(ValueOf(block, 119), Bytes{0x20});
  EXPECT_EQ(ValueOf(block, 120), Bytes{101});
  EXPECT_EQ(ValueOf(block, 131), Bytes{});
}

TEST(ParameterRecords, ReadsTheOlderFormOfNtfs) {
  RecordWriter writer;
  writer.PutFlag(13);
  for (const auto& [id, value] : {std::pair(2, 512), {3, 32}, {32, 64}, {47, 100}, {52, 501}}) {
    writer.PutU32(id, value);
  }
  PartitionParameters parsed;
  ASSERT_TRUE(Succeeded(ParsePartitionParameters(writer.Serialize(), parsed)));
  // The block has no record 54, yet the three counts are filled in from the older records.
  EXPECT_EQ(parsed.required_clusters, (RequiredClusters{400, 400, 400}));
  EXPECT_FALSE(parsed.valid);
}

TEST(ParameterRecords, FormatParametersTellUnsetFromFalseAndEmpty) {
  const FormatParameters given = {.FS = FsType::kExt3,
                                  .RootSize = 300,
                                  .FSOptions = 0x4,
                                  .FSOptionsMask = 0x6,
                                  .NewSerialNumber = true,
                                  .SetVolumeLabel = true,
                                  .MergeDirName = u"Дa"};
  Bytes block(100);
  size_t size = 0;
  // Five bytes cannot hold the 27-byte result, which must come back as an error.
  EXPECT_TRUE(SerializeFormatParameters(ByteSpan(block).first(5), size, given));
  ASSERT_TRUE(Succeeded(SerializeFormatParameters(block, size, given)));
  block.resize(size);
  // 300 is stored as 0x2C, 1. The name's UTF-16 bytes are 0x14, 4, 'a', 0, and the last zero is
  // trimmed.
  EXPECT_EQ(block, (Bytes{12, 0,  0, 24, 0,  0, 25, 0,   1, 1, 29,   0, 2,  0x2C,
                          1,  34, 0, 0,  35, 0, 0,  127, 0, 3, 0x14, 4, 'a'}));

  FormatParameters parsed;
  ASSERT_TRUE(Succeeded(ParseFormatParameters(block, parsed)));
  // Mask 0x6 with options 0x4 means that 0x4 is on and 0x2 is expressly off; without the mask, off
  // would look like unset.
  EXPECT_EQ(std::tuple(parsed.FSOptions, parsed.FSOptionsMask, parsed.SetVolumeLabel),
            std::tuple(0x4, 0x6, true));
  EXPECT_EQ(parsed.MergeDirName, given.MergeDirName);
}

TEST(DescriptionRecords, ANameIsStoredAsPlanes) {
  RecordWriter writer;
  PutLabel(u"A\u0141B", writer);
  // The character count comes first, then the low bytes, then the high bytes 0, 1, 0 with the last
  // zero trimmed. The count shows where the low bytes end despite the trimming.
  EXPECT_EQ(ValueOf(writer.Serialize(), 129), (Bytes{3, 0x41, 0x41, 0x42, 0, 1}));
}

}  // namespace
}  // namespace resizer
