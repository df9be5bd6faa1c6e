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

  // Writes both copies when the table changed. Failures are thrown.
  virtual void Write();
  virtual std::unique_ptr<GptPartitions> Clone() const;

  static bool IsFreeEntry(const GptEntry& entry);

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
