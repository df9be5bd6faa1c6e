// Everything that the engine and the image code ask of file systems. Each call creates the
// processors that it needs and destroys them before it returns.
//
// A source names its device, sector size, start and size; its `type` is tried first, then its
// `candidate_types`. A target names the same four and receives the description of what was built.
// `modified` is set when a failure came after the source's own sectors had begun to change.
// Nothing here flushes the device.
#pragma once

#include "disks/md/member_superblock.h"
#include "imaging/volume/fs_processor.h"

class snapshot_volume;

namespace resizer {

// Reading. Afterwards `information` describes the file system or carries the error in
// `read_error`; only a cancelled reading leaves it as it was.

// The superblock alone.
ErrorRef ReadFileSystemInfo(PartitionParameters& information);
// The superblock and what is quick to read, such as the label and the free space.
ErrorRef ReadFileSystemStructuresMode1(PartitionParameters& information);
// Reads and checks everything, and makes the information `valid`.
ErrorRef ReadFileSystemStructures(PartitionParameters& information);
ErrorRef ReadPartitionThroughSnapshot(PartitionParameters& information, snapshot_volume* snapshot,
                                      uint64_t& identity);

// Planning: no device is touched, and sources are known only by their information.

ErrorRef CalculateNewParameters(PartitionParameters& target, const FormatParameters& parameters);
ErrorRef CalculateCopyParameters(PartitionParameters& target, const PartitionParameters& source,
                                 const FormatParameters& parameters);
ErrorRef CalculateMergeParameters(PartitionParameters& target, const PartitionParameters& source,
                                  const PartitionParameters& merge_source,
                                  const FormatParameters& parameters);

// Reads the source, on its device, and plans its copy onto `target`, which names a place: refuses
// what the copy would refuse only once it has read the source, such as an NTFS volume whose start
// moves up onto its own data with too little room beside it. Nothing is written.
ErrorRef CheckCopy(PartitionParameters& target, const PartitionParameters& source,
                   const FormatParameters& parameters);

// Writing. A target may overlap its source only when both name the same device object; the work
// then cannot be cancelled.

ErrorRef FormatPartition(PartitionParameters& target, const FormatParameters& parameters);
ErrorRef CopyPartition(PartitionParameters& target, const PartitionParameters& source,
                       const FormatParameters& parameters, bool& modified);
ErrorRef MergePartitions(PartitionParameters& target, const PartitionParameters& source,
                         const PartitionParameters& merge_source,
                         const FormatParameters& parameters, bool& modified);
// Before the partition of a volume grows to `partition_sectors` where it lies and before its larger
// entry is stored: lets the volume as it is pass the checkers under that entry.
ErrorRef PrepareToGrowInPlace(const PartitionParameters& information, uint32_t partition_sectors);
// Rewrites the volume when its root directory has no room for the label.
ErrorRef SetPartitionLabel(PartitionParameters& information, const FormatParameters& parameters,
                           bool& modified);

// For the image code. These throw.

// A partition that was an md member and now holds a file system of its own must not be taken for
// one: its array would come together again over the new file system. Clears each md superblock
// that the `sectors` from `start` hold, but for those that meet the device's sectors `kept`.
void ClearFormerMember(Fdisk::SimpleDisk& device, uint64_t start, uint64_t sectors,
                       Fdisk::MD::SectorRange kept = {});

// The whole of `information.device` is the partition. See FSProcessor for the results.
void ReadSnapshotBitmap(PartitionParameters& information, NumberArray& area_boundaries,
                        Bitmap& used_blocks, bool skip_swap_files);
void GetChangedBlocks(const PartitionParameters& source, Bitmap& items, DigestArray& digests,
                      Bitmap& unchanged_blocks);
// The sources of these two lie in an image, which lacks the redundant copies of structures.
void RestoreResize(PartitionParameters& target, const PartitionParameters& source,
                   const FormatParameters& parameters);
void RereadPartition(PartitionParameters& information);
// Must follow every block-by-block restore; `information` names the place that was written.
void UpdateRestoredBootRecord(const PartitionParameters& information,
                              const FormatParameters& parameters);

}  // namespace resizer
