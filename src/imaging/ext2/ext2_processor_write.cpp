// The writing half of Ext2fsProcessor.
#include <bit>

#include "imaging/ext2/ext2_processor.h"
#include "imaging/ext2/format.h"
#include "imaging/ext2/resize.h"
#include "imaging/volume/errors.h"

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
  // A dry run cannot know how far the start will have to move.
  const uint32_t margin = from && !device_ ? block_size_ - 1 : 0;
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
  std::optional<ext2::Geometry> geometry = ext2::CalculateGeometry(room, demand);
  if (!geometry) Throw(ErrorCode::kResizeImpossible);
  // A volume of one group has no spare superblock, so in place its superblock and the descriptors
  // behind it, which a cut can part, must name the same tables before and after: the inode table
  // keeps its size, or the resize cannot be made safe.
  if (from && from->volume_ && geometry->Groups() == 1 && Overlaps(*from) &&
      from->start_sector_ == start_sector_) {
    const ext2::Geometry& old = from->volume_->geometry();
    if (old.Groups() == 1 && old.inode_table_blocks != geometry->inode_table_blocks) {
      if (parameters.BytesPerInode != 0 && parameters.BytesPerInode != from->bytes_per_inode_) {
        Throw(ErrorCode::kResizeImpossible);
      }
      demand.table_blocks = old.inode_table_blocks;
      geometry = ext2::CalculateGeometry(room, demand);
      if (!geometry || geometry->Groups() != 1) Throw(ErrorCode::kResizeImpossible);
    }
  }

  blueprint_.geometry = *geometry;
  TakeGeometry(*geometry);
  fs_sectors_ += margin;
  free_inodes_ = inodes_ - demand.inodes;
  if (blueprint_.new_journal_size != 0 && !parameters.MinimizeSize) GrowNewJournal();
  free_blocks_ = blocks_ - geometry->Overhead() - used_data_blocks_;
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
  const ext2::Volume volume(*this, superblock_);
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
