// The processor for ReiserFS 3.5 and 3.6 with the standard journal.
#pragma once

#include "imaging/reiserfs/tree.h"

namespace resizer {

class ReiserFSProcessor final : public FSProcessor {
 public:
  FsType GetType() const override { return FsType::kReiser; }

  void ReadSuperblock() override;
  bool MayBeMine() const override;
  void ReadControlStructures(ReadMode mode, const PartitionParameters* previous) override;
  void GetPartitionInformation(PartitionParameters& information) const override;
  void SetPartitionInformation(const PartitionParameters& information) override;
  void GetBitmap(Bitmap& used_blocks) override;

  // Unless fitting is disabled, a target on the source's disk may begin up to a block later than it
  // was placed, so that data can stay where it is.
  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  void Format() override;
  void Resize(FSProcessor& source) override;
  void ApplyVolumeLabel(const FormatParameters& parameters) override;

 private:
  // A superblock of a version before 3.5, which is refused as unsupported.
  bool HasOldMagic() const;
  [[noreturn]] void ProbeOldLocation() const;
  void TakeSuperblock(const reiserfs::Superblock& superblock);
  void TakeCounters(const reiserfs::Counters& counters);
  // Each does its work once, after that of those before it.
  void ReadJournal();
  void ReadUsedBlocks();
  void ReadTree();

  void SetBlockCount(uint32_t blocks);
  uint32_t required_blocks() const { return layout_.available() - free_blocks_; }
  uint32_t LayOutEmpty(const FormatParameters& parameters);
  uint32_t LayOutCopy(const FormatParameters& parameters, const ReiserFSProcessor& source);
  void FitToSource(const FormatParameters& parameters, ReiserFSProcessor& source,
                   uint32_t required);
  bool HasUsefulWindow(ReiserFSProcessor& source, uint32_t blocks, int64_t shift) const;

  void ResizeWithoutMoving(ReiserFSProcessor& source);
  void MoveBlocks(ReiserFSProcessor& source);
  void FillSuperblock(ByteSpan block, const Bitmap& used);
  void WriteSuperblock(ByteSpan block, const Bitmap& used);

  reiserfs::Layout layout_;
  uint32_t root_ = 0;
  reiserfs::Counters counters_;
  uint32_t safe_shrink_blocks_ = 0;  // the end of the last used block

  std::optional<reiserfs::JournalOverlay> journal_;
  Bitmap used_;
  Bitmap pointer_blocks_;  // empty until the tree has been read

  // Of a target.
  bool keeps_layout_ = false;
  std::optional<int64_t> window_shift_;
};

}  // namespace resizer
