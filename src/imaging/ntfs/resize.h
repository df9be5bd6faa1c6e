// Copies an NTFS volume to another place, size or cluster size; the two may overlap.
//
// Whatever can be refused is refused by the planning, which writes nothing. Then the data moves,
// the MFT like any other file, and the records are brought up to date at their new place. Only
// those of files with attribute lists are kept in memory; the others are worked out a second time.
#pragma once

#include "imaging/ntfs/contents.h"
#include "imaging/ntfs/data_mover.h"
#include "imaging/ntfs/file_converter.h"
#include "imaging/ntfs/index.h"

namespace resizer::ntfs {

struct ResizeTarget {
  FSProcessor& device;
  Geometry geometry;  // without the places of the MFT and its mirror
  uint32_t log_clusters;
  bool may_shift_start;
};

class ResizePlan final : private RoomSupply {
 public:
  // Throws FullCopyingRequired. The target is taken to begin `start_shift` sectors later than its
  // device says now.
  ResizePlan(const Volume& source, const Contents& contents, const ResizeTarget& target,
             ClusterMap map, uint32_t start_shift, bool data_stays = false);

  uint32_t start_shift() const { return start_shift_; }
  const Geometry& geometry() const { return geometry_; }
  uint32_t records() const { return mft_.records; }
  void UpdateCounters(Counters& counters) const;
  // The first word stays; the others follow their sectors.
  PlacementTag MoveTag(PlacementTag tag) const;

  // Everything but the boot sector, which is copied as it is, and its spare.
  uint32_t SectorsToWrite() const;
  // Whether the spare boot sector may be written before the boot sector. Not where it lies on what
  // a plan that leaves the source whole until then keeps.
  bool spare_boot_first() const { return spare_boot_first_; }
  void SetSpareBootLast() { spare_boot_first_ = false; }
  // No data moves, and the system streams stay where they are.
  bool KeepsEverythingInPlace() const;
  // The device must have taken on the shift and the geometry.
  Volume Execute();
  // A cluster bitmap that stays in place tells the old volume's last clusters free: it is written
  // after everything else but the first boot sector, which makes them part of the volume. Where the
  // volume grows, the bits behind the old volume's last cluster, which the old volume has set,
  // stay set until the boot sectors name the new one; where it shrinks, the record of the bitmap
  // keeps the old volume's size, too small for the old volume no longer, until then.
  // WriteAfterBootSectors then clears those bits or gives the record its new size.
  void WriteLastBitmap(Volume& target) const;
  void WriteAfterBootSectors(Volume& target) const;

 private:
  struct IndexJob {
    IndexAllocation blocks;  // at their new place, with their old numbers
    uint32_t vcns_per_block;
  };
  struct ListJob {
    StoredRunlist runlist;
    Bytes contents;
  };

  FileReference TakeRecord(uint32_t for_base) override;
  FileReference TakeMftExtension();
  Runs TakeClusters(uint32_t count) override;

  void PlaceSystemStreams(uint32_t log_clusters);
  bool KeepSystemStreams(uint32_t log_clusters);
  void PlanFile(AttributeContext& file);
  void PlanRecords(AttributeContext& file, FileImage& image);
  void PlanIndexes(AttributeContext& file, FileImage& image);
  void NoteSystemFile(uint32_t record, const StoredRunlist& data);
  void TakeFirstRecordFromMirror(Volume& target) const;
  void WriteAddedRecords(Volume& target) const;
  void RewriteSingleRecords(Volume& target, const Bitmap& records) const;
  // Whether the record of the kept cluster bitmap, which a shrink makes smaller, waits for the
  // boot sectors.
  bool DefersBitmapRecord() const;
  void WriteQueues(Volume& target) const;
  // The bits [first, end) of the kept cluster bitmap that the old volume sets behind its last
  // cluster and the new one may give as free; empty unless the volume grows over them.
  std::pair<uint64_t, uint64_t> GrownTail() const;

  const Volume& source_;
  FSProcessor& device_;
  uint32_t start_shift_;
  Geometry geometry_;
  MftLayout mft_;
  ClusterMap map_;
  SystemRuns system_runs_;
  FileConverter converter_;
  std::optional<DataMover> mover_;

  Bitmap used_clusters_;
  ClusterAllocator allocator_;
  Bitmap used_records_;
  Bitmap unavailable_records_;  // those that are given up are not taken again
  bool mft_extension_taken_ = false;
  RequiredClusters required_{};

  Bitmap single_records_;  // files that change and stay in one record
  std::vector<FileRecord> queued_records_;
  std::vector<ListJob> lists_;
  std::vector<IndexJob> indexes_;
  bool spare_boot_first_ = true;
};

// Thrown where a start that moves up onto the source would put the new boot sectors on clusters
// that the source uses: a copy that wrote them there could not leave the source whole until the
// partition table names the new volume. A resize of the source in place must clear them first.
struct BootSectorsOnData {
  Bitmap clusters;  // of the source
};

// An overlapping target leaves the data where it is when that can be done, and packs it otherwise.
// A start that moves up onto the source throws BootSectorsOnData, or refuses the move where no
// clearing can help.
std::unique_ptr<ResizePlan> PlanResize(const Volume& source, const Contents& contents,
                                       const ResizeTarget& target);
// A resize of the source onto its own place that moves away whatever lies on `cleared` and leaves
// the source whole until its boot sector names the new volume; refuses the move where there is no
// room for that.
std::unique_ptr<ResizePlan> PlanClearing(const Volume& source, const Contents& contents,
                                         const ResizeTarget& target, const Bitmap& cleared);
// The error of a start that cannot move up onto the source without risking its files.
[[noreturn]] void RefuseMoveOntoOwnData();
class MoveOntoOwnDataRefused : public Error {
 public:
  MoveOntoOwnDataRefused();
};
// The same, once a clearing has moved the source's data within its place and left it whole.
[[noreturn]] void RefuseMoveAfterClearing();

}  // namespace resizer::ntfs
