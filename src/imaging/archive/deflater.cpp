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

struct FinalStoredBlock {
  uint8_t block_header = 1;
  le16 length;
  le16 inverted_length;
};
static_assert(sizeof(FinalStoredBlock) == 5);

void AppendStored(ConstByteSpan piece, Buffer& output) {
  const auto length = static_cast<uint16_t>(piece.size());
  const FinalStoredBlock block{.length = length, .inverted_length = static_cast<uint16_t>(~length)};
  for (const ConstByteSpan part : {BytesOf(block), piece}) AppendBytes(output, part);
}

}  // namespace

Deflater::Deflater(int level) : level_(level) {}

Deflater::~Deflater() {
  if (stream_) deflateEnd(stream_.get());
}

void Deflater::Compress(ConstByteSpan piece, bool is_last, Buffer& output) {
  if (is_last && piece.size() < kShortestCompressed) return AppendStored(piece, output);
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
