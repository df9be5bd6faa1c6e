// Two FAT volumes shown as one source: the first as it is, and in its root a new folder that holds
// the whole tree of the second. Neither volume is written; a target copies the merged tree as it
// copies any other.
#pragma once

#include "imaging/fat/fat_processor.h"

namespace resizer {

namespace fat {

// The folder name as the merge stores it: control units and those that FAT forbids become "_",
// and trailing blanks and dots go. Empty for no name at all.
std::u16string CleanFolderName(const std::optional<std::u16string>& name);

// How many entries the folder takes in a root that holds `root_entries` now, at the most.
uint32_t RootEntriesForFolder(std::u16string_view folder, uint32_t root_entries);

// The entries that name the folder in a root that already holds `existing`: its long-name pieces,
// if it needs them, then its short entry, stamped with the current time. The long name takes a
// " (2)", " (3)"... while it clashes with an entry without regard to case; the short name takes a
// "~1", "~2"... when it cannot stand for the long name as it is, or is taken. The long name taken
// goes to `taken_name` where one is given.
std::vector<DirEntry> MakeFolderEntries(std::u16string_view folder,
                                        std::span<const Tree::Entry> existing,
                                        std::u16string* taken_name = nullptr);

}  // namespace fat

class FATMergeProcessor final : public FATSourceProcessor {
 public:
  // Both must have been read; trees are needed for a copy, not for a plan.
  FATMergeProcessor(std::unique_ptr<FATProcessor> first, std::unique_ptr<FATProcessor> second,
                    const std::optional<std::u16string>& folder);

  FsType GetType() const override { return first_->GetType(); }

  // The parts have been read; the merge itself is never read, written or imaged.
  void ReadSuperblock() override;
  void ReadControlStructures(ReadMode mode, const PartitionParameters* previous) override;
  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  void Resize(FSProcessor& source) override;
  void Format() override;
  void GetBitmap(Bitmap& used_blocks) override;

  bool Overlaps(const FSProcessor& other) const override;
  void DisableCancel() override;

  const FATProcessor& GetFatProcessor() const override { return *first_; }
  const fat::Needs& GetNeeds() const override { return needs_; }
  const fat::Tree& GetTree() const override;

 private:
  void MergeCounters();
  void MergeTrees(const std::u16string& folder);
  void MergeNeeds(uint32_t root_entries);

  std::unique_ptr<FATProcessor> first_;
  std::unique_ptr<FATProcessor> second_;
  fat::Needs needs_;
  std::optional<fat::Tree> tree_;
};

}  // namespace resizer
