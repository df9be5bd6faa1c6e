#include "imaging/archive/packed_bytes.h"

#include <gtest/gtest.h>

#include <random>

#include "support/file_tree.h"

namespace Archive {
namespace {

// Far more blocks than a cursor keeps unpacked, appended in uneven parts and deflated on the pool,
// and read back in ranges that cross blocks, in an order that makes the cursor drop and unpack
// blocks again.
TEST(PackedBytes, ReadsBackAnyRangeOfWhatWasAppended) {
  const Bytes content = support::CompressibleContent(5 * kMiB + 12345, 3);
  PackedBytes packed;
  std::mt19937 random(7);
  for (size_t done = 0; done < content.size();) {
    const size_t part = std::min<size_t>(content.size() - done, random() % (100 * kKiB));
    packed.Append(ConstByteSpan(content).subspan(done, part));
    done += part;
  }
  packed.Finish();
  ASSERT_EQ(packed.size(), content.size());
  EXPECT_LT(packed.HeldBytes(), content.size() / 2);

  PackedBytes::Cursor cursor(packed);
  for (int round = 0; round < 400; ++round) {
    const uint64_t offset = random() % content.size();
    const uint64_t length = std::min<uint64_t>(content.size() - offset, random() % (80 * kKiB));
    Bytes read = {1};
    cursor.Read(offset, length, read);
    ASSERT_EQ(read.size(), length + 1);
    ASSERT_TRUE(
        std::equal(read.begin() + 1, read.end(), content.begin() + static_cast<ptrdiff_t>(offset)))
        << offset << " " << length;
  }
}

}  // namespace
}  // namespace Archive
