/*
 * Reads an ext2 volume as its journal would leave it, without writing. The constructor parses the
 * superblock and marks in one bitmap where the groups keep their own structures. ReadJournal then
 * loads the journal and takes the superblock and descriptors again from its copies, so it belongs
 * before any walk that must see recovered data. Reads of whole blocks pass through ReadBlockListJ
 * or ReadBlocksInOrderJ, which lay journalled copies over the device's bytes; reads of single
 * sectors do not. Walks over inodes, block maps and bitmaps are built on these, and share a set of
 * table sectors given up as unreadable.
 */
#include "imaging/ext2/volume.h"

#include <algorithm>
#include <map>

#include "disks/holders/zeroed_reads.h"

#include "imaging/volume/errors.h"
#include "imaging/volume/runs.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/simple_disk.h"

namespace resizer::ext2 {
namespace {

// How much of the inode tables ForEachInode holds at once: 120 blocks of 1 KiB, or 30 of 4 KiB.
constexpr size_t kInodeBatchBytes = 120 * kKiB;

}  // namespace

// `processor` is kept by reference and must outlive the volume. The journal is still empty here,
// so the descriptors come as the device holds them until ReadJournal takes them anew.
Volume::Volume(const FSProcessor& processor, const Superblock& superblock, uint32_t copy_group)
    : processor_(processor),
      superblock_(superblock),
      geometry_(ParseSuperblock(superblock, processor)),
      copy_group_(copy_group) {
  // Group 0 stands for the primary and needs no check. With meta groups the descriptors are spread
  // over the volume instead of lying together behind each superblock, so one shift could not find
  // their copies.
  if (copy_group != 0 && (copy_group >= geometry_.Groups() || !geometry_.HasSuper(copy_group) ||
                          geometry_.first_meta_group)) {
    ThrowInternal("no copy of the descriptors in that group");
  }
  ReadDescriptors();
}

GroupDescriptor Volume::Descriptor(uint32_t group) const {
  return LoadRecord<GroupDescriptor>(descriptors_, uint64_t{group} * sizeof(GroupDescriptor));
}

// Runs once from the constructor and again from ReadJournal, the second time with the journalled
// copies laid over.
void Volume::ReadDescriptors() {
  std::vector<uint32_t> blocks(geometry_.AllDescriptorBlocks());
  // A copy lies as far from its group's start as the primary from the first group's.
  const uint32_t shift = geometry_.GroupStart(copy_group_) - geometry_.GroupStart(0);
  // With 1 KiB blocks and 8192 to a group, the copy in group 1 has a shift of 8193 - 1 = 8192, so
  // descriptor block 2 is read from 8194.
  for (uint32_t i = 0; i < blocks.size(); ++i) blocks[i] = geometry_.DescriptorBlock(i) + shift;
  // The numbers rise with `i`, so the last one answers for them all.
  if (blocks.back() >= geometry_.blocks) Throw(ErrorCode::kGroupDescriptorCorrupted);
  descriptors_ = AlignedBuffer(blocks.size() * geometry_.block_bytes);
  ReadBlockListJ(blocks, descriptors_);

  // MarkGroupMetadata refuses a bit that is set already, so the map has to start clear on each
  // run, the one after the journal included.
  metadata_.Resize(geometry_.blocks);
  metadata_.SetRange(0, geometry_.FirstDataBlock());
  for (uint32_t group = 0; group < geometry_.Groups(); ++group) MarkGroupMetadata(group);
}

// Each structure must lie whole inside its own group and overlap nothing marked before.
// ForEachInode depends on it: tables that kept to no group would break the shared order of inodes
// and blocks.
void Volume::MarkGroupMetadata(uint32_t group) {
  const auto mark = [&](uint64_t first, uint64_t count) {
    // The bounds are tested first, so that Count is asked only about blocks of the group. Two
    // bitmaps given the same block fail at the second, which finds its bit set.
    if (first < geometry_.GroupStart(group) || first + count > geometry_.GroupEnd(group) ||
        metadata_.Count(first, first + count) != 0) {
      Throw(ErrorCode::kGroupDescriptorCorrupted);
    }
    metadata_.SetRange(first, first + count);
  };
  const GroupDescriptor descriptor = Descriptor(group);
  mark(geometry_.GroupStart(group), geometry_.GroupOverhead(group));
  mark(descriptor.block_bitmap, 1);
  mark(descriptor.inode_bitmap, 1);
  mark(descriptor.inode_table, geometry_.inode_table_blocks);
}

// ext2 numbers inodes from 1 and this code indexes them from 0: journal inode 8 is index 7.
std::optional<uint32_t> Volume::JournalInode() const {
  if (!superblock_.HasJournal() || superblock_.journal_inode == 0) return std::nullopt;
  return superblock_.journal_inode - 1;
}

void Volume::ReadJournal() {
  const std::optional<uint32_t> index = JournalInode();
  if (!index) {
    // Recovery is due, yet there is no inode to read the transactions from, so the volume cannot
    // be shown as it should be.
    if (superblock_.NeedsRecovery()) Throw(ErrorCode::kUnfinishedTransactions);
    return;
  }
  std::vector<uint32_t> blocks;
  try {
    blocks = JournalBlocks(*index);
  } catch (const Error& error) {
    // A journal whose inode or map is damaged cannot be read: it is named as the journal, not as
    // a file that no folder names.
    if (!IsVolumeDamage(error)) throw;
    ThrowJournalUnreadable();
  }
  journal_ = Journal(processor_, std::move(blocks));
  if (journal_.empty()) return;
  // The superblock goes first: it proves that the journal belongs to this volume before any
  // journalled descriptor is believed.
  TakeJournalledSuperblock();
  ReadDescriptors();
}

// The result is indexed by position within the journal, so the file may have no hole.
std::vector<uint32_t> Volume::JournalBlocks(uint32_t index) const {
  const Inode inode = ReadInode(index);
  if (inode.type() != FileType::kRegular || inode.links == 0) Throw(ErrorCode::kInodeCorrupted);
  // A working copy: the journal's own blocks are marked in it to catch one named twice, while the
  // volume's map stays as it was.
  Bitmap taken = metadata_;
  std::vector<uint32_t> blocks;
  ProcessInodeBlocks(inode, [&](uint32_t block, std::optional<uint64_t> position) {
    // An indirect block has no position and passes the second test. A hole at 3 fails it: the next
    // data block says 4 while three blocks have been gathered.
    if (taken.Test(block) || position.value_or(blocks.size()) != blocks.size()) {
      Throw(ErrorCode::kInvalidBlockList);
    }
    taken.SetBit(block);
    if (position) blocks.push_back(block);
  });
  return blocks;
}

void Volume::TakeJournalledSuperblock() {
  // LoadBlock gives the journalled copy where there is one. The superblock lies 1024 bytes into
  // the volume: at offset 0 of block 1 with 1 KiB blocks, at offset 1024 of block 0 with 4 KiB
  // ones.
  const auto newer = LoadRecord<Superblock>(LoadBlock(geometry_.FirstDataBlock()),
                                            kSuperblockOffset % geometry_.block_bytes);
  // The other journalled blocks belong to that superblock, so they are no use without it.
  bool same_volume = false;
  // A superblock that does not parse leaves `same_volume` false, and its error becomes the cause
  // of the one thrown. As the geometry must be equal, `geometry_` needs no update.
  const ErrorRef error = CatchErrors([&] {
    same_volume = ParseSuperblock(newer, processor_) == geometry_ &&
                  newer.journal_inode == superblock_.journal_inode &&
                  newer.ReservedInodes() == superblock_.ReservedInodes();
  });
  if (!same_volume) ThrowCausedBy(ErrorCode::kUnfinishedTransactions, error);
  superblock_ = newer;
}

// The device is read first and the copies laid over it; the other way round, stale bytes would
// replace them. A block that fails on the device therefore throws even if the journal holds it.
void Volume::ReadBlockListJ(std::span<const uint32_t> blocks, ByteSpan buffer) const {
  processor_.ReadBlockList(blocks, buffer);
  journal_.Overlay(blocks, buffer);
}

void Volume::ReadBlocksInOrderJ(std::span<const uint32_t> blocks,
                                const FSProcessor::BlockPieces& take) const {
  if (journal_.empty()) return processor_.ReadBlocksInOrder(blocks, take);
  // The copies are read first: the device hands over its pieces in one sweep, which reads nothing
  // else on the way.
  std::vector<size_t> journalled;
  for (size_t index = 0; index < blocks.size(); ++index) {
    if (journal_.Holds(blocks[index])) journalled.push_back(index);
  }
  const size_t size = geometry_.block_bytes;
  std::vector<uint32_t> places;
  for (const size_t index : journalled) places.push_back(blocks[index]);
  AlignedBuffer copies(places.size() * size, AlignedBuffer::Unzeroed{});
  journal_.Overlay(places, copies);
  auto next = journalled.begin();
  processor_.ReadBlocksInOrder(blocks, [&](size_t index, ConstByteSpan bytes) {
    const size_t end = index + bytes.size() / size;
    // The search goes on from the last place, which relies on the pieces coming in ascending
    // order.
    next = std::lower_bound(next, journalled.end(), index);
    for (; next != journalled.end() && *next < end; ++next) {
      // A piece of blocks 10 to 14 with 12 journalled is handed on in three: 10 and 11 from the
      // device, 12 from `copies`, then 13 and 14 from the device.
      if (*next > index) take(index, bytes.first((*next - index) * size));
      bytes = bytes.subspan((*next + 1 - index) * size);
      const auto copy = static_cast<size_t>(next - journalled.begin());
      take(*next, copies.span().subspan(copy * size, size));
      index = *next + 1;
    }
    if (!bytes.empty()) take(index, bytes);
  });
}

AlignedBuffer Volume::LoadBlock(uint32_t block) const {
  // The read fills it or throws.
  AlignedBuffer buffer(geometry_.block_bytes, AlignedBuffer::Unzeroed{});
  ReadBlockListJ({&block, 1}, buffer);
  return buffer;
}

// The bytes given to `visit` and `batch_read` last only for the call, as the next batch overwrites
// them.
void Volume::ForEachBlock(
    const Bitmap& blocks, size_t batch_bytes,
    const std::function<void(uint32_t, ConstByteSpan)>& visit,
    const std::function<void(std::span<const uint32_t>, ConstByteSpan)>& batch_read) const {
  const size_t size = geometry_.block_bytes;
  InBatches(blocks, batch_bytes, [&](std::span<const uint32_t> batch, ByteSpan bytes) {
    ReadBlockListJ(batch, bytes);
    if (batch_read) batch_read(batch, bytes);
    for (size_t i = 0; i < batch.size(); ++i) visit(batch[i], bytes.subspan(i * size, size));
  });
}

void Volume::InBatches(const Bitmap& blocks, size_t batch_bytes,
                       const std::function<void(std::span<const uint32_t>, ByteSpan)>& take) const {
  const size_t size = geometry_.block_bytes;
  // A batch holds one block at least, however small the bytes asked for.
  const size_t capacity = std::min<size_t>(std::max<size_t>(batch_bytes / size, 1), blocks.Count());
  // One buffer serves every batch. With no bit set the capacity is 0, and the loop below never
  // runs.
  AlignedBuffer buffer(capacity * size);
  std::vector<uint32_t> batch;
  for (uint64_t next = blocks.NextSet(0); next < blocks.size();) {
    batch.clear();
    for (; next < blocks.size() && batch.size() < capacity; next = blocks.NextSet(next + 1)) {
      batch.push_back(static_cast<uint32_t>(next));
    }
    take(batch, buffer.span().first(batch.size() * size));
  }
}

std::optional<uint64_t> Volume::UnreadSectorOf(uint32_t block) const {
  const Fdisk::UnaskedReads unasked;
  AlignedBuffer buffer(geometry_.block_bytes);
  try {
    ReadBlockListJ(std::span(&block, 1), buffer.span());
    return std::nullopt;
  } catch (const Error& error) {
    // Only a failed read is looked into by sectors; any other error is the caller's.
    if (!error.Is(ErrorCode::kRead)) throw;
  }
  const uint32_t sector_bytes = processor_.sector_size();
  const uint64_t per_block = geometry_.block_bytes / sector_bytes;
  for (uint64_t at = 0; at < per_block; ++at) {
    // With 1 KiB blocks and 512-byte sectors, block 83 covers sectors 166 and 167.
    const uint64_t sector = block * per_block + at;
    try {
      processor_.ReadSectors(static_cast<uint32_t>(sector), buffer.span().first(sector_bytes));
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      return sector;
    }
  }
  // Only its journalled copy fails, which names no sector of the block.
  return std::nullopt;
}

// With 2048 inodes to a group and 8 to a block, index 2060 is the 12th after the start of group 1,
// so it lies in the second block of that table. The index is not checked here and must be below
// the volume's count of inodes.
uint32_t Volume::InodeBlock(uint32_t index) const {
  return Descriptor(index / geometry_.InodesPerGroup()).inode_table +
         index % geometry_.InodesPerGroup() / geometry_.InodesPerBlock();
}

// The remainder by block alone finds the record, as each group's table starts on a block of its
// own: index 2060 with 8 to a block is 4 records in.
Inode Volume::ReadInode(uint32_t index) const {
  return LoadRecord<Inode>(LoadBlock(InodeBlock(index)),
                           index % geometry_.InodesPerBlock() * sizeof(Inode));
}

void Volume::ForEachInode(const Bitmap& inodes, const InodeVisitor& visit, bool walks_trees,
                          const UnreadRecords& unread) const {
  Bitmap blocks(geometry_.blocks);
  ForEachSetBit(inodes, [&](uint32_t index) { blocks.SetBit(InodeBlock(index)); });
  // Each table lies inside its group, so blocks and inodes come in the same order.
  uint64_t index = inodes.NextSet(0);
  const auto record = [&](uint64_t of, ConstByteSpan bytes) {
    return LoadRecord<Inode>(bytes, of % geometry_.InodesPerBlock() * sizeof(Inode));
  };
  // The walks read the maps' top blocks in this order, each from wherever it lies.
  const auto expect_trees = [&](std::span<const uint32_t> batch, ConstByteSpan bytes) {
    std::vector<uint32_t> tops;
    // A cursor of its own, since the visits of this batch have yet to start from `index`.
    uint64_t next = index;
    for (size_t i = 0; i < batch.size(); ++i) {
      const ConstByteSpan table = bytes.subspan(i * geometry_.block_bytes, geometry_.block_bytes);
      for (; next < inodes.size() && InodeBlock(next) == batch[i];
           next = inodes.NextSet(next + 1)) {
        const Inode inode = record(next, table);
        if (!inode.HasBlockTree(geometry_.block_bytes)) continue;
        // Only the indirect pointers matter here, as the direct ones lead to data that a walk of
        // the map does not read.
        for (uint32_t pointer = kDirectBlocks; pointer < inode.pointers.size(); ++pointer) {
          const uint32_t top = inode.pointers[pointer];
          // A pointer past the volume is passed over without a word, as the walk itself throws for
          // it.
          if (top != 0 && top < geometry_.blocks) tops.push_back(top);
        }
      }
    }
    if (!tops.empty()) ExpectBlocks(tops);
  };
  const uint32_t sector_bytes = processor_.sector_size();
  // The inodes of one block, but those whose records lie in a sector that was not read.
  const auto visit_table = [&](uint32_t block, ConstByteSpan bytes,
                               const std::vector<uint64_t>& lost) {
    const uint64_t first_sector = uint64_t{block} * (geometry_.block_bytes / sector_bytes);
    std::map<uint64_t, std::vector<uint32_t>> missed;
    for (; index < inodes.size() && InodeBlock(index) == block; index = inodes.NextSet(index + 1)) {
      // With 128-byte records, the one 4 places into a 1 KiB block starts at byte 512, in the
      // second sector.
      const uint64_t sector =
          first_sector + index % geometry_.InodesPerBlock() * sizeof(Inode) / sector_bytes;
      // The buffer holds zeros for such a sector, and visiting them would pass off a lost inode as
      // an empty record.
      if (std::ranges::find(lost, sector) != lost.end()) {
        missed[sector].push_back(static_cast<uint32_t>(index));
        continue;
      }
      visit(static_cast<uint32_t>(index), record(index, bytes));
    }
    // Comes after the block's readable inodes, and only for sectors that held inodes asked for.
    // Without `unread` ReadTables loses no sector, so the empty function is never called.
    for (const auto& [sector, records] : missed) unread(sector, records);
  };

  const size_t size = geometry_.block_bytes;
  InBatches(blocks, kInodeBatchBytes, [&](std::span<const uint32_t> batch, ByteSpan bytes) {
    const std::vector<std::vector<uint64_t>> lost = ReadTables(batch, bytes, bool(unread));
    // Has to come before the visits, whose walks read these blocks. Zeros of a lost sector name no
    // block and add nothing.
    if (walks_trees) expect_trees(batch, bytes);
    for (size_t i = 0; i < batch.size(); ++i) {
      visit_table(batch[i], bytes.subspan(i * size, size), lost[i]);
    }
  });
}

bool Volume::HoldsUnreadSector(uint32_t block) const {
  const uint64_t per_block = geometry_.block_bytes / processor_.sector_size();
  // The set is ordered, so the first sector at or past the block's start decides: with two sectors
  // to a block, 171 belongs to block 85 and 172 to block 86.
  const auto first = unread_sectors_.lower_bound(block * per_block);
  return first != unread_sectors_.end() && *first < (block + uint64_t{1}) * per_block;
}

// Tries the batch whole, then each block, then each sector of a block that fails. Without `go_on`
// the first failure is thrown.
std::vector<std::vector<uint64_t>> Volume::ReadTables(std::span<const uint32_t> blocks,
                                                      ByteSpan buffer, bool go_on) const {
  std::vector<std::vector<uint64_t>> lost(blocks.size());
  // A batch with a sector given up earlier goes straight to single blocks, so that the bad sector
  // is not tried again.
  const bool known_bad = go_on && std::ranges::any_of(blocks, [&](uint32_t block) {
                           return HoldsUnreadSector(block);
                         });
  if (!known_bad) {
    // Zeros that a Skip put in place of a sector are no records: the sectors are then read again
    // to find them. They stay noted for whoever watches the reads around this one.
    uint64_t zeroed = 0;
    bool failed = false;
    try {
      disks::ZeroedReadWatch watch;
      ReadBlockListJ(blocks, buffer);
      zeroed = watch.Take();
    } catch (const Error& error) {
      if (!go_on || !error.Is(ErrorCode::kRead) || unread_sectors_.size() >= kMostUnreadSectors) {
        throw;
      }
      failed = true;
    }
    for (uint64_t count = 0; count < zeroed; ++count) disks::NoteZeroedRead();
    if (!failed && (zeroed == 0 || !go_on || unread_sectors_.size() >= kMostUnreadSectors)) {
      return lost;
    }
  }
  // The user has been asked about the sector that failed already.
  const Fdisk::UnaskedReads unasked;
  const size_t size = geometry_.block_bytes;
  const uint32_t sector_bytes = processor_.sector_size();
  const uint64_t per_block = size / sector_bytes;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const ByteSpan block = buffer.subspan(i * size, size);
    if (!HoldsUnreadSector(blocks[i])) {
      try {
        ReadBlockListJ(blocks.subspan(i, 1), block);
        continue;
      } catch (const Error& error) {
        if (!error.Is(ErrorCode::kRead)) throw;
      }
    }
    for (uint64_t at = 0; at < per_block; ++at) {
      const uint64_t sector = blocks[i] * per_block + at;
      const ByteSpan bytes = block.subspan(at * sector_bytes, sector_bytes);
      if (!unread_sectors_.contains(sector)) {
        try {
          processor_.ReadSectors(static_cast<uint32_t>(sector), bytes);
          continue;
        } catch (const Error& error) {
          // The limit counts over all walks of this volume, since the set is kept between them.
          // Once it is full, a further bad sector ends the walk.
          if (!error.Is(ErrorCode::kRead) || unread_sectors_.size() >= kMostUnreadSectors) throw;
          unread_sectors_.insert(sector);
        }
      }
      // Clears whatever a failed read left in the buffer.
      std::ranges::fill(bytes, uint8_t{0});
      lost[i].push_back(sector);
    }
  }
  return lost;
}

// Data blocks under one pointer of a level: with 256 pointers to a block, 1, 256, 65536 and
// 16777216 for levels 0 to 3.
uint64_t Volume::BlocksBelow(uint32_t level) const {
  return level == 0 ? 1 : BlocksBelow(level - 1) * geometry_.PointersPerBlock();
}

void Volume::ProcessInodeBlocks(const Inode& inode, const BlockVisitor& visit) const {
  if (!inode.HasBlockTree(geometry_.block_bytes)) return;
  uint64_t position = 0;
  for (uint32_t i = 0; i < inode.pointers.size(); ++i) {
    // Pointers 0 to 11 name data, and 12, 13 and 14 are the roots of one, two and three levels of
    // tables.
    const uint32_t level = i < kDirectBlocks ? 0 : i - kDirectBlocks + 1;
    WalkBlockTree(level, inode.pointers[i], position, visit);
    // Moves on past holes too, so positions stay true in sparse files: with 256 pointers to a
    // block, pointer 13 starts at 12 + 256 = 268.
    position += BlocksBelow(level);
  }
}

void Volume::WalkBlockTree(uint32_t level, uint32_t block, uint64_t position,
                           const BlockVisitor& visit) const {
  if (block == 0) return;  // a hole
  if (block >= geometry_.blocks) Throw(ErrorCode::kInvalidBlockList);
  if (level == 0) return visit(block, position);
  // Told before the read, so that a visitor may refuse a block by throwing before its pointers are
  // followed. The level falls with each call, so even a table that names itself ends the descent.
  visit(block, std::nullopt);
  const AlignedBuffer pointers = LoadBlock(block);
  ByteReader reader(pointers.span());
  const uint64_t step = BlocksBelow(level - 1);
  for (uint32_t i = 0; i < geometry_.PointersPerBlock(); ++i) {
    const uint32_t next = reader.Read<le32>();
    if (level > 1) {
      // A zero pointer returns at once as a hole. In a table of level 2 with 256 pointers to a
      // block, entry 3 starts 768 blocks past `position`.
      WalkBlockTree(level - 1, next, position + i * step, visit);
    } else if (next != 0) {
      // The data blocks of a file, most of those that a volume holds, without a call each.
      if (next >= geometry_.blocks) Throw(ErrorCode::kInvalidBlockList);
      visit(next, position + i);
    }
  }
}

Bitmap Volume::ReadInodeBitmap() const {
  const uint32_t per_group = geometry_.InodesPerGroup();
  Bitmap used(geometry_.Inodes());
  for (uint32_t group = 0; group < geometry_.Groups(); ++group) {
    const AlignedBuffer bits = LoadBlock(Descriptor(group).inode_bitmap);
    // Only the group's own bits are taken: 2048 inodes fill 256 bytes of the block, and the rest
    // stands for none.
    used.LoadBytes(group * per_group, bits.span().first(per_group / 8));
  }
  return used;
}

Bitmap Volume::ReadBlockBitmap() const {
  // The last group's bits go on past the end of the volume, and must be set there.
  Bitmap used(geometry_.FirstDataBlock() +
              uint64_t{geometry_.Groups()} * geometry_.blocks_per_group);
  // The blocks ahead of the first group have no bits in any bitmap, and count as used.
  used.SetRange(0, geometry_.FirstDataBlock());
  for (uint32_t group = 0; group < geometry_.Groups(); ++group) {
    used.LoadBytes(geometry_.GroupStart(group), LoadBlock(Descriptor(group).block_bitmap));
  }
  // With 1 KiB blocks, three groups of 8192 give a map of 24577 bits; on a volume of 20000 blocks,
  // bits 20000 to 24576 must all be set before they are cut off.
  if (used.NextClear(geometry_.blocks) != used.size()) Throw(ErrorCode::kBlockBitmapCorrupted);
  used.Shrink(geometry_.blocks);
  return used;
}

}  // namespace resizer::ext2
