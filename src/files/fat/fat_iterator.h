// A position in the listing of a FAT directory.

#pragma once

#include <memory>
#include <optional>

#include "files/fat/fat_directory.h"
#include "files/fat/file_claims.h"

namespace fat {

// When its entry is removed or moved, the iterator goes on describing it as it was. A block of the
// directory that could not be read stands where its entries would be, as one entry named for it
// whose first question fails with the reason. Any later one, as a retry, reads the block again:
// where it reads now, the iterator stays on its place, as those who asked about it keep its name,
// and the place fails once more with ListingError::kPlaceRead, which a walk passes over without a
// word; the next step gives the block's entries. An entry whose short name holds what no FAT
// writer puts there, or a folder's whose first cluster the volume does not have, as a garbage
// block gives, keeps its name, and every question about it fails as damage, so that a walk names
// it once and leaves it out.
class FATIterator final : public FileSystemDriver::IteratorObject {
 public:
  // Stands on the first listed entry from `slot` on; throws kEndOfFile when there is none.
  FATIterator(std::shared_ptr<FATDirectory> directory, Slot slot);

  void Next() override;
  bool TryNext() override;
  the_identifier GetIdentifier() override;
  void ReadIdentifier(the_identifier& id) override;
  std::u16string GetName() override { return Name(); }
  std::u16string GetShortName() override;
  uint64_t GetSize() override { return KeptSize(Entry()); }
  uint64_t GetAllocatedSize() override;
  EntryKind GetKind() override;
  EntryKind TryGetKind(ErrorRef& error) override;
  int64_t GetWriteTime() override;
  int64_t GetCreationTime() override;
  int64_t GetAccessTime() override;
  bool IsHidden() override { return (GetAttributes() & DosAttribute::kHidden) != 0; }
  uint32_t GetAttributes() override { return Entry().attributes; }
  uint64_t GetPosition() override;
  // From one read of the entry, the names into the room that they have.
  void GetDetails(EntryDetails& details, uint32_t parts) override;

  // Nothing when the iterator is of another directory, or its entry is no longer there.
  std::optional<Slot> SlotIn(const FATDirectory& directory) const;

 private:
  // To the first listed entry from `from` on; false, changing nothing, where there is none.
  bool TrySeek(Slot from);
  void NoteDamage();
  // The name by which the entry is listed, where it is not the one it holds.
  void TakeListedName();
  // Names the file as emptied, its entry's `first` cluster holding none of its bytes.
  void NoteEmptied(TextId text, Cluster first);
  // Names the file whose `chain` goes on past its size, unless it was named for another reason.
  void NoteChainPastSize(const ClusterChain& chain, bool runs_into_folder);
  // The path of `name` in the folder `folder`, from the volume's root: "D\\A.BIN".
  std::u16string PathBelowRoot(FileSystemDriver::DirectoryId folder,
                               const std::u16string& name) const;
  // Throws the reason where the iterator stands on a block that could not be read, or on an entry
  // that is garbage.
  void ThrowIfUnread() const;
  // The same reason, returned; none where there is none.
  ErrorRef UnreadError() const;
  ErrorRef GarbageErrorOf(Slot slot, const DirEntry& entry) const;
  // The slot from which the next step seeks: the healed block's first one from its place.
  // A place read again in sectors may have become its first sector's.
  const std::u16string& Name() const { return unread_ && !unread_->healed ? unread_->name : name_; }
  Slot NextSlot() const { return unread_ && unread_->healed ? slot_ : slot_ + 1; }
  DirEntry Entry() const;
  uint64_t AllocatedSizeOf(const DirEntry& entry) const;
  // A file's bytes, as far as its chain holds them.
  uint64_t KeptSize(const DirEntry& entry) const;

  const std::shared_ptr<FATDirectory> directory_;
  Slot slot_ = 0;
  DirEntry entry_as_found_{};
  std::u16string name_;
  const EntryTable::Unread* unread_ = nullptr;
  ErrorRef garbage_;
  // The reason of the boot sector's place as a run that asks about lost records takes it.
  ErrorRef record_reason_;
  // Whether unread_ has been given since the iterator stood on it.
  mutable bool told_ = false;
  // What the chain of the file that the iterator stands on holds, once read.
  std::optional<uint64_t> kept_size_;
  // Where a sector of the table that no copy gave cut that chain: the cache's changes() and
  // BlockCache::forgets() then, after which the sector is read again.
  std::optional<std::pair<uint64_t, uint64_t>> kept_before_loss_;
  // The others of the group of files that the last crossed file of this folder shares clusters
  // with, as its note named them: the next of that group is named with the same.
  size_t crossed_group_ = FileClaims::kNoGroup;
  EntryTable::CrossedOthers crossed_others_;
};

}  // namespace fat
