// Lists a directory in the order of its names, without system files and DOS aliases. Most answers
// come from the index alone. The directory may change meanwhile. A block of the index that cannot
// be read, or is damaged, stands where the listing meets it, in place of its entries and those of
// the blocks below it, as an entry whose every question fails with the reason: so that a walk
// names it once and goes on with the other blocks' entries. So does an entry of a user's folder
// that names a system file, as the root, one that names a record past the MFT's end, one whose
// record is free, another's extension or gives the file no name in this folder, and one that
// gives a folder another name than its own where the index holds its own name too: a damaged
// index. Where an entry leads to no file of this folder and a record that the index gives no name
// names a file so in this folder, that file stands behind it, as a checker that rebuilds the index
// from the records keeps it. A file whose runs name clusters that other files' runs name too is
// followed by a place,
// "[общие кластеры p4.bin]", whose questions fail with those others, marked as kept as read. An
// entry whose name does not fit it, where the file's record confirms the entry, is
// named so too, and the file is listed behind it by the name that its record gives it in this
// folder, as a checker that rebuilds the index from the records would keep it. The root lists
// first, in the same way, each copy that the volume was read through and each lost record that it
// was read without (see NTFSDriver::copies_used).
// A file whose data is kept with a part of it lost (see Attribute::GetLosses) is followed by an
// entry for each loss, which names it: every walk lists the file before it opens it. Where the
// index lost a part, the listing ends with the files that their records name in this folder and the
// index does not give, as a checker that rebuilds the index finds them, after a place
// "[найденные по записям MFT]" that names them, marked as kept whole. The root's listing ends with
// the folder of found files and folders where there are files and folders that no folder reaches
// (see NTFSDriver::FoundWithoutFolder), whose listing names them first in a place of its own.
// A root whose record is lost lists a place that names it, and then that folder.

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
  void AnswerDataNotes(DataNotesRequest& request) override;

  // As the directory has it now, until the next call; kNotFound when the name has gone or is
  // another file's.
  const DirectoryEntry& CurrentEntry() const;
  bool Lists(const NTFSDirectory& directory) const { return directory_.get() == &directory; }

 private:
  const FileName& fields() const {
    ThrowIfDamaged();
    return entry_.link.fields;
  }
  // The first to ask about a damaged block is told why; a later question, as a retry, has a block
  // that could not be read read again (see ReadAgainIfTold).
  void ThrowIfDamaged() const {
    if (!damage_) return;
    told_ = true;
    ThrowIfError(damage_);
  }
  void ReadAgainIfTold();
  // Whether a step found an entry, or a damaged block, which it then stands on.
  bool Step(Index::Cursor& cursor, DirectoryEntry& entry);
  void StandOn(const Index::NodeDamage& damage);
  // Whether the file that an entry leading to no file of this folder stood for is found by its
  // record, which the next step then gives.
  bool StandOnOwnRecord(const DirectoryEntry& entry);
  void StandOnEntry(const DirectoryEntry& entry, ErrorRef damage);
  // Of the file whose entry it stands on.
  void NoteLosses();
  // The units of a compressed file that do not expand are judged at the next step, once the walk
  // has had the file's data: what its read judged is not expanded again (see CompressedAttribute).
  void NoteUndecodedUnits();
  std::optional<DataNotesRequest::Note> UndecodedUnitsOf(const DirectoryEntry& file) const;
  std::optional<DirectoryEntry> units_to_judge_;
  // Of the file or folder whose entry it stands on, where its record names another folder as its
  // parent, or gives it another name here: the place that names it, which a next step stands on.
  void NoteOtherPlace();
  std::optional<uint64_t> parent_noted_record_;
  // Whether it stands on the next copy that the volume was read through, which only a listing of
  // the root from its start tells.
  bool StandOnCopyUsed();
  // Where the file that it stands on holds clusters that other files' runs name too, the place
  // that names them, which the next step stands on.
  void NoteClaims();

  NTFSIterator(std::shared_ptr<NTFSDirectory> directory, DirectoryEntry entry, Index::Cursor cursor)
      : directory_(std::move(directory)), entry_(std::move(entry)), cursor_(std::move(cursor)) {}

  const std::shared_ptr<NTFSDirectory> directory_;
  DirectoryEntry entry_;
  Index::Cursor cursor_;                         // On the entry.
  mutable std::optional<DirectoryEntry> found_;  // Where the index has changed since.
  DirectoryEntry next_;                          // Room for the next step.
  ErrorRef damage_;                              // Where it stands on a damaged block of the index.
  bool unread_ = false;                          // That block could not be read.
  uint64_t block_ = 0;  // Its place among the index's blocks, counted from 1.
  mutable bool told_ = false;
  size_t copies_told_ = SIZE_MAX;
  // The file that a damaged entry stands for, which the next step gives (see StandOn).
  std::optional<DirectoryEntry> from_record_;
  // The place that names what the clusters of the file before it share, and its error.
  struct ClaimsNote {
    std::u16string name;
    ErrorRef error;
  };
  std::optional<ClaimsNote> claims_note_;
  // What the next steps give of the losses of the file before them, each once.
  std::vector<std::pair<std::u16string, ErrorRef>> losses_;
  // Where the index lost a part: the files found by the records that name the folder (see
  // NTFSDirectory::FoundByRecords), behind a note that names them, which the steps after the last
  // entry give.
  bool met_damage_ = false;
  // Some of it was not a block that the user passed over at the disk's question.
  bool damage_unasked_ = false;
  bool found_queued_ = false;
  std::optional<ClaimsNote> found_note_;
  std::vector<DirectoryEntry> records_found_;
  std::vector<uint32_t> taken_by_name_;  // Of those, the records that StandOnOwnRecord gave.
  size_t found_next_ = 0;
  // Once, at the end of a listing that met damage: what a Retry read since is not found again.
  void QueueFound();
  // Once, at the end of every listing: of the root, the place of its lost record where it stands
  // in for it, and the folder of found files and folders where it offers one; of that folder, the
  // files and folders found, behind the note that names them.
  void QueueLost();
  bool lost_queued_ = false;
  bool StandOnFound();
  bool FilesFoundByRecords();
  // Whether there is a note, which it then stands on, once.
  bool StandOnNote(std::optional<ClaimsNote>& note);
  std::optional<uint64_t> noted_record_;
  // Of the file, folder or root that it stands on, where the descriptor of its rights that its
  // record holds cannot be read: the file is read without its rights, named once.
  void NoteLostSecurity();
  void NoteSecurityLost(std::u16string_view name, uint64_t record);
  std::optional<uint64_t> security_noted_;
  bool root_security_noted_ = false;
};

}  // namespace ntfs
