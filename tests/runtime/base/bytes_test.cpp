/*
 * Byte-level building blocks are tested in two ways. Fixed examples pin the stored byte order, the
 * refusal of reads past the end and the clearing of unused bits. Random steps run a growing buffer
 * and a bitmap beside plain standard containers and compare them after every step. The generators
 * have fixed seeds, so a failure comes back on the next run.
 */
#include <gtest/gtest.h>

#include <random>

#include "runtime/base/aligned_buffer.h"
#include "runtime/base/bitmap.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/resizer_error.h"
#include "runtime/base/uninitialized_bytes.h"

namespace {

// The writer adds no padding: the fields take 1, 4, 4 and 2 bytes and so start at offsets 0, 1, 5
// and 9. The value -2 is 0xFFFE, stored low byte first.
TEST(StoredIntegers, KeepTheirByteOrder) {
  ByteWriter writer;
  writer.Write<uint8_t>(9);
  writer.Write<le32>(0x01020304);
  writer.Write<be32>(0x01020304);
  writer.Write<sle16>(-2);
  const Bytes bytes = writer.Take();
  EXPECT_EQ(bytes, (Bytes{9, 4, 3, 2, 1, 1, 2, 3, 4, 0xFE, 0xFF}));
  EXPECT_EQ(LoadRecord<le32>(bytes, 1), 0x01020304u);
  EXPECT_EQ(LoadRecord<be32>(bytes, 5), 0x01020304u);
  EXPECT_EQ(LoadRecord<sle16>(bytes, 9), -2);
}

TEST(ByteReader, RefusesWhatPassesTheEnd) {
  const Bytes bytes{'a', 'b', 'c'};
  ByteReader reader(bytes, [] { throw std::range_error("overrun"); });
  EXPECT_THROW(reader.Read<le32>(), std::range_error);
  // The huge counts would wrap in a plain sum or product: 2 + UINT64_MAX gives 1, and 2^63 units
  // of two bytes give 0. The check has to refuse them all the same.
  EXPECT_THROW(reader.BytesAt(2, UINT64_MAX), std::range_error);
  EXPECT_THROW(reader.ReadUtf16(uint64_t{1} << 63), std::range_error);
  EXPECT_THROW(reader.ReadTerminatedText(), std::range_error);
  // The nested reader takes one byte from the outer one and is bound to that byte, though two more
  // follow. It fails through the same handler. The refused reads before it consumed nothing, hence
  // 2 remain.
  EXPECT_THROW(reader.ReadNested(1).Read<le16>(), std::range_error);
  EXPECT_EQ(reader.remaining(), 2u);
}

TEST(AlignedBuffer, IsAlignedAndZeroed) {
  const AlignedBuffer buffer(1000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % AlignedBuffer::kAlignment, 0u);
  EXPECT_TRUE(IsAllZero(buffer));
}

// Positions past the model's end count as clear, and n counts from zero. With the model {1, 0, 1},
// value false, from 0, n 1 and end 5, position 1 uses up n and position 3 is returned.
uint64_t FindNthInModel(const std::vector<bool>& model, bool value, uint64_t from, uint64_t n,
                        uint64_t end) {
  for (; from < end; ++from) {
    if ((from < model.size() && model[from]) == value && n-- == 0) return from;
  }
  return Bitmap::kNotFound;
}

// Whatever the buffer grows by, by appends, resizes or room reserved, and whether it is copied or
// moved, the bytes it held stay.
TEST(UninitializedBytes, KeepsItsBytesAsItGrows) {
  std::mt19937 random(7);
  UninitializedBytes buffer;
  Bytes model;
  for (int step = 0; step < 200; ++step) {
    Bytes part(random() % 5000);
    for (uint8_t& byte : part) byte = static_cast<uint8_t>(random());
    // Remainder 3 has no case, so such a step just appends.
    switch (step % 4) {
      case 0:
        buffer.reserve(buffer.size() + random() % 100000);
        break;
      case 1: {
        const size_t size = random() % (model.size() + 1);
        buffer.resize(size);
        model.resize(size);
        break;
      }
      case 2:
        // Both arms yield a temporary, so the moving steps empty the buffer into it and assign it
        // back; this is no self-assignment.
        buffer = step % 8 == 2 ? UninitializedBytes(buffer) : std::move(buffer);
        break;
    }
    AppendBytes(buffer, part);
    model.insert(model.end(), part.begin(), part.end());
    ASSERT_GE(buffer.capacity(), buffer.size());
    ASSERT_TRUE(std::ranges::equal(buffer, model)) << step;
  }
}

TEST(Bitmap, AgreesWithAPlainModel) {
  // 331 is no multiple of 8 or 64, so the last byte and word are partly used.
  constexpr uint64_t kSize = 331;
  std::mt19937 random(1);
  Bitmap bitmap(kSize);
  std::vector<bool> model(kSize);
  for (int round = 0; round < 2000; ++round) {
    const uint64_t first = random() % kSize;
    const uint64_t last = first + random() % (kSize - first + 1);
    const bool value = random() % 2;
    bitmap.SetRange(first, last, value);
    std::fill(model.begin() + first, model.begin() + last, value);

    // These limits may lie past the bitmap's end, and from may exceed end, in which case the model
    // finds nothing.
    const uint64_t from = random() % 400, end = random() % 400, n = random() % 100;
    ASSERT_EQ(bitmap.FindNthSet(from, n, end), FindNthInModel(model, true, from, n, end));
    ASSERT_EQ(bitmap.FindNthClear(from, n, end), FindNthInModel(model, false, from, n, end));
    ASSERT_EQ(bitmap.Count(first), std::count(model.begin() + first, model.end(), true));
  }
}

TEST(Bitmap, KeepsBitsBeyondItsEndClear) {
  Bitmap bitmap(11);
  bitmap.LoadBytes(0, Bytes(512, 0xFF));
  // Eleven bits fill one byte and three bits of the next, 0x07; cutting to nine leaves 0x01, and
  // bit 9 is then out of range.
  EXPECT_TRUE(std::ranges::equal(bitmap.bytes(), Bytes{0xFF, 0x07}));
  bitmap.Shrink(9);
  EXPECT_TRUE(std::ranges::equal(bitmap.bytes(), Bytes{0xFF, 0x01}));
  EXPECT_THROW(bitmap.SetBit(9), resizer::Error);
}

}  // namespace
