#include "imaging/ext2/clearance.h"

#include <cstddef>

#include "imaging/volume/errors.h"
#include "imaging/volume/runs.h"
#include "runtime/base/byte_reader.h"

namespace resizer::ext2 {
namespace {

constexpr size_t kBatchBytes = 4 * kMiB;
// The superblock's copy of the journal inode's pointers is valid.
constexpr uint8_t kJournalBackupBlocks = 1;

uint32_t PointerOffset(size_t index) { return offsetof(Inode, pointers) + index * sizeof(le32); }

// Whether a pointer, which may be anything, names one of `blocks`.
bool Names(const Bitmap& blocks, uint32_t pointer) {
  return pointer != 0 && pointer < blocks.size() && blocks.Test(pointer);
}

}  // namespace

Clearance::Clearance(const Volume& volume, const VolumeScan& scan, const Bitmap& blocks,
                     const Bitmap& room)
    : volume_(volume) {
  // The log's copies would be put back over the moved pointers.
  possible_ = volume.journal().empty() && !volume.journal().BlockToReset();
  // The resize inode's blocks lie where checkers expect them, but the block of pointers to them.
  uint32_t resize_pointers = 0;
  if (scan.used_inodes.Test(kResizeInode)) {
    resize_pointers = volume.ReadInode(kResizeInode).pointers[kDirectBlocks + 1];
  }
  ForEachSetBit(blocks, [&](uint32_t block) {
    possible_ &= (scan.data_blocks.Test(block) || block == resize_pointers) &&
                 !volume.metadata().Test(block);
    const auto shared = scan.attribute_blocks.find(block);
    possible_ &= shared == scan.attribute_blocks.end() || shared->second == 1;
  });
  if (!possible_) return;
  ChooseRoom(blocks, room);
  if (possible_) FindHolders(scan, blocks);
}

void Clearance::ChooseRoom(const Bitmap& blocks, Bitmap room) {
  const Geometry& geometry = volume_.geometry();
  ForEachSetBit(blocks, [&](uint32_t block) {
    if (!possible_) return;
    const uint32_t group = (block - geometry.FirstDataBlock()) / geometry.blocks_per_group;
    // In its own group the totals stay as they are.
    uint64_t place = room.NextSet(geometry.GroupStart(group));
    if (place >= geometry.GroupEnd(group)) place = room.NextSet(0);
    if (place == room.size()) {
      possible_ = false;
      return;
    }
    room.SetBit(place, false);
    moves_.emplace(block, place);
  });
}

void Clearance::FindHolders(const VolumeScan& scan, const Bitmap& blocks) {
  const uint32_t reserved_inodes = volume_.superblock().ReservedInodes();
  const uint32_t block_bytes = volume_.geometry().block_bytes;
  volume_.ForEachInode(scan.used_inodes, [&](uint32_t index, const Inode& inode) {
    Owner owner = Owner::kFile;
    if (index == volume_.JournalInode()) {
      owner = Owner::kJournal;
    } else if (index == kResizeInode) {
      owner = Owner::kResize;
    } else if (index < reserved_inodes && index != kRootInode) {
      owner = Owner::kReserved;
    }
    const uint32_t table_block = volume_.InodeBlock(index);
    const uint32_t record = index % volume_.geometry().InodesPerBlock() * sizeof(Inode);
    if (Names(blocks, inode.attribute_block)) {
      Hold(table_block, record + offsetof(Inode, attribute_block), owner);
    }
    if (!inode.HasBlockTree(block_bytes)) return;
    for (size_t i = 0; i < inode.pointers.size(); ++i) {
      const uint32_t pointer = inode.pointers[i];
      if (pointer == 0) continue;
      if (Names(blocks, pointer)) {
        Hold(table_block, record + PointerOffset(i), owner);
        journal_pointers_move_ |= owner == Owner::kJournal;
      }
      if (i >= kDirectBlocks && owner != Owner::kResize) {
        WalkTree(i - kDirectBlocks + 1, pointer, blocks, owner);
      }
    }
  });
  // A file deleted while open may share a block of attributes with one that stays, and a checker
  // that finishes deleting it takes its reference from the block that it names. It lets go of the
  // block instead, after the file that stays names the new place, whose count leaves it out.
  size_t orphan_holders = 0;
  volume_.ForEachInode(scan.dead_orphans, [&](uint32_t index, const Inode& inode) {
    if (!Names(blocks, inode.attribute_block)) return;
    const auto offset =
        static_cast<uint32_t>(index % volume_.geometry().InodesPerBlock() * sizeof(Inode) +
                              offsetof(Inode, attribute_block));
    holders_.push_back({volume_.InodeBlock(index), offset, true});
    orphaned_attributes_.insert(inode.attribute_block);
    ++orphan_holders;
  });
  // Every block that moves is named exactly once by the files in use, or the scan would have
  // refused the volume.
  possible_ &= holders_.size() == moves_.size() + orphan_holders;
}

void Clearance::WalkTree(uint32_t level, uint32_t block, const Bitmap& blocks, Owner owner) {
  if (block >= volume_.geometry().blocks) Throw(ErrorCode::kInvalidBlockList);
  AlignedBuffer pointers(volume_.geometry().block_bytes);
  volume_.ReadBlockListJ({&block, 1}, pointers);
  for (uint32_t i = 0; i < volume_.geometry().PointersPerBlock(); ++i) {
    const uint32_t pointer = LoadRecord<le32>(pointers, i * sizeof(le32));
    if (pointer == 0) continue;
    if (Names(blocks, pointer)) Hold(block, i * sizeof(le32), owner);
    if (level > 1) WalkTree(level - 1, pointer, blocks, owner);
  }
}

void Clearance::Hold(uint32_t block, uint32_t offset, Owner owner) {
  // The others are found at places that checkers know.
  possible_ &= owner != Owner::kReserved;
  holders_.push_back({block, offset});
}

void Clearance::Apply(VolumeScan& scan) const {
  Apply(scan.data_blocks);
  Apply(scan.directory_blocks);
  Apply(scan.indirect_blocks);
  for (const auto& [from, to] : moves_) {
    if (const auto shared = scan.attribute_blocks.extract(from)) {
      scan.attribute_blocks.emplace(to, shared.mapped());
    }
  }
}

void Clearance::Apply(Bitmap& blocks) const {
  for (const auto& [from, to] : moves_) {
    if (!blocks.Test(from)) continue;
    blocks.SetBit(from, false);
    blocks.SetBit(to);
  }
}

void Clearance::Run(FSProcessor& volume) const {
  // The blocks that hold pointers, changed: those that move go to their new places with the new
  // pointers, the others are rewritten where they are.
  std::map<uint32_t, AlignedBuffer> changed;
  std::set<uint32_t> live_holders;  // blocks that hold a pointer of a file in use
  for (const Holder& holder : holders_) {
    auto [place, fresh] = changed.try_emplace(holder.block, volume_.geometry().block_bytes);
    if (fresh) volume_.ReadBlockListJ({&holder.block, 1}, place->second);
    le32& pointer = RecordAt<le32>(place->second.span(), holder.offset);
    pointer = holder.lets_go ? 0 : moves_.at(pointer);
    if (!holder.lets_go) live_holders.insert(holder.block);
  }

  Bitmap moving(volume_.geometry().blocks);
  for (const auto& [from, to] : moves_) moving.SetBit(from);
  BlockWriter copies(volume, kBatchBytes / volume_.geometry().block_bytes);
  volume_.ForEachBlock(moving, kBatchBytes, [&](uint32_t block, ConstByteSpan bytes) {
    const auto held = changed.find(block);
    const ByteSpan copy = copies.Add(moves_.at(block));
    std::ranges::copy(held != changed.end() ? held->second.span() : bytes, copy.begin());
    if (orphaned_attributes_.contains(block)) RecordAt<AttributeHeader>(copy).references = 1;
  });
  copies.Write();
  WriteBitmaps(volume, true);

  for (const bool live : {true, false}) {
    BlockWriter pointers(volume, std::max<size_t>(changed.size(), 1));
    for (const auto& [block, bytes] : changed) {
      if (!moves_.contains(block) && live_holders.contains(block) == live) {
        std::ranges::copy(bytes.span(), pointers.Add(block).begin());
      }
    }
    pointers.Write();
  }
  if (journal_pointers_move_ && volume_.superblock().journal_backup_type == kJournalBackupBlocks) {
    Superblock superblock = LoadSuperblock(volume);
    for (le32& pointer : superblock.journal_pointers) {
      if (const auto move = moves_.find(pointer); move != moves_.end()) pointer = move->second;
    }
    StoreSuperblock(volume, superblock);
  }
  WriteBitmaps(volume, false);
  WriteTotals(volume);
}

// Marks the new places used, or frees the old ones.
void Clearance::WriteBitmaps(FSProcessor& volume, bool new_places) const {
  const Geometry& geometry = volume_.geometry();
  std::map<uint32_t, AlignedBuffer> bitmaps;  // by group
  for (const auto& [from, to] : moves_) {
    const uint32_t block = new_places ? to : from;
    const uint32_t group = (block - geometry.FirstDataBlock()) / geometry.blocks_per_group;
    auto [place, fresh] = bitmaps.try_emplace(group, geometry.block_bytes);
    const uint32_t bitmap = volume_.Descriptor(group).block_bitmap;
    if (fresh) volume_.ReadBlockListJ({&bitmap, 1}, place->second);
    const uint32_t bit = block - geometry.GroupStart(group);
    uint8_t& byte = place->second.span()[bit / 8];
    byte = new_places ? byte | 1u << bit % 8 : byte & ~(1u << bit % 8);
  }
  BlockWriter writer(volume, bitmaps.size());
  for (const auto& [group, bytes] : bitmaps) {
    std::ranges::copy(bytes.span(), writer.Add(volume_.Descriptor(group).block_bitmap).begin());
  }
  writer.Write();
}

// The free blocks of each group that a move left, in the descriptors that count. The volume's
// total stays.
void Clearance::WriteTotals(FSProcessor& volume) const {
  const Geometry& geometry = volume_.geometry();
  std::vector<int64_t> change(geometry.Groups());
  const auto group_of = [&](uint32_t block) {
    return (block - geometry.FirstDataBlock()) / geometry.blocks_per_group;
  };
  for (const auto& [from, to] : moves_) {
    ++change[group_of(from)];
    --change[group_of(to)];
  }
  AlignedBuffer descriptors(volume_.descriptor_blocks().size());
  std::ranges::copy(volume_.descriptor_blocks(), descriptors.span().begin());
  std::set<uint32_t> changed;  // descriptor blocks
  for (uint32_t group = 0; group < geometry.Groups(); ++group) {
    if (change[group] == 0) continue;
    const size_t offset = size_t{group} * sizeof(GroupDescriptor);
    auto descriptor = LoadRecord<GroupDescriptor>(descriptors.span(), offset);
    descriptor.free_blocks = static_cast<uint16_t>(descriptor.free_blocks + change[group]);
    StoreRecord(descriptors.span(), offset, descriptor);
    changed.insert(group / geometry.DescriptorsPerBlock());
  }
  BlockWriter writer(volume, std::max<size_t>(changed.size(), 1));
  for (const uint32_t index : changed) {
    const size_t size = geometry.block_bytes;
    std::ranges::copy(descriptors.span().subspan(index * size, size),
                      writer.Add(geometry.DescriptorBlock(index)).begin());
  }
  writer.Write();
}

}  // namespace resizer::ext2
