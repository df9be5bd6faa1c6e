// The reading half of Ext2fsProcessor; ext2_processor_write.cpp has the other.
#include "imaging/ext2/ext2_processor.h"

#include <optional>

#include <unicode/uchar.h>

#include "framework/text/format_message.h"
#include "imaging/ext2/skipped_reads.h"
#include "imaging/ext2/unread_records.h"
#include "imaging/volume/errors.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/file_error.h"
#include "runtime/catalogue/text.h"
#include "texts/imaging_errors.h"

namespace resizer {

void Ext2fsProcessor::ReadSuperblock() {
  descriptor_group_ = 0;
  kept_damage_.clear();
  entries_damage_.clear();
  read_damage_.reset();
  ReadPrimaryOrCopy();
  // A volume that is not used is still shown by its label, and told why.
  std::ranges::copy(superblock_.name, label_.begin());
  if ((superblock_.incompatible_features & ext2::incompatible::kExtents) != 0) {
    state_flags_ |= fs_state::kExt4;
  }
  const ext2::Geometry geometry = [&] {
    try {
      return ext2::ParseSuperblock(superblock_, *this);
    } catch (ErrorInSuperblock& error) {
      if (ext2::RefusedForInodeSizeAlone(superblock_, *this)) {
        error.inode_size = ext2::InodeSizeOf(superblock_);
      }
      throw;
    }
  }();
  TakeGeometry(geometry);
  TakeSuperblock(superblock_);
  // The stored counts are only as fresh as the last unmounting.
  const uint32_t room = blocks_ - std::min<uint64_t>(geometry.Overhead(), blocks_);
  free_blocks_ = std::min(superblock_.free_blocks.value(), room);
  used_data_blocks_ = room - free_blocks_;
  free_inodes_ = std::min(superblock_.free_inodes.value(), inodes_);
  NameDescriptorCopy(geometry);
  // A volume whose journal waits to be replayed is imaged with its journal as it is, and its files
  // are read as the replay leaves them: it is named so.
  pending_journal_at_.reset();
  if (superblock_.NeedsRecovery()) {
    std::u16string pending = CatalogueText(texts::kExt3JournalNotReplayedKept);
    if (!kept_damage_.empty()) {
      pending[0] = static_cast<char16_t>(u_tolower(pending[0]));
      pending.insert(0, u"; ");
    }
    pending_journal_at_ = kept_damage_.size() + (kept_damage_.empty() ? 0 : 2);
    kept_damage_ += pending;
  }
}

// A journal whose log holds no committed transaction has nothing to replay: the volume's files
// are read as they stand, out of the image too. One that holds some has its files read as their
// replay leaves them. The note says which, in place of the other.
void Ext2fsProcessor::NameJournalAsRead() {
  if (!pending_journal_at_) return;
  const ext2::Journal& journal = volume_->journal();
  std::u16string note = journal.empty()
                            ? CatalogueText(texts::kExt3JournalNothingToReplayKept)
                            : std::u16string(Processor::format_message(
                                                 CatalogueText(texts::kExt3ReadAsAfterReplayKept),
                                                 journal.transactions())
                                                 .View());
  if (*pending_journal_at_ != 0) note[0] = static_cast<char16_t>(u_tolower(note[0]));
  kept_damage_.replace(
      *pending_journal_at_,
      std::u16string_view(CatalogueText(texts::kExt3JournalNotReplayedKept)).size(), note);
  pending_journal_at_.reset();
}

// Where the primary superblock is lost, the volume is read through a copy, and the descriptors of
// the copy's group, as e2fsck reads it: its image is made by its used blocks, which keep the lost
// record as it was read, and the volume's files are read out of the image through that copy too.
// What was lost and the copy that was read are named.
void Ext2fsProcessor::ReadPrimaryOrCopy() {
  ErrorRef unread;
  bool passed_over = false;
  try {
    superblock_ = ext2::WatchingSkips(passed_over, [&] { return ext2::LoadSuperblock(*this); });
    // One that has its magic but is of the other type is that one's, and no lost record.
    if (ext2::IsSuperblockOf(superblock_, *this)) {
      ReadCopyWhereFeaturesAloneDiffer();
      return;
    }
    if (superblock_.magic == ext2::Superblock::kMagic &&
        superblock_.HasJournal() != (GetType() == FsType::kExt3)) {
      throw InvalidFileSystem();
    }
  } catch (const InvalidFileSystem&) {
    throw;
  } catch (const Common::Error& error) {
    if (!error.Is(ErrorCode::kRead) && !error.Is(FileError::kRead)) throw;
    unread = error;
  }
  const std::optional<ext2::SuperblockCopy> copy = ext2::FindSuperblockCopy(*this);
  if (!copy) {
    if (unread) throw Error(unread);
    if (TakeInodeCountOfGroups()) return;
    // Its own damage, where the superblock names one.
    std::ignore = ext2::ParseSuperblock(superblock_, *this);
    throw InvalidFileSystem();
  }
  superblock_ = copy->superblock;
  descriptor_group_ = (copy->block - superblock_.first_data_block) / superblock_.blocks_per_group;
  kept_damage_ =
      Processor::format_message(CatalogueText(texts::kExt2SuperblockCopyRead),
                                uint64_t{unread || passed_over ? 1u : 0u}, uint64_t{copy->block})
          .View();
}

// A primary that we refuse for incompatible features that contradict it, where a sound copy of the
// same volume lacks them, has a damaged byte there, as e2fsck finds it: the volume is read through
// that copy, and named so.
void Ext2fsProcessor::ReadCopyWhereFeaturesAloneDiffer() {
  try {
    std::ignore = ext2::ParseSuperblock(superblock_, *this);
    return;
  } catch (const ErrorInSuperblock& error) {
    if (!error.Is(ErrorCode::kUnsupportedFsVersion)) return;
  }
  const std::optional<ext2::SuperblockCopy> copy = ext2::FindSuperblockCopy(*this, &superblock_);
  if (!copy) return;
  superblock_ = copy->superblock;
  descriptor_group_ = (copy->block - superblock_.first_data_block) / superblock_.blocks_per_group;
  kept_damage_ = Processor::format_message(CatalogueText(texts::kExt2SuperblockCopyRead),
                                           uint64_t{0}, uint64_t{copy->block})
                     .View();
}

// A primary superblock whose inode count is not the one its groups give, with no copy to read
// instead, is read with the groups' count, as the checker mends it: the volume is kept as it was
// read, and the count is named.
bool Ext2fsProcessor::TakeInodeCountOfGroups() {
  if (superblock_.magic != ext2::Superblock::kMagic || superblock_.blocks_per_group == 0 ||
      superblock_.first_data_block >= superblock_.blocks) {
    return false;
  }
  const uint64_t groups = DivideRoundingUp(superblock_.blocks - superblock_.first_data_block,
                                           superblock_.blocks_per_group.value());
  const uint64_t of_groups = groups * superblock_.inodes_per_group;
  // Groups past the volume's end say nothing of the count: the block count may be what is wrong.
  const uint64_t block_bytes = uint64_t{ext2_format::kMinBlockBytes}
                               << (superblock_.log_block_size % 32);
  if (of_groups == superblock_.inodes || of_groups > UINT32_MAX ||
      superblock_.blocks * block_bytes > fs_sectors() * sector_size()) {
    return false;
  }
  ext2::Superblock mended = superblock_;
  mended.inodes = static_cast<uint32_t>(of_groups);
  if (!ext2::IsSuperblockOf(mended, *this)) return false;
  kept_damage_ = Processor::format_message(CatalogueText(texts::kExt2InodeCountOfGroupsKept),
                                           uint64_t{superblock_.inodes}, of_groups)
                     .View();
  superblock_ = mended;
  return true;
}

// Descriptors that cannot be read or are damaged, where a copy of them is sound, are read through
// that copy, and named with it: the volume is saved by its used blocks, and its files are read out
// of the image through that copy too.
void Ext2fsProcessor::NameDescriptorCopy(const ext2::Geometry& geometry) {
  if (geometry.first_meta_group || descriptor_group_ != 0) return;
  ErrorRef lost;
  bool passed_over = false;
  try {
    ext2::WatchingSkips(passed_over, [&] {
      const ext2::Volume primary(*this, superblock_);
      return true;
    });
    return;
  } catch (const Error& error) {
    // Anything else is met again where the volume is read, and said there.
    if (!error.Is(ErrorCode::kRead) && !error.Is(ErrorCode::kGroupDescriptorCorrupted)) return;
    lost = error;
  }
  constexpr uint32_t kCopyGroups[] = {1, 3, 5, 7, 9, 25, 27, 49};
  for (const uint32_t group : kCopyGroups) {
    if (group >= geometry.Groups() || !geometry.HasSuper(group)) continue;
    try {
      ext2::Volume copy(*this, superblock_, group);
    } catch (const Error&) {
      continue;
    }
    const uint32_t block = geometry.GroupStart(group) + 1;
    descriptor_group_ = group;
    kept_damage_ =
        Processor::format_message(CatalogueText(texts::kExt2DescriptorsCopyRead),
                                  uint64_t{lost.Is(ErrorCode::kRead) || passed_over ? 1u : 0u},
                                  uint64_t{block})
            .View();
    return;
  }
}

bool Ext2fsProcessor::MayBeMine() const {
  try {
    if (ext2::HasSuperblockMagic(*this)) return true;
  } catch (const Common::Error& error) {
    // A primary that cannot be read may have a copy that can.
    if (!error.Is(ErrorCode::kRead) && !error.Is(FileError::kRead)) throw;
  }
  try {
    return ext2::FindSuperblockCopy(*this).has_value();
  } catch (const Common::Error&) {
    return false;
  }
}

void Ext2fsProcessor::TakeGeometry(const ext2::Geometry& geometry) {
  block_size_ = geometry.block_bytes / sector_size_;
  blocks_ = geometry.blocks;
  blocks_per_group_ = geometry.blocks_per_group;
  lone_tables_end_ = 0;
  fs_sectors_ = blocks_ * block_size_;
  inodes_ = geometry.Inodes();
  bytes_per_inode_ = geometry.BytesPerInode();
}

void Ext2fsProcessor::TakeSuperblock(const ext2::Superblock& superblock) {
  options_ = ext2::OptionsOf(superblock);
  identifier_ = superblock.uuid;
  std::ranges::copy(superblock.name, label_.begin());
}

void Ext2fsProcessor::ReadControlStructures(ReadMode mode, const PartitionParameters*) {
  volume_.emplace(*this, superblock_, descriptor_group_);
  lone_tables_end_ = volume_->geometry().Groups() == 1 ? LoneTablesEnd() : 0;
  ReadJournalSize();
  if (HasFlag(mode, ReadMode::kQuick)) return;
  volume_->ReadJournal();
  NameJournalAsRead();
  TakeSuperblock(volume_->superblock());
  // The scan's damage is named with the lost records that the volume was read around.
  try {
    scan_ = ext2::ScanVolume(*volume_);
  } catch (const Error& error) {
    ThrowWithKeptDamage(error, kept_damage_);
  }
  TakeScan();
  NameKeptByBlocks();
}

std::vector<UnreadRecordSector> Ext2fsProcessor::NameUnreadRecords(
    std::span<const uint64_t> sectors) {
  std::optional<ext2::Volume> volume(std::in_place, *this, superblock_, descriptor_group_);
  // The records as recovery would leave them, as the reading of the volume has them.
  if (superblock_.HasJournal()) {
    try {
      volume->ReadJournal();
    } catch (const Error& error) {
      if (error.Is(ErrorCode::kCanceled)) throw;
      // A journal that cannot be replayed leaves the tables as they lie.
      volume.emplace(*this, superblock_, descriptor_group_);
    }
  }
  return ext2::NameUnreadRecordSectors(*volume, sectors);
}

// Each in small, after what was read through a copy; a read again names them anew.
void Ext2fsProcessor::NameKeptByBlocks() {
  if (!read_damage_) read_damage_ = kept_damage_;
  kept_damage_ = *read_damage_;
  entries_damage_.clear();
  const auto add = [&](const Processor::String& text) {
    if (!kept_damage_.empty()) kept_damage_ += u"; ";
    if (!entries_damage_.empty()) entries_damage_ += u"; ";
    kept_damage_ += text.View();
    entries_damage_ += text.View();
  };
  uint64_t folders_told = 0;
  for (const ext2::KeptByItsBlocks& kept : scan_->kept_by_blocks) {
    folders_told += kept.is_folder ? 1 : 0;
    const TextId text = !kept.is_folder  ? texts::kExt2FileSizeBelowMapKept
                        : kept.size == 0 ? texts::kExt2FolderSizeZeroKept
                                         : texts::kExt2FolderSizeWrongKept;
    add(kept.size == 0 && kept.is_folder
            ? Processor::format_message(CatalogueText(text), kept.subject, kept.blocks,
                                        uint64_t{block_bytes()})
            : Processor::format_message(CatalogueText(text), kept.subject, kept.size, kept.blocks,
                                        uint64_t{block_bytes()}));
  }
  const uint64_t files_told = scan_->kept_by_blocks.size() - folders_told;
  if (scan_->whole_folder_count > folders_told) {
    add(Processor::format_message(CatalogueText(texts::kExt2WholeFoldersMore),
                                  uint64_t{scan_->whole_folder_count - folders_told}));
  }
  if (scan_->whole_file_count > files_told) {
    add(Processor::format_message(CatalogueText(texts::kExt2WholeFilesMore),
                                  uint64_t{scan_->whole_file_count - files_told}));
  }
  using enum ext2::WrongCount::Kind;
  for (const ext2::WrongCount& wrong : scan_->wrong_counts) {
    if (wrong.kind == kIndexFlag) {
      add(Processor::format_message(CatalogueText(texts::kExt2IndexFlagKept), wrong.subject));
      continue;
    }
    if (wrong.kind == kFolderIndex) {
      add(Processor::format_message(CatalogueText(texts::kExt2FolderIndexKept), wrong.subject,
                                    wrong.index_damage));
      continue;
    }
    if (wrong.kind == kAttributeReferences) {
      add(wrong.other ? Processor::format_message(
                            CatalogueText(texts::kExt2SharedAttributesCountKept), wrong.subject,
                            wrong.other_subject, uint64_t{wrong.block}, wrong.stored, wrong.counted)
                      : Processor::format_message(CatalogueText(texts::kExt2AttributesCountKept),
                                                  wrong.subject, uint64_t{wrong.block},
                                                  wrong.stored, wrong.counted));
      continue;
    }
    add(Processor::format_message(
        CatalogueText(wrong.kind == kLinks ? texts::kExt2LinkCountWrongKept
                                           : texts::kExt2BlockCountWrongKept),
        wrong.subject, wrong.stored, wrong.counted));
  }
  if (scan_->wrong_count_count > scan_->wrong_counts.size()) {
    add(Processor::format_message(CatalogueText(texts::kExt2WrongCountsMore),
                                  uint64_t{scan_->wrong_count_count - scan_->wrong_counts.size()}));
  }
}

void Ext2fsProcessor::ReadJournalSize() {
  const std::optional<uint32_t> index = volume_->JournalInode();
  if (!index) return;
  const ext2::Inode inode = volume_->ReadInode(*index);
  if (inode.type() != ext2::FileType::kRegular || inode.links == 0) return;
  journal_size_ = DivideRoundingUp(inode.Size(), block_bytes());
  journal_block_count_ = inode.block_count / (block_bytes() / ext2::Inode::kCountUnit);
}

void Ext2fsProcessor::TakeScan() {
  free_blocks_ = scan_->free_blocks;
  bad_blocks_ = scan_->bad_blocks;
  used_data_blocks_ = scan_->data_blocks.Count();
  free_inodes_ = inodes_ - scan_->used_inodes.Count();
  safe_end_ = scan_->safe_end;
  files_ = scan_->files;
  directories_ = scan_->directories;
  file_bytes_ = scan_->file_bytes;
  special_ = scan_->special;
  large_files_ = scan_->large_files;
  state_flags_ |= scan_->state_flags;
}

void Ext2fsProcessor::GetBitmap(Bitmap& used_blocks) {
  ext2::Volume volume(*this, superblock_, descriptor_group_);
  used_blocks = volume.ReadBlockBitmap();
  volume.ReadJournal();
  if (!volume.journal().empty()) used_blocks |= volume.ReadBlockBitmap();
  ext2::CheckBlockBitmap(used_blocks, volume.metadata());

  const ext2::Geometry& geometry = volume.geometry();
  // The copies of a sound volume are written anew from its superblock where it is restored. One
  // with lost primary records keeps every copy as it was read, that read through among them, for
  // its restore gives it back so and writes none: a copy that was lost stays lost, as it was.
  for (uint32_t group = 1; group < geometry.Groups() && descriptor_group_ == 0; ++group) {
    const uint32_t start = geometry.GroupStart(group);
    used_blocks.SetRange(start, start + geometry.GroupOverhead(group), false);
  }
  // Those of meta groups lie among the copies.
  for (uint32_t i = 0; i < geometry.AllDescriptorBlocks(); ++i) {
    used_blocks.SetBit(geometry.DescriptorBlock(i));
  }
}

void Ext2fsProcessor::GetPartitionInformation(PartitionParameters& information) const {
  FSProcessor::GetPartitionInformation(information);
  information.options = options_;
  information.inode_size = sizeof(ext2::Inode);
  information.inodes = inodes_;
  information.bytes_per_inode = bytes_per_inode_;
  information.free_inodes = free_inodes_;
  information.hard_links = special_.hard_links;
  information.symbolic_links = special_.symbolic_links;
  information.block_devices = special_.block_devices;
  information.character_devices = special_.character_devices;
  information.sockets = special_.sockets;
  information.fifos = special_.fifos;
  information.journal_size = journal_size_;
  information.safe_end_sectors = safe_end_ * block_size_;
  information.used_data_blocks = used_data_blocks_;
  information.journal_block_count = journal_block_count_;
  information.large_files = large_files_;
  information.blocks_per_group = blocks_per_group_;
  information.lone_tables_end = lone_tables_end_;
}

void Ext2fsProcessor::SetPartitionInformation(const PartitionParameters& information) {
  FSProcessor::SetPartitionInformation(information);
  options_ = information.options;
  inodes_ = information.inodes;
  bytes_per_inode_ = information.bytes_per_inode;
  free_inodes_ = information.free_inodes;
  special_ = {.hard_links = information.hard_links,
              .symbolic_links = information.symbolic_links,
              .block_devices = information.block_devices,
              .character_devices = information.character_devices,
              .sockets = information.sockets,
              .fifos = information.fifos};
  journal_size_ = information.journal_size;
  safe_end_ = information.safe_end_sectors / block_size_;
  used_data_blocks_ = information.used_data_blocks;
  journal_block_count_ = information.journal_block_count;
  large_files_ = information.large_files;
  blocks_per_group_ = information.blocks_per_group;
  lone_tables_end_ = information.lone_tables_end;
}

}  // namespace resizer
