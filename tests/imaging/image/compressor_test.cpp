#include "imaging/image/compressor.h"

#include "test_archive.h"

namespace resizer {
namespace {

Bytes Pack(int level, const Bytes& data) {
  const auto compressor = CreateCompressor(level);
  Bytes packed(compressor->MaxOutput(data.size()));
  packed.resize(compressor->Compress(data, packed));
  return packed;
}

Bytes Unpack(int level, const Bytes& packed, size_t size) {
  Bytes data(size);
  data.resize(CreateDecompressor(level)->Compress(packed, data));
  return data;
}

TEST(Compressor, EveryLevelRoundTripsAndNoticesDamage) {
  for (int level = 0; level <= kMaxCompressionLevel; ++level) {
    for (const Bytes& data : {Bytes(), Bytes{7}, Bytes(70'000), RandomContent(131'071, 1),
                              RandomContent(20, 2), CompressibleContent(100'000, 3)}) {
      const Bytes packed = Pack(level, data);
      EXPECT_LE(packed.size(), MaxStoredSize(level, data.size()));
      EXPECT_TRUE(Unpack(level, packed, data.size()) == data) << level;

      Bytes flipped = packed, longer = packed;
      flipped.back() ^= 1;
      longer.push_back(1);
      for (const Bytes& bad : {flipped, longer, Bytes(packed.begin(), packed.end() - 1)}) {
        EXPECT_TRUE(FailedWith(ErrorOf([&] { Unpack(level, bad, data.size()); }),
                               ErrorCode::kImageCorrupted));
      }
    }
  }
  EXPECT_TRUE(FailedWith(ErrorOf([] { CreateCompressor(12); }), ErrorCode::kInternal));
  EXPECT_TRUE(FailedWith(ErrorOf([] { CreateDecompressor(-1); }), ErrorCode::kInternal));
}

TEST(FastZip, WritesExactlyTheseBytes) {
  EXPECT_EQ(Pack(1, {}), (Bytes{0x78, 1, 3, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Pack(1, {'a', 'b', 'c'}), (Bytes{0x78, 1, 0x4B, 0x4C, 0x4A, 6, 0, 2, 0x4D, 1, 0x27}));
  EXPECT_EQ(Pack(1, RandomContent(70'000, 1)).size(), 70'016);

  // Text, runs of every length and period, and repeats at the distances where the rules change.
  Bytes data = CompressibleContent(60'000, 2);
  const auto repeat = [&](size_t distance, size_t length) {
    for (size_t i = 0; i < length; ++i) data.push_back(data.end()[-distance]);
  };
  for (size_t length = 1; length < 300; ++length) {
    data.insert(data.end(), {uint8_t(length), uint8_t(length * 7), uint8_t(length >> 3)});
    repeat(1 + length % 5, length);
  }
  for (const size_t distance : {16384, 16385, 32768, 32769}) {
    for (const size_t length : {3, 4}) {
      const Bytes mark = RandomContent(8, distance + length);
      data.insert(data.end(), mark.begin(), mark.end());
      data.resize(data.size() + distance - mark.size());
      repeat(distance, length);
    }
  }
  EXPECT_TRUE(Pack(1, data) == RunDecoder({"fast-zip"}, data));

  // Where the fixed block would outgrow stored ones, it is given up: at once, or late.
  Bytes late = CompressibleContent(3'000, 3);
  const Bytes noise = RandomContent(100'000, 4);
  late.insert(late.end(), noise.begin(), noise.end());
  for (const Bytes& input : {RandomContent(140'000, 5), late}) {
    EXPECT_TRUE(Pack(1, input) == RunDecoder({"fast-zip"}, input));
  }
}

}  // namespace
}  // namespace resizer
