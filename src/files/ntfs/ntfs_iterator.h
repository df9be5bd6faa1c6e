// Lists a directory in the order of its names, without system files and DOS aliases. Most answers
// come from the index alone. The directory may change meanwhile.

#pragma once

#include "files/ntfs/ntfs_directory.h"

namespace ntfs {

class NTFSIterator final : public FileSystemDriver::IteratorObject {
 public:
  // kEndOfFile when there is nothing to list.
  static std::unique_ptr<NTFSIterator> AtFirst(std::shared_ptr<NTFSDirectory> directory);
  NTFSIterator(std::shared_ptr<NTFSDirectory> directory, DirectoryEntry entry)
      : directory_(std::move(directory)),
        entry_(std::move(entry)),
        cursor_(entry_.link.Serialize()) {}

  void Next() override;
  bool TryNext() override;
  the_identifier GetIdentifier() override { return the_identifier(entry_.link.name); }
  void ReadIdentifier(the_identifier& id) override { id.Assign(entry_.link.name); }
  std::u16string GetName() override { return entry_.link.name; }
  uint64_t GetSize() override;
  uint64_t GetAllocatedSize() override;
  EntryKind GetKind() override;
  int64_t GetWriteTime() override;
  int64_t GetCreationTime() override;
  int64_t GetAccessTime() override;
  bool IsHidden() override;
  uint64_t GetPosition() override;
  std::u16string GetShortName() override;
  uint32_t GetAttributes() override;
  Bytes GetSecurityData() override;
  uint32_t GetLinkCount() override;
  void GetDetails(EntryDetails& details, uint32_t parts) override;

  // As the directory has it now, until the next call; kNotFound when the name has gone or is
  // another file's.
  const DirectoryEntry& CurrentEntry() const;
  bool Lists(const NTFSDirectory& directory) const { return directory_.get() == &directory; }

 private:
  const FileName& fields() const { return entry_.link.fields; }

  NTFSIterator(std::shared_ptr<NTFSDirectory> directory, DirectoryEntry entry, Index::Cursor cursor)
      : directory_(std::move(directory)), entry_(std::move(entry)), cursor_(std::move(cursor)) {}

  const std::shared_ptr<NTFSDirectory> directory_;
  DirectoryEntry entry_;
  Index::Cursor cursor_;                         // On the entry.
  mutable std::optional<DirectoryEntry> found_;  // Where the index has changed since.
  DirectoryEntry next_;                          // Room for the next step.
};

}  // namespace ntfs
