// Before the first change of a mount: every block and inode that the volume uses must be marked in
// its bitmaps, or new data would be written over it; what they mark and nothing uses is what a
// write-out cut short left behind.
#include <algorithm>

#include <unordered_map>

#include "files/ext2/directory_inode.h"
#include "files/ext2/ext2_super.h"
#include "runtime/base/byte_reader.h"

namespace parter_ext2 {
namespace {

// The size of one read of inode tables or of pointer blocks.
constexpr uint64_t kReadBytes = 1 * kMiB;

bool IsPowerOf(uint32_t value, uint32_t base) {
  while (value > 1 && value % base == 0) value /= base;
  return value == 1;
}

// The blocks that the walk has found in use, each taken once.
class UsedBlocks {
 public:
  explicit UsedBlocks(const Superblock& volume)
      : first_(volume.first_data_block), bits_(volume.blocks) {}

  const Bitmap& bits() const { return bits_; }
  Bitmap Take() { return std::move(bits_); }

  // A block outside the volume, or one that something else uses too, is damage.
  void Claim(uint32_t block) {
    if (block < first_ || block >= bits_.size() || bits_.Test(block)) ThrowDamagedData();
    bits_.SetBit(block);
  }
  // For what several may share: attribute blocks, and the room kept for descriptors.
  void Share(uint32_t first, uint64_t count) {
    if (first < first_ || !RangeFits(first, count, bits_.size())) ThrowDamagedData();
    bits_.SetRange(first, first + count);
  }

 private:
  const uint32_t first_;
  Bitmap bits_;
};

struct PointerBlock {
  uint32_t block;
  uint32_t level;  // 1: it points at data blocks.
};

}  // namespace

ext2Super::InUse ext2Super::CheckUsage() {
  const Superblock& volume = superblock_;
  UsedBlocks used(volume);
  Bitmap inodes(volume.inodes);
  Bitmap folders(volume.inodes);
  std::vector<uint32_t> directories(groups_.size());

  // The copies of the superblock and descriptors, then each group's own tables.
  const uint32_t descriptor_blocks =
      DivideRoundingUp(groups_.size() * sizeof(GroupDescriptor), uint64_t{block_size_});
  const uint32_t kept_blocks = volume.compatible_features & compatible::kResizeInode
                                   ? volume.reserved_descriptor_blocks.value()
                                   : 0u;
  const bool sparse = volume.revision != 0 && (volume.read_only_features & read_only::kSparseSuper);
  const bool two_copies =
      volume.revision != 0 && (volume.compatible_features & compatible::kSparseSuper2);
  const auto has_copy = [&](uint32_t index) {
    if (index == 0) return true;
    if (two_copies) return index == volume.backup_groups[0] || index == volume.backup_groups[1];
    return !sparse || index == 1 || IsPowerOf(index, 3) || IsPowerOf(index, 5) ||
           IsPowerOf(index, 7);
  };
  std::vector<uint32_t> kept_starts;
  for (uint32_t index = 0; index < groups_.size(); ++index) {
    if (!has_copy(index)) continue;
    const uint32_t first = groups_[index].first_block();
    if (!RangeFits(first, 1 + uint64_t{descriptor_blocks} + kept_blocks,
                   groups_[index].end_block()))
      ThrowDamagedData();
    for (uint32_t block = first; block < first + 1 + descriptor_blocks; ++block) used.Claim(block);
    kept_starts.push_back(first + 1 + descriptor_blocks);
  }
  const uint32_t table_blocks = DivideRoundingUp(
      uint64_t{volume.inodes_per_group} * volume.inode_size, uint64_t{block_size_});
  for (const ext2Group& group : groups_) {
    used.Claim(group.descriptor().block_bitmap);
    used.Claim(group.descriptor().inode_bitmap);
    for (uint32_t block = 0; block < table_blocks; ++block)
      used.Claim(group.descriptor().inode_table + block);
  }

  // Every inode in use, read table by table in large runs.
  const uint32_t pointers_per_block = block_size_ / sizeof(le32);
  std::vector<PointerBlock> pointer_blocks;
  std::vector<uint32_t> attribute_blocks;
  const uint32_t blocks_per_read = std::max<uint64_t>(kReadBytes / block_size_, 1);
  Bytes buffer(uint64_t{blocks_per_read} * block_size_);
  for (uint32_t index = 0; index < groups_.size(); ++index) {
    const uint32_t table = groups_[index].descriptor().inode_table;
    for (uint32_t done = 0; done < table_blocks; done += blocks_per_read) {
      const uint32_t count = std::min(blocks_per_read, table_blocks - done);
      const ByteSpan bytes = ByteSpan(buffer).first(uint64_t{count} * block_size_);
      ReadBlocksDirect(table + done, bytes);
      const uint64_t first_slot = uint64_t{done} * block_size_ / volume.inode_size;
      const uint64_t end_slot = std::min<uint64_t>(
          (uint64_t{done} + count) * block_size_ / volume.inode_size, volume.inodes_per_group);
      for (uint64_t slot = first_slot; slot < end_slot; ++slot) {
        const auto record = LoadRecord<Inode>(bytes, (slot - first_slot) * volume.inode_size);
        const uint32_t number = index * volume.inodes_per_group + slot + 1;
        const bool reserved = number < volume.first_inode;
        if (record.links == 0 && !reserved) continue;
        if (record.links != 0 && !groups_[index].InodeMarked(slot)) ThrowDamagedData();
        inodes.SetBit(number - 1);
        if (record.links != 0 && record.type() == FileType::kDirectory) {
          folders.SetBit(number - 1);
          ++directories[index];
        }
        if (record.attribute_block != 0) attribute_blocks.push_back(record.attribute_block);
        if (!record.HasBlockTree(block_size_)) continue;
        for (uint32_t pointer = 0; pointer < kDirectBlocks; ++pointer) {
          if (record.pointers[pointer] != 0) used.Claim(record.pointers[pointer]);
        }
        for (uint32_t level = 1; level <= kIndirectLevels; ++level) {
          if (const uint32_t block = record.pointers[kDirectBlocks + level - 1]) {
            used.Claim(block);
            pointer_blocks.push_back({block, level});
          }
        }
      }
    }
  }

  // The trees, one level at a time and in the order of the blocks, so that reads are long.
  for (uint32_t level = kIndirectLevels; level >= 1; --level) {
    std::vector<uint32_t> blocks;
    for (const PointerBlock& pointer : pointer_blocks) {
      if (pointer.level == level) blocks.push_back(pointer.block);
    }
    std::erase_if(pointer_blocks,
                  [level](const PointerBlock& pointer) { return pointer.level == level; });
    std::ranges::sort(blocks);
    for (size_t at = 0; at < blocks.size();) {
      size_t end = at + 1;
      while (end < blocks.size() && end - at < blocks_per_read &&
             blocks[end] == blocks[end - 1] + 1) {
        ++end;
      }
      const ByteSpan bytes = ByteSpan(buffer).first((end - at) * block_size_);
      ReadBlocksDirect(blocks[at], bytes);
      for (uint64_t pointer = 0; pointer < (end - at) * pointers_per_block; ++pointer) {
        const uint32_t block = LoadRecord<le32>(bytes, pointer * sizeof(le32));
        if (block == 0) continue;
        used.Claim(block);
        if (level > 1) pointer_blocks.push_back({block, level - 1});
      }
      at = end;
    }
  }

  // The room kept for descriptors is mapped by the resize inode as well.
  for (const uint32_t start : kept_starts) used.Share(start, kept_blocks);
  for (const uint32_t block : attribute_blocks) used.Share(block, 1);

  // What the bitmaps must mark, in runs.
  const Bitmap& bits = used.bits();
  for (uint64_t first = bits.NextSet(0); first < bits.size();) {
    const uint64_t end = bits.NextClear(first);
    for (uint64_t block = first; block < end;) {
      ext2Group& group = groups_[(block - volume.first_data_block) / volume.blocks_per_group];
      const uint64_t piece_end = std::min<uint64_t>(end, group.end_block());
      if (!group.BlocksMarked(block, piece_end - block)) ThrowDamagedData();
      block = piece_end;
    }
    first = bits.NextSet(end);
  }
  return {used.Take(), std::move(inodes), std::move(folders), std::move(directories)};
}

void ext2Super::MendNames(const InUse& used) {
  struct Stale {
    uint32_t folder;
    std::u16string name;
  };
  std::vector<Stale> stale;
  std::unordered_map<uint32_t, uint32_t> named;       // By inode: the entries that name it.
  std::unordered_map<uint32_t, uint32_t> subfolders;  // By folder: its entries that are folders.
  // The blocks of the inodes that stale names give are free now: each such name that can be read
  // goes, or it would read what the next new file writes there. The links are counted only where
  // every name could be.
  bool all_named = true;
  for (uint64_t bit = used.folders.NextSet(0); bit < used.folders.size();
       bit = used.folders.NextSet(bit + 1)) {
    const uint32_t number = static_cast<uint32_t>(bit + 1);
    const auto folder = ext2InodeDirImpl::From(GetInode(number));
    if (folder->IsDamaged()) {
      all_named = false;
      continue;
    }
    ext2InodeDirImpl::Entry entry;
    NameIndex::Cursor cursor;
    for (bool more = folder->FirstEntry(entry, cursor); more;
         more = folder->NextEntry(entry, cursor)) {
      if (entry.inode == 0 || entry.inode > superblock_.inodes) {
        all_named = false;
        continue;
      }
      if (!used.inodes.Test(entry.inode - 1)) {
        stale.push_back({number, entry.name});
        continue;
      }
      ++named[entry.inode];
      if (used.folders.Test(entry.inode - 1)) ++subfolders[number];
    }
  }
  for (const Stale& entry : stale) {
    ext2InodeDirImpl::From(GetInode(entry.folder))->DropEntry(entry.name);
  }
  if (!all_named) return;

  // A folder has its "." and each of its folders' "..", and the root its own ".." as well. A
  // folder of 1 link has more than the count can hold.
  const auto expected = [&](uint32_t number, uint32_t names) {
    if (!used.folders.Test(number - 1)) return names;
    return names + 1 + subfolders[number] + (number == kRootInodeNumber ? 1 : 0);
  };
  const auto mend = [&](uint32_t number, uint32_t names) {
    const uint32_t links = expected(number, names);
    Inode record;
    FileTimes times;
    PeekInode(number, record, times);
    if (record.links <= links || (used.folders.Test(number - 1) && record.links == 1)) return;
    const InodeRef inode = GetInode(number);
    inode->Change().links = static_cast<uint16_t>(links);
    inode->Flush();
  };
  mend(kRootInodeNumber, 0);
  for (const auto& [number, names] : named) {
    if (number != kRootInodeNumber) mend(number, names);
  }
}

}  // namespace parter_ext2
