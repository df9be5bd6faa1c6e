/*
 * Turns each request into an Operation, a set of steps with the records they work on, and hands it
 * to the runner, which opens the processors and carries the steps out. Functions that return an
 * ErrorRef catch failures and report them, while the void ones let them pass as exceptions. The
 * readings that return an ErrorRef fill a record of their own and replace the caller's through
 * KeepOutcome.
 */
#include "imaging/resizer/operations.h"

#include <algorithm>

#include "imaging/resizer/runner.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/snapshot_volume.h"

namespace resizer {
namespace {

// With kDetectSource the runner opens the source on its device and reads its superblock.
constexpr Step kReadAll = Step::kDetectSource | Step::kReadStructures;
constexpr Step kCopyAll = kReadAll | Step::kCalculateTarget | Step::kCopy;
// Without kDetectSource the runner rebuilds the source from its record alone. With kStoredSource
// the planned target is `valid` only if that record was.
constexpr Step kPlanCopy = Step::kStoredSource | Step::kCalculateTarget;

// What is known of a partition whose superblock cannot be read.
PartitionParameters BareRecord(const PartitionParameters& information) {
  // Fields not named here keep their defaults, so nothing of an earlier reading lingers. A null
  // device gives a sector size of 0 instead of being dereferenced.
  return {.device = information.device,
          .sector_size = information.device ? information.device->sector_size() : 0,
          .start_sector = information.start_sector,
          .partition_sectors = information.partition_sectors,
          .cancel_flag = information.cancel_flag,
          .fs_sectors = information.partition_sectors,
          .block_size = 1};
}

// Replaces `information` with the outcome of a reading, unless that was cancelled.
ErrorRef KeepOutcome(PartitionParameters& information, PartitionParameters outcome,
                     const ErrorRef& error) {
  // Must come before any change to `information`, which a cancelled reading leaves alone.
  if (error.Is(ErrorCode::kCanceled)) return error;
  if (error) {
    outcome.read_error = error;
    // With no candidates left, a later detection tries the recorded `type` alone.
    outcome.candidate_types = 0;
    // The runner may have copied an earlier valid record into the outcome before the reading
    // failed, so the flag has to be taken back.
    outcome.valid = false;
  }
  // The stamp belongs to the caller's record and would be lost in the move below.
  outcome.change_stamp = information.change_stamp;
  information = std::move(outcome);
  return error;
}

ErrorRef ReadPartitionInformation(Step steps, PartitionParameters& information) {
  PartitionParameters outcome = BareRecord(information);
  // Source and target are separate records, so `information` stays whole until the outcome is
  // known.
  const ErrorRef error =
      RunResizerOperationSafe({.steps = steps, .source = &information, .target = &outcome});
  return KeepOutcome(information, std::move(outcome), error);
}

}  // namespace

ErrorRef ReadFileSystemInfo(PartitionParameters& information) {
  return ReadPartitionInformation(Step::kDetectSource, information);
}

// kQuick has the runner read control structures in its quick mode, but the record does not become
// `valid`, which takes kReadStructures or kReadThroughSnapshot.
ErrorRef ReadFileSystemStructuresMode1(PartitionParameters& information) {
  return ReadPartitionInformation(Step::kDetectSource | Step::kQuick, information);
}

ErrorRef ReadFileSystemStructures(PartitionParameters& information) {
  return ReadPartitionInformation(kReadAll, information);
}

ErrorRef ReadPartitionThroughSnapshot(PartitionParameters& information, snapshot_volume* snapshot,
                                      uint64_t& identity) {
  PartitionParameters outcome = BareRecord(information);
  const ErrorRef error = CatchErrors([&] {
    // A missing snapshot and one that cannot tell its identity fail alike, before anything is
    // read.
    if (!snapshot || !snapshot->GetIdentity(identity)) Throw(ErrorCode::kSnapshotFailed);
    PartitionParameters source = information;
    source.device = snapshot;
    // The snapshot is a device of its own whose sector 0 is the start of the partition. The
    // smaller size counts: a snapshot of 992 sectors for a partition of 1000 is read as 992.
    source.start_sector = 0;
    source.partition_sectors = outcome.fs_sectors =
        std::min<uint64_t>(snapshot->sector_count(), information.partition_sectors);
    // Only a consistent snapshot gets the full check of structures; any other is detected and then
    // read by ReadForSnapshot.
    const Step steps =
        snapshot->IsConsistent() ? kReadAll : Step::kDetectSource | Step::kReadThroughSnapshot;
    RunResizerOperation({.steps = steps, .source = &source, .target = &outcome});
  });
  // The runner describes the volume as it lies in the snapshot, so the real partition's place is
  // put back, after a failure as well, before the caller's record is replaced.
  outcome.device = information.device;
  outcome.start_sector = information.start_sector;
  outcome.partition_sectors = information.partition_sectors;
  return KeepOutcome(information, std::move(outcome), error);
}

// There is no source, so the processor calculates from the parameters and from the target's sector
// size and length alone.
ErrorRef CalculateNewParameters(PartitionParameters& target, const FormatParameters& parameters) {
  return RunResizerOperationSafe(
      {.steps = Step::kCalculateTarget, .parameters = parameters, .target = &target});
}

ErrorRef CalculateCopyParameters(PartitionParameters& target, const PartitionParameters& source,
                                 const FormatParameters& parameters) {
  return RunResizerOperationSafe(
      {.steps = kPlanCopy, .parameters = parameters, .source = &source, .target = &target});
}

ErrorRef CalculateMergeParameters(PartitionParameters& target, const PartitionParameters& source,
                                  const PartitionParameters& merge_source,
                                  const FormatParameters& parameters) {
  // An empty merge directory name passes here, as the runner insists on one only when kCopy is
  // set.
  return RunResizerOperationSafe({.steps = kPlanCopy | Step::kMerge,
                                  .parameters = parameters,
                                  .source = &source,
                                  .merge_source = &merge_source,
                                  .target = &target});
}

ErrorRef CheckCopy(PartitionParameters& target, const PartitionParameters& source,
                   const FormatParameters& parameters) {
  // Unlike the plans above, this needs the target's device, because the placement must show where
  // the target lies in relation to the source.
  return RunResizerOperationSafe({.steps = kReadAll | Step::kCalculateTarget | Step::kCheckCopy,
                                  .parameters = parameters,
                                  .source = &source,
                                  .target = &target});
}

ErrorRef FormatPartition(PartitionParameters& target, const FormatParameters& parameters) {
  // The parameters are calculated first, so a size or option refused there leaves the partition
  // unchanged. The runner then clears old md superblocks before it formats.
  return RunResizerOperationSafe({.steps = Step::kCalculateTarget | Step::kFormat,
                                  .parameters = parameters,
                                  .target = &target});
}

ErrorRef CopyPartition(PartitionParameters& target, const PartitionParameters& source,
                       const FormatParameters& parameters, bool& modified) {
  // `modified` is reset to false at the start and can become true only when source and target
  // overlap, since a copy to a separate place does not change the source.
  return RunResizerOperationSafe({.steps = kCopyAll,
                                  .parameters = parameters,
                                  .source = &source,
                                  .target = &target,
                                  .modified = &modified});
}

ErrorRef MergePartitions(PartitionParameters& target, const PartitionParameters& source,
                         const PartitionParameters& merge_source,
                         const FormatParameters& parameters, bool& modified) {
  return RunResizerOperationSafe({.steps = kCopyAll | Step::kMerge,
                                  .parameters = parameters,
                                  .source = &source,
                                  .merge_source = &merge_source,
                                  .target = &target,
                                  .modified = &modified});
}

ErrorRef PrepareToGrowInPlace(const PartitionParameters& information, uint32_t partition_sectors) {
  // Sectors without a file system that could be read need nothing.
  if (information.type == FsType::kNone || information.read_error) return NoError;
  // A copy takes the new size, so the caller's record keeps the old one.
  PartitionParameters grown = information;
  grown.partition_sectors = partition_sectors;
  // FS has to name the volume's type: with kNone the runner would handle the source as raw
  // sectors.
  return RunResizerOperationSafe({.steps = Step::kStoredSource | Step::kPrepareGrowth,
                                  .parameters = {.FS = information.type},
                                  .source = &grown});
}

ErrorRef SetPartitionLabel(PartitionParameters& information, const FormatParameters& parameters,
                           bool& modified) {
  // Source and target may be one record because the runner copies the source before it fills the
  // target. If the processor asks for a resize, RunResizerOperationSafe runs a full copy of the
  // volume onto itself with the new label.
  return RunResizerOperationSafe({.steps = Step::kDetectSource | Step::kSetLabel,
                                  .parameters = parameters,
                                  .source = &information,
                                  .target = &information,
                                  .modified = &modified});
}

void ReadSnapshotBitmap(PartitionParameters& information, NumberArray& area_boundaries,
                        Bitmap& used_blocks, bool skip_swap_files) {
  // Checked here because the sector count is taken from the device before the runner could refuse
  // a null one.
  if (!information.device) ThrowInternal("snapshot drive not specified");
  information.start_sector = 0;
  information.partition_sectors = information.device->sector_count();
  Step steps = Step::kDetectSource | Step::kQuick | Step::kGetBitmap;
  if (skip_swap_files) steps |= Step::kSkipSwapFiles;
  RunResizerOperation({.steps = steps,
                       .source = &information,
                       .target = &information,
                       .area_boundaries = &area_boundaries,
                       .blocks = &used_blocks});
}

void GetChangedBlocks(const PartitionParameters& source, Bitmap& items, DigestArray& digests,
                      Bitmap& unchanged_blocks) {
  // No target is given, and none is needed: kGetChangedMetadata keeps the runner from describing
  // the source in one.
  RunResizerOperation({.steps = Step::kDetectSource | Step::kGetChangedMetadata,
                       .source = &source,
                       .blocks = &unchanged_blocks,
                       .metadata_items = &items,
                       .digests = &digests});
}

void ClearFormerMember(Fdisk::SimpleDisk& device, uint64_t start, uint64_t sectors,
                       Fdisk::MD::SectorRange kept) {
  // The subtractions below cannot wrap, since each takes off at most the value itself. With
  // `start` 1000, a kept range of 900 to 1200 becomes 0 to 200, and one of 500 to 800 becomes the
  // empty 0 to 0.
  Fdisk::ContiguousDisk partition(device, start, sectors);
  // In the partition's numbers; a range that lies wholly before it keeps nothing.
  const Fdisk::MD::SectorRange inside = {kept.first - std::min(kept.first, start),
                                         kept.end - std::min(kept.end, start)};
  // Preset, so that the choice of error code below has a defined value.
  Fdisk::IoCode failed = Fdisk::IoCode::kRead;
  if (const ErrorRef error = Fdisk::MD::ClearMemberSuperblocks(partition, inside, failed)) {
    ThrowCausedBy(failed == Fdisk::IoCode::kRead ? ErrorCode::kRead : ErrorCode::kWrite, error);
  }
}

void RestoreResize(PartitionParameters& target, const PartitionParameters& source,
                   const FormatParameters& parameters) {
  // The steps of CopyPartition, with kFromImage passed on to the processor as part of the read
  // mode.
  RunResizerOperation({.steps = kCopyAll | Step::kFromImage,
                       .parameters = parameters,
                       .source = &source,
                       .target = &target});
}

void RereadPartition(PartitionParameters& information) {
  // The record is filled directly, without KeepOutcome, so a failure may leave it partly renewed
  // and without a `read_error`.
  RunResizerOperation(
      {.steps = kReadAll | Step::kFromImage, .source = &information, .target = &information});
}

void UpdateRestoredBootRecord(const PartitionParameters& information,
                              const FormatParameters& parameters) {
  // The superblock is not read again: the processor is set up from the record and its placement,
  // so `information` must already describe the restored volume and name its device.
  RunResizerOperation({.steps = Step::kStoredSource | Step::kUpdateBootRecord,
                       .parameters = parameters,
                       .source = &information});
}

}  // namespace resizer
