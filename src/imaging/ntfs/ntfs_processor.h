// The processor for NTFS. Its block is the cluster. It works on sectors and does not use the
// driver.
#pragma once

#include "imaging/ntfs/contents.h"
#include "imaging/ntfs/volume.h"

namespace resizer {
namespace ntfs {
struct ResizeTarget;
class ResizePlan;
}  // namespace ntfs

class NTFSProcessor final : public FSProcessor {
 public:
  using NoFileRecordMagic = ntfs::NoFileRecordMagic;
  using FullCopyingRequired = ntfs::FullCopyingRequired;

  FsType GetType() const override { return FsType::kNtfs; }

  void ReadSuperblock() override;
  bool MayBeMine() const override;
  void ReadControlStructures(ReadMode mode, const PartitionParameters* previous) override;
  void ReadForSnapshot() override;
  void GetPartitionInformation(PartitionParameters& information) const override;
  void SetPartitionInformation(const PartitionParameters& information) override;
  void GetBitmap(Bitmap& used_blocks) override;
  void GetAreaBoundaries(NumberArray& boundaries) override;
  void GetChangedMetadata(Bitmap& items, DigestArray& digests, Bitmap& unchanged_blocks) override;
  // The sectors of the MFT's records among them.
  std::vector<UnreadRecordSector> NameUnreadRecords(std::span<const uint64_t> sectors) override;

  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  void Format() override;
  // Unless fitting is disabled, an overlapping target may begin up to a cluster later than it was
  // placed, so that data can stay where it is.
  void Resize(FSProcessor& source) override;
  // A start that moves up onto the source's own data is refused here where no clearing of room
  // for the new boot sectors could be planned.
  void CheckResize(FSProcessor& source) override;
  void UpdateBootRecord(const FormatParameters& parameters) override;
  // The checkers look for the spare boot sector in the last sector of the partition.
  void PrepareToGrow() override;
  void ApplyVolumeLabel(const FormatParameters& parameters) override;

 private:
  // Where the boot sector that the volume is read by comes from.
  enum class BootCopy {
    kNone,        // sector 0
    kForZeroed,   // the copy in the last sector, as sector 0 holds only zeros
    kForUnread,   // the same, as sector 0 cannot be read
    kForDamaged,  // the same, as sector 0 holds no NTFS boot sector and the copy this volume's
  };
  struct BootSource {
    ntfs::BootSector boot;
    BootCopy copy;
  };
  BootSource FindBootSector() const;
  AlignedBuffer LoadFirstSector(bool& passed_over) const;
  // A copy with no signature where there is none to be read.
  BootSource ReadBootCopy(BootCopy why) const;
  BootSource ReadBootCopyOrThrow(BootCopy why) const;
  bool HoldsFileRecord(const ntfs::BootSector& boot) const;
  // Names the lost record and its copy, where the volume can be read only through that copy.
  void NameCopyRead();
  // Names the entries of folders whose files the scan kept by their records' names, behind what
  // NameCopyRead named.
  void NameKeptEntries();
  bool ReadThroughCopy() const;
  // Throws kReadThroughCopy for a volume read so: none of it is written.
  void RefuseChangeOfCopyRead() const;
  void LoadMft();
  // Hands what the base class reports over to it.
  void Publish();

  void TakeFormatDefaults(const FormatParameters& parameters);
  void TakeFromSource(const FormatParameters& parameters, const NTFSProcessor& source);
  void FitToPlacement(bool minimize, ErrorCode if_too_small);
  void GrowLog();
  // The source of a resize, which must have been read, with the checks that need no plan.
  const NTFSProcessor& ReadSourceOf(FSProcessor& source) const;
  ntfs::ResizeTarget TargetOfResize();
  // A resize of the source onto its own place, which leaves nothing of it on `clusters`, and the
  // processor that it writes through.
  struct Clearing {
    std::unique_ptr<NTFSProcessor> cleared;
    std::unique_ptr<ntfs::ResizePlan> plan;
  };
  static Clearing PlanClearing(const NTFSProcessor& source, const Bitmap& clusters,
                               const ntfs::BootSector& boot);
  // The source, resized onto its own place so that nothing of it lies on `clusters`, and read
  // again.
  std::unique_ptr<NTFSProcessor> ClearInPlace(const NTFSProcessor& source, const Bitmap& clusters,
                                              const ntfs::BootSector& boot,
                                              uint32_t index_block_sectors);
  // Writes sector 0 and its copy behind the clusters.
  // `before_first` runs right before the first one, `after` once both are written. The spare goes
  // first unless `spare_last`.
  void UpdateBootCopy(const FormatParameters& parameters, ntfs::BootSector boot);
  void WriteBootSectors(ntfs::BootSector boot, uint32_t index_block_sectors,
                        const std::function<void()>& before_first = {}, bool spare_last = false,
                        const std::function<void()>& after = {});

  ntfs::Geometry geometry_;
  // The boot sector that the volume was read by, from sector 0 or its copy.
  ntfs::BootSector boot_{};
  BootCopy boot_copy_ = BootCopy::kNone;
  bool first_record_from_mirror_ = false;
  std::u16string copy_damage_;  // What NameCopyRead named.
  uint32_t records_ = 0;
  uint32_t boot_clusters_ = 0;
  ntfs::Contents contents_;
  std::optional<ntfs::Volume> volume_;  // once the MFT is open

  uint32_t hidden_sectors_ = 0;
  bool keep_alignment_ = true;
};

}  // namespace resizer
