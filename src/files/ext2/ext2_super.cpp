#include "files/ext2/ext2_super.h"

#include <algorithm>
#include <cassert>

#include "files/driver/record_reads.h"
#include "files/ext2/block_claims.h"
#include "files/ext2/directory_inode.h"
#include "files/ext2/journal_log.h"
#include "files/ext2_format/journal_records.h"
#include "files/ext2_format/superblock_copies.h"
#include "framework/text/format_message.h"
#include "runtime/base/arithmetic.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace parter_ext2 {
namespace {

constexpr uint16_t kCleanlyUnmounted = 1;
// What Linux gives a new inode where the volume names no size.
constexpr size_t kDefaultExtraSize = 32;
constexpr uint32_t kWritableFeatures = read_only::kSparseSuper | read_only::kLargeFile;

void Require(bool condition) {
  if (!condition) ThrowDamagedData();
}

bool KnowsIncompatibleFeatures(const Superblock& super) {
  return (super.incompatible_features &
          ~(incompatible::kFileType | incompatible::kNeedsRecovery)) == 0;
}

ErrorRef VolumeRefusal(TextId text) {
  return make_error_wtext(VolumeError::kRefusesChanges, CatalogueText(text));
}

}  // namespace

ext2Super::ext2Super(FileSystemDriver& driver, uint64_t volume_start)
    : driver_(driver),
      volume_start_(volume_start),
      block_claims_(std::make_unique<BlockClaims>(*this)) {
  MountThroughRecordsOrCopies();
  if (unclean_) ReadAsAfterReplay();
  // Changes would leave what those features keep stale, or reach past the partition. A volume read
  // through a copy would have its lost primary written over from that copy, which is the checker's
  // repair to make.
  if (copy_note_) {
    driver.cache().SetReadOnly(VolumeRefusal(copy_note_->count_from_groups
                                                 ? texts::kExt2InodeCountFromGroupsRefusal
                                                 : texts::kExt2ReadThroughCopy));
  } else if (unclean_) {
    driver.cache().SetReadOnly(unclean_);
  } else if (journal_not_replayed()) {
    driver.cache().SetReadOnly(VolumeRefusal(texts::kExt3JournalNotReplayedRefusal));
  } else if ((superblock_.state & kCleanlyUnmounted) == 0) {
    // What it holds is read as it is, as Linux mounts it, but a change waits for the check.
    driver.cache().SetReadOnly(VolumeRefusal(texts::kExt2NotUnmounted));
  } else if ((superblock_.read_only_features & ~kWritableFeatures) != 0) {
    driver.cache().SetReadOnly(VolumeRefusal(texts::kVolumeUnknownFeatures));
  } else if (uint64_t{superblock_.blocks} * sectors_per_block_ > driver.sector_count()) {
    driver.cache().SetReadOnly(VolumeRefusal(texts::kVolumeLargerThanPartition));
  }
  // An inode or a directory must never reach the medium before the blocks that it points at.
  driver.cache().WriteStructuresLast();
  stored_superblock_ = superblock_;
  // This reaches the volume only together with some other change.
  ++superblock_.mount_count;
}

ext2Super::~ext2Super() = default;

// A volume flagged as waiting for its journal, whose log holds no committed transaction, lacks
// nothing that a replay would give it: it reads as it stands, as the checker finds it, is named so,
// and waits for the check before any change, which would clear the flag. One whose log holds
// committed transactions reads as the checker's replay would leave it.
void ext2Super::ReadAsAfterReplay() {
  const JournalLog log = ReadJournalLog(*this);
  if (log.state == JournalLog::State::kUnreadable) return;
  if (log.state == JournalLog::State::kCommitted) {
    MountThroughJournal(log);
  } else {
    journal_not_replayed_ = true;
  }
  unclean_ = NoError;
}

// Everything is read again through the log's copies, the superblock and the descriptors among
// them, which the transactions may hold too. Those still carry the flag, which the replay clears.
void ext2Super::MountThroughJournal(const JournalLog& log) {
  assert(inodes_.empty());
  std::map<uint64_t, BlockCache::StandIn> stand_ins;
  for (const auto& [block, copy] : log.copies) {
    BlockCache::StandIn& stand_in = stand_ins[uint64_t{block} * sectors_per_block_];
    stand_in.first_sector = uint64_t{copy.block} * sectors_per_block_;
    // The log keeps zeros where the block began with the log's own magic.
    if (copy.escaped) {
      stand_in.head.resize(sizeof(be32));
      StoreRecord<be32>(stand_in.head, 0, ext2_format::journal::kMagic);
    }
  }
  const uint32_t block_size = block_size_;
  ForgetGroups();
  copy_note_.reset();
  peeked_ = {};
  driver_.cache().SetStandIns(sectors_per_block_, std::move(stand_ins));
  MountThroughRecordsOrCopies();
  // The stand-ins are blocks of the size that the log was read by.
  if (block_size_ != block_size) ThrowDamagedData();
  replayed_transactions_ = log.transactions;
}

// Zeros of a Skip in place of a record's sectors are no record that was read: it could not be.
ErrorRef ext2Super::UnreadWhereSkipped(const Common::Error& error, uint64_t passed_over) const {
  if (error.Is(FileError::kRead) || driver_.cache().passed_over() == passed_over) return error;
  return make_error(FileError::kRead).CausedBy(error);
}

void ext2Super::MountThroughRecordsOrCopies() {
  ErrorRef lost_superblock;
  const uint64_t passed_over = driver_.cache().passed_over();
  try {
    const Place place = SuperblockPlace();
    superblock_ = LoadRecord<Superblock>(place.block.bytes(), place.offset);
    CheckSuperblock();
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    // A sound one of a volume that we do not understand is that volume's, and no lost record, as
    // the checker too refuses it: unless those features contradict the record itself and a copy
    // lacks them, when they are a damaged byte.
    if (!error.Is(FileError::kRead) && superblock_.magic == Superblock::kMagic &&
        !KnowsIncompatibleFeatures(superblock_)) {
      const Superblock primary = superblock_;
      if (MountFromSuperblockCopy(UnreadWhereSkipped(error, passed_over), &primary)) return;
      superblock_ = primary;
      throw;
    }
    lost_superblock = UnreadWhereSkipped(error, passed_over);
  }
  if (!lost_superblock) {
    const uint64_t before_groups = driver_.cache().passed_over();
    try {
      ReadGroups(kSuperblockOffset / block_size_ + 1);
      return;
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
      const ErrorRef lost = UnreadWhereSkipped(error, before_groups);
      const Superblock primary = superblock_;
      // Where no copy of the descriptors fits it, the superblock may be what is wrong.
      if (!ReadGroupsFromCopy(lost) && !MountFromSuperblockCopy(lost) &&
          !TakeInodeCountFromGroups(primary)) {
        throw;
      }
      return;
    }
  }
  const Superblock primary = superblock_;
  if (!MountFromSuperblockCopy(lost_superblock)) {
    ThrowIfFirstDataBlockAlone(primary, lost_superblock);
    throw Common::Error(lost_superblock);
  }
}

// A superblock whose first data block alone is not the one that its block size gives, with no
// copy to read instead, is of this file system, and damaged so: e2fsck neither reads nor mends
// it, and the refusal names both numbers.
void ext2Super::ThrowIfFirstDataBlockAlone(const Superblock& primary, const ErrorRef& lost) {
  if (lost.Is(FileError::kRead) || primary.magic != Superblock::kMagic ||
      primary.log_block_size >= 32) {
    return;
  }
  const uint64_t block_size = uint64_t{kMinBlockBytes} << primary.log_block_size;
  const uint32_t due = block_size == kMinBlockBytes ? 1 : 0;
  if (primary.first_data_block == due) return;
  ForgetGroups();
  superblock_ = primary;
  superblock_.first_data_block = due;
  const ErrorRef unclean = unclean_;
  try {
    CheckSuperblock();
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged)) throw;
    superblock_ = primary;
    unclean_ = unclean;
    return;
  }
  superblock_ = primary;
  unclean_ = unclean;
  throw UnmountableVolume(make_error_wtext(
      FileError::kDamaged,
      Processor::format_message(CatalogueText(texts::kExt2FirstDataBlockWrong),
                                uint64_t{primary.first_data_block}, block_size, uint64_t{due})));
}

namespace {

bool IsUnread(const ErrorRef& error) { return error.Is(FileError::kRead); }

}  // namespace

void ext2Super::ForgetGroups() {
  groups_.clear();
  structures_.clear();
}

// The superblock is sound, so it says which groups hold copies of the descriptors.
bool ext2Super::ReadGroupsFromCopy(const ErrorRef& lost) {
  const Superblock& super = superblock_;
  const uint32_t count =
      DivideRoundingUp(super.blocks - super.first_data_block, super.blocks_per_group.value());
  for (const uint32_t group : kCopyGroups) {
    if (group >= count || !HoldsSuperblockCopy(group)) continue;
    const uint32_t table = super.first_data_block + group * super.blocks_per_group + 1;
    ForgetGroups();
    try {
      ReadGroups(table);
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
      continue;
    }
    copy_note_ = CopyNote{
        .name = texts::kExt2DescriptorsName,
        .reason = IsUnread(lost) ? texts::kExt2DescriptorsUnread : texts::kExt2DescriptorsDamaged,
        .copy_block = table,
        .cause = lost,
        .first_sector = uint64_t{kSuperblockOffset / block_size_ + 1} * sectors_per_block_,
        .sector_count =
            uint64_t{DivideRoundingUp(count * uint32_t{sizeof(GroupDescriptor)}, block_size_)} *
            sectors_per_block_};
    return true;
  }
  ForgetGroups();
  return false;
}

// With no copy to read, an inode count that the groups do not give is taken from them, as the
// checker mends it; the volume is changed in nothing, so the superblock keeps what it said.
bool ext2Super::TakeInodeCountFromGroups(const Superblock& primary) {
  ForgetGroups();
  superblock_ = primary;
  unclean_ = NoError;
  CheckSuperblock();
  Superblock& super = superblock_;
  const uint64_t count =
      DivideRoundingUp(super.blocks - super.first_data_block, super.blocks_per_group.value());
  const uint64_t inodes = count * super.inodes_per_group;
  // Groups past the device's end say nothing of the count: the block count may be what is wrong.
  if (inodes == super.inodes || inodes > UINT32_MAX || super.first_inode > inodes ||
      uint64_t{super.blocks} * sectors_per_block_ > driver_.sector_count()) {
    return false;
  }
  const uint32_t said = super.inodes;
  super.inodes = static_cast<uint32_t>(inodes);
  try {
    ReadGroups(kSuperblockOffset / block_size_ + 1);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged)) throw;
    ForgetGroups();
    return false;
  }
  copy_note_ = CopyNote{.name = texts::kExt2SuperblockName,
                        .reason = texts::kExt2InodeCountFromGroups,
                        .copy_block = super.inodes,
                        .cause = NoError,
                        .first_sector = kSuperblockOffset / driver_.sector_size(),
                        .sector_count = DivideRoundingUp(uint64_t{sizeof(Superblock)},
                                                         uint64_t{driver_.sector_size()}),
                        .said = said,
                        .count_from_groups = true};
  return true;
}

// Each block size in turn, since the lost superblock told none, with the groups of the size that
// mke2fs gives them: as e2fsck looks for a copy.
bool ext2Super::MountFromSuperblockCopy(const ErrorRef& lost, const Superblock* primary) {
  const uint32_t sector_size = driver_.sector_size();
  for (const SuperblockCopyPlace& place :
       SuperblockCopyPlaces(sector_size, driver_.sector_count() * sector_size)) {
    ForgetGroups();
    unclean_ = NoError;
    try {
      const BlockRef stored = driver_.cache().FetchBlock(
          place.byte_offset() / sector_size, DivideRoundingUp(sizeof(Superblock), sector_size));
      superblock_ = LoadRecord<Superblock>(stored.bytes(), 0);
      // A copy says where it lies; one of another size, or another place, is no copy of this.
      if (superblock_.magic != Superblock::kMagic ||
          (uint64_t{kMinBlockBytes} << (superblock_.log_block_size % 32)) != place.block_bytes ||
          superblock_.blocks_per_group != place.blocks_per_group ||
          (superblock_.revision != 0 && superblock_.group_number != place.group) ||
          (primary && !MendsDamagedFeatures(*primary, superblock_))) {
        continue;
      }
      CheckSuperblock();
      ReadGroups(static_cast<uint32_t>(place.block) + 1);
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
          !error.Is(FileError::kSeek)) {
        throw;
      }
      continue;
    }
    copy_note_ = CopyNote{
        .name = texts::kExt2SuperblockName,
        .reason = IsUnread(lost) ? texts::kExt2SuperblockUnread : texts::kExt2SuperblockDamaged,
        .copy_block = static_cast<uint32_t>(place.block),
        .cause = lost,
        .first_sector = kSuperblockOffset / sector_size,
        .sector_count = DivideRoundingUp(uint64_t{sizeof(Superblock)}, uint64_t{sector_size})};
    return true;
  }
  ForgetGroups();
  return false;
}

void ext2Super::CheckSuperblock() {
  Superblock& super = superblock_;
  Require(super.magic == Superblock::kMagic);
  Require(KnowsIncompatibleFeatures(super));
  if ((super.incompatible_features & incompatible::kNeedsRecovery) != 0) {
    unclean_ = make_error_wtext(FileError::kDamaged, CatalogueText(texts::kExt3JournalPending));
  }

  const uint64_t block_size = uint64_t{kMinBlockBytes} << (super.log_block_size % 32);
  Require(block_size <= kMaxBlockBytes && block_size % driver_.sector_size() == 0);
  block_size_ = block_size;
  sectors_per_block_ = block_size / driver_.sector_size();

  if (super.revision == 0) {
    super.inode_size = sizeof(Inode);
    super.first_inode = kMinReservedInodes + 1;
  }
  Require(super.inode_size >= sizeof(Inode) && super.inode_size <= block_size &&
          std::has_single_bit(super.inode_size.value()));
  Require(super.first_inode > kMinReservedInodes && super.first_inode <= super.inodes);

  const uint32_t bitmap_bits = block_size * 8;
  Require(super.blocks_per_group != 0 && super.blocks_per_group <= bitmap_bits);
  Require(super.inodes_per_group != 0 && super.inodes_per_group <= bitmap_bits);
  Require(super.fragments_per_group <= bitmap_bits && super.first_data_block < super.blocks);
  // Block 0 holds the superblock only where blocks are larger than the boot area before it.
  Require(super.first_data_block == (block_size == kMinBlockBytes ? 1 : 0));
}

void ext2Super::ReadGroups(uint32_t table) {
  descriptor_table_ = table;
  const Superblock& super = superblock_;
  const uint32_t count =
      DivideRoundingUp(super.blocks - super.first_data_block, super.blocks_per_group.value());
  // The descriptors lie within the first group.
  Require(count * sizeof(GroupDescriptor) / block_size_ < super.blocks_per_group);
  Require(uint64_t{count} * super.inodes_per_group == super.inodes);
  for (uint32_t index = 0; index < count; ++index) {
    const Place place = DescriptorPlace(index);
    groups_.emplace_back(*this, index,
                         LoadRecord<GroupDescriptor>(place.block.bytes(), place.offset));
  }
  NoteStructures();
}

// Without the sparse layout every group holds a copy; with it, groups 0 and 1 and those whose
// number is a power of 3, 5 or 7; with the second sparse layout, group 0 and the two that it names.
bool ext2Super::HoldsSuperblockCopy(uint32_t group) const {
  const Superblock& super = superblock_;
  if (group == 0) return true;
  if (super.compatible_features & compatible::kSparseSuper2) {
    return group == super.backup_groups[0] || group == super.backup_groups[1];
  }
  if (!(super.read_only_features & read_only::kSparseSuper) || group == 1) return true;
  for (const uint32_t base : {3u, 5u, 7u}) {
    uint64_t power = base;
    while (power < group) power *= base;
    if (power == group) return true;
  }
  return false;
}

void ext2Super::NoteStructures() {
  const Superblock& super = superblock_;
  uint64_t head = 1 + DivideRoundingUp(uint64_t{groups_.size()} * sizeof(GroupDescriptor),
                                       uint64_t{block_size_});
  if (super.compatible_features & compatible::kResizeInode)
    head += super.reserved_descriptor_blocks;
  const uint32_t table_blocks = static_cast<uint32_t>(
      DivideRoundingUp(uint64_t{super.inodes_per_group} * super.inode_size, uint64_t{block_size_}));
  std::vector<BlockRun> runs;
  for (uint32_t index = 0; index < groups_.size(); ++index) {
    const ext2Group& group = groups_[index];
    if (HoldsSuperblockCopy(index)) {
      runs.push_back(
          {group.first_block(), static_cast<uint32_t>(std::min<uint64_t>(
                                    head, uint64_t{group.end_block()} - group.first_block()))});
    }
    const GroupDescriptor& descriptor = group.descriptor();
    runs.push_back({descriptor.block_bitmap, 1});
    runs.push_back({descriptor.inode_bitmap, 1});
    runs.push_back({descriptor.inode_table, table_blocks});
  }
  std::ranges::sort(runs, {}, &BlockRun::first);
  for (const BlockRun& run : runs) {
    // Two of them in one block are descriptors gone wrong: the checker reads such a volume through
    // a copy of them, as a table read over a bitmap gives no inode that is there.
    Require(structures_.empty() ||
            run.first >= uint64_t{structures_.back().first} + structures_.back().count);
    if (!structures_.empty() &&
        run.first == uint64_t{structures_.back().first} + structures_.back().count) {
      BlockRun& last = structures_.back();
      last.count = static_cast<uint32_t>(
          std::max<uint64_t>(uint64_t{last.first} + last.count, uint64_t{run.first} + run.count) -
          last.first);
    } else {
      structures_.push_back(run);
    }
  }
}

void ext2Super::CheckFileBlocks(uint32_t first, uint64_t count) const {
  if (!AreFileBlocks(first, count)) {
    throw Common::Error(FileError::kDamaged, CatalogueText(texts::kErrorInvalidBlockList));
  }
}

bool ext2Super::AreFileBlocks(uint32_t first, uint64_t count) const {
  const uint64_t end = uint64_t{first} + count;
  if (first < superblock_.first_data_block || end > superblock_.blocks || count == 0) return false;
  // The last run of structures that begins before the end.
  const auto after = std::ranges::upper_bound(structures_, end - 1, {}, &BlockRun::first);
  return after == structures_.begin() ||
         uint64_t{std::prev(after)->first} + std::prev(after)->count <= first;
}

void ext2Super::MarkDirty() {
  if (!dirty_) {
    driver_.cache().PrepareBlockWrite(kSuperblockOffset / driver_.sector_size());
    // A root that is no folder's is the checker's to make anew: nothing is written before that.
    // Every change reads the root first, on the way to where it is made.
    if (lost_root_mode_) {
      throw Common::Error(make_error(FileError::kReadOnly)
                              .CausedBy(VolumeRefusal(texts::kExt2RootNotAFolderRefusal)));
    }
    // Our own changes keep the bitmaps right, so what they found holds for the whole mount.
    if (usage_ == Usage::kUnchecked) {
      std::optional<InUse> used;
      try {
        used = CheckUsage();
      } catch (const Common::Error& error) {
        if (error.Is(FileError::kDamaged)) usage_ = Usage::kDamaged;
        throw;
      }
      usage_ = Usage::kSound;
      if (TakeBackUnused(*used)) {
        try {
          MendNames(*used);
        } catch (const Common::Error&) {
          // What was mended stays so; a folder or inode that cannot be read keeps the rest for
          // the checker, and the change goes on as it would have.
        }
      }
    }
    if (usage_ == Usage::kDamaged) ThrowDamagedData();
  }
  dirty_ = true;
}

bool ext2Super::TakeBackUnused(InUse& used) {
  if (superblock_.last_orphan != 0) return false;
  // The first inodes are the volume's own, whether or not it uses them.
  used.inodes.SetRange(0, std::min<uint64_t>(superblock_.ReservedInodes(), used.inodes.size()));
  uint64_t free_blocks = 0;
  uint64_t free_inodes = 0;
  for (uint32_t index = 0; index < groups_.size(); ++index) {
    ext2Group& group = groups_[index];
    try {
      if (group.TakeBackUnused(used.blocks, used.inodes, used.directories[index])) {
        changed_groups_.insert(index);
      }
    } catch (const Common::Error&) {
      // A bitmap that cannot be read stays as it is: the change that needs it meets that itself.
    }
    free_blocks += group.descriptor().free_blocks;
    free_inodes += group.descriptor().free_inodes;
  }
  const bool changed = !changed_groups_.empty() || superblock_.free_blocks != free_blocks ||
                       superblock_.free_inodes != free_inodes;
  superblock_.free_blocks = static_cast<uint32_t>(free_blocks);
  superblock_.free_inodes = static_cast<uint32_t>(free_inodes);
  return changed;
}

Superblock& ext2Super::ChangeSuperblock() {
  MarkDirty();
  return superblock_;
}

ext2Group& ext2Super::ChangeGroup(uint32_t index) {
  Require(index < groups_.size());
  // A group that turns out damaged halfway through a change would leave that change half done.
  groups_[index].CheckTables();
  MarkDirty();
  changed_groups_.insert(index);
  return groups_[index];
}

uint64_t ext2Super::HeldBlocks() const {
  return std::min<uint64_t>(superblock_.blocks, driver_.sector_count() / sectors_per_block_);
}

uint64_t ext2Super::SectorOfBlocks(uint32_t first, uint64_t count) const {
  if (!RangeFits(first, count, HeldBlocks())) throw Common::Error(FileError::kSeek);
  return uint64_t{first} * sectors_per_block_;
}

BlockRef ext2Super::ReadBlock(uint32_t block) {
  return driver_.cache().FetchBlock(SectorOfBlocks(block, 1), sectors_per_block_);
}

bool ext2Super::BlockPassedOver(uint32_t block) {
  return driver_.cache().PassedOverAt(SectorOfBlocks(block, 1), sectors_per_block_);
}

std::optional<ext2Super::PiecedBlock> ext2Super::ReadBlockBySectors(uint32_t block) {
  BlockCache& cache = driver_.cache();
  if (sectors_per_block_ < 2 || cache.quiet()) return std::nullopt;
  const uint64_t first = SectorOfBlocks(block, 1);
  // The search for inodes that nothing reaches reads beside the walk, once it has asked about the
  // block, as it reads the records of a table's block.
  const bool beside = searching_ && Fdisk::ReadsBeside::Active();
  const uint32_t sector_size = driver_.sector_size();
  PiecedBlock pieced{.bytes = Bytes(block_size_)};
  for (uint32_t sector = 0; sector < sectors_per_block_; ++sector) {
    const ByteSpan bytes =
        ByteSpan(pieced.bytes).subspan(size_t{sector} * sector_size, sector_size);
    const uint64_t passed_over = cache.passed_over();
    try {
      if (beside) {
        cache.ReadSectorsOfAskedBlock(first + sector, bytes, first, sectors_per_block_);
      } else {
        cache.ReadSectors(first + sector, bytes);
      }
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kRead)) throw;
      // Where the user passed the sector over at the disk's question, that answer stands for it,
      // however this read of it ended.
      pieced.failed.emplace_back(sector, cache.PassedOverAt(first + sector, 1)
                                             ? PassedOverAtItsQuestion(error)
                                             : ErrorRef(error));
      continue;
    }
    // Zeros of a Skip are no bytes of the block that were read.
    if (cache.passed_over() != passed_over) {
      std::fill(bytes.begin(), bytes.end(), 0);
      pieced.failed.emplace_back(sector, PassedOverAtItsQuestion(make_error(FileError::kRead)));
    }
  }
  if (pieced.failed.size() == sectors_per_block_) return std::nullopt;
  return pieced;
}

bool ext2Super::PiecedBlock::Failed(size_t first_byte, size_t end_byte,
                                    uint32_t sector_size) const {
  return std::ranges::any_of(failed, [&](const auto& sector) {
    const size_t begins = size_t{sector.first} * sector_size;
    return first_byte < begins + sector_size && end_byte > begins;
  });
}

BlockRef ext2Super::ZeroBlock(uint32_t block) {
  return driver_.cache().FetchZeroedBlock(SectorOfBlocks(block, 1), sectors_per_block_);
}

void ext2Super::ReadBlocksDirect(uint32_t first, ByteSpan buffer) {
  driver_.cache().ReadSectors(SectorOfBlocks(first, buffer.size() / block_size_), buffer);
}

std::optional<Fdisk::ConcurrentRead> ext2Super::HandOverRead(uint32_t first, uint64_t count) {
  return driver_.cache().HandOverRead(SectorOfBlocks(first, count), count * sectors_per_block_);
}

void ext2Super::WriteBlocksDirect(uint32_t first, ConstByteSpan data) {
  driver_.cache().WriteSectors(SectorOfBlocks(first, data.size() / block_size_), data);
}

void ext2Super::ReadAhead(uint32_t first, uint32_t count) {
  driver_.cache().ReadAhead(SectorOfBlocks(first, count), sectors_per_block_, count);
}

void ext2Super::DiscardBlocks(uint32_t first, uint32_t count) {
  driver_.cache().DiscardBlocks(SectorOfBlocks(first, count), uint64_t{count} * sectors_per_block_);
}

ext2Super::Place ext2Super::SuperblockPlace() {
  const uint32_t sector_size = driver_.sector_size();
  return {driver_.cache().FetchBlock(kSuperblockOffset / sector_size,
                                     DivideRoundingUp(sizeof(Superblock), sector_size)),
          kSuperblockOffset % sector_size};
}

ext2Super::Place ext2Super::DescriptorPlace(uint32_t group) {
  const uint64_t offset = group * sizeof(GroupDescriptor);
  return {ReadBlock(descriptor_table_ + offset / block_size_), offset % block_size_};
}

std::pair<uint32_t, size_t> ext2Super::InodeLocation(uint32_t number) const {
  Require(number != 0 && number <= superblock_.inodes && GroupOfInode(number) < groups_.size());
  const uint32_t table = groups_[GroupOfInode(number)].descriptor().inode_table;
  const uint32_t offset = (number - 1) % superblock_.inodes_per_group * superblock_.inode_size;
  Require(table != 0 && RangeFits(table, offset / block_size_ + 1, superblock_.blocks));
  return {table + offset / block_size_, offset % block_size_};
}

ext2Super::Place ext2Super::InodePlace(uint32_t number) {
  const auto [block, offset] = InodeLocation(number);
  return {ReadBlock(block), offset};
}

ext2Super::Slot ext2Super::ReadInodeSlot(uint32_t number) {
  const auto [block, offset] = InodeLocation(number);
  BlockCache& cache = driver_.cache();
  // A block of the table that failed holds the inodes of other files too, whose own sectors may
  // read well: the cache keeps where its reads failed, so it is not tried again for each of them.
  if (!cache.ReadFailedAt(SectorOfBlocks(block, 1), sectors_per_block_)) {
    try {
      BlockRef read = ReadBlock(block);
      // Where zeros of a Skip stand in the block, the slot's own sectors tell whether they are the
      // record's; the block is dropped as it is let go, and they are read anew.
      if (!read.passed_over()) {
        NoteRecordRead(number);
        const ConstByteSpan bytes = read.bytes().subspan(offset, superblock_.inode_size);
        return {std::move(read), bytes};
      }
    } catch (const Common::Error& error) {
      // Work done ahead of its turn fails where the device only declines: its turn tries again.
      if (!error.Is(FileError::kRead) || cache.quiet()) throw;
    }
  }
  const uint32_t sector_size = driver_.sector_size();
  const size_t first = offset / sector_size * sector_size;
  const uint64_t sector = SectorOfBlocks(block, 1) + first / sector_size;
  slot_alone_.resize(RoundUp(offset + superblock_.inode_size, sector_size) - first);
  // Zeros of a Skip in place of the record are no record, nor an empty inode: the entry is lost
  // with the sector, and named so, as a read that failed is.
  const uint64_t passed_over = cache.passed_over();
  try {
    // The search for inodes that nothing reaches reads them beside the walk: the records around
    // one whose sector failed are read each from its own sectors, as the checker reads them, once
    // the walk has asked about the block.
    if (searching_ && Fdisk::ReadsBeside::Active()) {
      cache.ReadSectorsOfAskedBlock(sector, slot_alone_, SectorOfBlocks(block, 1),
                                    sectors_per_block_);
    } else {
      cache.ReadSectors(sector, slot_alone_);
    }
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) || cache.quiet()) throw;
    // In place of the cache's plain failure, whose words this names more closely.
    throw Common::Error(RecordUnread(number, sector).CausedBy(error.Cause()));
  }
  if (cache.passed_over() != passed_over) throw Common::Error(RecordUnread(number, sector));
  NoteRecordRead(number);
  return {BlockRef(), ConstByteSpan(slot_alone_).subspan(offset - first, superblock_.inode_size)};
}

ErrorRef ext2Super::RecordUnread(uint32_t number, uint64_t sector) {
  return make_error_wtext(FileError::kRead,
                          Processor::format_message(CatalogueText(texts::kInodeRecordUnread),
                                                    uint64_t{number}, sector));
}

InodeRef ext2Super::GetInode(uint32_t number) {
  if (number == kFoundFolderNumber) ThrowIfFoundWithdrawn();
  if (const auto known = inodes_.find(number); known != inodes_.end()) return known->second.lock();
  if (number == kFoundFolderNumber) return Adopt(number, FoundFolderRecord(), {});
  // One stored as deleted for now is what it was last given.
  const Slot slot = ReadInodeSlot(number);
  if (const auto unnamed = unnamed_.find(number); unnamed != unnamed_.end() && unnamed->second) {
    return Adopt(number, *unnamed->second, slot.bytes);
  }
  const auto record = LoadRecord<Inode>(slot.bytes);
  if (number == kRootInodeNumber && IsLostRoot(record)) {
    return Adopt(number, RootStandIn(record), {});
  }
  return Adopt(number, record, slot.bytes);
}

// A root that is no folder's, or whose entries lie where such a volume keeps none: the checker
// clears it and makes it anew.
bool ext2Super::IsLostRoot(const Inode& record) {
  return record.type() != FileType::kDirectory || record.HasForeignLayout();
}

Inode ext2Super::RootStandIn(const Inode& stored) {
  lost_root_mode_ = stored.mode;
  return FoundFolderRecord();
}

Bytes ext2Super::ReadInodeRoom(uint32_t number) {
  // The folder of found inodes has no slot in the tables, and so no room past its record; nor has
  // a root that stands in for one that is no folder.
  if (superblock_.inode_size == sizeof(Inode) || number == kFoundFolderNumber) return {};
  if (number == kRootInodeNumber && lost_root_mode_) return {};
  const ConstByteSpan room = ReadInodeSlot(number).bytes.subspan(sizeof(Inode));
  return {room.begin(), room.end()};
}

InodeRef ext2Super::InitialiseInode(uint32_t number, const Inode& record) {
  Require(!inodes_.contains(number));
  const Place place = InodePlace(number);
  const ByteSpan slot =
      place.block.Modify(StructureOrder::kRecords).subspan(place.offset, superblock_.inode_size);
  std::ranges::fill(slot, 0);
  // As Linux makes a new inode: with the extra fields that the volume asks for, which hold the
  // times' nanoseconds and their years past 2038.
  const size_t room = ExtraRoom();
  const uint16_t wanted = superblock_.wanted_extra_inode_size;
  const bool fits = wanted >= sizeof(InodeExtra) && wanted <= room && wanted % sizeof(le32) == 0;
  const size_t extra_size = fits ? wanted : (room >= kDefaultExtraSize ? kDefaultExtraSize : 0);
  if (extra_size != 0) {
    StoreRecord(slot.subspan(sizeof(Inode)), 0, le16(static_cast<uint16_t>(extra_size)));
  }
  // Made now, until a restore gives the time that its source was made: no file was made in 1970.
  if (extra_size >= sizeof(InodeExtra)) {
    StoreRecord(slot.subspan(sizeof(Inode)), offsetof(InodeExtra, creation_time),
                le32(record.change_time));
  }
  return Adopt(number, record, slot);
}

size_t ext2Super::ExtraRoom() const { return superblock_.inode_size - sizeof(Inode); }

// The counts of an inode's shared pointer, in the volume's spare storage.
template <typename T>
struct ext2Super::SpareAllocator {
  using value_type = T;
  explicit SpareAllocator(SpareStorage& storage) : storage(&storage) {}
  template <typename U>
  explicit(false) SpareAllocator(const SpareAllocator<U>& other) : storage(other.storage) {}
  T* allocate(size_t count) { return static_cast<T*>(storage->Take(count * sizeof(T))); }
  void deallocate(T* place, size_t count) { storage->Give(place, count * sizeof(T)); }
  template <typename U>
  bool operator==(const SpareAllocator<U>& other) const {
    return storage == other.storage;
  }

  SpareStorage* storage;
};

ext2Super::SpareStorage::~SpareStorage() {
  for (void* storage : spares_) ::operator delete(storage);
}

void* ext2Super::SpareStorage::Take(size_t size) {
  if (size != size_ || spares_.empty()) return ::operator new(size);
  void* storage = spares_.back();
  spares_.pop_back();
  return storage;
}

void ext2Super::SpareStorage::Give(void* storage, size_t size) {
  if (size_ == 0) size_ = size;
  if (size != size_ || spares_.size() >= kMostSpareInodes) return ::operator delete(storage);
  spares_.push_back(storage);
}

void ext2Super::PeekInode(uint32_t number, Inode& record, FileTimes& times) {
  if (const auto known = inodes_.find(number); known != inodes_.end()) {
    const InodeRef inode = known->second.lock();
    record = inode->record();
    times = inode->times();
    return;
  }
  if (number == kFoundFolderNumber) {
    record = FoundFolderRecord();
    times = TimesOf(record, {});
    return;
  }
  // A listing's step and its questions about the same entry come one after the other.
  const uint64_t changes = driver_.cache().changes();
  if (number != 0 && peeked_.number == number && peeked_.changes == changes) {
    record = peeked_.record;
    times = peeked_.times;
    return;
  }
  const uint64_t passed_over = driver_.cache().passed_over();
  const Slot read = ReadInodeSlot(number);
  const ConstByteSpan slot = read.bytes;
  const auto unnamed = unnamed_.find(number);
  const bool stored = unnamed == unnamed_.end() || !unnamed->second;
  record = stored ? LoadRecord<Inode>(slot) : *unnamed->second;
  times = TimesOf(record, ExtraOf(slot).first);
  if (number == kRootInodeNumber && IsLostRoot(record)) {
    record = RootStandIn(record);
    times = TimesOf(record, {});
  }
  // Zeros of a Skip answer that read alone: a Retry reads the inode again.
  if (stored && driver_.cache().passed_over() == passed_over) {
    peeked_ = {number, changes, record, times};
  }
}

// The extra fields of an inode in `slot`, and how many of their bytes it has: as far as the slot
// and the record's own size reach.
std::pair<InodeExtra, size_t> ext2Super::ExtraOf(ConstByteSpan slot) {
  InodeExtra extra{};
  const ConstByteSpan beyond = slot.subspan(std::min(slot.size(), sizeof(Inode)));
  std::ranges::copy(beyond.first(std::min(beyond.size(), sizeof(extra))),
                    WritableBytesOf(extra).begin());
  const size_t bytes = beyond.size() < sizeof(le16)
                           ? 0
                           : std::min({size_t{extra.extra_size}, beyond.size(), sizeof(extra)});
  if (bytes < sizeof(le16)) return {InodeExtra{}, bytes};
  return {extra, bytes};
}

InodeRef ext2Super::Adopt(uint32_t number, const Inode& record, ConstByteSpan slot) {
  // Only a file's object is kept for the next: directories are few and hold their indexes.
  const bool directory = record.type() == FileType::kDirectory;
  const auto release = [this, directory](ext2InodeImpl* inode) {
    Forget(inode);
    driver_.KeepingErrors([inode] { inode->OnLastRelease(); });
    if (directory) return delete inode;
    inode->~ext2InodeImpl();
    spare_files_.Give(inode, sizeof(ext2InodeImpl));
  };
  ext2InodeImpl* made = nullptr;
  if (directory) {
    made = new ext2InodeDirImpl(*this, number, record);
  } else {
    void* storage = spare_files_.Take(sizeof(ext2InodeImpl));
    try {
      made = new (storage) ext2InodeImpl(*this, number, record);
    } catch (...) {
      spare_files_.Give(storage, sizeof(ext2InodeImpl));
      throw;
    }
  }
  const InodeRef inode(made, release, SpareAllocator<ext2InodeImpl>(spare_counts_));
  const auto [extra, bytes] = ExtraOf(slot);
  inode->TakeExtra(extra, bytes);
  if (spare_entries_.empty()) {
    inodes_[number] = inode;
  } else {
    InodeMap::node_type entry = std::move(spare_entries_.back());
    spare_entries_.pop_back();
    entry.key() = number;
    entry.mapped() = inode;
    const auto placed = inodes_.insert(std::move(entry));
    if (!placed.inserted) placed.position->second = inode;
  }
  return inode;
}

void ext2Super::Forget(ext2InodeImpl* inode) {
  InodeMap::node_type entry = inodes_.extract(inode->number());
  if (!entry || spare_entries_.size() >= kMostSpareInodes) return;
  entry.mapped().reset();
  spare_entries_.push_back(std::move(entry));
}

ErrorRef ext2Super::WriteOutCache() {
  ErrorRef error = driver_.cache().Flush();
  if (driver_.cache().VolumeBlocksWritten()) ++stored_write_outs_;
  return error;
}

void ext2Super::HoldFreed(uint32_t inode, uint32_t count) {
  unstored_cuts_.insert(inode);
  held_blocks_ += count;
  held_since_ = stored_write_outs_;
}

bool ext2Super::ReleaseHeld() {
  if (held_blocks_ == 0 || !unstored_cuts_.empty() || stored_write_outs_ == held_since_) {
    return false;
  }
  for (uint32_t index = 0; index < groups_.size(); ++index) {
    if (groups_[index].held_blocks() != 0) ChangeGroup(index).ReleaseHeld();
  }
  held_blocks_ = 0;
  return true;
}

bool ext2Super::StoreAndReleaseHeld() {
  if (held_blocks_ == 0 || !unstored_cuts_.empty()) return false;
  WriteBack();
  const ErrorRef error = WriteOutCache();
  if (ReleaseHeld()) return true;
  if (error) throw Common::Error(error);
  return false;
}

void ext2Super::WriteInode(uint32_t number, const Inode& record, const ext2InodeImpl* inode) {
  const Place place = InodePlace(number);
  Inode stored = record;
  if (const auto unnamed = unnamed_.find(number); unnamed != unnamed_.end()) {
    unnamed->second = record;
    stored.links = 0;
    if (stored.deletion_time == 0) stored.deletion_time = std::max(NowInSeconds(), 1u);
  }
  const ByteSpan slot =
      place.block.Modify(StructureOrder::kRecords).subspan(place.offset, superblock_.inode_size);
  StoreRecord(slot, 0, stored);
  // Only the fields that the inode has: in-inode attributes may follow them.
  if (inode && inode->extra_bytes() != 0) {
    std::ranges::copy(BytesOf(inode->extra()).first(inode->extra_bytes()),
                      slot.subspan(sizeof(Inode)).begin());
  }
  if (unstored_cuts_.erase(number) != 0) held_since_ = stored_write_outs_;
}

void ext2Super::WriteBack() {
  if (!dirty_) return;
  for (const uint32_t index : changed_groups_) {
    groups_[index].WriteBitmaps();
    const Place place = DescriptorPlace(index);
    const GroupDescriptor stored = LoadRecord<GroupDescriptor>(place.block.bytes(), place.offset);
    if (!std::ranges::equal(BytesOf(stored), BytesOf(groups_[index].descriptor()))) {
      StoreRecord(place.block.Modify(StructureOrder::kTotals), place.offset,
                  groups_[index].descriptor());
    }
  }
  changed_groups_.clear();

  // A change that failed before it touched anything leaves even the mount count as it was.
  Superblock unchanged = stored_superblock_;
  unchanged.mount_count = superblock_.mount_count;
  if (!std::ranges::equal(BytesOf(unchanged), BytesOf(superblock_)) || driver_.cache().changed()) {
    const Place place = SuperblockPlace();
    StoreRecord(place.block.Modify(StructureOrder::kTotals), place.offset, superblock_);
    stored_superblock_ = superblock_;
  }
  dirty_ = false;
}

void ext2Super::StoreAll() {
  for (const auto& [number, inode] : inodes_) inode.lock()->Flush();
  if (!ReleaseHeld()) {
    try {
      StoreAndReleaseHeld();
    } catch (const Common::Error&) {
      // They stay held, and the caller's write-out reports the failure.
    }
  }
  WriteBack();
  StoreNamedInUse();
}

void ext2Super::BoundAwaitingNames() {
  if (unnamed_.size() < names_bound_) return;
  // The folders that hold the new names may have grown, and their records must reach the medium
  // with the names.
  for (const auto& [number, inode] : inodes_) inode.lock()->Flush();
  WriteBack();
  StoreNamedInUse();
  names_bound_ = unnamed_.size() + kMostAwaitingNames;
}

void ext2Super::StoreNamedInUse() {
  if (unnamed_.empty()) return;
  // A write that failed before, of a file's data, still lets the structures of the others go out,
  // those in use among them; the caller's write-out reports it. One that fails now holds back the
  // blocks that may hold their names, and the inodes wait as deleted for a write-out that puts
  // those on the medium.
  static_cast<void>(WriteOutCache());
  if (!driver_.cache().VolumeBlocksWritten()) return;
  for (const auto& [number, record] : std::exchange(unnamed_, {})) {
    if (record) WriteInode(number, *record);
  }
}

}  // namespace parter_ext2
