// A partition as a plain run of sectors: it can be copied, moved and wiped.
#pragma once

#include "imaging/volume/fs_processor.h"

namespace resizer {

class NoFSProcessor final : public FSProcessor {
 public:
  FsType GetType() const override { return FsType::kNone; }
  void ReadSuperblock() override { blocks_ = fs_sectors_; }
  // Detection found the superblock of an md member on the partition.
  void MarkArrayMember() { state_flags_ |= fs_state::kArrayMember; }
  void ReadControlStructures(ReadMode, const PartitionParameters*) override {}
  void ReadForSnapshot() override {}
  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  void Resize(FSProcessor& source) override;
  // Wipes the places where file systems keep their signatures.
  void Format() override;
  void UpdateBootRecord(const FormatParameters& parameters) override;
  void SetPartitionInformation(const PartitionParameters& information) override;
  // Leaves the bitmap as it is: every sector counts.
  void GetBitmap(Bitmap&) override {}

 private:
  void FitTo(const FSProcessor& source);
  void CopySectors(const FSProcessor& source);
  // An md member that grew keeps its superblock where its array looks for it.
  void MoveArraySuperblock(const FSProcessor& source);
  void CopyChunk(const FSProcessor& source, uint64_t offset, ByteSpan chunk);
  void MovePlacementTag(const FSProcessor& source);
  void UpdateBootSectorCopy();
  void FixBootSector();
  void UpdateNtfsSpare();
  void UpdateFatBackup();

  // Sector 0 is a boot sector that records where it lies.
  bool has_boot_sector_ = false;
  // An NTFS volume, whose spare boot sector must say what its boot sector says.
  bool ntfs_ = false;
  // A FAT volume, whose backup boot sector, where FAT32 has one, must say the same.
  bool fat_ = false;
  bool keep_geometry_ = false;
  uint32_t hidden_sectors_ = 0;
};

}  // namespace resizer
