#include <zlib.h>

#include <random>

#include "imaging/archive/format.h"

namespace Archive {
namespace {

uint32_t ZlibCrc32(ConstByteSpan bytes, uint32_t crc) {
  return static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

// The folded sum against zlib's tables: at every length about the steps of its folding (a lane of
// 16 bytes, four of them, the bytes left after the last lane), from any start value, at every
// alignment, and over a piece as long as the archive's.
TEST(Crc32Test, IsZlibs) {
  std::mt19937 random(7);
  Bytes bytes(256 * kKiB + 64);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 300; ++size) sizes.push_back(size);
  for (const size_t size : {4095u, 4096u, 65'535u, 65'600u, 256u * 1024u}) sizes.push_back(size);
  for (const size_t size : sizes) {
    for (const size_t offset : {0u, 1u, 7u, 15u, 33u}) {
      for (const uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        const ConstByteSpan run = ConstByteSpan(bytes).subspan(offset, size);
        ASSERT_EQ(Crc32(run, start), ZlibCrc32(run, start))
            << size << " bytes at " << offset << " from " << start;
      }
    }
  }
}

// A run's sum continued from that of the bytes before it is the sum of both, which the writer
// relies on when it joins the pieces of a stream.
TEST(Crc32Test, ContinuesAcrossRuns) {
  Bytes bytes(1000);
  for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = index * 131 % 251;
  const uint32_t whole = Crc32(bytes);
  for (const size_t split : {0u, 1u, 63u, 64u, 65u, 500u, 999u, 1000u}) {
    const ConstByteSpan all(bytes);
    EXPECT_EQ(Crc32(all.subspan(split), Crc32(all.first(split))), whole) << split;
    EXPECT_EQ(Crc32Combine(Crc32(all.first(split)), Crc32(all.subspan(split)), 1000 - split), whole)
        << split;
  }
}

}  // namespace
}  // namespace Archive
