// The index of a directory, in terms of names.

#pragma once

#include "files/ntfs/file_link.h"
#include "files/ntfs/index.h"

namespace ntfs {

class NameIndex {
 public:
  explicit NameIndex(RecordPtr directory);

  // Case is ignored, but of names that differ only in case the one that is equal wins.
  std::optional<DirectoryEntry> Find(std::u16string_view name);
  std::optional<DirectoryEntry> First();
  std::optional<DirectoryEntry> After(const DirectoryEntry& entry);
  // The entry after the cursor, which moves on to it (see Index::Cursor).
  std::optional<DirectoryEntry> Next(Index::Cursor& cursor);
  // The same into `entry`, whose room it reuses; false at the end, with `entry` as it was.
  bool Next(Index::Cursor& cursor, DirectoryEntry& entry);
  // The same for a listing, which passes over a damaged node of the index: false with `damage`
  // set where the step came to one (see Index::NextListed).
  bool NextListed(Index::Cursor& cursor, DirectoryEntry& entry,
                  std::optional<Index::NodeDamage>& damage);
  bool ReadPassedAgain(Index::Cursor& cursor) { return index_.ReadPassedAgain(cursor); }
  // Whether the entry that the cursor came to is there as it was.
  bool Holds(const Index::Cursor& cursor) const { return index_.Holds(cursor); }
  uint64_t changes() const { return index_.changes(); }

  // One change, the removals first.
  void Exchange(const std::vector<FileLink>& removed, const std::vector<DirectoryEntry>& added);
  // Refreshes the copy of a name, if the index has it.
  void Update(const DirectoryEntry& entry);
  // Reads what Update will need, so that damage shows before a change of the file begins.
  void PrepareUpdate(const DirectoryEntry& entry);

 private:
  static bool Take(const IndexItem* item, DirectoryEntry& entry);

  const UpcaseTable& upcase_;
  Index index_;
};

}  // namespace ntfs
