#include "imaging/image/compressor.h"

#include <libdeflate.h>

#include <array>

#include "imaging/image/fast_zip.h"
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

// Levels 2 to 11 and the inflating of every level but 0 are libdeflate's, which writes and reads
// the same zlib streams as zlib, faster and as small or smaller (see docs/performance.md). Its
// compressors are large, so each thread keeps one of each level rather than each job.
class LibdeflateCompressor final : public Compressor {
 public:
  explicit LibdeflateCompressor(int level) : level_(LibdeflateLevel(level)) {}

  CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept override {
    if (destination.size() < MaxOutput(source.size())) {
      return CodecResult::Internal("LibdeflateCompressor destination buffer too small");
    }
    libdeflate_compressor* const compressor = ThreadCompressor(level_);
    if (compressor == nullptr) return CodecResult::NoMemory();
    const size_t size = libdeflate_zlib_compress(compressor, source.data(), source.size(),
                                                 destination.data(), destination.size());
    // Only data that does not compress comes near the bound, and libdeflate wants more room than
    // its stored blocks take: the fast encoder stores them within it.
    return size != 0 ? size : FastZipEncode(source, destination);
  }

  size_t MaxOutput(size_t size) const override { return MaxStoredSize(kFirstZlibLevel, size); }

 private:
  // zlib's levels 0 to 9 are libdeflate's of the same numbers; its levels above 9 take several
  // megabytes a compressor.
  static int LibdeflateLevel(int level) { return level - kFirstZlibLevel; }

  static libdeflate_compressor* ThreadCompressor(int level) {
    struct Free {
      void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
      }
    };
    thread_local std::array<std::unique_ptr<libdeflate_compressor, Free>, 10> compressors;
    auto& compressor = compressors[level];
    if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
    return compressor.get();
  }

  const int level_;
};

// A zlib stream: a header of two bytes, the deflate data and the Adler-32 of what it holds.
// libdeflate checks all three, and the stream must end where the stored bytes do.
class LibdeflateDecompressor final : public Compressor {
 public:
  LibdeflateDecompressor() : decompressor_(libdeflate_alloc_decompressor()) {
    if (!decompressor_) throw NotEnoughMemory();
  }

  CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept override {
    size_t taken = 0;
    size_t size = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(decompressor_.get(), source.data(), source.size(),
                                      destination.data(), destination.size(), &taken, &size);
    if (result != LIBDEFLATE_SUCCESS || taken != source.size()) return CodecResult::Corrupted();
    return size;
  }

  size_t MaxOutput(size_t size) const override { return MaxStoredSize(kFirstZlibLevel, size); }

 private:
  struct Free {
    void operator()(libdeflate_decompressor* decompressor) const {
      libdeflate_free_decompressor(decompressor);
    }
  };
  std::unique_ptr<libdeflate_decompressor, Free> decompressor_;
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
  return std::make_unique<LibdeflateCompressor>(level);
}

std::unique_ptr<Compressor> CreateDecompressor(int level) {
  if (!IsLevel(level)) ThrowInternal("unknown decompression algorithm");
  if (level == kStoredLevel) return std::make_unique<UncompressedDecompressor>();
  return std::make_unique<LibdeflateDecompressor>();
}

size_t MaxStoredSize(int level, size_t size) {
  constexpr size_t kZlibFraming = 12;
  return size + (level == kStoredLevel ? sizeof(le32) : size / 1000 + kZlibFraming);
}

}  // namespace resizer
