#include "imaging/image/chunk.h"

#include "imaging/volume/errors.h"

namespace resizer {
namespace {

MD5::Digest ComputeChunkHash(ConstByteSpan bitmap, ConstByteSpan data) {
  MD5 md5;
  md5.Update(bitmap);
  md5.Update(data);
  return md5.Final();
}

void GrowTo(AlignedBuffer& buffer, size_t size) {
  if (buffer.size() < size) buffer = AlignedBuffer(size);
}

}  // namespace

void ChunkEncoder::Begin(const ChunkFormat& format, uint32_t index) {
  if (!compressor_) compressor_ = CreateCompressor(format.level);
  GrowTo(data_, format.max_data_size());
  GrowTo(stored_, format.bitmap_size() + compressor_->MaxOutput(format.max_data_size()));
  present_.Resize(format.of_disk() ? 0 : format.blocks_per_chunk);
  index_ = index;
  data_size_ = 0;
  hashed_ = false;
  previous_hash_.reset();
}

ByteSpan ChunkEncoder::Extend(size_t size) {
  return data_.span().subspan(std::exchange(data_size_, data_size_ + size), size);
}

void ChunkEncoder::RequestHash(const std::optional<MD5::Digest>& previous) {
  hashed_ = true;
  previous_hash_ = previous;
}

void ChunkEncoder::Process() {
  const ConstByteSpan bitmap = present_.bytes();
  if (hashed_) hash_ = ComputeChunkHash(bitmap, data());
  if (unchanged()) return;
  std::ranges::copy(bitmap, stored_.begin());
  result_ = compressor_->TryCompress(data(), stored_.span().subspan(bitmap.size()));
}

ByteSpan ChunkDecoder::Begin(const ChunkFormat& format, uint32_t index, size_t stored_size) {
  if (stored_size <= format.bitmap_size() || stored_size > format.max_stored_size()) {
    ThrowCausedBy(
        ErrorCode::kImageCorrupted,
        MakeInternalError(format.of_disk() ? "invalid compressed chunk size in disk stream"
                                           : "invalid compressed chunk size in partition stream"));
  }
  if (!decompressor_ || format.level != format_.level) {
    decompressor_ = CreateDecompressor(format.level);
  }
  format_ = format;
  GrowTo(stored_, format.max_stored_size());
  GrowTo(data_, format.max_data_size());
  present_.Resize(format.of_disk() ? 0 : format.blocks_per_chunk);
  index_ = index;
  stored_size_ = stored_size;
  expected_hash_.reset();
  return stored_.span().first(stored_size);
}

void ChunkDecoder::Process() { result_ = Decode(); }

CodecResult ChunkDecoder::Decode() {
  const ConstByteSpan stored = stored_.span().first(stored_size_);
  const ConstByteSpan bitmap = stored.first(format_.bitmap_size());
  size_t capacity = format_.max_data_size();
  if (!format_.of_disk()) {
    present_.LoadBytes(0, bitmap);
    capacity = present_.Count() * format_.block_size();
  }

  const ByteSpan data = data_.span().first(capacity);
  const CodecResult result = decompressor_->TryCompress(stored.subspan(bitmap.size()), data);
  if (!result.ok()) return result;
  const bool whole = format_.of_disk() ? result.size() % format_.block_size() == 0
                                       : result.size() == capacity && capacity != 0;
  if (!whole || (expected_hash_ && ComputeChunkHash(bitmap, data) != *expected_hash_)) {
    return CodecResult::Corrupted();
  }
  return result;
}

}  // namespace resizer
