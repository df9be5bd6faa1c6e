/*
 * Settles the layout of a new ext2 volume in memory, then writes its metadata around the data that
 * the caller puts. The constructor sets where each group's tables start and which blocks are free;
 * PlaceTables may move tables, Take and Allocate use up free blocks, and SetInodes gives the
 * journal its own. Begin sums up the blocks to be written, and FinishFormat writes journal, groups
 * and superblocks from that state. Block bitmaps and free counts all come from free_blocks_, so a
 * block must be taken there before FinishFormat to be recorded as used.
 */
#include "imaging/ext2/volume_writer.h"

#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"

namespace resizer::ext2 {
namespace {

constexpr size_t kBatchBytes = 16 * kMiB;

void ClearBit(ByteSpan bitmap, uint32_t bit) { bitmap[bit / 8] &= ~(1 << bit % 8); }
void SetBit(ByteSpan bitmap, uint32_t bit) { bitmap[bit / 8] |= 1 << bit % 8; }

// Takes the inodes below index `end` off the front of `inodes`.
std::span<const IndexedInode> TakeBelow(std::span<const IndexedInode>& inodes, uint32_t end) {
  // The binary search needs ascending indexes. Callers pass rising ends, so each call goes on
  // where the last one stopped.
  const size_t count =
      std::ranges::lower_bound(inodes, end, {}, &IndexedInode::index) - inodes.begin();
  return std::exchange(inodes, inodes.subspan(count)).first(count);
}

}  // namespace

// geometry_ refers to the writer's own copy of the blueprint, which is declared before it and so
// is built first. A batch holds 16 MiB, which is 4096 blocks of 4 KiB, or the whole volume where
// that is less.
VolumeWriter::VolumeWriter(FSProcessor& target, const Blueprint& blueprint,
                           const Superblock& superblock)
    : target_(target),
      blueprint_(blueprint),
      geometry_(blueprint_.geometry),
      superblock_(superblock),
      free_blocks_(geometry_.blocks),
      skipped_blocks_(geometry_.blocks),
      writer_(target, std::min<size_t>(kBatchBytes / geometry_.block_bytes, geometry_.blocks)) {
  FillSuperblock(superblock_, blueprint_, target);
  for (uint32_t group = 0; group < geometry_.Groups(); ++group) {
    free_blocks_.SetRange(geometry_.NewDataStart(group), geometry_.GroupEnd(group));
    tables_.push_back(geometry_.NewBlockBitmap(group));
  }
}

void VolumeWriter::PlaceTables(uint32_t group, uint32_t block_bitmap) {
  const uint32_t length = 2 + geometry_.inode_table_blocks;
  if (block_bitmap < geometry_.NewBlockBitmap(group) ||
      block_bitmap + length > geometry_.GroupEnd(group)) {
    ThrowInternal("group tables outside their group");
  }
  // The old place is freed before the new one is taken, as the two may overlap: tables of 10
  // blocks that move from 100 to 105 would otherwise leave 105 to 109 marked free.
  free_blocks_.SetRange(tables_[group], tables_[group] + length);
  tables_[group] = block_bitmap;
  free_blocks_.SetRange(block_bitmap, block_bitmap + length, false);
}

std::vector<uint32_t> VolumeWriter::Allocate(uint32_t count) {
  std::vector<uint32_t> blocks;
  for (uint64_t block = free_blocks_.NextSet(0); blocks.size() < count;
       block = free_blocks_.NextSet(block + 1)) {
    if (block == free_blocks_.size()) ThrowInternal("not enough space for journal");
    if (passed_over_.Test(block)) continue;
    Take(block);
    blocks.push_back(block);
  }
  return blocks;
}

void VolumeWriter::SetInodes(std::vector<IndexedInode> inodes) {
  inodes_ = std::move(inodes);
  if (blueprint_.new_journal_size == 0) return;
  journal_blocks_ = JournalBlockCount(blueprint_.new_journal_size, geometry_.PointersPerBlock());
  journal_.emplace(geometry_, blueprint_.new_journal_size, Allocate(journal_blocks_));
  // Position and index are the same here only because every reserved inode stands in the list, in
  // ascending order from index 0.
  inodes_[kJournalInode].inode = journal_->BuildJournalInode(superblock_.check_time);
  SetJournalInode(superblock_, kJournalInode, inodes_[kJournalInode].inode);
}

uint32_t VolumeWriter::TableBlockOf(uint32_t index) const {
  return InodeTable(index / geometry_.InodesPerGroup()) +
         index % geometry_.InodesPerGroup() / geometry_.InodesPerBlock();
}

void VolumeWriter::SkipBlankTableBlocks(const Bitmap& blank) {
  for (uint32_t group = 0; group < geometry_.Groups(); ++group) {
    const uint32_t end = InodeTable(group) + geometry_.inode_table_blocks;
    for (uint32_t block = InodeTable(group); block < end; ++block) {
      skipped_blocks_.SetBit(block, blank.Test(block));
    }
  }
  // A block that holds a used inode must be written, whatever `blank` says. WriteInodeTable takes
  // no inodes for a skipped block, so they would end up in the next written block of the table.
  for (const IndexedInode& used : inodes_) skipped_blocks_.SetBit(TableBlockOf(used.index), false);
}

void VolumeWriter::KeepResizeInode(uint32_t pointers) {
  superblock_.compatible_features |= compatible::kResizeInode;
  superblock_.reserved_descriptor_blocks = 0;
  resize_pointers_ = pointers;
}

void VolumeWriter::KeepBootBytes(ConstByteSpan bytes) {
  boot_bytes_.assign(bytes.begin(), bytes.begin() + kSuperblockOffset);
}

BlockWriter& VolumeWriter::Begin(uint32_t data_blocks) {
  // The total depends on the skipped blocks, the journal and the block of pointers, so all three
  // must be settled before.
  const uint32_t metadata =
      geometry_.Overhead() - skipped_blocks_.Count() + (resize_pointers_ ? 1 : 0);
  target_.SetSectorsToCopy((metadata + journal_blocks_ + data_blocks) * target_.block_size());
  return writer_;
}

void VolumeWriter::FinishFormat() {
  if (journal_) journal_->Write(writer_, superblock_.uuid);
  if (resize_pointers_) writer_.Add(*resize_pointers_);
  Bytes descriptors(geometry_.AllDescriptorBlocks() * geometry_.block_bytes);
  std::span<const IndexedInode> rest = inodes_;
  for (uint32_t group = 0; group < geometry_.Groups(); ++group) {
    const auto inodes = TakeBelow(rest, (group + 1) * geometry_.InodesPerGroup());
    StoreRecord(descriptors, group * sizeof(GroupDescriptor), WriteGroup(group, inodes));
  }
  superblock_.free_blocks = free_blocks_.Count();
  superblock_.free_inodes = geometry_.Inodes() - inodes_.size();
  WriteSuperblocks(descriptors);
  writer_.Write();
  target_.CheckCopiedCount();
}

GroupDescriptor VolumeWriter::WriteGroup(uint32_t group, std::span<const IndexedInode> inodes) {
  const uint32_t per_group = geometry_.InodesPerGroup();
  GroupDescriptor descriptor{};
  descriptor.block_bitmap = tables_[group];
  descriptor.inode_bitmap = descriptor.block_bitmap + 1;
  descriptor.inode_table = InodeTable(group);
  descriptor.free_blocks =
      free_blocks_.Count(geometry_.GroupStart(group), geometry_.GroupEnd(group));
  descriptor.free_inodes = per_group - inodes.size();
  descriptor.directories = std::ranges::count_if(inodes, [](const IndexedInode& used) {
    return used.inode.type() == FileType::kDirectory && used.index != kBootLoaderInode;
  });

  GroupBlockBitmap(group, writer_.Add(descriptor.block_bitmap));
  const ByteSpan inode_bitmap = writer_.Add(descriptor.inode_bitmap);
  // The bits past the group's inodes stand for none and are set. With 8192 inodes and blocks of 4
  // KiB, bytes 1024 to 4095 become 0xFF.
  std::ranges::fill(inode_bitmap.subspan(per_group / 8), 0xFF);
  for (const IndexedInode& used : inodes) SetBit(inode_bitmap, used.index % per_group);
  WriteInodeTable(group, inodes);
  return descriptor;
}

void VolumeWriter::GroupBlockBitmap(uint32_t group, ByteSpan bitmap) const {
  // Starting from all ones keeps the bits past the end of a short last group used, along with the
  // blocks of tables and superblocks, which free_blocks_ leaves out.
  std::ranges::fill(bitmap, 0xFF);
  const uint32_t start = geometry_.GroupStart(group);
  const uint32_t end = geometry_.GroupEnd(group);
  for (uint32_t block = start; block < end; ++block) {
    if (free_blocks_.Test(block)) ClearBit(bitmap, block - start);
  }
}

void VolumeWriter::WriteInodeTable(uint32_t group, std::span<const IndexedInode> inodes) {
  const uint32_t per_block = geometry_.InodesPerBlock();
  const uint32_t table = InodeTable(group);
  for (uint32_t i = 0; i < geometry_.inode_table_blocks; ++i) {
    if (skipped_blocks_.Test(table + i)) continue;
    const ByteSpan room = writer_.Add(table + i);
    const uint32_t end = group * geometry_.InodesPerGroup() + (i + 1) * per_block;
    for (const auto& [index, inode] : TakeBelow(inodes, end)) {
      StoreRecord(room, index % per_block * sizeof(Inode), inode);
    }
  }
}

// From the last group to the first, so that the volume is not recognised before it is whole.
void VolumeWriter::WriteSuperblocks(ConstByteSpan descriptors) {
  // Where the first data block is not 0, block 0 belongs to no group and gets the boot bytes on
  // its own; without any, it is written as zeros.
  if (geometry_.FirstDataBlock() != 0) std::ranges::copy(boot_bytes_, writer_.Add(0).begin());
  for (uint32_t group = geometry_.Groups(); group-- > 0;) {
    WriteGroupCopies(writer_, geometry_, group, superblock_, descriptors, boot_bytes_);
  }
}

}  // namespace resizer::ext2
