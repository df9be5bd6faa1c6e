// The writing half of the NTFS processor.

#include "imaging/ntfs/format.h"
#include "imaging/ntfs/ntfs_processor.h"
#include "imaging/ntfs/resize.h"

namespace resizer {
namespace {

constexpr uint32_t kSmallestLogSectors = 2 * kMiB / ntfs::kSectorSize;
constexpr uint32_t kLargestLogSectors = 64 * kMiB / ntfs::kSectorSize;
constexpr uint32_t kLogStepSectors = 16 * kKiB / ntfs::kSectorSize;

uint32_t DefaultClusterSectors(uint32_t volume_sectors) {
  const uint64_t bytes = uint64_t{volume_sectors} * ntfs::kSectorSize;
  if (bytes < 512 * kMiB) return 1;
  if (bytes < kGiB) return 2;
  return bytes < 2 * kGiB ? 4 : 8;
}

// The table of a volume whose clusters become 2^shift times as large.
RequiredClusters RescaleRequired(const RequiredClusters& old, int shift) {
  RequiredClusters required{};
  for (int entry = 0; entry < std::ssize(required) - std::max(shift, 0); ++entry) {
    const int old_entry = entry + shift;
    required[entry] = old_entry >= 0 ? old[old_entry] : old[0] << -old_entry;
  }
  return required;
}

const NTFSProcessor& AsNtfs(const FSProcessor& source) {
  const auto* processor = dynamic_cast<const NTFSProcessor*>(&source);
  if (!processor) Throw(ErrorCode::kResizeImpossible);
  return *processor;
}

}  // namespace

void NTFSProcessor::CalculateParameters(const FormatParameters& parameters, FSProcessor* source) {
  if (sector_size_ != ntfs::kSectorSize) Throw(ErrorCode::kFormatImpossible);
  if (source) {
    TakeFromSource(parameters, AsNtfs(*source));
  } else {
    TakeFormatDefaults(parameters);
  }
  FitToPlacement(parameters.MinimizeSize,
                 source ? ErrorCode::kResizeImpossible : ErrorCode::kFormatImpossible);
  hidden_sectors_ = start_sector_ - parameters.ExtPartitionStart;
  if (parameters.SetVolumeLabel) label_ = parameters.VolumeLabel;
  std::fill(identifier_.begin() + sizeof(ntfs::BootSector::serial), identifier_.end(), 0);
  Publish();
}

void NTFSProcessor::TakeFormatDefaults(const FormatParameters& parameters) {
  uint32_t size = parameters.BlockSize;
  if (size == 0) size = parameters.MinimizeSize ? 1 : DefaultClusterSectors(fs_sectors_);
  if (!ntfs::IsUnitSize(size)) Throw(ErrorCode::kFormatImpossible);

  const ntfs::NewLayout layout(size);
  geometry_ = {.cluster_sectors = size,
               .record_sectors = ntfs::kNewRecordSectors,
               .mft_cluster = layout.mft.lcn,
               .mirror_cluster = layout.mirror.lcn};
  records_ = ntfs::NewMftRecords(size);
  contents_.counters.free_records = records_ - ntfs::kFirstUserRecord;
  boot_clusters_ = layout.boot.length;
  for (size_t shift = 0; size << shift <= ntfs::kLargestUnitSectors; ++shift) {
    contents_.counters.required[shift] = ntfs::NewLayout(size << shift).required_clusters();
  }
}

void NTFSProcessor::TakeFromSource(const FormatParameters& parameters,
                                   const NTFSProcessor& source) {
  if (source.bad_blocks_ != 0 && Overlaps(source)) Throw(ErrorCode::kBadBlocks);
  // A volume read through a copy is fitted onto another place only: in its own, the new volume
  // would take the copy's word over what lies there.
  if (Overlaps(source)) source.RefuseChangeOfCopyRead();
  const uint32_t old_size = source.block_size_;
  const uint32_t size = parameters.BlockSize != 0 ? parameters.BlockSize : old_size;
  const uint32_t odd_compression = source.state_flags_ & fs_state::kOddCompressionUnit;
  if (!ntfs::IsUnitSize(size) || (size > old_size && odd_compression != 0)) {
    Throw(ErrorCode::kResizeImpossible);
  }
  geometry_ = {.cluster_sectors = size, .record_sectors = source.geometry_.record_sectors};
  records_ = source.records_;
  boot_clusters_ = DivideRoundingUp(source.boot_clusters_ * old_size, size);

  ntfs::Counters& counters = contents_.counters = source.contents_.counters;
  counters.state_flags = odd_compression;
  counters.bad_clusters = 0;
  counters.middle_boot_copy = false;
  counters.required =
      RescaleRequired(counters.required, std::countr_zero(size) - std::countr_zero(old_size));

  label_ = source.label_;
  keep_alignment_ = parameters.DisableFitting;
  if (!parameters.NewSerialNumber) identifier_ = source.identifier_;
}

void NTFSProcessor::FitToPlacement(bool minimize, ErrorCode if_too_small) {
  const uint32_t size = geometry_.cluster_sectors;
  if (fs_sectors_ <= size) Throw(ErrorCode::kFormatImpossible);
  // The last sector stays outside the clusters, for the copy of the boot sector.
  geometry_.clusters = (fs_sectors_ - 1) / size;

  ntfs::Counters& counters = contents_.counters;
  counters.log_clusters = kSmallestLogSectors / size;
  const uint64_t fixed =
      uint64_t{counters.log_clusters} + counters.required[0] + geometry_.BitmapClusters(records_);
  const uint64_t used = fixed + geometry_.BitmapClusters(geometry_.clusters);
  if (used > geometry_.clusters) Throw(if_too_small);
  if (!minimize) {
    counters.free_clusters = geometry_.clusters - used;
    GrowLog();
    return;
  }
  uint32_t bitmap = 1;  // it must cover itself too
  while (geometry_.BitmapClusters(fixed + bitmap) != bitmap) {
    bitmap = geometry_.BitmapClusters(fixed + bitmap);
  }
  geometry_.clusters = fixed + bitmap;
  counters.free_clusters = 0;
  fs_sectors_ = geometry_.sectors() + 1;
}

// Towards a hundredth of the volume, but by no more than half of that.
void NTFSProcessor::GrowLog() {
  ntfs::Counters& counters = contents_.counters;
  const uint32_t size = geometry_.cluster_sectors;
  const uint32_t wanted = std::clamp(DivideRoundingUp(geometry_.clusters, 100u),
                                     counters.log_clusters, kLargestLogSectors / size);
  const uint32_t step = std::max(kLogStepSectors / size, 1u);
  const uint32_t most =
      std::min(DivideRoundingUp(geometry_.clusters, 200u), wanted - counters.log_clusters);
  const uint32_t growth = std::min(RoundUp(most, step), RoundDown(counters.free_clusters, step));
  counters.log_clusters += growth;
  counters.free_clusters -= growth;
}

void NTFSProcessor::WriteBootSectors(ntfs::BootSector boot, uint32_t index_block_sectors,
                                     const std::function<void()>& before_first, bool spare_last,
                                     const std::function<void()>& after) {
  geometry_.StoreIn(boot, index_block_sectors);
  boot.geometry = GetGeometry();
  boot.hidden_sectors = hidden_sectors_;
  std::copy_n(identifier_.begin(), boot.serial.size(), boot.serial.begin());
  AlignedBuffer sector(ntfs::kSectorSize);
  StoreRecord(sector, 0, boot);
  // The spare lies beyond what the volume has been until the first one tells the new size; where
  // it lies on what the old volume still uses, it waits for the first one, which switches over.
  if (!spare_last) WriteSectors(fs_sectors_ - 1, sector);
  if (before_first) before_first();
  WriteSectors(0, sector);
  if (spare_last) WriteSectors(fs_sectors_ - 1, sector);
  if (after) after();
  ReportProgress();
}

void NTFSProcessor::Format() {
  ntfs::WriteNewVolume(*this, geometry_, contents_.counters.log_clusters);
  WriteBootSectors(ntfs::MakeBootSector(), ntfs::kNewIndexBlockSectors);
  CheckCopiedCount();
}

const NTFSProcessor& NTFSProcessor::ReadSourceOf(FSProcessor& source_processor) const {
  const NTFSProcessor& source = AsNtfs(source_processor);
  if (!source.volume_ || source.contents_.mft_bitmap.empty()) {
    ThrowInternal("source of a resize has not been read");
  }
  // A label that the volume cannot take is refused before anything is written, as a change of
  // the label alone refuses it.
  if (label_ != source.label_ && !source.volume_->CanTakeLabel(label_)) {
    Throw(ErrorCode::kUnableToSetLabel);
  }
  return source;
}

ntfs::ResizeTarget NTFSProcessor::TargetOfResize() {
  return {.device = *this,
          .geometry = geometry_,
          .log_clusters = contents_.counters.log_clusters,
          .may_shift_start = !keep_alignment_};
}

void NTFSProcessor::CheckResize(FSProcessor& source_processor) {
  const NTFSProcessor& source = ReadSourceOf(source_processor);
  try {
    ntfs::PlanResize(*source.volume_, source.contents_, TargetOfResize());
  } catch (const ntfs::BootSectorsOnData& in_the_way) {
    PlanClearing(source, in_the_way.clusters, source.boot_);
  }
}

void NTFSProcessor::Resize(FSProcessor& source_processor) {
  const NTFSProcessor& source = ReadSourceOf(source_processor);
  const bool relabel = label_ != source.label_;
  // As it was read, where sector 0 was lost from its copy.
  const ntfs::BootSector boot = source.boot_;
  const uint32_t index_block_sectors =
      source.geometry_.DecodeRecordSize(boot.index_size_code).value();

  const ntfs::ResizeTarget target = TargetOfResize();
  // A start that moves up onto the source needs room there for its new boot sectors first.
  std::unique_ptr<NTFSProcessor> cleared;
  std::unique_ptr<ntfs::ResizePlan> plan;
  try {
    plan = ntfs::PlanResize(*source.volume_, source.contents_, target);
  } catch (const ntfs::BootSectorsOnData& in_the_way) {
    cleared = ClearInPlace(source, in_the_way.clusters, boot, index_block_sectors);
    // The clearing has left a whole volume, read again, at the old place, which the partition
    // table still names: a move that its planning refuses now has written nothing over it.
    ForgetWatchedWrites();
    try {
      plan = ntfs::PlanResize(*cleared->volume_, cleared->contents_, target);
    } catch (const ntfs::BootSectorsOnData&) {
      ntfs::RefuseMoveAfterClearing();
    } catch (const ntfs::MoveOntoOwnDataRefused&) {
      ntfs::RefuseMoveAfterClearing();
    }
  }
  const NTFSProcessor& from = cleared ? *cleared : source;
  start_sector_ += plan->start_shift();
  hidden_sectors_ += plan->start_shift();
  partition_sectors_ -= plan->start_shift();
  fs_sectors_ -= plan->start_shift();
  geometry_ = plan->geometry();
  plan->UpdateCounters(contents_.counters);
  records_ = plan->records();
  placement_tag_ = plan->MoveTag(from.placement_tag_);
  Publish();

  constexpr uint32_t kBootSectorCopies = 2;
  SetSectorsToCopy(plan->SectorsToWrite() + kBootSectorCopies);
  volume_ = plan->Execute();
  WriteBootSectors(
      boot, index_block_sectors, [&] { plan->WriteLastBitmap(*volume_); },
      !plan->spare_boot_first(), [&] { plan->WriteAfterBootSectors(*volume_); });
  CheckCopiedCount();
  if (relabel && !volume_->WriteLabel(label_)) Throw(ErrorCode::kUnableToSetLabel);
}

NTFSProcessor::Clearing NTFSProcessor::PlanClearing(const NTFSProcessor& source,
                                                    const Bitmap& clusters,
                                                    const ntfs::BootSector& boot) {
  auto cleared = std::make_unique<NTFSProcessor>();
  cleared->SetPlacement({.device = source.device_,
                         .sector_size = source.sector_size_,
                         .start_sector = source.start_sector_,
                         .partition_sectors = source.partition_sectors_,
                         .tag = source.placement_tag_});
  cleared->DisableCancel();
  cleared->hidden_sectors_ = boot.hidden_sectors;
  cleared->identifier_ = source.identifier_;
  cleared->label_ = source.label_;
  std::unique_ptr<ntfs::ResizePlan> plan =
      ntfs::PlanClearing(*source.volume_, source.contents_,
                         {.device = *cleared,
                          .geometry = source.geometry_,
                          .log_clusters = source.contents_.counters.log_clusters,
                          .may_shift_start = false},
                         clusters);
  return {std::move(cleared), std::move(plan)};
}

std::unique_ptr<NTFSProcessor> NTFSProcessor::ClearInPlace(const NTFSProcessor& source,
                                                           const Bitmap& clusters,
                                                           const ntfs::BootSector& boot,
                                                           uint32_t index_block_sectors) {
  Clearing clearing = PlanClearing(source, clusters, boot);
  std::unique_ptr<NTFSProcessor> cleared = std::move(clearing.cleared);
  const std::unique_ptr<ntfs::ResizePlan> plan = std::move(clearing.plan);
  cleared->geometry_ = plan->geometry();
  cleared->records_ = plan->records();
  cleared->placement_tag_ = plan->MoveTag(source.placement_tag_);
  plan->UpdateCounters(cleared->contents_.counters);
  cleared->Publish();
  constexpr uint32_t kBootSectorCopies = 2;
  cleared->SetSectorsToCopy(plan->SectorsToWrite() + kBootSectorCopies);
  // Its writes change the source.
  NoteWatchedWrite();
  cleared->volume_ = plan->Execute();
  cleared->WriteBootSectors(
      boot, index_block_sectors, [&] { plan->WriteLastBitmap(*cleared->volume_); },
      !plan->spare_boot_first());
  cleared->CheckCopiedCount();

  // Everything that the move relies on is read from the disk as the clearing left it.
  const PlacementTag tag = cleared->placement_tag_;
  cleared->volume_.reset();
  cleared->ReadSuperblock();
  cleared->ReadControlStructures(ReadMode::kFull, nullptr);
  cleared->placement_tag_ = tag;
  return cleared;
}

void NTFSProcessor::UpdateBootRecord(const FormatParameters& parameters) {
  const BootSource found = FindBootSector();
  if (found.copy != BootCopy::kNone) {
    UpdateBootCopy(parameters, found.boot);
    return;
  }
  AlignedBuffer sector = LoadSectors(0, 1);
  if (!parameters.DoNotFixGeometry) {
    auto& boot = RecordAt<ntfs::BootSector>(sector);
    boot.geometry = GetGeometry();
    boot.hidden_sectors = start_sector_ - parameters.ExtPartitionStart;
    WriteSectors(0, sector);
  }
  if (contents_.counters.middle_boot_copy) {
    WriteSectors(blocks_ / 2 * block_size_, sector);
  } else if (fs_sectors_ > geometry_.sectors()) {  // otherwise the last sector may hold data
    WriteSectors(fs_sectors_ - 1, sector);
  }
}

// A volume that is read by the copy of its boot sector, as an image of one gives it back, keeps
// sector 0 as it was read: only the copy learns its new place, and nothing is written over it
// from the sector that was lost.
void NTFSProcessor::UpdateBootCopy(const FormatParameters& parameters, ntfs::BootSector boot) {
  if (parameters.DoNotFixGeometry) return;
  boot.geometry = GetGeometry();
  boot.hidden_sectors = start_sector_ - parameters.ExtPartitionStart;
  AlignedBuffer sector(ntfs::kSectorSize);
  StoreRecord(sector, 0, boot);
  WriteSectors(fs_sectors_ - 1, sector);
}

void NTFSProcessor::PrepareToGrow() {
  // The sectors behind the volume are not yet part of it, so nothing of it lies there.
  if (fs_sectors_ <= geometry_.sectors() + 1) return;
  const AlignedBuffer boot = LoadSectors(0, 1);
  // A volume read by the copy of its boot sector would lose that copy under the larger entry.
  if (IsAllZero(boot.span())) Throw(ErrorCode::kReadThroughCopy);
  WriteSectors(fs_sectors_ - 1, boot);
}

void NTFSProcessor::ApplyVolumeLabel(const FormatParameters& parameters) {
  LoadMft();
  if (!parameters.SetVolumeLabel) return;
  if (volume_->first_record_from_mirror()) first_record_from_mirror_ = true;
  RefuseChangeOfCopyRead();
  DisableCancel();
  if (!volume_->WriteLabel(parameters.VolumeLabel)) Throw(ErrorCode::kUnableToSetLabel);
  label_ = parameters.VolumeLabel;
}

}  // namespace resizer
