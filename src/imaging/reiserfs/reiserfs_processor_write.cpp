// The writing half of the ReiserFS processor.

#include <set>

#include "imaging/reiserfs/block_map.h"
#include "imaging/reiserfs/format.h"
#include "imaging/reiserfs/reiserfs_processor.h"
#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

using reiserfs::Superblock;

constexpr uint32_t kUsualBlockBytes = 4 * kKiB;
constexpr uint32_t kSmallestJournal = 512;
constexpr uint32_t kBlockCountStep = 8;

ReiserFSProcessor& AsReiserFs(FSProcessor& source) {
  auto* processor = dynamic_cast<ReiserFSProcessor*>(&source);
  // The pointer form of the cast gives null for a source of another file system, which becomes an
  // ordinary error here.
  if (!processor) Throw(ErrorCode::kResizeImpossible);
  return *processor;
}

LabelBytes FitLabel(LabelBytes label) {
  // Clears what the 16 bytes on disk cannot hold, so the label in memory matches the stored one.
  std::fill(label.begin() + sizeof(Superblock::label), label.end(), 0);
  return label;
}

// Bitmap blocks are marked used but do not count as data. If block 32768 is a bitmap and 32767 the
// last used block before it, the result is 32768.
uint32_t EndOfData(const reiserfs::Layout& layout, const Bitmap& used) {
  uint32_t last = layout.blocks - 1;
  while (!used.Test(last) || last % layout.group_blocks() == 0) --last;
  return last + 1;
}

void StoreLabel(Superblock& superblock, const LabelBytes& label) {
  std::copy_n(label.begin(), superblock.label.size(), superblock.label.begin());
}

}  // namespace

void ReiserFSProcessor::SetBlockCount(uint32_t blocks) { layout_.blocks = blocks_ = blocks; }

// Lays the volume out first, then shrinks it, then fits it to the source, and counts free blocks
// last because the earlier steps change the block count. `required` leaves out the bitmaps, as
// their number depends on the size.
void ReiserFSProcessor::CalculateParameters(const FormatParameters& parameters,
                                            FSProcessor* source) {
  const uint32_t required =
      source ? LayOutCopy(parameters, AsReiserFs(*source)) : LayOutEmpty(parameters);
  if (parameters.SetVolumeLabel && !layout_.version35) label_ = FitLabel(parameters.VolumeLabel);
  // Fewer blocks may need fewer bitmaps, so the loop repeats until nothing is spare. With 512-byte
  // blocks, 643 required and 100000 blocks, there are 25 groups: the count becomes 668, then, with
  // one group, 644, and is rounded up to 648.
  if (parameters.MinimizeSize) {
    while (layout_.available() > required) SetBlockCount(layout_.groups() + required);
    // A placement of exactly this size must give the same count, and a bitmap group is a whole
    // number of steps.
    SetBlockCount(RoundUp(blocks_, kBlockCountStep));
    // FitToSource works from the sectors, so they must follow the reduced count.
    fs_sectors_ = blocks_ * block_size_;
  }
  if (source && Overlaps(*source)) FitToSource(parameters, AsReiserFs(*source), required);
  // The superblock stores the number of bitmaps in 16 bits.
  if (layout_.groups() > UINT16_MAX) {
    Throw(source ? ErrorCode::kResizeImpossible : ErrorCode::kFormatImpossible);
  }
  free_blocks_ = layout_.available() - required;
  fs_sectors_ = blocks_ * block_size_;
}

// Both return the blocks that the volume needs besides its bitmaps.
uint32_t ReiserFSProcessor::LayOutEmpty(const FormatParameters& parameters) {
  const uint32_t usual = parameters.MinimizeSize ? reiserfs::kSmallestBlock : kUsualBlockBytes;
  block_size_ =
      parameters.BlockSize != 0 ? parameters.BlockSize : std::max(usual / sector_size_, 1u);
  // Halves the block until the smallest journal and a root fit. On 2 MiB, 4096-byte blocks leave
  // 511 available of 531 needed, while 2048-byte blocks leave 1023 of 547. Below 512 bytes the
  // check throws, which ends the loop.
  for (;; block_size_ /= 2) {
    if (!reiserfs::IsBlockSize(block_bytes())) Throw(ErrorCode::kFormatImpossible);
    layout_ = {.block_bytes = block_bytes(), .journal_size = kSmallestJournal};
    SetBlockCount(RoundDown(fs_sectors_ / block_size_, kBlockCountStep));
    if (layout_.available() >= layout_.data_start()) break;
  }
  if (!parameters.MinimizeSize) {
    // The journal grows into what the first group has left. With 1024 blocks of 4096 bytes, 1023 -
    // 531 gives 492 spare and a journal of 1004, and the root takes the last block. The loop above
    // ensures that the subtraction cannot go below zero.
    const uint32_t spare =
        std::min(layout_.available(), layout_.group_blocks()) - layout_.data_start();
    layout_.journal_size = std::min(reiserfs::kUsualJournal, kSmallestJournal + spare);
  }
  // When the journal fills the whole first group, the next block is the second group's bitmap, so
  // the root moves one further.
  root_ = layout_.data_start() + (layout_.data_start() == layout_.group_blocks());
  safe_shrink_blocks_ = root_ + 1;
  TakeCounters({.directories = 1});
  // The root takes the place that the first bitmap has among the blocks before the data.
  return layout_.data_start();
}

uint32_t ReiserFSProcessor::LayOutCopy(const FormatParameters& parameters,
                                       const ReiserFSProcessor& source) {
  layout_ = source.layout_;
  block_size_ = layout_.block_bytes / sector_size_;
  // Blocks are copied whole, so the source's block size is kept and a request for another one is
  // refused. This also stops a block_size_ of 0 before the division below.
  if (layout_.block_bytes % sector_size_ != 0 ||
      (parameters.BlockSize != 0 && parameters.BlockSize != block_size_)) {
    Throw(ErrorCode::kResizeImpossible);
  }
  SetBlockCount(RoundDown(fs_sectors_ / block_size_, kBlockCountStep));
  // Both sides leave out bitmaps, whose number may differ between the two sizes.
  if (layout_.available() < source.required_blocks()) Throw(ErrorCode::kResizeImpossible);
  TakeCounters(source.counters_);
  label_ = source.label_;
  if (!parameters.NewSerialNumber || layout_.version35) identifier_ = source.identifier_;
  return source.required_blocks();
}

// Moves the start onto the source's grid of blocks when that saves copying.
void ReiserFSProcessor::FitToSource(const FormatParameters& parameters, ReiserFSProcessor& source,
                                    uint32_t required) {
  const int64_t distance = int64_t{source.start_sector_} - start_sector_;
  // The mask works for negative distances too, as block_size_ is a power of two. With 8 sectors to
  // a block, a source at sector 63 and a target at 2048, the distance is -1985 and the offset 7.
  // The target then starts at 2055 and the shift is -249: source block b lies where target block b
  // - 249 does.
  const uint32_t offset = distance & (block_size_ - 1);
  if (offset != 0 && parameters.DisableFitting) return;
  reiserfs::Layout fitted = layout_;
  fitted.blocks = (fs_sectors_ - offset) / block_size_;
  if (fitted.available() < required) return;

  const int64_t shift = (distance - offset) / block_size_;
  source.ReadUsedBlocks();
  // With the same start and room for the last used block, no data has to move.
  if (shift == 0 && fitted.blocks >= source.safe_shrink_blocks_) {
    keeps_layout_ = true;
  } else if (HasUsefulWindow(source, fitted.blocks, shift)) {
    window_shift_ = shift;
  } else {
    return;
  }
  // Changed only once a gain is certain; on each earlier return the placement stays as requested.
  start_sector_ += offset;
  partition_sectors_ -= offset;
  SetBlockCount(fitted.blocks);
}

bool ReiserFSProcessor::HasUsefulWindow(ReiserFSProcessor& source, uint32_t blocks,
                                        int64_t shift) const {
  source.ReadTree();
  // The window is the range of source blocks that lie within the target's data area. With data
  // from 8211, a shift of -249 and 20000 blocks, it is 8460 to before 20249, cut to the source's
  // size. Pointer blocks do not count as a saving.
  const uint64_t first = std::max<int64_t>(layout_.data_start() - shift, 0);
  const uint64_t end = std::clamp<int64_t>(blocks - shift, 0, source.blocks_);
  return first < end && source.used_.Count(first, end) > source.pointer_blocks_.Count(first, end);
}

void ReiserFSProcessor::FillSuperblock(ByteSpan block, const Bitmap& used) {
  // `used` must include the fixed blocks. Fields not set here, such as the journal parameters,
  // keep what the caller's block holds.
  free_blocks_ = blocks_ - used.Count();
  auto& superblock = RecordAt<Superblock>(block);
  superblock.block_count = blocks_;
  superblock.free_blocks = free_blocks_;
  superblock.root_block = root_;
  superblock.bitmap_count = layout_.groups();
  // In version 3.5 the map of object ids starts before these fields, and writing them would damage
  // it.
  if (!layout_.version35) {
    superblock.uuid = identifier_;
    StoreLabel(superblock, label_);
  }
}

void ReiserFSProcessor::WriteSuperblock(ByteSpan block, const Bitmap& used) {
  FillSuperblock(block, used);
  reiserfs::WriteBlock(*this, layout_.superblock_block(), block);
}

void ReiserFSProcessor::Format() {
  // Covers each block written below. With 4 groups and a journal of 8192 in 4096-byte blocks that
  // is 8215: 16 zeroed, the superblock, 4 bitmaps, 8193 for the journal and its header, and the
  // root.
  SetSectorsToCopy((blocks_ - free_blocks_) * block_size_);
  Bitmap used = layout_.FixedBlocks();
  used.SetBit(root_);
  AlignedBuffer superblock = MakeSuperblock(layout_);
  reiserfs::WriteZeros(*this, 0, layout_.superblock_block());
  WriteSuperblock(superblock, used);
  WriteBitmaps(*this, layout_, used);
  WriteEmptyJournal(*this, layout_, LoadRecord<Superblock>(superblock).journal);
  reiserfs::WriteBlock(*this, root_, MakeRootLeaf(layout_));
  CheckCopiedCount();
}

void ReiserFSProcessor::Resize(FSProcessor& source) {
  if (keeps_layout_) {
    ResizeWithoutMoving(AsReiserFs(source));
  } else {
    MoveBlocks(AsReiserFs(source));
  }
  CheckCopiedCount();
}

void ReiserFSProcessor::ResizeWithoutMoving(ReiserFSProcessor& source) {
  Bitmap data = source.used_;
  // Drops only unused blocks at the end, so that the bits fit a smaller target.
  data.Shrink(source.safe_shrink_blocks_);
  Bitmap used = layout_.FixedBlocks();
  used |= data;
  root_ = source.root_;
  safe_shrink_blocks_ = source.safe_shrink_blocks_;
  // The last group that both sizes share holds the old end, so its bitmap changes. Growing from
  // 100000 to 200000 blocks of 4096 bytes goes from 4 groups to 7: bitmaps 4 to 6 are written,
  // then 3, then the superblock, which makes 5 blocks.
  const uint32_t first_group = std::min(layout_.groups(), source.layout_.groups()) - 1;
  SetSectorsToCopy((layout_.groups() - first_group + 1) * block_size_);

  // Logged bitmaps or superblocks must reach their places first, or a later replay would put them
  // over the new ones.
  source.journal_->Flush();
  AlignedBuffer superblock = source.journal_->LoadBlock(layout_.superblock_block());
  // The bitmaps past the old end first, where the old volume does not look, and the superblock
  // last, in one write with the first bitmap where that is the one that changes: a cut at any
  // write leaves the old volume or the new one.
  WriteBitmaps(*this, layout_, used, first_group + 1);
  FillSuperblock(superblock, used);
  const uint32_t home = layout_.superblock_block();
  if (first_group != 0) {
    WriteBitmaps(*this, layout_, used, first_group, first_group + 1);
    reiserfs::WriteBlock(*this, home, superblock);
    return;
  }
  AlignedBuffer both(2 * size_t{block_bytes()});
  std::ranges::copy(superblock, both.begin());
  std::ranges::copy(PaddedBitmaps(layout_, used).bytes().first(block_bytes()),
                    both.begin() + block_bytes());
  // The first bitmap directly follows the superblock, so the two are neighbours, and the buffer
  // holds them in this order.
  const std::array<uint32_t, 2> blocks = {home, layout_.BitmapBlock(0)};
  WriteBlockList(blocks, both);
}

void ReiserFSProcessor::MoveBlocks(ReiserFSProcessor& source) {
  source.ReadTree();
  const reiserfs::BlockMap map(source.used_, source.pointer_blocks_, layout_, window_shift_);
  // Loaded before the copying, which may overwrite its place on the source.
  AlignedBuffer superblock = source.journal_->LoadBlock(layout_.superblock_block());
  const Bitmap used = map.UsedBlocks();
  root_ = map.RemapBlock(source.root_);
  safe_shrink_blocks_ = EndOfData(layout_, used);
  SetSectorsToCopy((layout_.FixedBlocks().Count() + map.CopiedBlocks()) * block_size_);

  // The copying may overwrite the journal.
  if (Overlaps(source)) source.journal_->Flush();
  // Comes before the fixed structures, because on an overlapping target those may land on source
  // blocks that are still to be copied.
  map.Copy(*source.journal_, source, *this);
  reiserfs::WriteZeros(*this, 0, layout_.superblock_block());
  WriteBitmaps(*this, layout_, used);
  // The target has the source's block size and journal size, so the journal parameters still hold.
  WriteEmptyJournal(*this, layout_, LoadRecord<Superblock>(superblock).journal);
  // Last, so that a copy that ends early is no volume.
  WriteSuperblock(superblock, used);
}

void ReiserFSProcessor::ApplyVolumeLabel(const FormatParameters& parameters) {
  if (!parameters.SetVolumeLabel || layout_.version35) return;
  ReadJournal();
  // Stopping between the two writes would leave one copy with the old label.
  DisableCancel();
  label_ = FitLabel(parameters.VolumeLabel);
  // A logged copy would bring the old label back.
  const uint32_t home = layout_.superblock_block();
  // The set merges equal places: without a logged copy there is one write, and with one at block
  // 900 and home at 16 there are two. Each copy is read from its own place, so only its label
  // changes.
  for (const uint32_t place : std::set{home, journal_->Locate(home)}) {
    AlignedBuffer block = LoadSectors(place * block_size_, block_size_);
    StoreLabel(RecordAt<Superblock>(block), label_);
    reiserfs::WriteBlock(*this, place, block);
  }
}

}  // namespace resizer
