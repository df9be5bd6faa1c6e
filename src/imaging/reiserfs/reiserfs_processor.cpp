// The reading half of the ReiserFS processor.

#include "imaging/reiserfs/reiserfs_processor.h"

#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

using reiserfs::Superblock;

// Versions before 3.5 had the superblock there, with the magic at one of two places.
constexpr uint32_t kOldSuperblockOffset = 8 * kKiB;
constexpr size_t kOldMagicOffsets[] = {offsetof(Superblock, magic), 20};

reiserfs::Counters CountersOf(const PartitionParameters& information) {
  return {.files = information.files,
          .directories = information.directories,
          .file_bytes = information.file_bytes,
          .hard_links = information.hard_links,
          .symbolic_links = information.symbolic_links,
          .block_devices = information.block_devices,
          .character_devices = information.character_devices,
          .sockets = information.sockets,
          .fifos = information.fifos};
}

std::optional<AlignedBuffer> LoadSectorAt(const FSProcessor& volume, uint32_t offset) {
  const uint32_t sector = offset / volume.sector_size();
  // One sector is enough, since the superblock's 204 bytes fit in the smallest one. An offset
  // inside a sector or past the end of the volume gives nothing instead of a failed read.
  if (offset % volume.sector_size() != 0 || sector >= volume.fs_sectors()) return std::nullopt;
  return volume.LoadSectors(sector, 1);
}

}  // namespace

void ReiserFSProcessor::ReadSuperblock() {
  const std::optional<AlignedBuffer> sector = LoadSectorAt(*this, reiserfs::kSuperblockOffset);
  // Does not return, so the sector is present below.
  if (!sector) ProbeOldLocation();
  const auto superblock = LoadRecord<Superblock>(*sector);
  if (!IsKnownVersion(superblock)) {
    // The 3.5 magic with a version other than 0 counts as no ReiserFS at all, while the later
    // magics with an odd version count as unsupported. MayBeMine draws the same line.
    if (superblock.HasMagic(Superblock::kMagic35)) throw InvalidFileSystem();
    if (superblock.HasMagic(Superblock::kMagic36) ||
        superblock.HasMagic(Superblock::kMagicOtherJournal)) {
      throw ErrorInSuperblock(ErrorCode::kUnsupportedFsVersion);
    }
    ProbeOldLocation();
  }
  const std::optional<reiserfs::Layout> layout = reiserfs::Layout::Of(superblock);
  // Such a journal may also lie elsewhere on the volume.
  if (!layout && superblock.HasMagic(Superblock::kMagicOtherJournal)) {
    throw ErrorInSuperblock(ErrorCode::kUnsupportedFsVersion);
  }
  // A block must be a whole number of sectors. A block of 1024 bytes on sectors of 4096 would make
  // block_size_ 0, and the check of the volume's size divides by it.
  if (!layout || layout->block_bytes % sector_size_ != 0) throw InvalidFileSystem();
  layout_ = *layout;
  block_size_ = layout_.block_bytes / sector_size_;
  blocks_ = layout_.blocks;
  if (fs_sectors_ / block_size_ < blocks_)
    throw ErrorInSuperblock(ErrorCode::kInvalidPartitionSize);
  // Drops the sectors after the last block: with 8 sectors to a block, 125 blocks in 1003 sectors
  // leave 1000.
  fs_sectors_ = blocks_ * block_size_;
  TakeSuperblock(superblock);
}

// Also true for volumes that ReadSuperblock then refuses as unsupported, so that they get that
// error from this processor.
bool ReiserFSProcessor::MayBeMine() const {
  if (const std::optional<AlignedBuffer> sector =
          LoadSectorAt(*this, reiserfs::kSuperblockOffset)) {
    const auto superblock = LoadRecord<Superblock>(*sector);
    if (IsKnownVersion(superblock)) return true;
    if (superblock.HasMagic(Superblock::kMagic35)) return false;
    if (superblock.HasMagic(Superblock::kMagic36) ||
        superblock.HasMagic(Superblock::kMagicOtherJournal)) {
      return true;
    }
  }
  return HasOldMagic();
}

bool ReiserFSProcessor::HasOldMagic() const {
  const std::optional<AlignedBuffer> sector = LoadSectorAt(*this, kOldSuperblockOffset);
  return sector && std::ranges::any_of(kOldMagicOffsets, [&](size_t offset) {
           return BytesAsText(sector->span().subspan(offset)).starts_with(Superblock::kMagic35);
         });
}

void ReiserFSProcessor::ProbeOldLocation() const {
  if (HasOldMagic()) throw ErrorInSuperblock(ErrorCode::kUnsupportedFsVersion);
  throw InvalidFileSystem();
}

void ReiserFSProcessor::TakeSuperblock(const Superblock& superblock) {
  root_ = superblock.root_block;
  free_blocks_ = superblock.free_blocks;
  // The 3.5 superblock ends after 76 bytes, before these fields, so what lies there is neither an
  // identifier nor a label.
  identifier_ = layout_.version35 ? FsIdentifier{} : superblock.uuid;
  if (!layout_.version35) std::ranges::copy(superblock.label, label_.begin());
}

void ReiserFSProcessor::TakeCounters(const reiserfs::Counters& counters) {
  counters_ = counters;
  files_ = counters.files;
  directories_ = counters.directories;
  file_bytes_ = counters.file_bytes;
}

// The superblock on its own block may be older than a logged copy, so root and free count are
// taken again through the journal. The overlay was built for layout_; a logged superblock with
// another layout, such as another block count, is therefore refused.
void ReiserFSProcessor::ReadJournal() {
  if (journal_) return;
  journal_.emplace(*this, layout_);
  const auto superblock = LoadRecord<Superblock>(journal_->LoadBlock(layout_.superblock_block()));
  if (!IsKnownVersion(superblock) || reiserfs::Layout::Of(superblock) != layout_) {
    Throw(ErrorCode::kUnfinishedTransactions);
  }
  TakeSuperblock(superblock);
}

void ReiserFSProcessor::ReadUsedBlocks() {
  if (!used_.empty()) return;
  ReadJournal();
  used_ = reiserfs::ReadUsedBlocks(*journal_, layout_, root_);
  const uint32_t count = used_.Count();
  // used_ leaves out the fixed blocks, so both are subtracted, and the count in the superblock is
  // replaced. With 4096-byte blocks, 100000 blocks and a journal of 8192, 8214 are fixed (8211
  // before the data and 3 later bitmaps); 1786 used ones leave 90000 free.
  free_blocks_ = blocks_ - layout_.FixedBlocks().Count() - count;
  // The index counts from 0, so count - 1 finds the last used block; count must be at least 1.
  safe_shrink_blocks_ = used_.FindNthSet(0, count - 1) + 1;
}

void ReiserFSProcessor::ReadTree() {
  if (!pointer_blocks_.empty()) return;
  // Must run before the walk, because it fills used_ and may change root_ to the logged value.
  ReadUsedBlocks();
  reiserfs::Tree tree = WalkTree(*journal_, layout_, root_, used_);
  TakeCounters(tree.counters);
  // Set last: if the walk throws, this stays empty and the next call walks again.
  pointer_blocks_ = std::move(tree.pointer_blocks);
}

void ReiserFSProcessor::ReadControlStructures(ReadMode mode, const PartitionParameters* previous) {
  // A quick read leaves the counters and the shrink limit as they were.
  if (HasFlag(mode, ReadMode::kQuick)) return;
  if (!previous) {
    ReadTree();
    return;
  }
  // Known figures spare the walk of the tree. The bitmaps are then read only when something asks
  // for them.
  free_blocks_ = previous->free_blocks;
  TakeCounters(CountersOf(*previous));
  safe_shrink_blocks_ = previous->safe_end_sectors / block_size_;
}

void ReiserFSProcessor::GetBitmap(Bitmap& used_blocks) {
  ReadUsedBlocks();
  used_blocks = layout_.FixedBlocks();
  used_blocks |= used_;
}

void ReiserFSProcessor::GetPartitionInformation(PartitionParameters& information) const {
  FSProcessor::GetPartitionInformation(information);
  information.options = layout_.version35 ? fs_option::kReiser35 : 0;
  information.hard_links = counters_.hard_links;
  information.symbolic_links = counters_.symbolic_links;
  information.block_devices = counters_.block_devices;
  information.character_devices = counters_.character_devices;
  information.sockets = counters_.sockets;
  information.fifos = counters_.fifos;
  information.journal_size = layout_.journal_size;
  information.safe_end_sectors = safe_shrink_blocks_ * block_size_;
}

void ReiserFSProcessor::SetPartitionInformation(const PartitionParameters& information) {
  // Comes first, since block_bytes() and blocks_ below depend on what it restores. The block size
  // is checked before the layout is built, as the layout's functions divide by it.
  FSProcessor::SetPartitionInformation(information);
  if (!reiserfs::IsBlockSize(block_bytes())) ThrowInternal("invalid generic partition information");
  layout_ = {block_bytes(), blocks_, information.journal_size,
             (information.options & fs_option::kReiser35) != 0};
  TakeCounters(CountersOf(information));
  safe_shrink_blocks_ = information.safe_end_sectors / block_size_;
}

}  // namespace resizer
