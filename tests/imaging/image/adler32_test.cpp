#include "imaging/image/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/file_tree.h"

namespace resizer {
namespace {

uint32_t ZlibAdler32(uint32_t start, ConstByteSpan bytes) {
  return adler32_z(start, bytes.data(), bytes.size());
}

// zlib is the judge: lengths around the steps of a wide loop and the stretch between two
// reductions, at several alignments, from the start and from the middle of a stream, and the bytes
// that make the sums largest.
TEST(Adler32, AgreesWithZlib) {
  const Bytes random = support::RandomContent(3 * 5552 + 100, 1);
  const Bytes full(3 * 5552 + 100, 0xFF);
  for (const Bytes* data : {&random, &full}) {
    for (size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 255, 5551, 5552, 5553, 5568, 11104, 16000}) {
      for (size_t offset = 0; offset < 16; offset += 5) {
        const ConstByteSpan bytes = ConstByteSpan(*data).subspan(offset, size);
        EXPECT_EQ(Adler32(bytes), ZlibAdler32(1, bytes)) << size << " at " << offset;
        const uint32_t middle = ZlibAdler32(1, ConstByteSpan(*data).first(offset + 3));
        EXPECT_EQ(Adler32Update(middle, bytes), ZlibAdler32(middle, bytes)) << size;
      }
    }
  }
}

}  // namespace
}  // namespace resizer
