// The stored forms of chunks and chunk maps. Each checks itself with an Adler-32.
//
//   level 0        the bytes | le32 Adler-32
//   level 1        a zlib stream from the built-in fast encoder
//   levels 2..11   a zlib stream of libdeflate's levels 0..9, as zlib's levels 0..9 wrote them once

#pragma once

#include <memory>

#include "imaging/image/adler32.h"
#include "runtime/base/bytes.h"

namespace resizer {

inline constexpr int kStoredLevel = 0;
inline constexpr int kFastLevel = 1;
inline constexpr int kFirstZlibLevel = 2;
inline constexpr int kMaxCompressionLevel = 11;

// An outcome that compute jobs can carry, as they must not make error records.
class [[nodiscard]] CodecResult {
 public:
  constexpr CodecResult(size_t size = 0) : size_(size) {}
  static CodecResult Corrupted() { return CodecResult(Status::kCorrupted); }
  static CodecResult NoMemory() { return CodecResult(Status::kNoMemory); }
  // `detail` must be a literal.
  static CodecResult Internal(const char* detail) { return CodecResult(Status::kInternal, detail); }

  bool ok() const { return status_ == Status::kOk; }
  void ThrowIfFailed() const;
  // The bytes written. Throws the failure, if there was one.
  size_t size() const {
    ThrowIfFailed();
    return size_;
  }

 private:
  enum class Status { kOk, kCorrupted, kNoMemory, kInternal };

  explicit CodecResult(Status status, const char* detail = nullptr)
      : status_(status), detail_(detail) {}

  size_t size_ = 0;
  Status status_ = Status::kOk;
  const char* detail_ = nullptr;
};

// Transforms whole buffers, in either direction. One object serves one caller at a time, and stays
// usable after a failure.
class Compressor {
 public:
  virtual ~Compressor() = default;

  virtual CodecResult TryCompress(ConstByteSpan source, ByteSpan destination) noexcept = 0;
  size_t Compress(ConstByteSpan source, ByteSpan destination) {
    return TryCompress(source, destination).size();
  }

  // The largest stored form of `size` bytes.
  virtual size_t MaxOutput(size_t size) const = 0;
};

std::unique_ptr<Compressor> CreateCompressor(int level);
std::unique_ptr<Compressor> CreateDecompressor(int level);

// What the decompressor of `level` answers to MaxOutput.
size_t MaxStoredSize(int level, size_t size);

}  // namespace resizer
