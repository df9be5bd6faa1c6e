// A directory of a FAT volume. The identifier of an entry holds its 11 short-name bytes.

#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "files/driver/driver_objects.h"
#include "files/fat/cluster_chain.h"
#include "files/fat/entry_table.h"
#include "files/fat/fat_driver.h"

namespace fat {

class ClusterChain;
class FATFile;

// What the identifier of a listed entry holds: its short name, and its slot, which tells apart the
// entries of a damaged folder that share one short name.
struct EntryIdentity {
  ShortName name;
  le32 slot;
};
static_assert(sizeof(EntryIdentity) == sizeof(ShortName) + sizeof(le32));

class FATDirectory final : public FileSystemDriver::DirectoryObject {
 public:
  using DirectoryId = FileSystemDriver::DirectoryId;
  using FileObject = FileSystemDriver::FileObject;
  using IteratorObject = FileSystemDriver::IteratorObject;

  FATDirectory(FATDriver& driver, DirectoryId id);

  std::unique_ptr<IteratorObject> CreateIterator() override;
  std::unique_ptr<IteratorObject> FindNameIfPresent(std::u16string_view name,
                                                    ErrorRef& missing) override;
  std::unique_ptr<IteratorObject> FindIdentifier(const the_identifier& id) override;
  DirectoryId GetDirId(std::u16string_view name) override;

  std::shared_ptr<FileObject> OpenFileByName(std::u16string_view name) override;
  std::shared_ptr<FileObject> OpenFileByIterator(IteratorObject& iterator) override;
  std::shared_ptr<FileObject> OpenFileById(const the_identifier& id) override;
  std::shared_ptr<FileObject> CreateFile(std::u16string_view name) override;

  // An open file cannot be deleted, nor moved to another directory. A file whose chain runs into
  // a folder's frees only the clusters before the folder's, which stays whole.
  void DeleteFile(std::u16string_view name) override;
  void RemoveDirectory(std::u16string_view name) override;
  void CreateDirectory(std::u16string_view name) override;
  void Rename(std::u16string_view name, DirectoryObject& target,
              std::u16string_view new_name) override;
  bool SetAttributes(std::u16string_view name, uint32_t attributes) override;
  bool SetTimes(std::u16string_view name, const FileTimes& times, bool& moved) override;
  // An entry that has that short name only as its alias is given another one.
  void SetShortName(std::u16string_view name, std::u16string_view short_name) override;

  std::optional<ShortName> FindLabel() const;
  // Makes the entries with these short names the first ones; `second` may be empty.
  void MoveEntriesFirst(std::u16string_view first, std::u16string_view second);

  // Tells the driver where the chain of each folder listed here ends, once, so that a file that
  // runs into the clusters of a folder beside it, or beside one above it, is met whatever their
  // order. The directory does so as it is opened; a file asks again where work done ahead or
  // beside the walk could not read the table then.
  void NoteSubfolderTails();
  // The folder, among those that the driver knows, whose chain ends at `last` (see FolderTails).
  // Known are the root, the folders listed here or beside any folder above, and every folder
  // opened since the mount; a folder further off, in a part of the tree not listed yet, is not.
  const FolderTails::Folder* KnownFolderEndingAt(Cluster last);
  // Where a file's chain runs into the clusters of a folder that the driver knows: that folder,
  // and how many of the chain's clusters are the file's own, before the folder's. Such a file
  // reads as those clusters hold, and a file that has none is left out.
  struct ChainIntoFolder {
    FolderTails::Folder folder;
    uint32_t own = 0;
  };
  std::optional<ChainIntoFolder> FolderRunInto(const ClusterChain& chain);
  // The note of a file so cut, which keeps `kept` of its `size` bytes.
  Processor::String CutAtFolderText(const ChainIntoFolder& into, const std::u16string& name,
                                    uint64_t kept, uint64_t size) const;
  // Whether a file of `size` bytes listed here whose chain comes back to a cluster of its own is
  // cut there. A found chain ends where its link returns into what it took (see found_chains.h):
  // that link, past every byte its entry counts, is the one a checker cuts as it saves the chain.
  bool CutByLoop(const ClusterChain& chain, uint64_t size) const;

  // Whether the root offers the folder of the chains found lost (see found_chains.h), which then
  // stands behind its entries, with a note behind the chains in it that counts them; never where
  // the root holds an entry of that name itself.
  bool OffersFound();
  // Once, where the root's listing first passes its entries: the note of table sectors that
  // another copy gave, behind the entries; whether it was added.
  bool OffersTableCopyNote();
  // The entry that the folder of found chains is listed by.
  static DirEntry FoundFolderEntry();

  FATDriver& driver() const { return driver_; }
  EntryTable& entries() { return entries_; }
  void ForgetOpenFile(Slot slot) { open_files_.erase(slot); }
  bool HasOpenFiles() const override;

 private:
  std::shared_ptr<FATDirectory> Self();
  void NoteOwnTail();
  void NoteFileStarts();
  void CheckDotEntries();
  Slot SlotOf(std::u16string_view name) const;
  Slot SlotOf(const the_identifier& id) const;
  Slot SlotOfShortName(std::u16string_view name) const;
  DirectoryId DirectoryIdAt(Slot slot) const;
  bool HasReplaceableAlias(Slot slot) const;
  std::shared_ptr<FATFile> OpenFile(Slot slot);
  void NoteKnownFolders();
  uint32_t OwnClusters(const ClusterChain& chain) const;
  uint32_t UnsharedClusters(Slot slot, const ClusterChain& chain);
  void CutLooseFromOthers(Slot slot);
  void Remove(Slot slot);
  void FollowMoves(const std::map<Slot, Slot>& moves);

  FATDriver& driver_;
  EntryTable entries_;
  std::map<Slot, std::weak_ptr<FATFile>> open_files_;
  bool subfolder_tails_noted_ = false;
  bool found_decided_ = false;
  bool table_note_decided_ = false;
  std::optional<size_t> found_place_;  // Of the folder of found chains, in the root's tail.
  // Whether `name` asks the root for the folder of found chains, which it offers.
  bool IsFoundFolder(std::u16string_view name);
  // Where `name` asks for that folder after the root offered it and a search made again found
  // none: the error that withdraws it (see FoundWithdrawn), else none.
  ErrorRef FoundWithdrawnAt(std::u16string_view name);
  std::unique_ptr<IteratorObject> FoundFolderIterator();
  void NoteFoundChains();
};

}  // namespace fat
