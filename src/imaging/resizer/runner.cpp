#include "imaging/resizer/runner.h"

#include "disks/md/member_superblock.h"
#include "imaging/resizer/factory.h"
#include "imaging/resizer/operations.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/no_fs_processor.h"

namespace resizer {
namespace {

using ProcessorPtr = std::unique_ptr<FSProcessor>;

Placement PlacementOf(const PartitionParameters& information) {
  return {.device = information.device,
          .sector_size = information.sector_size,
          .start_sector = information.start_sector,
          .partition_sectors = information.partition_sectors,
          .cancel_flag = information.cancel_flag,
          .boot_sector_from_copy = (information.state_flags & fs_state::kBootSectorFromCopy) != 0,
          .boot_count_given = information.boot_count_given};
}

ProcessorPtr PlaceProcessor(const PartitionParameters& information, FsType type) {
  if (information.partition_sectors == 0) Throw(ErrorCode::kInvalidPartitionSize);
  ProcessorPtr processor = CreateFSProcessor(type);
  Placement placement = PlacementOf(information);
  placement.tag = information.placement_tag;
  processor->SetPlacement(std::move(placement));
  return processor;
}

void ReadSuperblock(FSProcessor& processor, FsType type) {
  try {
    processor.ReadSuperblock();
  } catch (ErrorInSuperblock& error) {
    error.type = type;
    error.label = processor.label();
    error.state_flags = processor.state_flags();
    throw;
  }
}

ProcessorPtr OpenProcessor(const PartitionParameters& information, FsType type) {
  ProcessorPtr processor = PlaceProcessor(information, type);
  ReadSuperblock(*processor, type);
  return processor;
}

// Null when the partition does not hold that file system. Most partitions are tried for several,
// so the signature is looked at before anything that throws.
ProcessorPtr TryProcessor(const PartitionParameters& information, FsType type) {
  try {
    ProcessorPtr processor = PlaceProcessor(information, type);
    if (!processor->MayBeMine()) return nullptr;
    ReadSuperblock(*processor, type);
    return processor;
  } catch (const InvalidFileSystem&) {
    return nullptr;
  }
}

// The sectors of an md member are its array's. A file system at its start is the array's, which
// ends before the member's superblock: imaged, resized or written as the partition's own, the
// member would lose that superblock or part from the other members.
bool IsArrayMember(const PartitionParameters& information) {
  if (information.device == nullptr || information.partition_sectors == 0) return false;
  Fdisk::ContiguousDisk partition(*information.device, information.start_sector,
                                  information.partition_sectors);
  std::optional<Fdisk::MD::MemberSuperblock> found;
  // A place of the superblock that cannot be read, as a lost first sector, leaves the file systems
  // to be tried, unasked: one of them may keep a copy of what was lost there, and the one that
  // reads it in the usual way asks about it where none does.
  const Fdisk::UnaskedReads unasked;
  if (Fdisk::MD::FindMemberSuperblock(partition, found)) return false;
  return found.has_value();
}

ProcessorPtr DetectFileSystem(const PartitionParameters& information) {
  const FsType expected = information.type;
  const uint32_t others =
      information.candidate_types & kAllFsTypes & TypesWithProcessor() & ~TypeBit(expected);
  if (others == 0) return OpenProcessor(information, expected);
  if (IsArrayMember(information)) {
    ProcessorPtr processor = OpenProcessor(information, FsType::kNone);
    static_cast<NoFSProcessor&>(*processor).MarkArrayMember();
    return processor;
  }

  if (expected != FsType::kNone) {
    if (ProcessorPtr processor = TryProcessor(information, expected)) return processor;
  }
  for (uint32_t number = 0; number < kFsTypeCount; ++number) {
    const auto type = static_cast<FsType>(number);
    if ((others & TypeBit(type)) == 0) continue;
    if (ProcessorPtr processor = TryProcessor(information, type)) return processor;
  }
  if (expected != FsType::kNone) throw InvalidFileSystem();
  return OpenProcessor(information, FsType::kNone);
}

class Runner {
 public:
  explicit Runner(const Operation& operation)
      : operation_(operation), parameters_(operation.parameters) {}

  void Run() {
    if (Has(Step::kDetectSource | Step::kUpdateBootRecord | Step::kPrepareGrowth) &&
        !operation_.source->device) {
      ThrowInternal("source drive not specified");
    }
    if (Has(Step::kMerge)) {
      OpenMergedSource();
    } else if (operation_.source) {
      source_ = OpenSourceProcessor(*operation_.source);
    }
    if (Has(Step::kGetBitmap)) {
      source_->GetBitmap(*operation_.blocks);
      source_->GetAreaBoundaries(*operation_.area_boundaries);
    }
    if (Has(Step::kGetChangedMetadata)) {
      source_->GetChangedMetadata(*operation_.metadata_items, *operation_.digests,
                                  *operation_.blocks);
    }
    if (Has(Step::kSetLabel)) SetLabel();
    if (Has(Step::kCalculateTarget)) BuildTarget();
    if (Has(Step::kUpdateBootRecord)) source_->UpdateBootRecord(parameters_);
    if (Has(Step::kPrepareGrowth)) source_->PrepareToGrow();
  }

 private:
  bool Has(Step steps) const { return HasFlag(operation_.steps, steps); }

  // Whether the target record receives the description of the source.
  bool OnlyReads() const {
    return !Has(Step::kSetLabel | Step::kCalculateTarget | Step::kGetChangedMetadata);
  }

  void OpenMergedSource() {
    if (Has(Step::kCopy) && parameters_.MergeDirName.value_or(u"").empty()) {
      ThrowInternal("merge directory name not specified");
    }
    if (Has(Step::kDetectSource) && !operation_.merge_source->device) {
      ThrowInternal("source drive not specified");
    }
    ProcessorPtr first = OpenSourceProcessor(*operation_.source);
    ProcessorPtr second = OpenSourceProcessor(*operation_.merge_source);
    FSProcessor& merger = *first;
    source_ = merger.Merge(std::move(first), std::move(second), parameters_.MergeDirName);
  }

  // Takes a copy, because the target record that this fills may be the same one.
  ProcessorPtr OpenSourceProcessor(const PartitionParameters information) {
    if (!Has(Step::kDetectSource)) return RecallSource(information);
    ProcessorPtr processor = DetectSource(information);
    ReadSource(*processor, information);
    return processor;
  }

  ProcessorPtr DetectSource(const PartitionParameters& information) {
    if (Has(Step::kCalculateTarget) && parameters_.FS == FsType::kNone) {
      ProcessorPtr processor = OpenProcessor(information, FsType::kNone);
      processor->SetPartitionInformation(information);
      return processor;
    }
    try {
      return DetectFileSystem(information);
    } catch (const ErrorInSuperblock& error) {
      if (OnlyReads()) {
        operation_.target->type = error.type;
        operation_.target->label = error.label;
        operation_.target->inode_size = error.inode_size;
        operation_.target->state_flags |= error.state_flags;
        operation_.target->options = error.options;
      }
      throw;
    }
  }

  void ReadSource(FSProcessor& processor, const PartitionParameters& information) {
    const bool known = information.valid && information.type == processor.GetType();
    // Should the reading fail, the caller still learns what the superblock says.
    if (OnlyReads() && known) {
      *operation_.target = information;
    } else if (OnlyReads()) {
      processor.GetPartitionInformation(*operation_.target);
    }
    if (Has(Step::kQuick | Step::kReadStructures)) {
      const Step mode = operation_.steps & (Step::kQuick | Step::kSkipSwapFiles | Step::kFromImage);
      processor.ReadControlStructures(static_cast<ReadMode>(mode), known ? &information : nullptr);
    }
    if (Has(Step::kReadThroughSnapshot)) processor.ReadForSnapshot();
    if (OnlyReads()) {
      processor.GetPartitionInformation(*operation_.target);
      if (Has(Step::kReadStructures)) RefuseWhatNoProcessorTakes(*operation_.target);
      operation_.target->valid = Has(Step::kReadStructures | Step::kReadThroughSnapshot);
    }
  }

  // A restore, as the check of an archive, takes a volume's record only where a processor of its
  // file system does. A reading that left a record of contradictory fields, as a boot sector's
  // odd field may, fails, so that the volume is kept as its sectors stand: never as an archive
  // that cannot be restored.
  static void RefuseWhatNoProcessorTakes(const PartitionParameters& information) {
    CreateFSProcessor(information.type)->SetPartitionInformation(information);
  }

  ProcessorPtr RecallSource(const PartitionParameters& information) const {
    const bool raw = parameters_.FS == FsType::kNone;
    if (!raw && Has(Step::kCalculateTarget) && information.read_error) {
      Throw(ErrorCode::kResizeImpossible);
    }
    ProcessorPtr processor = CreateFSProcessor(raw ? FsType::kNone : information.type);
    if (Has(Step::kUpdateBootRecord | Step::kPrepareGrowth)) {
      processor->SetPlacement(PlacementOf(information));
    }
    processor->SetPartitionInformation(information);
    return processor;
  }

  // Runs `action`, in which `writer`, or the source itself, may change sectors of the source.
  template <typename Action>
  void ChangeSource(const FSProcessor& writer, Action&& action) {
    try {
      action();
    } catch (...) {
      if (operation_.modified && (writer.wrote_watched() || source_->wrote_watched())) {
        *operation_.modified = true;
      }
      throw;
    }
  }

  void SetLabel() {
    ChangeSource(*source_, [&] { source_->ApplyVolumeLabel(parameters_); });
    operation_.target->label = source_->label();
  }

  Placement TargetPlacement() const {
    const PartitionParameters& target = *operation_.target;
    if (!Has(Step::kFormat | Step::kCopy | Step::kCheckCopy)) {
      return {.sector_size = target.sector_size, .partition_sectors = target.partition_sectors};
    }
    if (!target.device) ThrowInternal("destination drive not specified");
    Placement placement = PlacementOf(target);
    if (Has(Step::kCopy)) placement.cancel_flag = operation_.source->cancel_flag;
    placement.progress = parameters_.Callback;
    return placement;
  }

  void BuildTarget() {
    const bool valid = !Has(Step::kStoredSource) || operation_.source->valid;
    const ProcessorPtr target = CreateFSProcessor(parameters_.FS);
    target->SetPlacement(TargetPlacement());
    target->CalculateParameters(parameters_, source_.get());
    if (Has(Step::kFormat)) {
      // Before the new file system is written, which may take the places of a 1.x superblock.
      ClearFormerMember(*target->device(), target->start_sector(), target->partition_sectors());
      target->Format();
    }
    if (Has(Step::kCopy)) Copy(*target);
    if (Has(Step::kCheckCopy)) target->CheckResize(*source_);
    target->GetPartitionInformation(*operation_.target);
    operation_.target->valid = valid;
  }

  void Copy(FSProcessor& target) {
    if (!source_->Overlaps(target)) {
      ClearUnderFileSystem(target);
      target.Resize(*source_);
      return;
    }
    source_->DisableCancel();
    target.DisableCancel();
    // A write into room that the source does not use leaves it as it was. A merged source lies on
    // two partitions, so any write counts there.
    if (!Has(Step::kMerge)) target.WatchWritesInto(*source_);
    ChangeSource(target, [&] { target.Resize(*source_); });
  }

  // A member's sectors go as they are, its superblock with them. A file system writes only the
  // blocks it uses, and an old superblock in the others or past its end is no array's any more.
  // What the source's file system holds is its own until the copy has succeeded; a merged source
  // lies on two partitions.
  void ClearUnderFileSystem(const FSProcessor& target) const {
    if (target.GetType() == FsType::kNone || Has(Step::kMerge)) return;
    Fdisk::MD::SectorRange kept;
    if (source_->IsOnSameDevice(target)) {
      kept = {source_->start_sector(), uint64_t{source_->start_sector()} + source_->fs_sectors()};
    }
    ClearFormerMember(*target.device(), target.start_sector(), target.partition_sectors(), kept);
  }

  const Operation& operation_;
  const FormatParameters& parameters_;
  ProcessorPtr source_;
};

// A copy of the volume onto itself that changes nothing but the label.
Operation RewriteForLabel(const Operation& label_change) {
  Operation rewrite = label_change;
  rewrite.steps =
      Step::kDetectSource | Step::kReadStructures | Step::kCalculateTarget | Step::kCopy;
  rewrite.parameters = {.FS = DetectFileSystem(*label_change.source)->GetType(),
                        .SetVolumeLabel = label_change.parameters.SetVolumeLabel,
                        .VolumeLabel = label_change.parameters.VolumeLabel,
                        .ExtPartitionStart = label_change.parameters.ExtPartitionStart};
  return rewrite;
}

}  // namespace

void RunResizerOperation(const Operation& operation) {
  NotEnoughMemoryGuard([&] { Runner(operation).Run(); });
}

ErrorRef RunResizerOperationSafe(const Operation& operation) {
  if (operation.modified) *operation.modified = false;
  return CatchErrors([&] {
    try {
      RunResizerOperation(operation);
    } catch (const ResizeRequired&) {
      if (!HasFlag(operation.steps, Step::kSetLabel)) {
        ThrowInternal("unexpected ResizeRequired exception");
      }
      RunResizerOperation(RewriteForLabel(operation));
    }
  });
}

}  // namespace resizer
