#include "imaging/image/compressor.h"

#define ZLIB_CONST
#include <zlib.h>

#include "imaging/image/fast_zip.h"
#include "imaging/image/fixed_inflate.h"
#include "imaging/volume/errors.h"

namespace resizer {
namespace {

class UncompressedCompressorBase : public Compressor {
 public:
  size_t MaxOutput(size_t size) const final { return MaxStoredSize(kStoredLevel, size); }
};

class UncompressedCompressor final : public UncompressedCompressorBase {
 public:
  CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept override {
    if (destination.size() < MaxOutput(source.size())) {
      return CodecResult::Internal("UncompressedCompressor destination buffer too small");
    }
    const auto end = std::copy(source.begin(), source.end(), destination.begin());
    std::ranges::copy(BytesOf(le32(Adler32(source))), end);
    return MaxOutput(source.size());
  }
};

class UncompressedDecompressor final : public UncompressedCompressorBase {
 public:
  CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept override {
    if (source.size() < sizeof(le32)) return CodecResult::Corrupted();
    const ConstByteSpan data = source.first(source.size() - sizeof(le32));
    if (destination.size() < data.size() ||
        !std::ranges::equal(source.last(sizeof(le32)), BytesOf(le32(Adler32(data))))) {
      return CodecResult::Corrupted();
    }
    std::copy(data.begin(), data.end(), destination.begin());
    return data.size();
  }
};

class FastZipCompressor final : public Compressor {
 public:
  CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept override {
    if (destination.size() < MaxOutput(source.size())) {
      return CodecResult::Internal("FastZipCompressor destination buffer too small");
    }
    return FastZipEncode(source, destination);
  }

  size_t MaxOutput(size_t size) const override { return FastZipBound(size); }
};

class ZLibCompressorBase : public Compressor {
 public:
  ZLibCompressorBase() = default;
  ZLibCompressorBase(const ZLibCompressorBase&) = delete;
  ZLibCompressorBase& operator=(const ZLibCompressorBase&) = delete;

  size_t MaxOutput(size_t size) const final { return MaxStoredSize(kFirstZlibLevel, size); }

 protected:
  static CodecResult Check(int status, const char* detail) {
    if (status == Z_OK) return {};
    return status == Z_MEM_ERROR ? CodecResult::NoMemory() : CodecResult::Internal(detail);
  }

  void Attach(ConstByteSpan source, ByteSpan destination) {
    stream_.next_in = source.data();
    stream_.avail_in = source.size();
    // zlib refuses a null destination even when there is nothing to write.
    stream_.next_out = destination.empty() ? &no_output_ : destination.data();
    stream_.avail_out = destination.size();
  }

  z_stream stream_{};

 private:
  uint8_t no_output_ = 0;
};

class ZLibCompressor final : public ZLibCompressorBase {
 public:
  explicit ZLibCompressor(int zlib_level) {
    Check(deflateInit(&stream_, zlib_level), "deflateInit failed").ThrowIfFailed();
  }
  ~ZLibCompressor() override { deflateEnd(&stream_); }

  CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept override {
    const CodecResult reset = Check(deflateReset(&stream_), "deflateReset failed");
    if (!reset.ok()) return reset;
    Attach(source, destination);
    const int status = deflate(&stream_, Z_FINISH);
    if (status == Z_MEM_ERROR) return CodecResult::NoMemory();
    if (status != Z_STREAM_END) return CodecResult::Internal("deflate failed");
    return stream_.total_out;
  }
};

// A zlib stream is a header of two bytes, the deflate data and the Adler-32 of what it holds,
// highest byte first. zlib is given the deflate data alone, and the frame is checked here, where
// the checksum takes sixteen bytes at a time. One final block of fixed codes, which the fast
// encoder writes, is inflated by our own loop.
class ZLibDecompressor final : public ZLibCompressorBase {
 public:
  ZLibDecompressor() {
    Check(inflateInit2(&stream_, -kWindowBits), "inflateInit failed").ThrowIfFailed();
  }
  ~ZLibDecompressor() override { inflateEnd(&stream_); }

  CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept override {
    if (source.size() < kHeaderSize + kTrailerSize || !IsHeader(source[0], source[1])) {
      return CodecResult::Corrupted();
    }
    const ConstByteSpan deflate =
        source.subspan(kHeaderSize, source.size() - kHeaderSize - kTrailerSize);
    const CodecResult inflated = IsFinalFixedBlock(deflate)
                                     ? InflateFixedBlock(deflate, destination)
                                     : Inflate(deflate, destination);
    if (!inflated.ok()) return inflated;
    const size_t size = inflated.size();
    uint32_t stored = 0;
    for (const uint8_t byte : source.last(kTrailerSize)) stored = stored << 8 | byte;
    if (Adler32(destination.first(size)) != stored) return CodecResult::Corrupted();
    return size;
  }

 private:
  CodecResult Inflate(ConstByteSpan deflate, ByteSpan destination) {
    const CodecResult reset = Check(inflateReset(&stream_), "inflateReset failed");
    if (!reset.ok()) return reset;
    Attach(deflate, destination);
    const int status = inflate(&stream_, Z_FINISH);
    if (status == Z_MEM_ERROR) return CodecResult::NoMemory();
    if (status != Z_STREAM_END || stream_.avail_in != 0) return CodecResult::Corrupted();
    return stream_.total_out;
  }

  static constexpr int kWindowBits = 15;
  static constexpr size_t kHeaderSize = 2;
  static constexpr size_t kTrailerSize = 4;

  // Deflate with a window of at most 32 KiB, no preset dictionary, and the check bits right.
  static bool IsHeader(uint8_t method, uint8_t flags) {
    constexpr uint8_t kDeflate = 8;
    constexpr uint8_t kPresetDictionary = 0x20;
    constexpr unsigned kCheckDivisor = 31;
    return (method & 0x0F) == kDeflate && (method >> 4) + 8 <= kWindowBits &&
           (flags & kPresetDictionary) == 0 && (method << 8 | flags) % kCheckDivisor == 0;
  }
};

bool IsLevel(int level) { return level >= kStoredLevel && level <= kMaxCompressionLevel; }

}  // namespace

void CodecResult::ThrowIfFailed() const {
  if (status_ == Status::kCorrupted) Throw(ErrorCode::kImageCorrupted);
  if (status_ == Status::kNoMemory) throw NotEnoughMemory();
  if (status_ == Status::kInternal) ThrowInternal(detail_);
}

std::unique_ptr<Compressor> CreateCompressor(int level) {
  if (!IsLevel(level)) ThrowInternal("unknown compression algorithm in CreateCompressor");
  if (level == kStoredLevel) return std::make_unique<UncompressedCompressor>();
  if (level == kFastLevel) return std::make_unique<FastZipCompressor>();
  return std::make_unique<ZLibCompressor>(level - kFirstZlibLevel);
}

std::unique_ptr<Compressor> CreateDecompressor(int level) {
  if (!IsLevel(level)) ThrowInternal("unknown decompression algorithm");
  if (level == kStoredLevel) return std::make_unique<UncompressedDecompressor>();
  return std::make_unique<ZLibDecompressor>();
}

size_t MaxStoredSize(int level, size_t size) {
  constexpr size_t kZlibFraming = 12;
  return size + (level == kStoredLevel ? sizeof(le32) : size / 1000 + kZlibFraming);
}

}  // namespace resizer
