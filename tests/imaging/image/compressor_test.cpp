#include "imaging/image/compressor.h"

#define ZLIB_CONST
#include <zlib.h>

#include <bit>
#include <random>

#include "imaging/image/fast_zip.h"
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

// Letters of a small alphabet, some far more often than others: matches of three to a few bytes
// at every distance, as in text and code.
Bytes TextLikeContent(size_t size, uint64_t seed) {
  std::mt19937_64 random(seed);
  Bytes content(size);
  for (uint8_t& byte : content) byte = "  eeetaoinshrdlu.\n"[std::countr_zero(random() | 1 << 17)];
  return content;
}

// The encoder takes the input a word at a time where a match of any length still fits, and byte by
// byte near the end; each kind of input, and each way of crossing from one part to the other,
// gives the bytes of the reference encoder.
TEST(FastZip, WritesTheReferenceBytesForEachKindOfInput) {
  std::vector<Bytes> inputs = {TextLikeContent(200'000, 1), Bytes(262'144), Bytes(70'000, 'x')};
  Bytes periodic(100'000), records;
  for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = "abcdefg"[i % 7];
  for (uint32_t i = 0; i < 8'000; ++i) {
    for (const uint32_t field : {i, i * 3, 0x01020304U, i % 10}) {
      for (int shift = 0; shift < 32; shift += 8) records.push_back(field >> shift);
    }
  }
  inputs.push_back(periodic);
  inputs.push_back(records);
  for (const size_t size : {266, 267, 268, 269, 275, 300, 530}) {
    inputs.push_back(TextLikeContent(size, size));
  }
  // Matches of every length that end at, just before and just after the last positions taken a
  // word at a time, and at the very end.
  for (const size_t length : {3, 8, 9, 100, 258, 300}) {
    for (const size_t from_end : {0, 1, 5, 266, 267, 268, 270, 400}) {
      Bytes input = RandomContent(4'000, length + from_end);
      const size_t end = input.size() - from_end;
      std::copy_n(input.begin() + 1'000, length, input.begin() + (end - length));
      inputs.push_back(input);
    }
  }
  for (const Bytes& input : inputs) {
    ASSERT_TRUE(Pack(1, input) == RunDecoder({"fast-zip"}, input)) << input.size();
  }
}

// Runs of zeros, of whole units of 512 bytes and at least 4096 bytes long, go into blocks of their
// own at about 1,000 : 1; zlib reads them, and they are the reference encoder's bytes.
TEST(FastZip, HoldsRunsOfZerosAtTheMostThatDeflateCan) {
  EXPECT_LE(Pack(1, Bytes(256 * kKiB)).size(), 256 * kKiB / 1000 + 64);
  const Bytes text = TextLikeContent(5'000, 1);
  const auto joined = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  std::vector<Bytes> inputs;
  // Each count of units, from one short of a run on, leaves a different rest after the matches
  // of 258.
  for (size_t units = 7; units <= 12; ++units) inputs.push_back(joined({Bytes(units * 512), text}));
  for (const size_t size : {size_t{65'536}, 256 * kKiB}) {
    inputs.push_back(joined({text, Bytes(size), text}));
    inputs.push_back(joined({text, Bytes(size)}));
  }
  // Not on a unit, or cut short by the end: only the whole units of zeros make the run.
  inputs.push_back(joined({Bytes(300, 'a'), Bytes(9'000), Bytes(300, 'a')}));
  inputs.push_back(joined({text, Bytes(4'096 + 100)}));
  inputs.push_back(joined({Bytes(4'096), RandomContent(70'000, 2), Bytes(8'192), Bytes{1}}));
  for (const Bytes& input : inputs) {
    const Bytes packed = Pack(1, input);
    EXPECT_LE(packed.size(), MaxStoredSize(1, input.size()));
    EXPECT_TRUE(Unpack(1, packed, input.size()) == input) << input.size();
    EXPECT_TRUE(packed == RunDecoder({"fast-zip"}, input)) << input.size();
  }
}

// What zlib's inflate of raw deflate data (or, with `window_bits` 15, of a zlib stream) with
// `flush` writes into `room` bytes, and whether it ended the stream with every byte of the data
// taken. The buffer is a byte longer, so that even no room is a place to write.
std::pair<Bytes, bool> RunZlibInflate(const Bytes& deflate, size_t room, int flush,
                                      int window_bits = -15) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, window_bits), Z_OK);
  Bytes output(room + 1);
  stream.next_in = deflate.data();
  stream.avail_in = deflate.size();
  stream.next_out = output.data();
  stream.avail_out = room;
  const int status = inflate(&stream, flush);
  output.resize(stream.total_out);
  const bool ended = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return {output, ended};
}

Bytes DeflatePiece(ConstByteSpan piece, bool is_last) {
  Bytes packed(FastDeflatePieceBound(piece.size()));
  packed.resize(FastDeflatePiece(piece, is_last, packed));
  return packed;
}

// What zlib makes of the pieces so far: all of their bytes, and whether the stream has ended.
std::pair<Bytes, bool> ZlibInflateSoFar(const Bytes& deflate, size_t capacity) {
  return RunZlibInflate(deflate, capacity + 1, Z_SYNC_FLUSH);
}

// A stream deflated in pieces, each on its own: each piece that is not the last ends on a byte with
// all of its bytes out and the stream still open, and the pieces end to end are one stream. The
// last piece is the body of what the reference-checked encoder writes.
TEST(FastDeflatePiece, PiecesJoinIntoOneStream) {
  Bytes late = CompressibleContent(3'000, 3);
  const Bytes noise = RandomContent(100'000, 4);
  late.insert(late.end(), noise.begin(), noise.end());
  const struct {
    Bytes data;
    size_t piece_size;
  } cases[] = {
      {TextLikeContent(600'000, 1), 256 * 1024},  // Fixed blocks.
      {RandomContent(300'000, 2), 131'071},       // Stored blocks, not all of them whole.
      {late, 40'000},                             // A fixed block given up late.
      {Bytes(70'000, 'x'), 65'536},
      {Bytes(200'000), 65'536},  // Runs of zeros, in blocks of their own.
      {[] {
         Bytes zeros_between = TextLikeContent(30'000, 6);
         zeros_between.resize(100'000);
         return zeros_between;
       }(),
       40'000},
      {TextLikeContent(10, 5), 3},
      {Bytes{}, 1},
  };
  for (const auto& [data, piece_size] : cases) {
    SCOPED_TRACE(testing::Message() << data.size() << " in pieces of " << piece_size);
    Bytes joined;
    size_t at = 0;
    do {
      const size_t size = std::min(piece_size, data.size() - at);
      const ConstByteSpan piece = ConstByteSpan(data).subspan(at, size);
      at += size;
      const bool is_last = at == data.size();
      const Bytes packed = DeflatePiece(piece, is_last);
      EXPECT_LE(packed.size(), FastDeflatePieceBound(piece.size()));
      if (is_last) {
        Bytes whole(FastZipBound(piece.size()));
        whole.resize(FastZipEncode(piece, whole));
        EXPECT_TRUE(Bytes(whole.begin() + 2, whole.end() - 4) == packed);
      }
      joined.insert(joined.end(), packed.begin(), packed.end());
      const auto [so_far, ended] = ZlibInflateSoFar(joined, data.size());
      EXPECT_TRUE(so_far == Bytes(data.begin(), data.begin() + at)) << at;
      EXPECT_EQ(ended, is_last) << at;
    } while (at < data.size());
    EXPECT_LT(joined.size(), data.size() + data.size() / 1000 + 64);
  }
}

// What zlib's inflate makes of a whole zlib stream: the bytes, or nothing where it fails or the
// stream does not end where its bytes do.
std::optional<Bytes> ZlibUnwrap(const Bytes& stream, size_t capacity) {
  auto [output, ended] = RunZlibInflate(stream, capacity, Z_FINISH, MAX_WBITS);
  if (!ended) return std::nullopt;
  return std::move(output);
}

std::optional<Bytes> OurUnwrap(const Bytes& stream, size_t capacity) {
  Bytes output(capacity);
  const CodecResult result = CreateDecompressor(kFastLevel)->TryCompress(stream, output);
  if (!result.ok()) return std::nullopt;
  output.resize(result.size());
  return output;
}

// The streams of the fast encoder and of the zlib levels, whole and damaged in every way: where
// zlib fails, so does the decompressor, and where zlib inflates, it gives the same bytes.
TEST(Decompressor, AgreesWithZlibOnWholeAndDamagedStreams) {
  // Runs of one byte, and repeats of every period shorter than a word and just past it.
  Bytes runs;
  for (size_t length = 1; length < 400; ++length) runs.resize(runs.size() + length, length % 7);
  for (size_t period = 2; period <= 10; ++period) {
    const Bytes pattern = RandomContent(period, period);
    for (size_t i = 0; i < 50 * period + 1; ++i) runs.push_back(pattern[i % period]);
  }
  Bytes zeros_between = CompressibleContent(30'000, 3);
  zeros_between.resize(70'000);
  std::vector<Bytes> streams;
  for (const Bytes& data : {Bytes{}, Bytes{'a'}, CompressibleContent(200'000, 1), runs,
                            CompressibleContent(65'536, 2), zeros_between}) {
    for (const int level : {kFastLevel, 5, kMaxCompressionLevel}) {
      const Bytes packed = Pack(level, data);
      EXPECT_EQ(OurUnwrap(packed, data.size()), data);
      EXPECT_EQ(ZlibUnwrap(packed, data.size()), data);
      streams.push_back(packed);
    }
  }

  std::mt19937 random(1);
  size_t still_whole = 0;
  for (int trial = 0; trial < 5'000; ++trial) {
    Bytes stream = streams[random() % streams.size()];
    size_t capacity = 200'000;
    switch (trial % 5) {
      case 0:
        stream[random() % stream.size()] ^= 1 << random() % 8;
        break;
      case 1:
        for (int count = 0; count < 4; ++count) stream[random() % stream.size()] = random();
        break;
      case 2:
        stream.resize(random() % stream.size() + 1);
        break;
      case 3:
        stream.push_back(random());
        break;
      default:
        capacity = random() % capacity;
    }
    const std::optional<Bytes> expected = ZlibUnwrap(stream, capacity);
    ASSERT_EQ(OurUnwrap(stream, capacity), expected) << "trial " << trial;
    still_whole += expected.has_value();
  }
  EXPECT_GT(still_whole, 100U);
}

}  // namespace
}  // namespace resizer
