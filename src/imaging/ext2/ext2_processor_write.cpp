// The writing half of Ext2fsProcessor.
#include <bit>

#include "imaging/ext2/ext2_processor.h"
#include "imaging/ext2/format.h"
#include "imaging/ext2/resize.h"
#include "imaging/volume/errors.h"
#include "runtime/base/arithmetic.h"

namespace resizer {
namespace {

using namespace fs_option;

constexpr uint32_t kDefaultOptions = kSparseSuper | kFileType | kDirIndex;
constexpr uint32_t kSelectableOptions = kDefaultOptions | kDirPrealloc;
constexpr uint32_t kCarriedOptions = kSelectableOptions | kExtendedAttributes;

constexpr uint32_t kUsualBlockBytes = 4096;
constexpr uint64_t kSmallVolumeBytes = 512 * kMiB;
constexpr uint32_t kMinJournalSize = 1024;
constexpr size_t kCopyBatchBlocks = 256;

uint32_t PreferredJournalSize(uint32_t volume_blocks) {
  if (volume_blocks < 0x8000) return kMinJournalSize;
  return volume_blocks < 0x40000 ? 4096 : 8192;
}

bool IsValidBlockSize(uint32_t bytes) {
  return std::has_single_bit(bytes) && bytes >= ext2::kMinBlockBytes &&
         bytes <= ext2::kMaxBlockBytes;
}

Ext2fsProcessor& AsExtSource(FSProcessor& source) {
  auto* ext_source = dynamic_cast<Ext2fsProcessor*>(&source);
  if (!ext_source) Throw(ErrorCode::kResizeImpossible);
  return *ext_source;
}

}  // namespace

void Ext2fsProcessor::CalculateParameters(const FormatParameters& parameters, FSProcessor* source) {
  const Ext2fsProcessor* from = source ? &AsExtSource(*source) : nullptr;
  blueprint_.has_journal = GetType() == FsType::kExt3;
  ChooseOptions(parameters, from);
  ChooseBlockSize(parameters, from);

  ext2::Demand demand{.inodes = ext2::kMinReservedInodes + 1,
                      .bytes_per_inode = parameters.BytesPerInode,
                      .minimize = parameters.MinimizeSize};
  // A dry run cannot know how far the start will have to move, but in place it stays.
  const uint32_t margin = from && !device_ && !parameters.InPlace ? block_size_ - 1 : 0;
  if (from) {
    AlignWith(*from, parameters);
    TakeOver(*from, parameters);
    demand.inodes = from->inodes_ - from->free_inodes_;
    if (demand.bytes_per_inode == 0) demand.bytes_per_inode = from->bytes_per_inode_;
  } else {
    used_data_blocks_ = directories_ = ext2::kNewDirectories;
  }
  if (parameters.SetVolumeLabel) SetLabel(parameters.VolumeLabel);
  if (blueprint_.has_journal && (!from || from->GetType() != FsType::kExt3)) {
    SetNewJournalSize(kMinJournalSize);
  }
  demand.data_blocks = used_data_blocks_;

  const ext2::Geometry room{.block_bytes = block_bytes(),
                            .blocks = (fs_sectors_ - std::min(margin, fs_sectors_)) / block_size_,
                            .sparse_super = (options_ & kSparseSuper) != 0};
  if (room.blocks <= room.FirstDataBlock()) Throw(ErrorCode::kFormatImpossible);
  // A plan, which knows no devices, is told whether the copy works in place.
  const bool in_place = from && (device_ ? Overlaps(*from) && from->start_sector_ == start_sector_
                                         : parameters.InPlace);
  // The volumes that we write have no meta groups, whose descriptors and spare superblocks lie
  // elsewhere than ours. Over the source's own blocks the copy would then rewrite the source's
  // group tables where they lie, and a cut would leave neither volume whole: it is refused, before
  // anything is written, while a copy to another place leaves the source untouched.
  const bool over_source = from && (device_ ? Overlaps(*from) : parameters.InPlace);
  if (over_source && (from->options_ & kMetaBlockGroups) != 0) {
    ThrowCausedBy(ErrorCode::kResizeImpossible, MakeError(ErrorCode::kUnsupportedFsVersion));
  }
  std::optional<ext2::Geometry> geometry;
  // In place, groups of the source's size keep their tables where they lie, while groups of
  // another size would put theirs over the source's, which a cut then leaves half rewritten. Where
  // the data does not fit those groups, the groups take the largest size, as a plan that does not
  // know the source's groups has them.
  if (in_place && from->blocks_per_group_ != 0) {
    const uint32_t old_per_group = from->blocks_per_group_;
    const uint32_t old_groups = (from->blocks_ - room.FirstDataBlock() - 1) / old_per_group + 1;
    if (old_groups > 1 && old_per_group < ext2::MaxBlocksPerGroup(block_bytes())) {
      ext2::Demand kept = demand;
      kept.blocks_per_group = old_per_group;
      geometry = ext2::CalculateGeometry(room, kept);
      if (geometry) demand = kept;
    }
  }
  if (!geometry) geometry = ext2::CalculateGeometry(room, demand);
  if (!geometry) Throw(ErrorCode::kResizeImpossible);
  // A volume of one group has no spare superblock, so in place its superblock and the descriptors
  // behind it, which a cut can part, must name the same tables before and after: the inode table
  // keeps its size, or the resize cannot be made safe.
  const std::optional<uint32_t> old_table = in_place ? from->LoneInodeTableBlocks() : std::nullopt;
  if (old_table && geometry->Groups() == 1 && *old_table != geometry->inode_table_blocks) {
    if (parameters.BytesPerInode != 0 && parameters.BytesPerInode != from->bytes_per_inode_) {
      Throw(ErrorCode::kResizeImpossible);
    }
    demand.table_blocks = *old_table;
    geometry = ext2::CalculateGeometry(room, demand);
    if (!geometry || geometry->Groups() != 1) Throw(ErrorCode::kResizeImpossible);
  }
  // Nor can its tables move, so the volume must still hold them where they lie.
  if (old_table && geometry->Groups() == 1) {
    const uint32_t tables_end = from->LoneTablesEnd();
    if (tables_end > room.blocks) Throw(ErrorCode::kResizeImpossible);
    if (geometry->blocks < tables_end) {
      geometry->blocks = tables_end;
      geometry->blocks_per_group = RoundUp(
          std::max(geometry->InodesPerGroup(), geometry->blocks - geometry->FirstDataBlock()), 8u);
    }
  }

  blueprint_.geometry = *geometry;
  TakeGeometry(*geometry);
  fs_sectors_ += margin;
  free_inodes_ = inodes_ - demand.inodes;
  if (blueprint_.new_journal_size != 0 && !parameters.MinimizeSize) GrowNewJournal();
  free_blocks_ = blocks_ - geometry->Overhead() - used_data_blocks_;
}

uint32_t Ext2fsProcessor::LoneTablesEnd() const {
  if (volume_) {
    const ext2::GroupDescriptor descriptor = volume_->Descriptor(0);
    const uint32_t table_blocks = volume_->geometry().inode_table_blocks;
    // Tables apart from each other are not kept where they lie.
    if (descriptor.inode_bitmap != descriptor.block_bitmap + 1 ||
        descriptor.inode_table != descriptor.block_bitmap + 2) {
      return UINT32_MAX;
    }
    return std::min<uint64_t>(uint64_t{descriptor.inode_table} + table_blocks, UINT32_MAX);
  }
  if (lone_tables_end_ != 0) return lone_tables_end_;
  // What an image recalls holds no place of the tables. Those of mke2fs follow the superblock,
  // the descriptor block and the descriptor blocks kept for growth, which the resize inode's block
  // of pointers lists.
  const uint32_t growth =
      (options_ & kResizeInode) != 0 ? block_bytes() / static_cast<uint32_t>(sizeof(le32)) : 0;
  const uint32_t table_blocks = inodes_ / (block_bytes() / sizeof(ext2::Inode));
  return ext2::kSuperblockOffset / block_bytes() + 2 + growth + 2 + table_blocks;
}

std::optional<uint32_t> Ext2fsProcessor::LoneInodeTableBlocks() const {
  if (volume_) {
    const ext2::Geometry& geometry = volume_->geometry();
    return geometry.Groups() == 1 ? std::optional(geometry.inode_table_blocks) : std::nullopt;
  }
  // What an image recalls holds no size of the groups: a volume that fits one group of the
  // largest size is then taken for one, as this program and mke2fs lay such a volume out.
  const uint32_t first_data_block = ext2::kSuperblockOffset / block_bytes();
  const uint32_t per_group =
      blocks_per_group_ != 0 ? blocks_per_group_ : ext2::MaxBlocksPerGroup(block_bytes());
  if (blocks_ <= first_data_block || blocks_ - first_data_block > per_group) return std::nullopt;
  return inodes_ / (block_bytes() / sizeof(ext2::Inode));
}

void Ext2fsProcessor::ChooseOptions(const FormatParameters& parameters,
                                    const Ext2fsProcessor* source) {
  options_ = source ? source->options_ & kCarriedOptions : kDefaultOptions;
  if (source && source->large_files_) options_ |= kLargeFile;
  const uint32_t given = parameters.FSOptionsMask & kSelectableOptions;
  options_ = blueprint_.options = (options_ & ~given) | (parameters.FSOptions & given);
}

void Ext2fsProcessor::ChooseBlockSize(const FormatParameters& parameters,
                                      const Ext2fsProcessor* source) {
  const uint32_t asked = parameters.BlockSize * sector_size_;
  const bool small =
      parameters.MinimizeSize || uint64_t{fs_sectors_} * sector_size_ < kSmallVolumeBytes;
  uint32_t bytes = asked;
  if (source) {
    bytes = source->block_bytes();
  } else if (asked == 0) {
    bytes =
        small ? std::clamp(sector_size_, ext2::kMinBlockBytes, kUsualBlockBytes) : kUsualBlockBytes;
  }
  if (!IsValidBlockSize(bytes) || bytes % sector_size_ != 0 || (asked != 0 && asked != bytes)) {
    Throw(source ? ErrorCode::kResizeImpossible : ErrorCode::kFormatImpossible);
  }
  block_size_ = bytes / sector_size_;
}

void Ext2fsProcessor::AlignWith(const Ext2fsProcessor& source, const FormatParameters& parameters) {
  if (!Overlaps(source)) return;
  if (source.bad_blocks_ != 0) Throw(ErrorCode::kBadBlocks);
  const uint32_t shift = (source.start_sector_ - start_sector_) % block_size_;
  if (shift != 0 && (parameters.DisableFitting || shift >= partition_sectors_)) {
    Throw(ErrorCode::kResizeImpossible);
  }
  start_sector_ += shift;
  partition_sectors_ -= shift;
  fs_sectors_ -= shift;
}

void Ext2fsProcessor::TakeOver(const Ext2fsProcessor& source, const FormatParameters& parameters) {
  CopyFileCounters(source);
  special_ = source.special_;
  large_files_ = source.large_files_;
  state_flags_ = source.state_flags_ & fs_state::kBadSymbolicLink;
  label_ = source.label_;
  if (!parameters.NewSerialNumber) identifier_ = source.identifier_;
  blueprint_.reserved_inodes = source.superblock_.ReservedInodes();

  used_data_blocks_ = source.used_data_blocks_;
  if (blueprint_.has_journal) {
    journal_size_ = source.journal_size_;
    journal_block_count_ = source.journal_block_count_;
  } else {
    used_data_blocks_ -= std::min(used_data_blocks_, source.journal_block_count_);
  }
}

void Ext2fsProcessor::SetNewJournalSize(uint32_t size) {
  used_data_blocks_ -= journal_block_count_;
  journal_size_ = blueprint_.new_journal_size = size;
  journal_block_count_ = ext2::JournalBlockCount(size, block_bytes() / sizeof(le32));
  used_data_blocks_ += journal_block_count_;
}

// The smallest journal is known to fit.
void Ext2fsProcessor::GrowNewJournal() {
  const uint32_t room = blocks_ - blueprint_.geometry.Overhead();
  SetNewJournalSize(PreferredJournalSize(blocks_));
  while (used_data_blocks_ > room) SetNewJournalSize(journal_size_ / 2);
}

void Ext2fsProcessor::SetLabel(const LabelBytes& label) {
  label_ = {};
  std::copy_n(label.begin(), superblock_.name.size(), label_.begin());
}

void Ext2fsProcessor::Format() { ext2::FormatExt2(*this, blueprint_); }

void Ext2fsProcessor::Resize(FSProcessor& source) {
  Ext2fsProcessor& from = AsExtSource(source);
  const uint32_t gained =
      ext2::ResizeExt2(from, from.volume_.value(), from.scan_.value(), *this, blueprint_);
  if ((gained & kResizeInode) != 0) --free_blocks_;
  options_ |= gained;
}

void Ext2fsProcessor::UpdateBootRecord(const FormatParameters&) {
  ReadSuperblock();
  // Restored as it was read, with the copies that its image kept.
  if (descriptor_group_ != 0) return;
  const ext2::Volume volume(*this, superblock_, descriptor_group_);
  BlockWriter writer(*this, kCopyBatchBlocks);
  for (uint32_t group = 1; group < volume.geometry().Groups(); ++group) {
    ext2::WriteGroupCopies(writer, volume.geometry(), group, superblock_,
                           volume.descriptor_blocks());
  }
  writer.Write();
}

void Ext2fsProcessor::ApplyVolumeLabel(const FormatParameters& parameters) {
  if (!parameters.SetVolumeLabel) return;
  SetLabel(parameters.VolumeLabel);
  std::copy_n(label_.begin(), superblock_.name.size(), superblock_.name.begin());
  DisableCancel();
  ext2::StoreSuperblock(*this, superblock_);
}

}  // namespace resizer
