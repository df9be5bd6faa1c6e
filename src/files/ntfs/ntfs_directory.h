// A directory. It keeps its index in step with the name attributes of the files in it.
//
// New names are in the POSIX name space and get no DOS alias. An entry's identifier is its name.
// A file that is deleted while it is open lives on until it is closed.

#pragma once

#include <set>

#include "files/driver/driver_objects.h"
#include "files/ntfs/name_index.h"
#include "files/ntfs/ntfs_file_object.h"

namespace ntfs {

class NTFSFile;

class NTFSDirectory final : public FileSystemDriver::DirectoryObject, public NTFSFileObject {
 public:
  using IteratorObject = FileSystemDriver::IteratorObject;
  using FilePtr = std::shared_ptr<FileSystemDriver::FileObject>;

  // A folder of the volume, or one that lies nowhere on it and is never changed: the root's folder
  // of found files and folders, which lists the files and folders that no folder reaches (see
  // NTFSDriver::FoundWithoutFolder) behind a note that names them; and a root whose record is
  // lost, which lists a place that names the record, and then that folder.
  enum class Place { kOwn, kFound, kStandInRoot };
  explicit NTFSDirectory(const RecordPtr& record, Place place = Place::kOwn);
  Place place() const { return place_; }

  std::unique_ptr<IteratorObject> CreateIterator() override;
  std::unique_ptr<IteratorObject> FindNameIfPresent(std::u16string_view name,
                                                    ErrorRef& missing) override;
  std::unique_ptr<IteratorObject> FindIdentifier(const the_identifier& id) override;
  FileSystemDriver::DirectoryId GetDirId(std::u16string_view name) override;

  FilePtr OpenFileByName(std::u16string_view name) override;
  FilePtr OpenFileByIterator(IteratorObject& iterator) override;
  FilePtr OpenFileById(const the_identifier& id) override;
  FilePtr CreateFile(std::u16string_view name) override;

  void DeleteFile(std::u16string_view name) override;
  void RemoveDirectory(std::u16string_view name) override;
  void CreateDirectory(std::u16string_view name) override;
  void Rename(std::u16string_view name, DirectoryObject& target,
              std::u16string_view new_name) override;
  void CreateHardLink(std::u16string_view name, DirectoryObject& source,
                      std::u16string_view source_name) override;
  void SetSecurityData(std::u16string_view name, ConstByteSpan data) override;
  bool SetAttributes(std::u16string_view name, uint32_t attributes) override;
  bool SetTimes(std::u16string_view name, const ::FileTimes& times, bool& moved) override;
  bool SetOwnTimes(const ::FileTimes& times, bool& moved) override;
  void SetShortName(std::u16string_view name, std::u16string_view short_name) override;

  std::unique_ptr<FileSystemDriver::BackupObject> CreateBackupObject(
      IteratorObject* entry, const BackupOptions& options) override;
  std::unique_ptr<FileSystemDriver::RestoreObject> CreateRestoreObject(
      const RestoreOptions& options) override;

  NameIndex& names() { return names_; }
  // The index's entry of the name; where a damaged entry lies in the way, the name that the record
  // of a damaged entry's file gives it here (see EntryFromRecord), or else the damage.
  std::optional<DirectoryEntry> FindEntry(std::u16string_view name);
  RecordPtr OpenEntry(const DirectoryEntry& entry) const;
  // kDamaged where the entry of a folder gives it another name than the one that its record and
  // another entry of this index give it here.
  ErrorRef DamageOfOtherName(const DirectoryEntry& entry, const BaseFileRecord& folder);
  ErrorRef DamageOfOtherName(const DirectoryEntry& entry);
  // The name in this folder of the file that a damaged entry of the index names, where the file's
  // record confirms it as a checker rebuilding the index would take it: the record is in use under
  // the entry's sequence number, and one of its names outside the DOS name space has this folder
  // as its parent, and is not the one that the index gives it elsewhere. The sizes are the file's
  // own, as the record's copy of the name may be older.
  // kKnown where the caller knows that the index gives the file no name here.
  enum class IndexLookup { kAsk, kKnown };
  std::optional<DirectoryEntry> EntryFromRecord(const FileReference& file,
                                                IndexLookup lookup = IndexLookup::kAsk);
  // NoError where the entry may name its record. The system files are named in the root alone, and
  // in their own folders: elsewhere such an entry is damage, which would otherwise vanish from the
  // listing without a word. So is an entry of a record that the MFT does not have, and one whose
  // record is free, an extension of another's, or gives the file no name in this folder: its bytes
  // would be another file's, or holds the entry's name under a sequence number below the entry's.
  // kNumberOnly reads no record, for work beside a walk.
  enum class RecordCheck { kFull, kNumberOnly };
  ErrorRef DamageOfRecordNamed(const DirectoryEntry& entry, RecordCheck check = RecordCheck::kFull);
  ErrorRef DamageOfSequence(const DirectoryEntry& entry, const BaseFileRecord& file);
  ErrorRef DamageOfSiblingsRecord(const DirectoryEntry& entry, const BaseFileRecord& file);
  // Another record in use that names a file of this folder under the entry's name.
  std::optional<uint32_t> OtherRecordNaming(const DirectoryEntry& entry);
  // Whether a listing of the index meets a damaged entry or node, without looking at records.
  bool IndexHoldsDamage();
  // Where the record of an entry's file puts the file elsewhere than the entry does: the index
  // leads here, and the file is taken here under the entry's name, but its record tells of another
  // place. Either the folder that the record names as the parent under the entry's name, where
  // none of its names has this folder as parent; or, where the record does not give the file the
  // entry's name in this folder, the name that it gives it here, which no other entry holds (else
  // the record is a sibling's). Nothing where the record cannot be read, which the walk names as it
  // opens it.
  struct OtherPlace {
    uint64_t parent;
    std::u16string name;
  };
  std::optional<OtherPlace> OtherPlaceOf(const DirectoryEntry& entry);
  std::optional<DirectoryEntry> IndexEntryIfReadable(std::u16string_view name);
  // The file of FoundByRecords that its record names so in this folder.
  std::optional<DirectoryEntry> FoundByRecordsNamed(std::u16string_view name);
  // For an index that lost a part or an entry: the files whose records name this folder, as
  // EntryFromRecord takes them, that neither the index nor a damaged entry of it gives, in the
  // order of the records; found again after the index changes.
  const std::vector<DirectoryEntry>& FoundByRecords();
  // A block of the index that failed reads now: what was listed of damage is listed again.
  void ForgetListedDamage() { from_records_.reset(); }
  // The entry of the root's folder of found files and folders, where the root offers it: where
  // some are found, and the root holds no entry of that name itself, as a restore of such a folder
  // leaves it.
  std::optional<DirectoryEntry> FoundFolderEntry();
  // Of the folder of found files and folders: each by the name that its record gives it, made
  // unique by its record number where another took that name first, in the order of the records.
  const std::vector<DirectoryEntry>& FoundEntries();

 private:
  enum class NewEntry { kFile, kDirectory };

  DirectoryEntry LookupEntry(std::u16string_view name);
  // A lookup that met a damaged entry where the name would lie: the names taken from the records
  // of the folder's damaged entries (see EntryFromRecord), found by one listing of the index.
  std::optional<DirectoryEntry> FindFromRecords(std::u16string_view name);
  void ListDamage();
  DirectoryEntry LookupUserEntry(std::u16string_view name);
  std::shared_ptr<NTFSFile> OpenFile(const DirectoryEntry& entry) const;
  FileLink NewLink(std::u16string_view name, const FileName& model);
  RecordPtr CreateEntry(std::u16string_view name, NewEntry kind);
  void RemoveName(const DirectoryEntry& entry);
  // Whether the index gives the name to the file.
  bool Gives(const DirectoryEntry& entry);
  // The names of the file in this directory that the index does not give it.
  std::vector<FileLink> UnlistedNames(const BaseFileRecord& file);
  std::vector<FileLink> EntriesGoingWith(const DirectoryEntry& entry, const BaseFileRecord& file);
  // A record may hold the name here that the index lacks; whether the name is taken now.
  bool SettleStrayName(std::u16string_view name);
  // Whether an index gives the file that name.
  bool IsListed(const FileReference& file, const FileLink& link);
  // The record loses its names here that the index no longer gives.
  void DropUnlistedNames(BaseFileRecord& file);
  void RemoveLeftoverAliases();

  // Every change of a folder that lies nowhere on the volume is refused.
  void RefuseIfVirtual() const;
  std::optional<DirectoryEntry> FindFound(std::u16string_view name);
  bool ParentGives(const FileLink& link, uint32_t record);

  const Place place_;
  NameIndex names_;
  std::optional<std::vector<DirectoryEntry>> found_entries_;
  uint64_t found_at_search_ = 0;    // NTFSDriver::lost_parents_searches() then.
  bool found_provisional_ = false;  // Work beside the walk could not read them all.
  std::optional<std::vector<DirectoryEntry>> from_records_;  // Once listed, see FindFromRecords.
  // Those of the damaged entries alone, and whether the index lost a part.
  std::vector<DirectoryEntry> from_damaged_entries_;
  std::set<uint32_t> listed_records_;  // The files of the index's sound entries.
  // The index's changes and the caches' forgets of failed reads when those were listed.
  std::pair<uint64_t, uint64_t> damage_listed_at_;
  bool lost_part_ = false;
  // IndexHoldsDamage's answer, with the changes and forgets it was found at.
  std::optional<std::pair<std::pair<uint64_t, uint64_t>, bool>> holds_damage_;
  std::optional<std::vector<DirectoryEntry>> found_by_records_;
};

}  // namespace ntfs
