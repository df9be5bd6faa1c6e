// How the blocks of an ext2 volume divide into groups, and how a new volume is sized.
#pragma once

#include <optional>

#include "imaging/ext2/records.h"

namespace resizer::ext2 {

struct Geometry {
  uint32_t block_bytes = kMinBlockBytes;
  uint32_t blocks = 0;
  uint32_t blocks_per_group = 0;
  uint32_t inode_table_blocks = 0;  // of each group
  bool sparse_super = false;
  // With meta groups: how many descriptor blocks still follow the superblock. Each later one lies
  // in the groups that it describes.
  std::optional<uint32_t> first_meta_group;

  bool operator==(const Geometry&) const = default;

  uint32_t FirstDataBlock() const { return kSuperblockOffset / block_bytes; }
  uint32_t Groups() const { return (blocks - FirstDataBlock() - 1) / blocks_per_group + 1; }
  uint32_t GroupStart(uint32_t group) const { return FirstDataBlock() + group * blocks_per_group; }
  uint32_t GroupEnd(uint32_t group) const {
    return std::min<uint64_t>(blocks, uint64_t{GroupStart(group)} + blocks_per_group);
  }

  uint32_t PointersPerBlock() const { return block_bytes / sizeof(le32); }
  uint32_t InodesPerBlock() const { return block_bytes / sizeof(Inode); }
  uint32_t InodesPerGroup() const { return inode_table_blocks * InodesPerBlock(); }
  uint32_t Inodes() const { return InodesPerGroup() * Groups(); }
  uint32_t BytesPerInode() const { return blocks_per_group * sizeof(Inode) / inode_table_blocks; }

  uint32_t DescriptorsPerBlock() const { return block_bytes / sizeof(GroupDescriptor); }
  uint32_t AllDescriptorBlocks() const { return (Groups() - 1) / DescriptorsPerBlock() + 1; }
  // Those that follow a superblock.
  uint32_t DescriptorBlocks() const { return first_meta_group.value_or(AllDescriptorBlocks()); }
  // Where the copy that counts lies.
  uint32_t DescriptorBlock(uint32_t index) const;

  bool HasSuper(uint32_t group) const;
  bool InMetaGroup(uint32_t group) const {
    return group / DescriptorsPerBlock() >= DescriptorBlocks();
  }
  // The blocks at the start of the group that hold a superblock and descriptors.
  uint32_t GroupOverhead(uint32_t group) const;
  // All blocks that are not for data, the boot block included.
  uint64_t Overhead() const;

  // In a volume that we write, the two bitmaps and the inode table come first and without gaps.
  uint32_t NewBlockBitmap(uint32_t group) const { return GroupStart(group) + GroupOverhead(group); }
  uint32_t NewInodeTable(uint32_t group) const { return NewBlockBitmap(group) + 2; }
  uint32_t NewDataStart(uint32_t group) const { return NewInodeTable(group) + inode_table_blocks; }
};

// The most blocks that one group of a volume with blocks of this size can have: what one bitmap
// block describes.
uint32_t MaxBlocksPerGroup(uint32_t block_bytes);

struct Demand {
  uint32_t inodes = 0;
  uint32_t data_blocks = 0;
  uint32_t bytes_per_inode = 0;  // a wish; 0 for the default
  bool minimize = false;
  // Inode tables of exactly this many blocks in each group, or none; 0 chooses them.
  uint32_t table_blocks = 0;
  // Of each group but a lone one; 0 for the most that a bitmap block describes.
  uint32_t blocks_per_group = 0;
};

// Sizes the groups and inode tables of a volume with the block size and at most the blocks of
// `room`. Nothing when the demand cannot be met.
std::optional<Geometry> CalculateGeometry(Geometry room, const Demand& demand);

}  // namespace resizer::ext2
