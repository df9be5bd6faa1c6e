// Reads the streams of an archive one after another, and checks the CRC-32 of each.
#pragma once

#include <memory>
#include <optional>

#include "imaging/archive/cached_file.h"
#include "imaging/archive/format.h"

struct z_stream_s;

namespace Archive {

// Throws kDamaged for bad data, kEndOfFile for data that is cut short, and the file's errors.
// After any of them only Seek makes sense.
class Reader {
 public:
  // Room for the tree of tens of millions of files.
  static constexpr uint64_t kLargestContent = 4 * kGiB;

  explicit Reader(ri_file& archive);
  ~Reader();

  // Abandons the open stream. With a length other than 0 nothing beyond it is read.
  void Seek(uint64_t position, uint64_t length = 0);
  // Behind what has been read; behind its check value once a stream has ended.
  uint64_t GetPosition() const { return position_; }
  // Whether the last Seek gave a length, so that the streams end exactly there.
  bool Bounded() const { return limit_ != UINT64_MAX; }

  // Finishes the open stream and opens the next. Nothing at the end of the length that was set.
  std::optional<StreamKind> OpenData();
  // From the open stream; fewer bytes than asked only at its end.
  size_t Read(ByteSpan buffer);
  // The rest of the open stream; more than `largest` bytes are damage.
  Bytes ReadContent(uint64_t largest = kLargestContent);
  // Reads the open stream, if any, to its end.
  void Finish();

  // What a read that threw kDamaged found wrong: the deflate block in which its stream stopped
  // inflating, from the byte where that block begins, or, where the stream inflated but its check
  // value disagrees, all of its deflated data, which that one value covers. Nothing before such a
  // read, and after OpenData.
  struct DamagedBytes {
    uint64_t begin;
    uint64_t length;
  };
  std::optional<DamagedBytes> LastDamage() const { return damage_; }

  // Bytes as they are stored, outside any stream.
  void ReadExact(ByteSpan buffer);
  // Reads the region as reading its streams to its end would, without inflating them: the reads
  // of the archive and their errors are those of that reader, but no stream is open afterwards.
  // False, from the first byte that differs, where the region does not hold `expected`.
  bool PassOver(uint64_t position, ConstByteSpan expected);

 private:
  // Never empty.
  ConstByteSpan ReadWindow();
  void EndStream();

  CachedFile cache_;
  const std::unique_ptr<z_stream_s> inflater_;
  uint64_t position_ = 0;
  uint64_t limit_ = UINT64_MAX;
  bool in_stream_ = false;
  // What zlib's data_type tells after a call with Z_BLOCK.
  static constexpr int kAtBlockEnd = 128;
  static constexpr int kUnusedBits = 7;

  uint64_t data_start_ = 0;   // Of the open stream, behind its kind byte.
  uint64_t block_start_ = 0;  // Of the deflate block that is being inflated.
  uint32_t crc_ = 0;
  std::optional<DamagedBytes> damage_;
};

// The trailer that ends at `end`; nothing when there is none.
std::optional<Trailer> ReadTrailer(Reader& reader, uint64_t end);

// Throws the file's error, and leaves the file without it.
uint64_t SizeOfArchive(ri_file& archive);

}  // namespace Archive
