// The image file as an array of blocks, in which random-access streams live.

#pragma once

#include <vector>

#include "imaging/image/image_file.h"

namespace resizer {

class BlockStorage {
 public:
  // Read-only. A block size that no stream can have is "Image corrupted".
  BlockStorage(ImageFile& file, uint32_t block_size);
  // `writable` is the file that `file` reads. What is written lies behind the image's trailer, so
  // the owner must write a new item table and trailer afterwards.
  BlockStorage(ImageFile& file, uint32_t block_size, rio_file& writable);

  ImageFile& file() { return file_; }
  uint32_t block_size() const { return block_size_; }
  bool writable() const { return writable_ != nullptr; }
  uint64_t BlockCount();
  Extent ExtentOf(uint32_t block) const { return {uint64_t{block} * block_size_, block_size_}; }

  // Fills `buffer` from the start of the block on.
  void ReadBlock(uint32_t block, ByteSpan buffer);
  void WriteBlock(uint32_t block, ConstByteSpan data);
  uint32_t AppendBlock(ConstByteSpan data);
  Extent AppendBytes(ConstByteSpan data);
  // Extends the file with 0xFF to at least this many whole blocks.
  void PadTo(uint64_t blocks);
  void Flush();

  // A table is a block of le32 entries followed by the Adler-32 of them.
  size_t entries_per_table() const { return block_size_ / sizeof(le32) - 1; }
  std::vector<uint32_t> ReadTable(uint32_t block);
  Bytes EncodeTable(std::span<const uint32_t> entries) const;

 private:
  void WriteAt(uint64_t offset, ConstByteSpan data);

  ImageFile& file_;
  uint32_t block_size_;
  rio_file* writable_ = nullptr;
};

// The blocks that rewriting has released. They are stored as a chain of tables, themselves in free
// blocks, whose last entry names the next table.
class FreeBlockList {
 public:
  // `head` is kNoValue for an empty list.
  FreeBlockList(BlockStorage& storage, uint32_t head);

  std::optional<uint32_t> Take();
  void Give(uint32_t block) { blocks_.push_back(block); }
  void Flush();
  // As of the last Flush.
  uint32_t head() const { return head_; }

 private:
  BlockStorage& storage_;
  uint32_t head_;
  std::vector<uint32_t> blocks_;
};

// Writes `data` to a block from `free_blocks`, which may be null, or else to a new one.
uint32_t StoreInNewBlock(BlockStorage& storage, FreeBlockList* free_blocks, ConstByteSpan data);

}  // namespace resizer
