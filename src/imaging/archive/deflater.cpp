#include "imaging/archive/deflater.h"

#include <zlib.h>

#include <new>

#include "imaging/image/fast_zip.h"

namespace Archive {

namespace {

constexpr int kMemoryLevel = 8;
// Compression normal: the encoder of image backups. It takes about a third of the processor time
// of zlib's first level, for about a fifth more output.
constexpr int kFastLevel = 1;
// What the empty block that ends a piece on a whole byte adds to zlib's bound, generously.
constexpr size_t kFlushOverhead = 16;
// Most streams are a few bytes long. They hardly shrink, and resetting zlib costs far more.
constexpr size_t kShortestCompressed = 64;
// Compression none.
constexpr int kStoredLevel = 0;

struct StoredBlock {
  uint8_t block_header;  // 1 in the last block of the stream.
  le16 length;
  le16 inverted_length;
};
static_assert(sizeof(StoredBlock) == 5);
constexpr size_t kLongestStored = UINT16_MAX;

void AppendStoredBlock(ConstByteSpan bytes, bool is_last, Buffer& output) {
  const auto length = static_cast<uint16_t>(bytes.size());
  const StoredBlock block{
      .block_header = is_last, .length = length, .inverted_length = static_cast<uint16_t>(~length)};
  for (const ConstByteSpan part : {BytesOf(block), bytes}) AppendBytes(output, part);
}

// The piece in stored blocks, as zlib stores it at level 0 with room enough for its output: blocks
// of the longest length, the last of a stream marked so, and a piece that the stream goes on after
// ended by an empty block, as a flush ends it. zlib would clear its tables for each piece, which
// stored bytes never use: for many small files that cost more than the rest of their job.
void AppendStored(ConstByteSpan piece, bool is_last, Buffer& output) {
  size_t done = 0;
  for (; piece.size() - done > kLongestStored; done += kLongestStored) {
    AppendStoredBlock(piece.subspan(done, kLongestStored), false, output);
  }
  if (is_last || done < piece.size()) AppendStoredBlock(piece.subspan(done), is_last, output);
  if (!is_last) AppendStoredBlock({}, false, output);
}

}  // namespace

Deflater::Deflater(int level) : level_(level) {}

Deflater::~Deflater() {
  if (stream_) deflateEnd(stream_.get());
}

void Deflater::Compress(ConstByteSpan piece, bool is_last, Buffer& output) {
  if (level_ == kStoredLevel || (is_last && piece.size() < kShortestCompressed)) {
    return AppendStored(piece, is_last, output);
  }
  if (level_ == kFastLevel) {
    const size_t start = output.size();
    output.resize(start + resizer::FastDeflatePieceBound(piece.size()));
    const ByteSpan room = ByteSpan(output).subspan(start);
    output.resize(start + resizer::FastDeflatePiece(piece, is_last, room));
    return;
  }

  if (!stream_) {
    auto stream = std::make_unique<z_stream>();
    const int status = deflateInit2(stream.get(), level_, Z_DEFLATED, -MAX_WBITS, kMemoryLevel,
                                    Z_DEFAULT_STRATEGY);
    if (status != Z_OK) throw std::bad_alloc();
    stream_ = std::move(stream);
  }
  deflateReset(stream_.get());
  stream_->next_in = const_cast<uint8_t*>(piece.data());
  stream_->avail_in = static_cast<uInt>(piece.size());
  const size_t room = deflateBound(stream_.get(), piece.size()) + kFlushOverhead;
  do {
    const size_t start = output.size();
    output.resize(start + room);
    stream_->next_out = output.data() + start;
    stream_->avail_out = static_cast<uInt>(room);
    deflate(stream_.get(), is_last ? Z_FINISH : Z_SYNC_FLUSH);
    output.resize(output.size() - stream_->avail_out);
  } while (stream_->avail_out == 0);
}

}  // namespace Archive
