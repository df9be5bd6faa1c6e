#include <gtest/gtest.h>
#include <zlib.h>

#include "imaging/archive/deflater.h"
#include "support/file_tree.h"

namespace Archive {
namespace {

// What zlib itself makes of a piece at `level`, a stream of its own, with the writer's settings.
Bytes ZlibPiece(ConstByteSpan piece, bool is_last, int level) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes output(deflateBound(&stream, piece.size()) + 64);
  stream.next_in = const_cast<uint8_t*>(piece.data());
  stream.avail_in = static_cast<uInt>(piece.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  deflate(&stream, is_last ? Z_FINISH : Z_SYNC_FLUSH);
  EXPECT_EQ(stream.avail_in, 0u);
  output.resize(output.size() - stream.avail_out);
  deflateEnd(&stream);
  return output;
}

// Compression none stores each piece as zlib does, whatever its length, so archives keep their
// bytes; and one deflater serves many pieces, of both kinds, in turn.
TEST(Deflater, StoresAsZlibStores) {
  const Bytes content = support::RandomContent(256 * kKiB + 1, 3);
  Deflater deflater(0);
  for (const size_t size : {0, 1, 63, 64, 1000, 65534, 65535, 65536, 131070, 131071, 200000,
                            256 * 1024, 256 * 1024 + 1}) {
    for (const bool is_last : {true, false}) {
      if (size == 0 && !is_last) continue;  // Every piece that a stream goes on after is full.
      SCOPED_TRACE(testing::Message() << size << (is_last ? " last" : ""));
      const ConstByteSpan piece = ConstByteSpan(content).first(size);
      Buffer output;
      AppendBytes(output, content);  // Whatever came before.
      deflater.Compress(piece, is_last, output);
      const Bytes expected = ZlibPiece(piece, is_last, 0);
      ASSERT_EQ(output.size(), content.size() + expected.size());
      EXPECT_TRUE(std::ranges::equal(ConstByteSpan(output).subspan(content.size()), expected));
    }
  }
}

}  // namespace
}  // namespace Archive
