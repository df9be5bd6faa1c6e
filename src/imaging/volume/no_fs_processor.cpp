#include "imaging/volume/no_fs_processor.h"

#include "disks/md/member_superblock.h"
#include "imaging/volume/boot_record.h"
#include "imaging/volume/errors.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"

namespace resizer {
namespace {

constexpr uint64_t kChunkBytes = 16 * kMiB;
constexpr uint64_t kMinSectorsInChunk = 64;
// Reaches past the ReiserFS superblock at 64 KiB.
constexpr uint32_t kWipedHeadBytes = 68 * kKiB;
// NTFS keeps its backup boot sector there.
constexpr uint32_t kWipedTailBytes = kBootSectorSize;
// Where an NTFS boot sector counts the sectors of its volume, which its spare follows.
constexpr size_t kNtfsSectorsOffset = 0x28;
// Where a FAT boot sector counts its reserved sectors and the sectors of a FAT of FAT12 or FAT16,
// and where that of FAT32, whose count there is 0, names its backup boot sector.
constexpr size_t kFatReservedOffset = 0x0E;
constexpr size_t kFatSmallTableOffset = 0x16;
constexpr size_t kFat32BackupOffset = 0x32;

bool HasBootParameterBlock(FsType type) {
  return type == FsType::kNtfs || type == FsType::kHpfs || IsFat(type);
}

}  // namespace

void NoFSProcessor::CalculateParameters(const FormatParameters& parameters, FSProcessor* source) {
  if (parameters.BlockSize > 1) Throw(ErrorCode::kFormatImpossible);
  if (source) {
    FitTo(*source);
    const auto* raw = dynamic_cast<const NoFSProcessor*>(source);
    has_boot_sector_ = raw ? raw->has_boot_sector_ : HasBootParameterBlock(source->GetType());
    ntfs_ = raw ? raw->ntfs_ : source->GetType() == FsType::kNtfs;
    fat_ = raw ? raw->fat_ : IsFat(source->GetType());
  } else {
    if (parameters.MinimizeSize) fs_sectors_ = 1;
    free_blocks_ = fs_sectors_;
  }
  blocks_ = fs_sectors_;
  hidden_sectors_ = start_sector_ - parameters.ExtPartitionStart;
  keep_geometry_ = parameters.DoNotFixGeometry;
}

void NoFSProcessor::FitTo(const FSProcessor& source) {
  const uint32_t smaller = std::min(sector_size_, source.sector_size());
  const uint32_t larger = std::max(sector_size_, source.sector_size());
  const uint64_t sectors =
      DivideRoundingUp(uint64_t{source.fs_sectors()} * source.sector_size(), sector_size_);
  if (larger % smaller != 0 || sectors > fs_sectors_) Throw(ErrorCode::kResizeImpossible);
  fs_sectors_ = sectors;
}

void NoFSProcessor::SetPartitionInformation(const PartitionParameters& information) {
  fs_sectors_ = blocks_ = information.partition_sectors;
  sector_size_ = information.sector_size;
  if (fs_sectors_ == 0 || sector_size_ == 0) ThrowInternal("invalid FS NONE partition information");
  has_boot_sector_ = HasBootParameterBlock(information.type);
  ntfs_ = information.type == FsType::kNtfs;
  fat_ = IsFat(information.type);
}

void NoFSProcessor::Resize(FSProcessor& source) {
  placement_tag_ = source.placement_tag();
  if (IsOnSameDevice(source) && start_sector_ == source.start_sector()) {
    FixBootSector();
    MoveArraySuperblock(source);
    return;
  }
  CopySectors(source);
  if (sector_size_ == kBootSectorSize && source.sector_size() == kBootSectorSize) {
    MovePlacementTag(source);
    UpdateBootSectorCopy();
  }
  UpdateNtfsSpare();
  UpdateFatBackup();
  MoveArraySuperblock(source);
}

void NoFSProcessor::MoveArraySuperblock(const FSProcessor& source) {
  if (sector_size_ != source.sector_size()) return;
  if (const ErrorRef error = Fdisk::MD::MoveMemberSuperblock(
          *device_, start_sector_, source.fs_sectors(), partition_sectors_)) {
    ThrowCausedBy(ErrorCode::kWrite, error);
  }
}

void NoFSProcessor::CopySectors(const FSProcessor& source) {
  const uint64_t unit = std::max(sector_size_, source.sector_size());
  const uint64_t total = uint64_t{fs_sectors_} * sector_size_;
  const uint64_t chunk_bytes = std::max(kMinSectorsInChunk, kChunkBytes / unit) * unit;
  const uint64_t chunks = DivideRoundingUp(total, chunk_bytes);
  // Going forwards would overwrite sectors that have not been read yet.
  const bool backwards = Overlaps(source) && source.start_sector() < start_sector_;

  AlignedBuffer buffer(std::min(chunk_bytes, total));
  sectors_to_copy_ = fs_sectors_;
  for (uint64_t i = 0; i < chunks; ++i) {
    const uint64_t offset = (backwards ? chunks - 1 - i : i) * chunk_bytes;
    CopyChunk(source, offset, buffer.span().first(std::min(chunk_bytes, total - offset)));
    ReportProgress();
  }
}

void NoFSProcessor::CopyChunk(const FSProcessor& source, uint64_t offset, ByteSpan chunk) {
  const uint64_t source_bytes = uint64_t{source.fs_sectors()} * source.sector_size();
  const size_t present = std::min<uint64_t>(chunk.size(), source_bytes - offset);
  source.ReadSectors(offset / source.sector_size(), chunk.first(present));
  std::ranges::fill(chunk.subspan(present), 0);
  if (offset == 0 && has_boot_sector_) SetBootGeometry(chunk, GetGeometry(), hidden_sectors_);
  WriteSectors(offset / sector_size_, chunk);
}

void NoFSProcessor::MovePlacementTag(const FSProcessor& source) {
  for (uint32_t& sector : placement_tag_) {
    const bool inside =
        sector >= source.start_sector() && sector - source.start_sector() < source.fs_sectors();
    if (sector != 0 && inside) sector += start_sector_ - source.start_sector();
  }
}

void NoFSProcessor::UpdateBootSectorCopy() {
  uint32_t& copy = placement_tag_.front();
  if (copy <= start_sector_ || copy - start_sector_ >= fs_sectors_) return;
  AlignedBuffer sector = LoadSectors(copy - start_sector_, 1);
  if (!IsBootSector(sector)) {
    copy = 0;
  } else if (has_boot_sector_) {
    SetBootGeometry(sector, GetGeometry(), start_sector_);
    WriteSectors(copy - start_sector_, sector);
  }
}

void NoFSProcessor::Format() {
  const uint32_t head = std::min(fs_sectors_, DivideRoundingUp(kWipedHeadBytes, sector_size_));
  const uint32_t tail =
      std::min(fs_sectors_ - head, DivideRoundingUp(kWipedTailBytes, sector_size_));
  WriteSectors(0, AlignedBuffer(head * sector_size_));
  if (tail != 0) WriteSectors(fs_sectors_ - tail, AlignedBuffer(tail * sector_size_));
}

void NoFSProcessor::UpdateBootRecord(const FormatParameters& parameters) {
  hidden_sectors_ = start_sector_ - parameters.ExtPartitionStart;
  keep_geometry_ = parameters.DoNotFixGeometry;
  FixBootSector();
}

void NoFSProcessor::FixBootSector() {
  if (keep_geometry_ || !has_boot_sector_) return;
  AlignedBuffer sector = LoadSectors(0, 1);
  SetBootGeometry(sector, GetGeometry(), hidden_sectors_);
  WriteSectors(0, sector);
  UpdateNtfsSpare();
  UpdateFatBackup();
}

// NTFS keeps a spare of its boot sector right after the sectors that it counts, and the checkers
// look for it in the last sector of the partition. A partition that grew around the volume has
// that sector past the copied ones; one that a shrink left a few sectors longer than its volume
// has it among them, holding the spare that the copy brought along, which names the old place.
// Both places get the boot sector as it now reads, with its new place and geometry; the sectors
// behind the spare are no part of the volume.
void NoFSProcessor::UpdateNtfsSpare() {
  if (!ntfs_ || sector_size_ != kBootSectorSize) return;
  const AlignedBuffer boot = LoadSectors(0, 1);
  if (!IsBootSector(boot)) return;
  const uint64_t counted = LoadRecord<le64>(boot.span(), kNtfsSectorsOffset);
  if (counted < fs_sectors_) WriteSectors(static_cast<uint32_t>(counted), boot);
  const uint32_t last = std::max(partition_sectors_, fs_sectors_) - 1;
  if (last > counted) WritePartitionSectors(last, boot);
}

// FAT32 keeps a backup of its boot sector among its reserved sectors, which fsck.fat compares with
// the boot sector: it gets the place and geometry that the boot sector now tells.
void NoFSProcessor::UpdateFatBackup() {
  if (!fat_ || !has_boot_sector_) return;
  const AlignedBuffer boot = LoadSectors(0, 1);
  if (!IsBootSector(boot) || LoadRecord<le16>(boot.span(), kFatSmallTableOffset) != 0) return;
  const uint32_t reserved = LoadRecord<le16>(boot.span(), kFatReservedOffset);
  const uint32_t backup = LoadRecord<le16>(boot.span(), kFat32BackupOffset);
  if (backup == 0 || backup >= reserved || backup >= fs_sectors_) return;
  AlignedBuffer copy = LoadSectors(backup, 1);
  if (!IsBootSector(copy)) return;
  const auto told = LoadRecord<BootParameterBlock>(boot.span());
  const auto kept = LoadRecord<BootParameterBlock>(copy.span());
  if (kept.geometry == told.geometry && kept.hidden_sectors == told.hidden_sectors) return;
  SetBootGeometry(copy, told.geometry, told.hidden_sectors);
  WriteSectors(backup, copy);
}

}  // namespace resizer
