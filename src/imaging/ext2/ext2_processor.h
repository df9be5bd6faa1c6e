// The processors of ext2 and ext3. A copy may change the size, the place, the number of inodes and
// some features, and may add or drop the journal; it keeps the block size.
#pragma once

#include "imaging/ext2/volume_scan.h"

namespace resizer {

class Ext2fsProcessor : public FSProcessor {
 public:
  FsType GetType() const override { return FsType::kExt2; }

  void ReadSuperblock() override;
  bool MayBeMine() const override;
  // A quick reading finds only the size of the journal.
  void ReadControlStructures(ReadMode mode, const PartitionParameters* previous) override;
  void GetPartitionInformation(PartitionParameters& information) const override;
  void SetPartitionInformation(const PartitionParameters& information) override;
  // The blocks in use before or after recovery, without the spare superblocks and descriptors.
  void GetBitmap(Bitmap& used_blocks) override;
  // The sectors of the inode tables, by the inodes whose records they held, and of the folders'
  // blocks, by their folders.
  std::vector<UnreadRecordSector> NameUnreadRecords(std::span<const uint64_t> sectors) override;

  // May move the start of a target that overlaps its source forward by less than a block.
  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  void Format() override;
  void Resize(FSProcessor& source) override;
  void UpdateBootRecord(const FormatParameters& parameters) override;
  void ApplyVolumeLabel(const FormatParameters& parameters) override;

 private:
  void ReadPrimaryOrCopy();
  void ReadCopyWhereFeaturesAloneDiffer();
  void NameDescriptorCopy(const ext2::Geometry& geometry);
  bool TakeInodeCountOfGroups();
  void TakeSuperblock(const ext2::Superblock& superblock);
  void TakeGeometry(const ext2::Geometry& geometry);
  void ReadJournalSize();
  void TakeScan();
  // Adds the folders and files that the scan kept whole by their blocks to what the volume keeps
  // as it was read.
  void NameKeptByBlocks();
  void NameJournalAsRead();

  // The blocks of the inode table of a volume of one group; nothing for one of several.
  std::optional<uint32_t> LoneInodeTableBlocks() const;
  // Of such a volume, the block behind its bitmaps and inode table, or where that is not known, the
  // furthest that they can reach.
  uint32_t LoneTablesEnd() const;
  void ChooseOptions(const FormatParameters& parameters, const Ext2fsProcessor* source);
  void ChooseBlockSize(const FormatParameters& parameters, const Ext2fsProcessor* source);
  void AlignWith(const Ext2fsProcessor& source, const FormatParameters& parameters);
  void TakeOver(const Ext2fsProcessor& source, const FormatParameters& parameters);
  void SetNewJournalSize(uint32_t size);
  void GrowNewJournal();
  void SetLabel(const LabelBytes& label);

  uint32_t options_ = 0;
  uint32_t inodes_ = 0;
  uint32_t free_inodes_ = 0;
  uint32_t bytes_per_inode_ = 0;
  uint32_t used_data_blocks_ = 0;  // the journal's included
  uint32_t journal_size_ = 0;
  uint32_t journal_block_count_ = 0;
  uint32_t safe_end_ = 0;
  uint32_t blocks_per_group_ = 0;  // 0 where not known
  uint32_t lone_tables_end_ = 0;   // the same
  ext2::SpecialFileCounts special_;
  bool large_files_ = false;

  // Of a volume that was read. Its descriptors are read from this group's copy where the primary
  // superblock or descriptors are lost; 0 for the primary ones.
  uint32_t descriptor_group_ = 0;
  ext2::Superblock superblock_{};
  std::optional<ext2::Volume> volume_;
  std::optional<ext2::VolumeScan> scan_;
  // What the volume keeps as read before its scan: the copies that it was read through.
  std::optional<std::u16string> read_damage_;
  // Where the note of a journal that waits to be replayed begins in `kept_damage_`.
  std::optional<size_t> pending_journal_at_;

  // Of a volume to be written.
  ext2::Blueprint blueprint_;
};

class Ext3fsProcessor final : public Ext2fsProcessor {
 public:
  FsType GetType() const override { return FsType::kExt3; }
};

}  // namespace resizer
