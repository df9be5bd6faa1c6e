/*
 * Stores a file's backup streams as a row of chunk items and joins them again on reading. The
 * writer frames stream data as blocks with a length in front and lets the bytes run on from chunk
 * to chunk, so a length or a block may straddle two of them. On the way back ReadSequence hides
 * the chunk borders, and NextBlock and ReadStream find the blocks in the joined bytes.
 */
#include "imaging/archive/split_file.h"

namespace Archive {

namespace {

constexpr uint64_t kChunkSize = 128 * kKiB;
constexpr size_t kChunkNameLength = 8;

std::u16string ChunkName(size_t number) {
  const std::string digits = std::to_string(number);
  // Padding makes text order match number order up to eight digits, which the reader's sort relies
  // on. The minimum keeps the subtraction from wrapping for longer numbers.
  std::u16string name(kChunkNameLength - std::min(kChunkNameLength, digits.size()), u'0');
  return name.append(digits.begin(), digits.end());
}

}  // namespace

BackupDataSplitter::BackupDataSplitter(Writer& writer, Item& item, uint32_t depth)
    : DataWriter(writer), item_(item), depth_(depth) {
  // CurrentChunk continues the last child and numbers new ones by their count, so old children
  // must not remain.
  item_.children.clear();
}

void BackupDataSplitter::WriteToStream(ConstByteSpan bytes) {
  if (bytes.empty()) return;  // A length of 0 would end the stream.
  WriteChunked(BytesOf(le32(static_cast<uint32_t>(bytes.size()))));
  WriteChunked(bytes);
}

void BackupDataSplitter::EndStream() {
  // The first zero ends the blocks; NextBlock reads the second and drops it.
  const le32 end_mark[2] = {0, 0};
  WriteChunked(BytesOf(end_mark));
}

void BackupDataSplitter::WriteChunked(ConstByteSpan bytes) {
  while (!bytes.empty()) {
    Item& chunk = CurrentChunk();
    // The current chunk has room, so each pass advances. In an empty item, a 200 KiB block puts
    // its 4 length bytes and 131068 data bytes in the first chunk and 73732 in the second.
    const ConstByteSpan part = bytes.first(std::min(bytes.size(), kChunkSize - chunk.size));
    writer_.Write(part);
    chunk.check_value = Crc32(part, chunk.check_value);
    chunk.size += part.size();
    bytes = bytes.subspan(part.size());
  }
}

Item& BackupDataSplitter::CurrentChunk() {
  auto& chunks = item_.children;
  if (!chunks.empty() && chunks.back()->size < kChunkSize) return *chunks.back();

  Item& chunk = item_.AddChild(std::make_unique<Item>());
  chunk.name = ChunkName(chunks.size());
  chunk.display_name = item_.display_name;
  chunk.modified = item_.modified;
  chunk.point_index = item_.point_index;
  writer_.AtPosition([&chunk](uint64_t position) { chunk.data_start = position; });
  writer_.WriteStream(StreamKind::kIdentifier, IdentifierRecord(chunk, depth_));
  // OpenChunk skips streams until it meets the data, so that one comes last, and WriteChunked
  // appends straight to it.
  DataWriter::BeginStream(BackupStreamKind::kAttributes);
  writer_.Write(BytesOf(le32(0)));
  DataWriter::BeginStream(BackupStreamKind::kData);
  return chunk;
}

SplitFileReader::SplitFileReader(Reader& reader, const Item& item) : DataReader(reader, item) {
  for (const auto& chunk : item.children) {
    if (chunk->Exists()) chunks_.push_back(chunk.get());
  }
  // Highest name first, so that taking chunks off the back yields them in rising order.
  std::ranges::sort(chunks_, std::greater(), &Item::name);
}

std::optional<BackupStreamKind> SplitFileReader::OpenStream() {
  // Reads away what the caller left of the current stream, so that the next bytes are a kind.
  for (uint8_t rest[4 * kKiB]; in_stream_;) ReadStream(rest);
  BackupStreamKind kind{};
  in_stream_ = ReadSequence(WritableBytesOf(kind)) != 0;
  return in_stream_ ? std::optional(kind) : std::nullopt;
}

size_t SplitFileReader::ReadStream(ByteSpan buffer) {
  size_t done = 0;
  while (in_stream_ && done < buffer.size() && (left_in_block_ > 0 || NextBlock())) {
    const size_t count = std::min<size_t>(left_in_block_, buffer.size() - done);
    ReadSequenceExact(buffer.subspan(done, count));
    left_in_block_ -= static_cast<uint32_t>(count);
    done += count;
  }
  return done;
}

bool SplitFileReader::NextBlock() {
  le32 length;
  ReadSequenceExact(WritableBytesOf(length));
  left_in_block_ = length;
  in_stream_ = length != 0;
  if (!in_stream_) ReadSequenceExact(WritableBytesOf(length));
  return in_stream_;
}

void SplitFileReader::OpenChunk(const Item& chunk) {
  OpenDataRegion(reader_, chunk);
  while (const auto kind = NextEntryStream(reader_)) {
    if (kind == BackupStreamKind::kData) return;
  }
  throw Common::Error(FileError::kEndOfFile);
}

size_t SplitFileReader::ReadSequence(ByteSpan buffer) {
  size_t done = reader_.Read(buffer);
  // The result falls short only when no chunk is left. OpenStream takes nothing read as the normal
  // end, while ReadSequenceExact throws.
  while (done < buffer.size() && !chunks_.empty()) {
    OpenChunk(*chunks_.back());
    chunks_.pop_back();
    done += reader_.Read(buffer.subspan(done));
  }
  return done;
}

void SplitFileReader::ReadSequenceExact(ByteSpan buffer) {
  if (ReadSequence(buffer) < buffer.size()) throw Common::Error(FileError::kEndOfFile);
}

}  // namespace Archive
