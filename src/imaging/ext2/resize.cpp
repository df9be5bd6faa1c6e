#include "imaging/ext2/resize.h"

#include "imaging/ext2/clearance.h"
#include "imaging/ext2/directory.h"
#include "imaging/ext2/volume_writer.h"
#include "imaging/volume/indexed_bit_view.h"
#include "imaging/volume/runs.h"
#include "imaging/volume/sector_copy.h"

namespace resizer::ext2 {
namespace {

constexpr size_t kBatchBytes = 16 * kMiB;
// Each batch of the copy ends with the pool idle, so it is long.
constexpr size_t kCopyBatchBytes = 256 * kMiB;
// Runs of blocks whose places follow one another are joined in a buffer of this size.
constexpr size_t kJoinedWriteBytes = 4 * kMiB;
constexpr uint64_t kLargeFileBytes = 2 * kGiB;

class Resizer {
 public:
  Resizer(FSProcessor& source, Volume& volume, const VolumeScan& scan, FSProcessor& target,
          const Blueprint& blueprint)
      : source_(source),
        target_(target),
        volume_(volume),
        scan_(scan),
        blueprint_(blueprint),
        changed_options_(OptionsOf(volume.superblock()) ^ blueprint.options),
        new_volume_(target, blueprint, volume.superblock()),
        carried_(scan.data_blocks),
        inode_ranks_(scan.used_inodes) {
    if (source.Overlaps(target)) {
      shift_ = (int64_t{source.start_sector()} - target.start_sector()) / target.block_size();
    }
    // Read before anything is written: a move may write over the source's start.
    new_volume_.KeepBootBytes(
        source.LoadSectors(0, DivideRoundingUp(kSuperblockOffset, source.sector_size())).span());
  }

  void Run() {
    ScaleReservedBlocks();
    if (!blueprint_.has_journal) FreeJournal();
    PlaceBlocks();
    if (keeps_resize_inode_) {
      resize_pointers_ = new_volume_.Allocate(1).front();
      new_volume_.KeepResizeInode(resize_pointers_);
    }
    FoldInodes();
    new_volume_.SetInodes(CopyInodes());
    // The resize inode's size covers all that its pointers could name, beyond 2 GiB for blocks of
    // 4 KiB, which the checker allows only with the feature of large files.
    if (large_resize_inode_) {
      new_volume_.superblock().read_only_features |= read_only::kLargeFile;
      gained_options_ |= fs_option::kLargeFile;
    }
    if (shift_) new_volume_.SkipBlankTableBlocks(BlankTableBlocks());
    const Bitmap blocks = BlocksToWrite();

    BlockWriter& writer = new_volume_.Begin(blocks.Count());
    // Blocks that stay are not rewritten, and the journal itself may be overwritten.
    if (shift_) volume_.journal().Replay(source_);
    if (shift_) {
      // The target lies over the source: a batch is read before the one before it is written.
      volume_.ForEachBlock(blocks, kBatchBytes, [&](uint32_t block, ConstByteSpan bytes) {
        RewriteBlock(block, writer.AddCopy(RemapBlock(block), bytes));
      });
    } else {
      CopyInPieces(blocks);
    }
    if (keeps_resize_inode_) GiveUpGrowthRoom();
    new_volume_.FinishFormat();
  }

  // Whether the copy keeps the source's resize inode, in its shape for no descriptor blocks kept
  // for growth. A copy that rewrites the group tables in place rewrites the resize inode there
  // too, while the superblock that tells how to read it is written last: a volume with the feature
  // and without the inode, or the reverse, is one that e2fsck -p refuses to mend. Keeping the
  // feature, with a resize inode valid whatever the source's superblock says of its growth room,
  // leaves each state between the writes one that it mends unasked. Returned with the other
  // options that the new volume has beyond the blueprint's.
  uint32_t gained_options() const {
    return gained_options_ | (keeps_resize_inode_ ? fs_option::kResizeInode : 0);
  }

 private:
  bool SourceHasResizeInode() const {
    return (volume_.superblock().compatible_features & compatible::kResizeInode) != 0 &&
           scan_.used_inodes.Test(kResizeInode);
  }

  // Until the last write the source's own superblock is the one that counts. Without growth room
  // in it, its resize inode is read as the new one's shape, whose pointers name nothing, and the
  // descriptor blocks that it kept for growth as free.
  void GiveUpGrowthRoom() {
    Superblock superblock = LoadSuperblock(source_);
    if (superblock.reserved_descriptor_blocks == 0) return;
    superblock.reserved_descriptor_blocks = 0;
    StoreSuperblock(source_, superblock);
  }

  // The blocks come from the source in pieces, straight from where it holds them, as the image
  // stream inflates them on every core, and go to the target in the order of the source through a
  // writer that ends its writes on the device's pages: each run of them whose new places follow
  // one another from where it lies, and those that are rewritten among them, so that the runs stay
  // whole on the target.
  void CopyInPieces(const Bitmap& blocks) const {
    const size_t size = volume_.geometry().block_bytes;
    const size_t most = std::max<size_t>(kCopyBatchBytes / size, 1);
    SectorWriter pieces(target_, kJoinedWriteBytes);
    AlignedBuffer rewritten(size, AlignedBuffer::Unzeroed{});
    std::vector<uint32_t> batch;
    std::vector<uint32_t> targets;
    SweepThrough(pieces, [&](const auto& taken) {
      for (uint64_t next = blocks.NextSet(0); next < blocks.size();) {
        batch.clear();
        targets.clear();
        for (; next < blocks.size() && batch.size() < most; next = blocks.NextSet(next + 1)) {
          batch.push_back(next);
          targets.push_back(RemapBlock(next));
        }
        volume_.ReadBlocksInOrderJ(batch, [&](size_t index, ConstByteSpan bytes) {
          taken([&] {
            CopyPiece(std::span(batch).subspan(index), std::span(targets).subspan(index), bytes,
                      rewritten.span(), pieces);
          });
        });
      }
    });
  }

  // `bytes` holds the blocks `from`, which go to `to`; a block that is rewritten is made in
  // `rewritten`.
  void CopyPiece(std::span<const uint32_t> from, std::span<const uint32_t> to, ConstByteSpan bytes,
                 ByteSpan rewritten, SectorWriter& pieces) const {
    const size_t size = volume_.geometry().block_bytes;
    const size_t count = bytes.size() / size;
    const auto place = [&](size_t index) { return uint64_t{to[index]} * target_.block_size(); };
    for (size_t i = 0; i < count;) {
      if (IsRewritten(from[i])) {
        std::ranges::copy(bytes.subspan(i * size, size), rewritten.begin());
        RewriteBlock(from[i], rewritten);
        pieces.Write(place(i), rewritten);
        ++i;
        continue;
      }
      size_t end = i + 1;
      while (end < count && !IsRewritten(from[end]) && to[end] == to[end - 1] + 1) ++end;
      pieces.Write(place(i), bytes.subspan(i * size, (end - i) * size));
      i = end;
    }
  }

  bool IsRewritten(uint32_t block) const {
    return scan_.indirect_blocks.Test(block) || scan_.directory_blocks.Test(block) ||
           scan_.attribute_blocks.contains(block) || block == volume_.journal().BlockToReset();
  }

  // The superuser keeps the same share of the room for data.
  void ScaleReservedBlocks() {
    const uint64_t old_room = volume_.geometry().blocks - volume_.geometry().Overhead();
    const uint64_t reserved = std::min<uint64_t>(volume_.superblock().reserved_blocks, old_room);
    new_volume_.superblock().reserved_blocks =
        (new_volume_.free_blocks().Count() * reserved + old_room / 2) / old_room;
  }

  void FreeJournal() {
    if (const auto index = volume_.JournalInode()) {
      volume_.ProcessInodeBlocks(volume_.ReadInode(*index),
                                 [&](uint32_t block, auto) { carried_.SetBit(block, false); });
    }
  }

  void PlaceBlocks() {
    if (!shift_) return PlaceOverSource();
    if (*shift_ != 0) {
      if (!PlaceAroundMovedSource()) PlaceOverSource();
      return;
    }
    const bool same_tables = KeepGroupTables();
    keeps_resize_inode_ = same_tables && SourceHasResizeInode();
    if (PlaceAroundSource(same_tables ? InTargetNumbers(volume_.metadata()) : NothingRewritten())) {
      return;
    }
    // Tables of another size go elsewhere, and the superblocks and descriptors are rewritten where
    // the source has its own, last of all. A cut between the superblock and the descriptors then
    // leaves them describing different volumes, which only a spare superblock mends: a volume of
    // one group that stays one has none.
    if (!same_tables && volume_.geometry().Groups() == 1 && blueprint_.geometry.Groups() == 1) {
      Throw(ErrorCode::kResizeImpossible);
    }
    if (!same_tables && PlaceAroundMovedSource()) return;
    PlaceOverSource();
  }

  Bitmap NothingRewritten() const { return Bitmap(blueprint_.geometry.blocks); }

  // Blocks of the source's numbers in the target's.
  Bitmap InTargetNumbers(const Bitmap& blocks) const {
    Bitmap result(blueprint_.geometry.blocks);
    ForEachSetBit(blocks, [&](uint32_t block) {
      const int64_t place = block + *shift_;
      if (place >= 0 && static_cast<uint64_t>(place) < result.size()) result.SetBit(place);
    });
    return result;
  }

  // In place, the target's superblocks and descriptors that lie where the source has its own, its
  // boot block and its descriptors kept for growth: rewriting them last changes no file.
  Bitmap SuperblocksOverSource() const {
    Bitmap result(blueprint_.geometry.blocks);
    if (*shift_ != 0) return result;
    const Geometry& old = volume_.geometry();
    Bitmap own(old.blocks);
    own.SetRange(0, old.FirstDataBlock());
    const uint32_t growth =
        old.first_meta_group ? 0u : uint32_t{volume_.superblock().reserved_descriptor_blocks};
    for (uint32_t group = 0; group < old.Groups(); ++group) {
      if (!old.HasSuper(group)) continue;
      const uint64_t start = old.GroupStart(group);
      own.SetRange(start, std::min<uint64_t>(start + old.GroupOverhead(group) + growth,
                                             old.GroupEnd(group)));
    }
    const Geometry& next = blueprint_.geometry;
    const auto add = [&](uint64_t first, uint64_t end) {
      for (uint64_t block = first; block < end && block < own.size(); ++block) {
        if (own.Test(block)) result.SetBit(block);
      }
    };
    add(0, next.FirstDataBlock());
    for (uint32_t group = 0; group < next.Groups(); ++group) {
      add(next.GroupStart(group), next.NewBlockBitmap(group));
    }
    return result;
  }

  // Until the partition table names a moved volume, the source is all there is. Blocks of its
  // files that lie where the moved volume has its superblocks, descriptors or group tables move
  // aside inside the source first, and then the copy goes around the source. False, having
  // changed nothing, where a block of the source's own metadata lies there, or there is too
  // little room. In place, the superblocks and descriptors may take the places of the source's.
  bool PlaceAroundMovedSource() {
    const Geometry& next = blueprint_.geometry;
    const uint32_t length = 2 + next.inode_table_blocks;
    const std::vector<uint32_t> tables = TablesAroundSource(SourceFootprint());
    Bitmap fixed(next.blocks);  // what the target keeps for itself, in its numbers
    fixed.SetRange(0, next.FirstDataBlock());
    Bitmap tables_moved(next.blocks);
    for (uint32_t group = 0; group < next.Groups(); ++group) {
      fixed.SetRange(next.GroupStart(group), next.NewBlockBitmap(group));
      fixed.SetRange(tables[group], tables[group] + length);
      if (tables[group] != next.NewBlockBitmap(group)) {
        tables_moved.SetRange(tables[group], tables[group] + length);
      }
    }
    const Bitmap rewritten = SuperblocksOverSource();
    ForEachSetBit(rewritten, [&](uint32_t block) { fixed.SetBit(block, false); });
    std::optional<std::pair<VolumeScan, Bitmap>> uncleared;
    if (const Bitmap blocked = SourceBlocksUnder(fixed); blocked.Count() != 0) {
      clearance_.emplace(volume_, scan_, blocked, ClearanceRoom(tables_moved));
      if (!clearance_->possible()) {
        clearance_.reset();
        return false;
      }
      uncleared.emplace(scan_, carried_);
      clearance_->Apply(scan_);
      clearance_->Apply(carried_);
    }
    for (uint32_t group = 0; group < next.Groups(); ++group) {
      if (tables[group] != next.NewBlockBitmap(group))
        new_volume_.PlaceTables(group, tables[group]);
    }
    if (PlaceAroundSource(rewritten)) {
      if (clearance_) clearance_->Run(source_);
      return true;
    }
    for (uint32_t group = 0; group < next.Groups(); ++group) {
      new_volume_.PlaceTables(group, next.NewBlockBitmap(group));
    }
    if (uncleared) std::tie(scan_, carried_) = std::move(*uncleared);
    clearance_.reset();
    return false;
  }

  // Where each group's bitmaps and inode table start: where a volume that we write has them,
  // unless they would lie on blocks of the source; then at the first run of the group's own that
  // misses them all, where there is one.
  std::vector<uint32_t> TablesAroundSource(const Bitmap& footprint) const {
    const Geometry& next = blueprint_.geometry;
    const uint32_t length = 2 + next.inode_table_blocks;
    std::vector<uint32_t> tables;
    for (uint32_t group = 0; group < next.Groups(); ++group) {
      const uint64_t end = next.GroupEnd(group);
      uint64_t first = next.NewBlockBitmap(group);
      while (first + length <= end && footprint.Count(first, first + length) != 0) {
        first = footprint.NextClear(footprint.NextSet(first) + 1);
      }
      tables.push_back(first + length <= end ? first : next.NewBlockBitmap(group));
    }
    return tables;
  }

  // The source's blocks, in its own numbers, that lie on `places` of the target.
  Bitmap SourceBlocksUnder(const Bitmap& places) const {
    const Bitmap used = SourceBlocks();
    Bitmap blocks(used.size());
    ForEachSetBit(places, [&](uint32_t block) {
      const int64_t place = block - *shift_;
      if (place >= 0 && static_cast<uint64_t>(place) < used.size() && used.Test(place)) {
        blocks.SetBit(place);
      }
    });
    return blocks;
  }

  // Where those may go, in the source's numbers: places that it leaves free and that are for data
  // in the target, but the group tables that go elsewhere.
  Bitmap ClearanceRoom(const Bitmap& tables_moved) const {
    const Bitmap used = SourceBlocks();
    Bitmap room(used.size());
    ForEachSetBit(new_volume_.free_blocks(), [&](uint32_t block) {
      const int64_t place = block - *shift_;
      if (!tables_moved.Test(block) && place >= 0 && static_cast<uint64_t>(place) < used.size() &&
          !used.Test(place)) {
        room.SetBit(place);
      }
    });
    return room;
  }

  // Over a volume that it overlaps, the copy may write only where the source holds nothing, so
  // that until the partition table names the new volume, the source is whole whatever write
  // failed: the new metadata must miss the source's blocks, and each block whose contents change
  // goes to a new place instead of being rewritten where it is. False, having changed nothing,
  // where that does not fit. In place, the source's metadata of `rewritten`, in the target's
  // numbers, is rewritten where it is: the bitmaps and inode tables of the groups that stay, which
  // leaves at worst counts and bitmaps that a checker corrects, or the superblocks and
  // descriptors, which the copy writes last.
  bool PlaceAroundSource(const Bitmap& rewritten) {
    const Bitmap footprint = SourceFootprint();
    const Bitmap& data_positions = new_volume_.free_blocks();
    bool metadata_misses = true;
    ForEachSetBit(footprint, [&](uint32_t block) {
      if (data_positions.Test(block) || rewritten.Test(block)) return;
      metadata_misses = false;
    });
    if (!metadata_misses) return false;
    Bitmap changing = scan_.directory_blocks;
    changing |= scan_.indirect_blocks;
    for (const auto& [block, references] : scan_.attribute_blocks) changing.SetBit(block);
    Bitmap moving = carried_;
    Bitmap free_positions = data_positions;
    ForEachSetBit(carried_, [&](uint32_t block) {
      const int64_t same_place = block + *shift_;
      if (changing.Test(block) || same_place < 0 || !data_positions.Test(same_place)) return;
      moving.SetBit(block, false);
      free_positions.SetBit(same_place, false);
    });
    ForEachSetBit(footprint, [&](uint32_t block) { free_positions.SetBit(block, false); });
    const uint64_t journal_blocks = blueprint_.new_journal_size == 0
                                        ? 0
                                        : JournalBlockCount(blueprint_.new_journal_size,
                                                            blueprint_.geometry.PointersPerBlock());
    // The resize inode's block of pointers is given up where it would not fit.
    if (moving.Count() + journal_blocks + (keeps_resize_inode_ ? 1 : 0) > free_positions.Count()) {
      keeps_resize_inode_ = false;
    }
    if (moving.Count() + journal_blocks > free_positions.Count()) return false;

    ForEachSetBit(carried_, [&](uint32_t block) {
      if (!moving.Test(block)) new_volume_.Take(block + *shift_);
    });
    moving_ = std::move(moving);
    free_positions_ = std::move(free_positions);
    moving_ranks_.Build(moving_);
    free_ranks_.Build(free_positions_);
    for (uint64_t left = moving_ranks_.Count(), block = 0; left != 0; --left, ++block) {
      block = free_positions_.NextSet(block);
      new_volume_.Take(block);
    }
    new_volume_.PassOver(footprint);
    return true;
  }

  // In place, the groups that stay keep their bitmaps and inode tables where the source has them,
  // so that rewriting them there changes no block's role. False, having changed nothing, where one
  // of them cannot.
  bool KeepGroupTables() {
    const Geometry& old = volume_.geometry();
    const Geometry& next = blueprint_.geometry;
    // A lone group is as long as the volume, which its tables do not depend on.
    const bool lone_groups = old.Groups() == 1 && next.Groups() == 1;
    if ((old.blocks_per_group != next.blocks_per_group && !lone_groups) ||
        old.inode_table_blocks != next.inode_table_blocks) {
      return false;
    }
    const uint32_t groups = std::min(old.Groups(), next.Groups());
    const uint32_t length = 2 + next.inode_table_blocks;
    for (uint32_t group = 0; group < groups; ++group) {
      const GroupDescriptor descriptor = volume_.Descriptor(group);
      if (descriptor.inode_bitmap != descriptor.block_bitmap + 1 ||
          descriptor.inode_table != descriptor.block_bitmap + 2 ||
          descriptor.block_bitmap < next.NewBlockBitmap(group) ||
          descriptor.block_bitmap + length > next.GroupEnd(group)) {
        return false;
      }
    }
    for (uint32_t group = 0; group < groups; ++group) {
      new_volume_.PlaceTables(group, volume_.Descriptor(group).block_bitmap);
    }
    return true;
  }

  // The blocks that the source uses, its metadata included, once the clearance has been made.
  Bitmap SourceBlocks() const {
    Bitmap used = volume_.ReadBlockBitmap();
    if (clearance_) clearance_->Apply(used);
    used |= volume_.metadata();
    used |= scan_.data_blocks;
    return used;
  }

  // The same in the target's numbers.
  Bitmap SourceFootprint() const { return InTargetNumbers(SourceBlocks()); }

  // Each block that moves goes to the lowest place that is free, whatever the source held there.
  void PlaceOverSource() {
    moving_ = carried_;
    if (shift_) {
      ForEachSetBit(carried_, [&](uint32_t block) {
        const int64_t same_place = block + *shift_;
        if (same_place < 0 || !new_volume_.free_blocks().Test(same_place)) return;
        moving_.SetBit(block, false);
        new_volume_.Take(same_place);
      });
    }
    free_positions_ = new_volume_.free_blocks();
    moving_ranks_.Build(moving_);
    free_ranks_.Build(free_positions_);

    uint64_t left = moving_ranks_.Count();
    if (left + 1 > free_ranks_.Count()) keeps_resize_inode_ = false;
    if (left > free_ranks_.Count()) Throw(ErrorCode::kResizeImpossible);
    for (uint64_t block = 0; left != 0; --left) {
      block = new_volume_.free_blocks().NextSet(block);
      new_volume_.Take(block);
    }
  }

  uint32_t RemapBlock(uint32_t block) const {
    if (!carried_.Test(block)) ThrowInternal("free block in Ext2fsProcessor::RemapBlock");
    if (!moving_.Test(block)) return block + *shift_;
    return free_ranks_.FindNth(moving_ranks_.Count(0, block));
  }

  void RemapPointer(le32& pointer) const {
    if (pointer != 0) pointer = RemapBlock(pointer);
  }

  void FoldInodes() {
    const uint32_t count = blueprint_.geometry.Inodes();
    if (inode_ranks_.Count() > count) Throw(ErrorCode::kResizeImpossible);
    folded_.resize(inode_ranks_.Count(count));
    for (uint32_t i = 0; i < folded_.size(); ++i) folded_[i] = inode_ranks_.FindNthClear(i);
  }

  uint32_t RemapInode(uint32_t index) const {
    if (!scan_.used_inodes.Test(index)) ThrowInternal("EXT2 directory became corrupted");
    const uint32_t count = blueprint_.geometry.Inodes();
    return index < count ? index : folded_[inode_ranks_.Count(count, index)];
  }

  std::vector<IndexedInode> CopyInodes() {
    std::vector<IndexedInode> inodes;
    inodes.reserve(inode_ranks_.Count());
    volume_.ForEachInode(scan_.used_inodes, [&](uint32_t index, const Inode& inode) {
      inodes.push_back({RemapInode(index), ConvertInode(index, inode)});
      entry_types_.push_back(EntryTypeOf(inode.type()));
      if (index == volume_.JournalInode() && blueprint_.has_journal) {
        SetJournalInode(new_volume_.superblock(), inodes.back().index, inodes.back().inode);
      }
    });
    std::ranges::sort(inodes, {}, &IndexedInode::index);
    return inodes;
  }

  Inode ConvertInode(uint32_t index, Inode inode) {
    if (index == kResizeInode && keeps_resize_inode_) return EmptyResizeInode(inode);
    if (index == kBadBlocksInode || index == kResizeInode) return {};
    if (index == volume_.JournalInode() && !blueprint_.has_journal) {
      if (index == kJournalInode) return {};
      EmptyJournalFile(inode);
    }
    if (inode.HasBlockTree(blueprint_.geometry.block_bytes)) {
      for (le32& pointer : inode.pointers) RemapPointer(pointer);
    }
    RemapPointer(inode.attribute_block);
    inode.deletion_time = 0;  // the list of orphans is not carried over
    if ((changed_options_ & fs_option::kDirIndex) != 0) inode.flags &= ~Inode::kIndexed;
    Mend(index, inode);
    return inode;
  }

  // The new volume holds the record as e2fsck -fy sets it right: the size that its map holds, the
  // counts that the folders and the map give, no index flag on what is no folder.
  void Mend(uint32_t index, Inode& inode) const {
    const auto found = scan_.mends.find(index);
    if (found == scan_.mends.end()) return;
    const RecordMend& mend = found->second;
    if (mend.size) {
      inode.size = static_cast<uint32_t>(*mend.size);
      if (inode.type() == FileType::kRegular)
        inode.size_high = static_cast<uint32_t>(*mend.size >> 32);
    }
    if (mend.links) inode.links = *mend.links;
    if (mend.block_count) inode.block_count = *mend.block_count;
    if (mend.clears_index) inode.flags &= ~Inode::kIndexed;
  }

  Inode EmptyResizeInode(Inode inode) {
    large_resize_inode_ = inode.Size() >= kLargeFileBytes;
    inode.pointers = {};
    inode.pointers[kDirectBlocks + 1] = resize_pointers_;
    inode.block_count = blueprint_.geometry.block_bytes / Inode::kCountUnit;
    inode.attribute_block = 0;
    return inode;
  }

  // A journal that was added to a mounted volume has a name, so its inode must stay.
  void EmptyJournalFile(Inode& inode) {
    inode.size = inode.size_high = 0;
    inode.pointers = {};
    inode.block_count =
        inode.attribute_block != 0 ? blueprint_.geometry.block_bytes / Inode::kCountUnit : 0;
    inode.flags &= ~(Inode::kImmutable | Inode::kNoDump);
    inode.access_time = inode.modification_time = new_volume_.superblock().check_time;
  }

  // The target's blocks that lie on a block of the source's inode tables without a used inode.
  Bitmap BlankTableBlocks() const {
    const Geometry& geometry = volume_.geometry();
    Bitmap blank(blueprint_.geometry.blocks);
    for (uint32_t first = 0; first < geometry.Inodes(); first += geometry.InodesPerBlock()) {
      const uint32_t end = first + geometry.InodesPerBlock();
      const uint64_t block = volume_.InodeBlock(first) + *shift_;
      if (block < blank.size() && scan_.used_inodes.Count(first, end) == 0 &&
          scan_.dead_orphans.Count(first, end) == 0) {
        blank.SetBit(block);
      }
    }
    return blank;
  }

  // Those that move, and those whose contents change.
  Bitmap BlocksToWrite() const {
    Bitmap blocks = moving_;
    const auto add = [&](uint32_t block) {
      if (carried_.Test(block)) blocks.SetBit(block);
    };
    ForEachSetBit(scan_.directory_blocks, add);
    ForEachSetBit(scan_.indirect_blocks, add);
    for (const auto& [block, references] : scan_.attribute_blocks) add(block);
    if (const auto block = volume_.journal().BlockToReset()) add(*block);
    return blocks;
  }

  void RewriteBlock(uint32_t block, ByteSpan bytes) const {
    if (scan_.indirect_blocks.Test(block)) {
      for (size_t offset = 0; offset < bytes.size(); offset += sizeof(le32)) {
        RemapPointer(RecordAt<le32>(bytes, offset));
      }
    } else if (scan_.directory_blocks.Test(block)) {
      RewriteDirectory(bytes);
    } else if (scan_.attribute_blocks.contains(block)) {
      // An orphan that shared the block is gone.
      RecordAt<AttributeHeader>(bytes).references = scan_.attribute_blocks.at(block);
    } else if (block == volume_.journal().BlockToReset()) {
      volume_.journal().Reset(bytes);
    }
  }

  void RewriteDirectory(ByteSpan bytes) const {
    const bool has_types = (blueprint_.options & fs_option::kFileType) != 0;
    ForEachEntry(bytes, [&](size_t offset, DirectoryEntry entry, std::string_view) {
      const uint32_t number = entry.inode;
      if (number != 0) entry.inode = RemapInode(number - 1) + 1;
      if ((changed_options_ & fs_option::kFileType) != 0) {
        entry.file_type =
            has_types && number != 0 ? entry_types_[inode_ranks_.Count(0, number - 1)] : 0;
      }
      StoreRecord(bytes, offset, entry);
    });
  }

  FSProcessor& source_;
  FSProcessor& target_;
  Volume& volume_;
  VolumeScan scan_;  // as it reads once the clearance has been made
  const Blueprint& blueprint_;
  const uint32_t changed_options_;
  VolumeWriter new_volume_;
  // When the volumes overlap: the target's number of a block less the source's.
  std::optional<int64_t> shift_;
  std::optional<Clearance> clearance_;
  bool keeps_resize_inode_ = false;
  bool large_resize_inode_ = false;
  uint32_t resize_pointers_ = 0;
  uint32_t gained_options_ = 0;

  Bitmap carried_;         // source blocks
  Bitmap moving_;          // the n-th of these goes to ...
  Bitmap free_positions_;  // ... the n-th of these target blocks
  IndexedBitView moving_ranks_;
  IndexedBitView free_ranks_;

  IndexedBitView inode_ranks_;
  std::vector<uint32_t> folded_;      // the new indexes of the inodes beyond the new count
  std::vector<uint8_t> entry_types_;  // by rank
};

}  // namespace

uint32_t ResizeExt2(FSProcessor& source, Volume& volume, const VolumeScan& scan,
                    FSProcessor& target, const Blueprint& blueprint) {
  Resizer resizer(source, volume, scan, target, blueprint);
  resizer.Run();
  return resizer.gained_options();
}

}  // namespace resizer::ext2
