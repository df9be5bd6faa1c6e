// What an image backup lost where it read sectors as zeros at a Skip, named from the image that it
// wrote, so that its end names them as a backup of files names the files that it wrote with zeros:
// the bytes of each file that the image holds as zeros, the entries whose records lay there, and
// the sectors that hold no file's data as the volume's metadata.
//
//   SkippedReads skipped;
//   {
//     const AttachedCallback noting(MakeRef<SkippedReadNotes>(current, skipped));
//     ... the run ...
//   }
//   NameOwnersOfSkippedReads(skipped.Take(), written_image.get(), left_out);
//
// Each volume of the image's newest point that holds such a sector is opened read-only through its
// own driver, the sectors passed over failing there as they did on the disk, and walked, each
// folder once: the list is what the archive lacks, however the disk has changed since or a later
// read of the sector succeeded. The walk stops at a limit of entries and of sectors looked up, and
// says that it stopped; no read that fails there is asked about.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "imaging/image/image_reader.h"
#include "operations/backup/left_out.h"
#include "operations/commit/callback.h"
#include "runtime/scheduler/mutex.h"

namespace DaProcessor {

struct SkippedRead {
  uint32_t disk = 0;    // The engine's handle of the disk.
  uint32_t sector = 0;  // Of the disk.

  auto operator<=>(const SkippedRead&) const = default;
};

// A sector passed over, by the number of its disk as the image and the user know it.
struct DiskSector {
  uint32_t number = 0;
  uint64_t sector = 0;

  auto operator<=>(const DiskSector&) const = default;
};

// "188 538–188 545 на диске 2, 190 000 на диске 2 и ещё 3": of `sectors`, sorted, those side by
// side on one disk are one range, as the question about a failed read names them; the ranges past
// the first few are counted. The run's lines and the window's closing box name sectors so.
String SectorList(const std::vector<DiskSector>& sectors);

// The reads that the user passed over, from any thread of the run.
class SkippedReads {
 public:
  void Note(SkippedRead read);
  std::set<SkippedRead> Take();
  std::set<SkippedRead> Peek();

 private:
  Mutex mutex_;
  std::set<SkippedRead> reads_;
};

// Stands in front of the callback of a run and notes each read that was answered with Skip, and
// each that Skip all passed over unasked.
class SkippedReadNotes : public CallbackDelegator {
 public:
  SkippedReadNotes(const AutoRef<CallbackHandler>& next, SkippedReads& reads)
      : CallbackDelegator(next), reads_(reads) {}

  HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override;
  void OnSectorPassedOver(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override;

 private:
  SkippedReads& reads_;
};

// How far one volume is walked.
struct OwnerSearchLimits {
  uint64_t entries = 200'000;
  uint64_t lookups = 32'000'000;  // Sectors of files looked up.
};

// Adds to `left_out` each file of `image` whose bytes lie in those sectors, with its byte ranges,
// each entry that could not be read for them alone, and a line for the sectors of each volume that
// no file holds, or whose owners the walk could not tell: of a volume that the image holds only as
// its sectors, or does not hold. With no image, which did not open, one line says so.
void NameOwnersOfSkippedReads(const std::set<SkippedRead>& reads, BackupImageReader* image,
                              LeftOut& left_out, const OwnerSearchLimits& limits = {});

// Adds to `left_out` the line that names the sectors that an incremental point took from its base
// in place of the zeros of a read that failed.
void NameTakenFromBase(const std::vector<resizer::ZeroedSectors>& sectors, LeftOut& left_out);

// The reads as the image keeps them with its point, by the numbers of their disks.
std::vector<resizer::ZeroedSectors> AsZeroedSectors(const std::set<SkippedRead>& reads);

// Adds to `left_out` what the point at item `point` of `image` holds as zeros in place of the
// sectors that its backup could not read, which the image keeps with it: named as that backup
// named them. A sector that the point holds data for, from a base that had it, is not named.
void NameStoredZeros(BackupImageReader& image, uint32_t point, LeftOut& left_out,
                     const OwnerSearchLimits& limits = {});

// A partition of the image by its place on its disk, in sectors.
struct ImageExtent {
  uint64_t start = 0;
  uint64_t count = 0;
};
// The same for a restore of partitions alone: only the zeros of those of `volumes`.
void NameStoredZerosOfVolumes(BackupImageReader& image, uint32_t point,
                              std::span<const ImageExtent> volumes, LeftOut& left_out);

// Those of NameStoredZeros under a line that names the point as the listings number it,
// `shown`; empty for a point without any.
String StoredZerosText(BackupImageReader& image, uint32_t point, uint32_t shown);
// The same of what `found` holds, as an archive of files keeps it.
String StoredZerosText(const LeftOut& found, uint32_t shown);

// Where the backup of point `point` could not read the partition table of a disk, the first sector
// of the disk, and so kept none of its partitions, the line that says why no volume of the point
// can be mounted for its files, naming the sector; empty otherwise.
String UnreadTableText(BackupImageReader& image, uint32_t point);

// The volumes that the backup of point `point` kept sector by sector as they were read, for damage
// of their file systems that it named then: one line each, with that damage as the image keeps it
// (its kind alone), under a line that names the point as `shown`; empty for a point without any.
String KeptDamageText(BackupImageReader& image, uint32_t point, uint32_t shown);
// The same of the volumes that it kept by their used blocks with the damage that it read, which the
// image keeps beside the point in that backup's words.
String KeptByBlocksText(BackupImageReader& image, uint32_t point, uint32_t shown);

}  // namespace DaProcessor
