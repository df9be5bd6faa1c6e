// The processors of FAT12/16 and FAT32. A copy may change the size, the place, the cluster size and
// the variant all at once.
#pragma once

#include "imaging/fat/volume_scan.h"

namespace resizer::fat {
class TreeCopier;
struct ParsedBootSector;
}  // namespace resizer::fat

namespace resizer {

class FATProcessor;

// What a FAT target needs of its source, which is one volume or several shown as one.
class FATSourceProcessor : public FSProcessor {
 public:
  // The volume whose boot code and number of tables the target takes over.
  virtual const FATProcessor& GetFatProcessor() const = 0;
  virtual const fat::Needs& GetNeeds() const = 0;
  // Only after a full reading.
  virtual const fat::Tree& GetTree() const = 0;
};

class FATProcessor : public FATSourceProcessor {
 public:
  void ReadSuperblock() override;
  bool MayBeMine() const override;
  void ReadControlStructures(ReadMode mode, const PartitionParameters* previous) override;
  void ReadForSnapshot() override;
  void GetPartitionInformation(PartitionParameters& information) const override;
  void SetPartitionInformation(const PartitionParameters& information) override;
  // A bit for each cluster.
  void GetBitmap(Bitmap& used_blocks) override;
  // Items are numbered by their first cluster.
  void GetChangedMetadata(Bitmap& items, DigestArray& digests, Bitmap& unchanged_blocks) override;
  // Leaves out all tables but the active one, and the one that the volume names so where another
  // stood in for it.
  void GetAreaBoundaries(NumberArray& boundaries) override;

  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  void Format() override;
  void Resize(FSProcessor& source) override;
  void UpdateBootRecord(const FormatParameters& parameters) override;
  void ApplyVolumeLabel(const FormatParameters& parameters) override;

  const FATProcessor& GetFatProcessor() const override { return *this; }
  const fat::Needs& GetNeeds() const override { return needs_; }
  const fat::Tree& GetTree() const override;
  bool HasTree() const { return tree_.has_value(); }

  // The second must be FAT as well.
  std::unique_ptr<FSProcessor> Merge(std::unique_ptr<FSProcessor> first,
                                     std::unique_ptr<FSProcessor> second,
                                     const std::optional<std::u16string>& folder) override;

 protected:
  explicit FATProcessor(bool is_fat32) { layout_.is_fat32 = is_fat32; }

 private:
  // The volume's own boot sector and the copy that FAT32 keeps of it, both parsed.
  struct ParsedWithCopy;

  AlignedBuffer LoadBootSector(bool& from_copy, uint32_t& count_given) const;
  std::optional<AlignedBuffer> LoadBootCopy() const;
  bool DescribesVolume(ConstByteSpan sector) const;
  bool DescribesPartition(ConstByteSpan copy) const;
  bool IsCopyOf(ConstByteSpan own, ConstByteSpan copy) const;
  bool SomeTableBeginsAsWritten(const fat::Layout& layout) const;
  bool CopyMendsVersion(AlignedBuffer& own, AlignedBuffer& copy) const;
  bool TablesStandAsWritten(const fat::Layout& layout) const;
  bool HoldsTogether(const fat::ParsedBootSector& parsed) const;
  bool CopyMendsFields(AlignedBuffer& own, AlignedBuffer& copy) const;
  std::optional<bool> TableBeginsAsWritten(const fat::Layout& layout, uint32_t table) const;
  bool TableSectorIsBlank(const fat::Layout& layout, uint32_t table) const;
  bool CopyMendsTableSize(AlignedBuffer& own, AlignedBuffer& copy) const;
  bool CopyMendsSectorCount(AlignedBuffer& own, AlignedBuffer& copy, uint32_t& count_given) const;
  std::optional<ParsedWithCopy> ParseWithCopy(ConstByteSpan own, ConstByteSpan copy,
                                              uint32_t own_bound) const;
  void CheckTablePlacement(const fat::VolumeScan& scan) const;
  void AdoptLayout(const fat::Layout& layout);
  fat::VolumeScan Scan(const fat::ScanOptions& options);
  void NameKeptDamage(const fat::VolumeScan& scan);
  void ReadVolume(fat::ScanOptions options);

  void TakeOver(const FATSourceProcessor& source, const FormatParameters& parameters);
  void CheckMetadataAreaIsGood(const fat::Tree& tree) const;
  void SetLabel(const LabelBytes& label);
  void WriteFileSystem(const fat::Tree& tree, const FATProcessor* source);
  bool SwitchesThroughLastTable(const FATProcessor& source) const;
  void SwitchThroughLastTable(fat::TreeCopier& copier, ConstByteSpan reserved_area);
  AlignedBuffer MakeReservedArea(const FATProcessor* source) const;
  bool UpdateBootSectorCopy(uint32_t device_sector, ConstByteSpan boot_sector, bool was_fat32);
  void WriteBackupBootSector(ConstByteSpan sector);
  void CopyActiveFat();
  void WriteRootWithLabel(const fat::Tree::Node& root);

  fat::Layout layout_;
  // Where the scan read another copy of the table in place of the one that the volume names as
  // active, as that one failed: its index.
  std::optional<uint32_t> unread_active_copy_;
  fat::Needs needs_;
  fat::BootCode boot_code_;

  // Of a volume that was read.
  Bitmap used_clusters_;
  std::optional<fat::Tree> tree_;
  // The chains that no entry reaches which the tree read holds as found files, and those of the
  // tree that this volume was written from.
  struct FoundChains {
    uint32_t chains = 0;
    uint64_t beyond = 0;
    std::u16string folder;
  };
  FoundChains found_;
  // What NameKeptDamage names but the chains that no entry reaches.
  std::u16string damage_of_entries_;
  // A field of the boot sector that the volume was read without, named first among the damage,
  // and that with the damage of the entries.
  std::u16string boot_fields_;
  std::u16string damage_beside_found_;
  FoundChains written_found_;
  std::vector<uint32_t> boot_sector_files_;

  // Of a volume to be written.
  uint32_t hidden_sectors_ = 0;
  bool label_changed_ = false;
};

class FAT16Processor final : public FATProcessor {
 public:
  FAT16Processor() : FATProcessor(false) {}
  FsType GetType() const override { return FsType::kFat16; }
};

class FAT32Processor final : public FATProcessor {
 public:
  FAT32Processor() : FATProcessor(true) {}
  FsType GetType() const override { return FsType::kFat32; }
};

}  // namespace resizer
