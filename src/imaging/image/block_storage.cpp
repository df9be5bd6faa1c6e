/*
 * Reads and writes the image file in blocks of one size and keeps a list of the blocks that are
 * free for reuse. Reads go through the ImageFile, writes through the writable file of the second
 * constructor, so both must be the same file. StoreInNewBlock takes a free block first and
 * lengthens the file when there is none. Taking and giving change the list in memory alone;
 * FreeBlockList::Flush stores it as a new chain and moves the head.
 */
#include "imaging/image/block_storage.h"

#include <set>

#include "imaging/image/stream_metadata.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace resizer {

BlockStorage::BlockStorage(ImageFile& file, uint32_t block_size)
    : file_(file), block_size_(block_size) {
  // The least table thus has three entries and its checksum.
  constexpr uint32_t kMinBlockSize = 4 * sizeof(le32);
  if (block_size < kMinBlockSize || block_size > ChunkFormat::kMaxDataSize ||
      block_size % sizeof(le32) != 0) {
    ThrowImageCorrupted();
  }
}

BlockStorage::BlockStorage(ImageFile& file, uint32_t block_size, rio_file& writable)
    : BlockStorage(file, block_size) {
  writable_ = &writable;
}

uint64_t BlockStorage::BlockCount() { return DivideRoundingUp(file_.Size(), block_size_); }

void BlockStorage::ReadBlock(uint32_t block, ByteSpan buffer) {
  file_.ReadAt(ExtentOf(block).offset, buffer);
}

void BlockStorage::WriteAt(uint64_t offset, ConstByteSpan data) {
  constexpr int kAttempts = 3;
  if (!writable()) ThrowFileError(make_error(FileError::kReadOnly), ErrorCode::kWrite);
  // Each attempt seeks again, because a failed write may have moved the position. A full disk is
  // reported at once.
  for (int attempt = 1;; ++attempt) {
    writable_->SeekSet(offset);
    if (stream_write_exact(*writable_, data)) return;
    const ErrorRef error = stream_take_error(*writable_);
    if (attempt == kAttempts || error.Is(FileError::kDiskFull)) {
      ThrowFileError(error, ErrorCode::kWrite);
    }
  }
}

void BlockStorage::WriteBlock(uint32_t block, ConstByteSpan data) {
  WriteAt(ExtentOf(block).offset, data);
}

uint32_t BlockStorage::AppendBlock(ConstByteSpan data) {
  const uint64_t block = BlockCount();
  // The numbers from here on are markers.
  if (block >= kNoValue - 1) Throw(ErrorCode::kDiskFull);
  // AppendBytes can leave the file ending inside a block. With blocks of 4096 bytes and a size of
  // 5000, the count is 2, so padding runs to 8192, where block 2 starts.
  PadTo(block);
  WriteBlock(block, data);
  return block;
}

Extent BlockStorage::AppendBytes(ConstByteSpan data) {
  const Extent extent = {file_.Size(), static_cast<uint32_t>(data.size())};
  WriteAt(extent.offset, data);
  return extent;
}

void BlockStorage::PadTo(uint64_t blocks) {
  const uint64_t size = file_.Size();
  const uint64_t wanted = std::max(blocks * block_size_, RoundUp(size, block_size_));
  if (wanted > size) WriteAt(size, Bytes(wanted - size, 0xFF));
}

void BlockStorage::Flush() {
  writable_->Flush();
  if (writable_->failed()) ThrowFileError(stream_take_error(*writable_), ErrorCode::kWrite);
}

std::vector<uint32_t> BlockStorage::ReadTable(uint32_t block) {
  const Bytes bytes = file_.Read(ExtentOf(block));
  ByteReader reader(bytes);
  std::vector<uint32_t> entries(entries_per_table());
  for (uint32_t& entry : entries) entry = reader.Read<le32>();
  // Taken before the next read moves the position, so that it covers the entries without the
  // stored checksum.
  const uint32_t checksum = Adler32(std::span(bytes).first(reader.position()));
  if (reader.Read<le32>() != checksum) ThrowImageCorrupted();
  return entries;
}

Bytes BlockStorage::EncodeTable(std::span<const uint32_t> entries) const {
  ByteWriter table;
  for (const uint32_t entry : entries) table.Write<le32>(entry);
  table.Write<le32>(Adler32(table.bytes()));
  return table.Take();
}

FreeBlockList::FreeBlockList(BlockStorage& storage, uint32_t head)
    : storage_(storage), head_(head) {
  const uint64_t block_count = storage.BlockCount();
  std::set<uint32_t> seen;
  const auto add = [&](uint32_t block) {
    // Refusing a number seen before also ends a chain that leads back into itself.
    if (block >= block_count || !seen.insert(block).second) ThrowImageCorrupted();
    blocks_.push_back(block);
  };
  for (uint32_t table = head; table != kNoValue;) {
    add(table);
    std::vector<uint32_t> entries = storage.ReadTable(table);
    // The link must go before the fillers are erased, or it would be taken for a free block.
    table = entries.back();
    entries.pop_back();
    std::erase(entries, kNoValue);
    std::ranges::for_each(entries, add);
  }
}

std::optional<uint32_t> FreeBlockList::Take() {
  if (blocks_.empty()) return std::nullopt;
  // This block may hold a table of the stored chain. Once it is overwritten, the old head is
  // unusable until Flush.
  const uint32_t block = blocks_.back();
  blocks_.pop_back();
  return block;
}

void FreeBlockList::Flush() {
  head_ = kNoValue;
  // The first block of each group holds the numbers of the others.
  for (std::span<const uint32_t> rest = blocks_; !rest.empty();) {
    // With three entries per table, blocks 1 to 5 form two groups. Block 1 stores 2, 3 and
    // kNoValue; block 4 stores 5, kNoValue and the link to 1, and becomes the head.
    const auto group = rest.first(std::min(rest.size(), storage_.entries_per_table()));
    std::vector<uint32_t> entries(group.begin() + 1, group.end());
    entries.resize(storage_.entries_per_table(), kNoValue);
    entries.back() = head_;
    storage_.WriteBlock(group.front(), storage_.EncodeTable(entries));
    head_ = group.front();
    rest = rest.subspan(group.size());
  }
}

uint32_t StoreInNewBlock(BlockStorage& storage, FreeBlockList* free_blocks, ConstByteSpan data) {
  const std::optional<uint32_t> block = free_blocks ? free_blocks->Take() : std::nullopt;
  if (!block) return storage.AppendBlock(data);
  storage.WriteBlock(*block, data);
  return *block;
}

}  // namespace resizer
