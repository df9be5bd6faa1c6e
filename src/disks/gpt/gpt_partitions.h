// One disk's GPT in memory: the header in force (in primary form) and the used entries by start.
#pragma once

#include <memory>
#include <vector>

#include "disks/gpt/gpt_table.h"

namespace Fdisk::Gpt {

class GptPartitions {
 public:
  // A region size of 0xFFFFFFFF or more reaches the end of the disk.
  GptPartitions(SimpleDisk& disk, uint64_t start, uint64_t size);
  GptPartitions(const GptPartitions&) = default;
  virtual ~GptPartitions() = default;

  // Reads both copies and takes the primary, or else the alternate. Returns kNoValidTable.
  ErrorRef LoadHeaders();
  void CreateNewTable();

  Guid CreateEntry(uint64_t first, uint64_t size, const Guid& type, const std::u16string& name);
  void DeleteEntry(const Guid& unique);
  void ChangeEntry(const Guid& unique, uint64_t first, uint64_t size);
  void SetEntryType(const Guid& unique, const Guid& type);
  void SetEntryFlag(const Guid& unique, bool hardware);
  void SetEntryName(const Guid& unique, const std::u16string& name);

  // The entries with the free ranges between them; a free range has null GUIDs.
  std::vector<GptEntry> GetLayout() const;
  const std::vector<GptEntry>& entries() const { return entries_; }
  uint32_t EntriesSectors() const;
  uint64_t MyLBA() const { return header_.MyLBA; }
  uint64_t AlternateLBA() const { return header_.AlternateLBA; }
  uint64_t first_usable() const { return first_usable_; }
  uint64_t last_usable() const { return last_usable_; }
  const GptHeader& header() const { return header_; }
  SimpleDisk& disk() const { return *disk_; }
  bool changed() const { return changed_; }
  // After LoadHeaders failed: the most entries that a copy's header, sound but for that, gave its
  // array beyond the most that we read (kMaxArrayBytes); else 0.
  uint32_t refused_entries() const { return refused_entries_; }
  static constexpr uint32_t kMostEntries = kMaxArrayBytes / sizeof(GptEntry);
  // After LoadHeaders succeeded: the primary copy, its header or its array, did not pass the check
  // and the table in force was read from the alternate at the disk's end.
  bool read_from_alternate() const { return read_from_alternate_; }

  // Writes both copies when the table changed. Failures are thrown.
  virtual void Write();
  virtual std::unique_ptr<GptPartitions> Clone() const;

  static bool IsFreeEntry(const GptEntry& entry);
  // The last sector of the entry's partition as far as the disk holds it: an entry that ends
  // past the disk's end is kept as it was read, and its partition shown up to the last usable
  // sector, so that its room is never offered as free.
  uint64_t ShownEnd(const GptEntry& entry) const;
  bool IsCut(const GptEntry& entry) const { return entry.EndingLBA > disk_->last_sector(); }

  // Makes whole, for `disk` as it is, the table of a disk of `copied_sectors` whose every sector
  // was copied onto it, `disk` being no smaller: the alternate copy and its array go to the disk's
  // last sectors, the usable range reaches up to them, a copy that was damaged is built again from
  // the other, and the protective MBR entry that covered the old disk covers this one. The array
  // keeps its bytes, entry for entry. On a disk of the same size with both copies sound nothing is
  // written. A disk without a protective MBR entry or without a sound copy is left as it is.
  static ErrorRef FitCopiedTable(SimpleDisk& disk, uint64_t copied_sectors);

 protected:
  // What was written reaches the medium; a failure is thrown.
  void FlushDisk();

  SimpleDisk* disk_;

 private:
  bool CheckHeader(const GptHeader& header) const;
  bool ReadHeader(uint64_t lba, GptHeader& header) const;
  // Whether sectors `first` to `first + count - 1` meet the usable range of `header`.
  static bool InsideUsable(const GptHeader& header, uint64_t first, uint64_t count);
  bool CheckEntries(const GptHeader& header, std::vector<GptEntry>& entries) const;
  // The array that `header` names, when its CRC holds.
  bool ReadArray(const GptHeader& header, Bytes& array) const;
  GptEntry& Find(const Guid& unique);
  void InsertEntry(std::vector<GptEntry>& entries, const GptEntry& entry) const;
  Bytes ArrayImage() const;
  void WriteCopy(const GptHeader& header, ConstByteSpan array);

  uint64_t start_;
  uint64_t size_;
  GptHeader header_{};
  uint64_t first_usable_ = 0;
  uint64_t last_usable_ = 0;
  std::vector<GptEntry> entries_;
  bool changed_ = false;
  mutable uint32_t refused_entries_ = 0;
  bool read_from_alternate_ = false;
};

// Takes a disk's GPT away: its Write erases both headers and leaves the arrays.
class GptPartitionsRemover : public GptPartitions {
 public:
  explicit GptPartitionsRemover(const GptPartitions& table) : GptPartitions(table) {}

  void Write() override;
  std::unique_ptr<GptPartitions> Clone() const override;
};

// The header's CRC over its HeaderSize bytes, with the CRC field taken as 0.
void UpdateHeaderCrc(GptHeader& header);

}  // namespace Fdisk::Gpt
