#include "files/ntfs/ntfs_directory.h"

#include "files/ntfs/backup_object.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_file.h"
#include "files/ntfs/ntfs_iterator.h"
#include "files/ntfs/ntfs_time.h"
#include "files/ntfs/restore_object.h"
#include "framework/text/format_message.h"
#include "runtime/base/scope_exit.h"
#include "runtime/base/shown_name.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

// A new name or a rename changes the file's records in memory and settles them, then the indexes.
// If either fails, the records go back to what they were. A removal changes the index first, and
// the record then loses the names that no index gives it.
//
// One write-back stores a change of names in order (see BlockCache::OrderStructures): a record
// that gains a name, then the indexes that gain it, then those that lose a name, and last a record
// that loses a name and no longer gains one. A cut anywhere leaves the file under its old name or
// its new one, at worst with a name in its record that no index gives, or an index entry whose name
// the record lacks. The file is found by the name that the index gives, and the next rename or
// removal of it in that directory mends both, which also mends what a cut change of an older build
// or of another system left apart.

namespace ntfs {
namespace {

// Not counting DOS aliases.
size_t CountNames(const BaseFileRecord& record) {
  return std::ranges::count_if(FileNamesOf(record), [](const FileLink& link) {
    return link.fields.name_space != NameSpace::kDos;
  });
}

void WriteStandardInformation(BaseFileRecord& record, const FileName& model) {
  ExtendedStandardInformation information{};
  information.basic.times = model.times;
  information.basic.attributes = model.attributes;
  Attribute::FindOrCreate(record, {AttributeType::kStandardInformation})
      .Replace(record.driver().HasVersion3() ? BytesOf(information) : BytesOf(information.basic));
}

// Whether the index gives the name to the file.
bool IndexGives(NameIndex& names, const DirectoryEntry& entry) {
  const std::optional<DirectoryEntry> found = names.Find(entry.link.name);
  return found && found->file.record == entry.file.record && found->link.name == entry.link.name;
}

// The bytes that an index's leaf gives the name.
size_t EntryBytes(const FileLink& link) {
  return IndexItem::ForFile({}, link.Serialize()).bytes().size();
}

}  // namespace

NTFSDirectory::NTFSDirectory(const RecordPtr& record, Place place)
    : DirectoryObject(NTFSDriver::DirectoryIdOf(record->number())),
      NTFSFileObject(record),
      place_(place),
      names_(record) {}

void NTFSDirectory::RefuseIfVirtual() const {
  if (place_ == Place::kOwn) return;
  // As the volume refuses every change where its root stands in for a lost record.
  if (place_ == Place::kStandInRoot) {
    throw Common::Error(
        make_error(FileError::kReadOnly)
            .CausedBy(make_error_wtext(VolumeError::kRefusesChanges,
                                       CatalogueText(texts::kSystemRecordsLostReadOnly))));
  }
  throw Common::Error(FileError::kAccessDenied);
}

std::optional<DirectoryEntry> NTFSDirectory::FindEntry(std::u16string_view name) {
  if (place_ == Place::kFound) return FindFound(name);
  if (record().number() == kRootRecord &&
      name == std::u16string_view(CatalogueText(texts::kExt2FoundFolderName))) {
    if (std::optional<DirectoryEntry> found = FoundFolderEntry()) return found;
  }
  try {
    std::optional<DirectoryEntry> entry = names_.Find(name);
    // A name that a listing found by its record, where the lost part lies off the lookup's way.
    if (!entry && lost_part_) entry = FindFromRecords(name);
    if (!entry) return entry;
    // An entry that leads to no file of this folder gives way to the file that its record names so.
    if (ErrorRef damage = DamageOfRecordNamed(*entry)) {
      if (std::optional<DirectoryEntry> own = FoundByRecordsNamed(name)) return own;
      ThrowIfError(damage);
    }
    return entry;
  } catch (const Common::Error& error) {
    // A block that cannot be read, where a listing found the names of its files by their records.
    if (!error.Is(FileError::kDamaged) && !(error.Is(FileError::kRead) && lost_part_)) throw;
    std::optional<DirectoryEntry> entry = FindFromRecords(name);
    if (!entry) throw;
    return entry;
  }
}

DirectoryEntry NTFSDirectory::LookupEntry(std::u16string_view name) {
  std::optional<DirectoryEntry> entry = FindEntry(name);
  if (!entry) throw FileNotFound();
  return std::move(*entry);
}

// One listing of the index, for its damaged entries and lost parts.
void NTFSDirectory::ListDamage() {
  // A Retry, or a new operation, reads again what failed: the damage may have gone.
  const std::pair<uint64_t, uint64_t> now{names_.changes(), BlockCache::forgets()};
  if (from_records_ && damage_listed_at_ == now) return;
  damage_listed_at_ = now;
  from_records_.reset();
  found_by_records_.reset();
  listed_records_.clear();
  lost_part_ = false;
  std::vector<DirectoryEntry> found;
  Index::Cursor cursor;
  DirectoryEntry entry;
  // Each step passes an entry or a damaged place of the index, and the listing ends with it.
  for (std::optional<Index::NodeDamage> damage;
       names_.NextListed(cursor, entry, damage) || damage;) {
    if (!damage) {
      // A DOS alias is never listed: a file that only its alias names is found by its record.
      if (entry.link.fields.name_space == NameSpace::kDos) continue;
      // An entry that leads to no file of this folder may stand for one that its record names.
      if (DamageOfRecordNamed(entry)) {
        lost_part_ = true;
        continue;
      }
      listed_records_.insert(entry.file.record.value());
      continue;
    }
    using enum Index::NodeDamage::Kind;
    // An entry taken out, or a link that goes round where the link to a lost child lay, may cost
    // a file as a lost block does.
    lost_part_ = true;
    if (damage->kind != kEntry || !damage->file) continue;
    if (std::optional<DirectoryEntry> taken = EntryFromRecord(*damage->file)) {
      found.push_back(std::move(*taken));
    }
  }
  from_damaged_entries_ = found;
  from_records_ = std::move(found);
  if (!lost_part_) return;
  const std::vector<DirectoryEntry>& by_records = FoundByRecords();
  from_records_->insert(from_records_->end(), by_records.begin(), by_records.end());
}

const std::vector<DirectoryEntry>& NTFSDirectory::FoundByRecords() {
  ListDamage();
  // Where the listing met a lost part, it has found them.
  if (found_by_records_) return *found_by_records_;
  std::vector<DirectoryEntry> found;
  if (!lost_part_) return found_by_records_.emplace();
  const uint32_t folder = record().number();
  for (const FileReference& file : driver().RecordsNamingFolder(folder)) {
    const uint32_t number = file.record.value();
    if (number < kFirstUserRecord || number == folder) continue;
    if (listed_records_.contains(number) ||
        std::ranges::any_of(from_damaged_entries_, [&](const DirectoryEntry& taken) {
          return taken.file.record.value() == number;
        })) {
      continue;
    }
    // What the index lists was taken out above: a lookup would read the lost part again.
    if (std::optional<DirectoryEntry> taken = EntryFromRecord(file, IndexLookup::kKnown)) {
      found.push_back(std::move(*taken));
    }
  }
  found_by_records_ = std::move(found);
  return *found_by_records_;
}

std::optional<DirectoryEntry> NTFSDirectory::FoundByRecordsNamed(std::u16string_view name) {
  const std::vector<DirectoryEntry>& found = FoundByRecords();
  const UpcaseTable& upcase = driver().upcase();
  const auto named = std::ranges::find_if(found, [&](const DirectoryEntry& entry) {
    return upcase.CompareIgnoringCase(entry.link.name, name) == 0;
  });
  if (named == found.end()) return std::nullopt;
  return *named;
}

ErrorRef NTFSDirectory::DamageOfRecordNamed(const DirectoryEntry& entry, RecordCheck check) {
  if (entry.link.fields.name_space == NameSpace::kDos) return NoError;
  const uint64_t number = entry.file.record;
  const uint32_t folder = record().number();
  const auto said = [](TextId text, auto... values) {
    return make_error_wtext(FileError::kDamaged,
                            Processor::format_message(CatalogueText(text), values...));
  };
  if (number < kFirstUserRecord && folder >= kFirstUserRecord) {
    return said(texts::kEntryNamesSystemRecord, number);
  }
  const uint64_t records = driver().mft().RecordCount();
  if (number >= records || entry.file.record_high != 0) {
    return said(texts::kEntryRecordPastMft, uint64_t{entry.file.record_high} << 32 | number,
                records);
  }
  // The system files' own entries in the root and in their folders are the volume's.
  if (number < kFirstUserRecord || check == RecordCheck::kNumberOnly) return NoError;
  try {
    const RecordPtr file = driver().records().OpenRecord(static_cast<uint32_t>(number));
    // A record that holds the entry's own name is the entry's file, even where that name's
    // reference to its folder is wrong: the folder's index, which leads here, tells.
    const std::vector<FileLink> names = FileNamesOf(*file);
    // A file whose list places some of its names in a record that is lost may have held this one
    // there, which the entry's use of the record's own sequence number bears out.
    const bool may_hold_name =
        file->LostNames() && entry.file.sequence == file->GetFileReference().sequence;
    if (may_hold_name || std::ranges::any_of(names, [&](const FileLink& link) {
          return link.name == entry.link.name;
        })) {
      if (ErrorRef damage = DamageOfSequence(entry, *file)) return damage;
      // The record, which holds the folder's index or the file's data, tells what it is; the
      // entry's key only repeats it.
      if (entry.link.IsDirectory() != file->IsDirectory()) {
        return said(texts::kEntryKindOtherThanRecord, number);
      }
      return NoError;
    }
    // An earlier use of a record that now holds another file.
    if (entry.file.sequence != 0 && entry.file.sequence < file->GetFileReference().sequence) {
      return DamageOfSequence(entry, *file);
    }
    if (std::ranges::any_of(names, [&](const FileLink& link) {
          return uint64_t{link.fields.parent.record} == folder;
        })) {
      return DamageOfSiblingsRecord(entry, *file);
    }
    return said(texts::kEntryRecordOfOtherFolder, number);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
  }
  // A record that cannot be read, or is damaged, is named as the walk opens it.
  if (driver().mft().HoldsNoFile(static_cast<uint32_t>(number))) {
    return said(texts::kEntryRecordHoldsNoFile, number);
  }
  return NoError;
}

// A record's sequence number grows each time it is used anew. An entry that names a use which the
// record has not yet reached is itself damaged, and the record's file is found by its names. One
// that names an earlier use is stale: where the record still names the file in this folder under
// the entry's name, as ntfs-3g reads it through the entry, the file is found by its names too;
// where it names another file, the record was used anew and the entry's file is gone.
ErrorRef NTFSDirectory::DamageOfSequence(const DirectoryEntry& entry, const BaseFileRecord& file) {
  const uint16_t named = entry.file.sequence;
  const uint16_t own = file.GetFileReference().sequence;
  if (named == 0 || named == own) return NoError;
  const auto said = [&](TextId text) {
    return make_error_wtext(
        FileError::kDamaged,
        Processor::format_message(CatalogueText(text), uint64_t{entry.file.record}, uint64_t{named},
                                  uint64_t{own}));
  };
  if (named > own) return said(texts::kEntrySequenceAhead);
  const FileReference folder = record().GetFileReference();
  const bool still_its_file = std::ranges::any_of(FileNamesOf(file), [&](const FileLink& link) {
    return link.name == entry.link.name && link.fields.parent == folder;
  });
  return said(still_its_file ? texts::kEntrySequenceBehind : texts::kEntryRecordUsedAnew);
}

// The index's own entry of that name, where the index reads on the way to it.
std::optional<DirectoryEntry> NTFSDirectory::IndexEntryIfReadable(std::u16string_view name) {
  try {
    return names_.Find(name);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return std::nullopt;
  }
}

// A record that names the file in this folder under another name only: the file of a rename that
// was cut keeps its old name there, but where the index holds that name too, with an entry of its
// own, the record is a sibling's, whose bytes would be taken for this entry's file; where that
// entry leads to another record, the two entries were swapped.
ErrorRef NTFSDirectory::DamageOfSiblingsRecord(const DirectoryEntry& entry,
                                               const BaseFileRecord& file) {
  for (const FileLink& link : FileNamesOf(file)) {
    if (uint64_t{link.fields.parent.record} != record().number()) continue;
    const std::optional<DirectoryEntry> own = IndexEntryIfReadable(link.name);
    if (own && own->link.name != entry.link.name) {
      return make_error_wtext(
          FileError::kDamaged,
          Processor::format_message(CatalogueText(texts::kEntryRecordOfOtherName),
                                    uint64_t{entry.file.record}, ShownName(link.name)));
    }
  }
  // Where another record names a file of this folder under the entry's name, and the index holds
  // damage, the entry leads away from that file's record, whose own entry was lost with it: this
  // record's bytes would be taken for it. In a sound index the same shape is what a rename cut
  // short leaves where a new file then took the old name: the record was renamed and the new one
  // made, but neither reached the index, which is read as it stands.
  if (const std::optional<uint32_t> other = OtherRecordNaming(entry); other && IndexHoldsDamage()) {
    const std::vector<FileLink> names = FileNamesOf(file);
    const auto own = std::ranges::find_if(names, [&](const FileLink& link) {
      return uint64_t{link.fields.parent.record} == record().number();
    });
    return make_error_wtext(FileError::kDamaged,
                            Processor::format_message(CatalogueText(texts::kEntryRecordOfOtherFile),
                                                      uint64_t{entry.file.record},
                                                      ShownName(own->name), uint64_t{*other}));
  }
  return NoError;
}

bool NTFSDirectory::IndexHoldsDamage() {
  const std::pair<uint64_t, uint64_t> now{names_.changes(), BlockCache::forgets()};
  if (holds_damage_ && holds_damage_->first == now) return holds_damage_->second;
  bool damaged = false;
  Index::Cursor cursor;
  DirectoryEntry entry;
  for (std::optional<Index::NodeDamage> damage;
       !damaged && (names_.NextListed(cursor, entry, damage) || damage);) {
    damaged = damage.has_value();
  }
  holds_damage_.emplace(now, damaged);
  return damaged;
}

std::optional<uint32_t> NTFSDirectory::OtherRecordNaming(const DirectoryEntry& entry) {
  const FileReference folder = record().GetFileReference();
  for (const FileReference& file : driver().RecordsNamingFolder(folder.record.value())) {
    const uint32_t number = file.record.value();
    if (number < kFirstUserRecord || number == entry.file.record) continue;
    try {
      const RecordPtr found = driver().records().OpenRecord(file);
      if (!(found->GetFileReference() == file)) continue;
      if (std::ranges::any_of(FileNamesOf(*found), [&](const FileLink& link) {
            return link.name == entry.link.name && link.fields.parent == folder;
          })) {
        return number;
      }
    } catch (const Common::Error& error) {
      if (error.Is(FileError::kCancelled)) throw;
    }
  }
  return std::nullopt;
}

std::optional<NTFSDirectory::OtherPlace> NTFSDirectory::OtherPlaceOf(const DirectoryEntry& entry) {
  if (entry.link.fields.name_space == NameSpace::kDos || entry.file.record < kFirstUserRecord) {
    return std::nullopt;
  }
  try {
    const std::vector<FileLink> names = FileNamesOf(*OpenEntry(entry));
    const auto own = std::ranges::find(names, entry.link.name, &FileLink::name);
    const auto here = [&](const FileLink& link) {
      return uint64_t{link.fields.parent.record} == record().number();
    };
    if (std::ranges::none_of(names, here)) {
      if (own != names.end()) return OtherPlace{uint64_t{own->fields.parent.record}, {}};
      return std::nullopt;
    }
    // The entry's name in another folder, as a link there, does not make it the file's name here.
    if (std::ranges::any_of(names, [&](const FileLink& link) {
          return here(link) && link.name == entry.link.name;
        })) {
      return std::nullopt;
    }
    // Its long name where it has one here: an alias stands beside it.
    const auto long_name = std::ranges::find_if(names, [&](const FileLink& link) {
      return here(link) && link.fields.name_space != NameSpace::kDos;
    });
    const auto shown = long_name != names.end() ? long_name : std::ranges::find_if(names, here);
    return OtherPlace{record().number(), shown->name};
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
  }
  return std::nullopt;
}

std::optional<DirectoryEntry> NTFSDirectory::FindFromRecords(std::u16string_view name) {
  ListDamage();
  const UpcaseTable& upcase = driver().upcase();
  const auto equal = std::ranges::find(*from_records_, name, [](const DirectoryEntry& entry) {
    return std::u16string_view(entry.link.name);
  });
  if (equal != from_records_->end()) return *equal;
  for (const DirectoryEntry& entry : *from_records_) {
    if (upcase.CompareIgnoringCase(entry.link.name, name) == 0) return entry;
  }
  return std::nullopt;
}

std::optional<DirectoryEntry> NTFSDirectory::EntryFromRecord(const FileReference& file,
                                                             IndexLookup lookup) {
  try {
    // A reference without a sequence number cannot be told from one to a record used anew.
    if (file.sequence == 0) return std::nullopt;
    const RecordPtr found = driver().records().OpenRecord(file);
    if (!(found->GetFileReference() == file)) return std::nullopt;
    const FileReference folder = record().GetFileReference();
    for (FileLink& link : FileNamesOf(*found)) {
      if (link.fields.name_space == NameSpace::kDos || !(link.fields.parent == folder) ||
          link.IsDirectory() != found->IsDirectory()) {
        continue;
      }
      DirectoryEntry entry{file, std::move(link)};
      // A name that the index gives the file is listed already; a lookup that meets the damage
      // where the name would lie, or a block that cannot be read, tells nothing.
      try {
        if (lookup == IndexLookup::kAsk && IndexGives(names_, entry)) continue;
      } catch (const Common::Error& error) {
        if (!error.Is(FileError::kDamaged) && !error.Is(FileError::kRead)) throw;
      }
      if (!entry.link.IsDirectory()) {
        const std::shared_ptr<NTFSFile> opened = driver().OpenFile(found);
        entry.link.fields.data_size = opened->GetSize();
        entry.link.fields.allocated_size = opened->data().GetAllocatedSize();
      }
      return entry;
    }
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
  }
  return std::nullopt;
}

// For changes, to which the system's files do not exist.
DirectoryEntry NTFSDirectory::LookupUserEntry(std::u16string_view name) {
  DirectoryEntry entry = LookupEntry(name);
  if (entry.IsSystem()) throw FileNotFound();
  // A file taken by its record where the index's entry of that name leads elsewhere, or names
  // another use of the record: a change would write through the damaged entry.
  if (const std::optional<DirectoryEntry> listed = IndexEntryIfReadable(entry.link.name);
      listed && !(listed->file == entry.file)) {
    throw Common::Error(FileError::kDamaged);
  }
  return entry;
}

RecordPtr NTFSDirectory::OpenEntry(const DirectoryEntry& entry) const {
  if (entry.file.record == NTFSDriver::kFoundFolderRecord) {
    return driver().VirtualFolderRecord(NTFSDriver::kFoundFolderRecord);
  }
  const RecordPtr file = driver().records().OpenNamed(entry.file);
  RequireSound(file->IsDirectory() == entry.link.IsDirectory());
  return file;
}

std::unique_ptr<FileSystemDriver::IteratorObject> NTFSDirectory::CreateIterator() {
  return NTFSIterator::AtFirst(std::static_pointer_cast<NTFSDirectory>(shared_from_this()));
}

std::unique_ptr<FileSystemDriver::IteratorObject> NTFSDirectory::FindNameIfPresent(
    std::u16string_view name, ErrorRef& missing) {
  std::optional<DirectoryEntry> entry = FindEntry(name);
  if (!entry || entry->IsHidden()) {
    missing = make_error(FileError::kNotFound);
    return nullptr;
  }
  return std::make_unique<NTFSIterator>(std::static_pointer_cast<NTFSDirectory>(shared_from_this()),
                                        std::move(*entry));
}

std::unique_ptr<FileSystemDriver::IteratorObject> NTFSDirectory::FindIdentifier(
    const the_identifier& id) {
  return FindName(id.name());
}

FileSystemDriver::DirectoryId NTFSDirectory::GetDirId(std::u16string_view name) {
  const DirectoryEntry entry = LookupEntry(name);
  if (!entry.link.IsDirectory()) throw Common::Error(FileError::kOpen);
  const auto id = NTFSDriver::DirectoryIdOf(entry.file.record);
  if (entry.file.record == NTFSDriver::kFoundFolderRecord) return id;
  ThrowIfError(DamageOfOtherName(entry, *OpenEntry(entry)));
  return id;
}

// A folder has one name in the folder that holds it, which its record keeps and the index repeats.
// An entry of another name that leads to it is damaged where the index holds the record's own name
// for it as well: every way in then goes by that name, and this entry is named once as damage,
// whichever of the two a walk meets first. Where the record gives neither, the index alone tells.
ErrorRef NTFSDirectory::DamageOfOtherName(const DirectoryEntry& entry,
                                          const BaseFileRecord& folder) {
  std::vector<FileLink> names;
  try {
    names = FileNamesOf(folder);
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return NoError;
  }
  const auto here = [this](const FileLink& link) {
    return uint64_t{link.fields.parent.record} == record().number();
  };
  for (const FileLink& link : names) {
    if (here(link) && link.name == entry.link.name) return NoError;
  }
  for (const FileLink& link : names) {
    if (!here(link)) continue;
    // An index block that cannot be read leaves the index alone to tell.
    const std::optional<DirectoryEntry> own = IndexEntryIfReadable(link.name);
    if (own && own->file.record == entry.file.record && own->link.name != entry.link.name) {
      return make_error_wtext(FileError::kDamaged, Processor::format_message(
                                                       CatalogueText(texts::kFolderUnderItsOwnName),
                                                       ShownName(link.name)));
    }
  }
  return NoError;
}

// A record that cannot be read leaves the entry to fail as the folder is entered.
ErrorRef NTFSDirectory::DamageOfOtherName(const DirectoryEntry& entry) {
  try {
    return DamageOfOtherName(entry, *OpenEntry(entry));
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return NoError;
  }
}

std::shared_ptr<NTFSFile> NTFSDirectory::OpenFile(const DirectoryEntry& entry) const {
  if (entry.link.IsDirectory() || (entry.IsSystem() && driver().hides_system_files())) {
    throw FileNotFound();
  }
  return driver().OpenFile(OpenEntry(entry));
}

NTFSDirectory::FilePtr NTFSDirectory::OpenFileByName(std::u16string_view name) {
  return OpenFile(LookupEntry(name));
}

NTFSDirectory::FilePtr NTFSDirectory::OpenFileByIterator(IteratorObject& iterator) {
  // The entry that a listing of this directory stands on needs no look-up of its name.
  if (const auto* own = dynamic_cast<const NTFSIterator*>(&iterator); own && own->Lists(*this)) {
    return OpenFile(own->CurrentEntry());
  }
  return OpenFileByName(iterator.GetName());
}

NTFSDirectory::FilePtr NTFSDirectory::OpenFileById(const the_identifier& id) {
  return OpenFileByName(id.name());
}

NTFSDirectory::FilePtr NTFSDirectory::CreateFile(std::u16string_view name) {
  RefuseIfVirtual();
  std::optional<DirectoryEntry> entry = names_.Find(name);
  // A file that a cut change left with that name alone is found again, and the create opens it.
  if (!entry && SettleStrayName(name)) entry = names_.Find(name);
  if (!entry) return driver().OpenFile(CreateEntry(name, NewEntry::kFile));
  if (entry->link.IsDirectory() || entry->IsSystem()) {
    throw Common::Error(FileError::kAlreadyExists);
  }
  if (driver().FindOpenFile(entry->file.record)) throw Common::Error(FileError::kCreate);

  const auto file = OpenFile(*entry);
  // It could be emptied, but never filled again.
  if (file->data().IsEncrypted()) throw Common::Error(FileError::kAccessDenied);
  driver().PrepareWrite();
  file->PrepareUpdate();
  if (file->GetSize() == 0) file->data().SetSize(0);  // An empty stream may still be packed.
  file->SetSize(0);
  return file;
}

// A name for this directory, with the times, sizes and attributes of `model`.
FileLink NTFSDirectory::NewLink(std::u16string_view name, const FileName& model) {
  if (name.empty() || name.size() > kLongestName) throw Common::Error(FileError::kCreate);
  if (names_.Find(name) || SettleStrayName(name)) throw Common::Error(FileError::kAlreadyExists);
  FileLink link{model, std::u16string(name)};
  link.fields.parent = record().GetFileReference();
  link.fields.name_space = NameSpace::kPosix;
  return link;
}

RecordPtr NTFSDirectory::CreateEntry(std::u16string_view name, NewEntry kind) {
  const uint64_t now = CurrentTicks();
  FileName model{};
  model.times = {now, now, now, now};
  model.attributes = kind == NewEntry::kDirectory ? file_attribute::kHasNameIndex : 0;
  const FileLink link = NewLink(name, model);

  // Its record may make the MFT grow, and its name the index.
  const NTFSDriver::ChangeScope scope(driver(),
                                      driver().geometry().record_size + driver().RoomForName());
  RecordPtr file = driver().records().CreateRecord();
  file->Change([&] {
    WriteStandardInformation(*file, model);
    AddFileName(*file, link);
    if (kind == NewEntry::kDirectory) {
      Index::CreateDirectoryIndex(*file);
    } else {
      Attribute::FindOrCreate(*file, {AttributeType::kData});
    }
    file->Settle();
    file->StoreNewExtensions();
    names_.Exchange({}, {{file->GetFileReference(), link}});
  });
  return file;
}

void NTFSDirectory::CreateDirectory(std::u16string_view name) {
  RefuseIfVirtual();
  CreateEntry(name, NewEntry::kDirectory);
}

// A cut change may leave a name in a record that the folder's index lacks, which no look-up finds.
// A new name equal to it would give one name here to two files. The cut change is taken back or
// finished, whichever keeps the file: where the file has a name that an index gives, the stray one
// goes and the name is free; a file that has none gets it back in this index, so that the name is
// then taken by a file that every look-up finds.
bool NTFSDirectory::SettleStrayName(std::u16string_view name) {
  driver().PrepareWrite();
  const UpcaseTable& upcase = driver().upcase();
  for (const uint32_t number : driver().RecordsThatMayName(record().number(), name)) {
    RecordPtr file;
    try {
      file = driver().records().OpenRecord(number);
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kDamaged)) throw;
      continue;  // Freed or reused since the first change of the mount.
    }
    const FileReference reference = file->GetFileReference();
    std::optional<FileLink> stray;
    bool listed = false;
    for (const FileLink& link : FileNamesOf(*file)) {
      const bool here = link.fields.parent.record == record().number();
      if (here && !stray && upcase.CompareIgnoringCase(link.name, name) == 0 &&
          !Gives({reference, link})) {
        stray = link;
      } else {
        listed = listed || IsListed(reference, link);
      }
    }
    if (!stray) continue;
    const NTFSDriver::ChangeScope scope(driver(), driver().RoomForName());
    if (listed) {
      DropUnlistedNames(*file);
      continue;
    }
    // A cut rename in this folder may have stored the record with its new name only, beside the
    // index with the old one: the record takes the name that the index gives.
    std::optional<DirectoryEntry> given;
    for (auto entry = names_.First(); entry; entry = names_.After(*entry)) {
      if (entry->file.record == reference.record) {
        given = entry;
        break;
      }
    }
    if (given) {
      file->Change([&] {
        RemoveOneFileName(*file, *stray);
        AddFileName(*file, given->link);
      });
      continue;
    }
    names_.Exchange({}, {{reference, *stray}});
    return true;
  }
  return false;
}

// A name whose folder is gone, or is no folder, leads nowhere: the file is not found by it. The
// folders of the system are read as they stand, though no change of ours gives names there.
bool NTFSDirectory::IsListed(const FileReference& file, const FileLink& link) {
  const FileReference& parent = link.fields.parent;
  if (parent.record == record().number()) return Gives({file, link});
  RecordPtr folder;
  try {
    folder = driver().records().OpenRecord(parent);
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kDamaged)) throw;
    return false;  // Freed, or reused since the name was given.
  }
  if (!folder->IsDirectory()) return false;
  NameIndex names(folder);
  return IndexGives(names, {file, link});
}

bool NTFSDirectory::Gives(const DirectoryEntry& entry) { return IndexGives(names_, entry); }

std::vector<FileLink> NTFSDirectory::UnlistedNames(const BaseFileRecord& file) {
  std::vector<FileLink> unlisted;
  for (const FileLink& link : FileNamesOf(file)) {
    if (link.fields.parent.record == record().number() && !Gives({file.GetFileReference(), link})) {
      unlisted.push_back(link);
    }
  }
  return unlisted;
}

// The entry, and the DOS alias or long name that the record pairs with it, if the index gives it.
std::vector<FileLink> NTFSDirectory::EntriesGoingWith(const DirectoryEntry& entry,
                                                      const BaseFileRecord& file) {
  std::vector<FileLink> going{entry.link};
  for (const FileLink& link : FileNamesOf(file)) {
    if (link.IsTwinOf(entry.link) && link.name != entry.link.name && Gives({entry.file, link})) {
      going.push_back(link);
    }
  }
  return going;
}

void NTFSDirectory::DropUnlistedNames(BaseFileRecord& file) {
  const std::vector<FileLink> unlisted = UnlistedNames(file);
  if (unlisted.empty()) return;
  const bool last = unlisted.size() == FileNamesOf(file).size();
  const BlockCache::OrderScope scope(driver().cache(), StructureOrder::kReleases);
  // A record that loses its last name waits for the file's deletion, which stores the index
  // without it first (see BaseFileRecord::DeleteFile).
  file.Change(
      [&] {
        for (const FileLink& link : unlisted) RemoveOneFileName(file, link);
      },
      last ? BaseFileRecord::Store::kAtWriteBack : BaseFileRecord::Store::kNow);
}

void NTFSDirectory::RemoveName(const DirectoryEntry& entry) {
  const NTFSDriver::RemovalScope removal(driver());
  const RecordPtr file = OpenEntry(entry);
  // Damage must show now: the clusters are freed when it is too late to refuse.
  file->AllRuns();
  RequireSound(!file->misplaced_sequence());
  if (const std::optional<Attribute> data = Attribute::Find(*file, {AttributeType::kData})) {
    RequireSound(!data->HasDamagedSizes());
  }
  const std::vector<FileLink> going = EntriesGoingWith(entry, *file);
  // The names that the record loses once the index no longer gives them.
  size_t losing = UnlistedNames(*file).size();
  for (const FileLink& link : FileNamesOf(*file)) {
    if (link.fields.parent.record == record().number() &&
        std::ranges::any_of(going, [&](const FileLink& one) { return one.name == link.name; })) {
      ++losing;
    }
  }
  RequireSound(file->header().link_count >= losing);
  names_.Exchange(going, {});
  DropUnlistedNames(*file);
}

void NTFSDirectory::DeleteFile(std::u16string_view name) {
  RefuseIfVirtual();
  const DirectoryEntry entry = LookupUserEntry(name);
  if (entry.link.IsDirectory()) throw Common::Error(FileError::kDelete);
  RemoveName(entry);
}

// DOS aliases that have lost their long names are in no listing, so no caller can delete them.
void NTFSDirectory::RemoveLeftoverAliases() {
  std::vector<DirectoryEntry> aliases;
  for (auto entry = names_.First(); entry; entry = names_.After(*entry)) {
    if (entry->IsSystem() || !entry->IsHidden()) throw Common::Error(FileError::kDelete);
    aliases.push_back(*entry);
  }
  for (const DirectoryEntry& alias : aliases) {
    if (alias.link.IsDirectory() && NameIndex(OpenEntry(alias)).First()) {
      throw Common::Error(FileError::kDelete);
    }
  }
  for (const DirectoryEntry& alias : aliases) RemoveName(alias);
}

void NTFSDirectory::RemoveDirectory(std::u16string_view name) {
  RefuseIfVirtual();
  const DirectoryEntry entry = LookupUserEntry(name);
  if (!entry.link.IsDirectory()) throw Common::Error(FileError::kDelete);
  const RecordPtr child = OpenEntry(entry);
  // A name that no index gives goes with this one, and must not spare the directory its check.
  size_t names = CountNames(*child);
  for (const FileLink& link : UnlistedNames(*child)) {
    if (link.fields.name_space != NameSpace::kDos) --names;
  }
  if (names <= 1) NTFSDirectory(child).RemoveLeftoverAliases();
  RemoveName(entry);
}

void NTFSDirectory::Rename(std::u16string_view name, DirectoryObject& target,
                           std::u16string_view new_name) {
  auto& destination = static_cast<NTFSDirectory&>(target);
  RefuseIfVirtual();
  destination.RefuseIfVirtual();
  const DirectoryEntry old = LookupUserEntry(name);
  const DirectoryEntry renamed{old.file, destination.NewLink(new_name, old.link.fields)};
  const RecordPtr file = OpenEntry(old);
  // Its record is never changed: the index must not lose its name first.
  RequireSound(!file->misplaced_sequence());
  const std::vector<FileLink> going = EntriesGoingWith(old, *file);
  // A name of the destination that its index does not give is what a cut rename left: it goes.
  const std::vector<FileLink> unlisted = destination.UnlistedNames(*file);
  // A rename within the directory to a name that takes no more of its index than the names that
  // go leaves the index no larger, as a removal does, and like a removal it may need the room kept
  // for removals to copy the blocks that it changes: a file restored over another is renamed on a
  // full volume. The record's own growth keeps to the room of any other change.
  size_t going_bytes = 0;
  for (const FileLink& link : going) going_bytes += EntryBytes(link);
  const bool keeps_index =
      destination.record().number() == record().number() && EntryBytes(renamed.link) <= going_bytes;
  // Room that the change gave up since the cache last settled is used only after it settles.
  const NTFSDriver::ChangeScope scope(driver(), driver().RoomForName());
  std::optional<NTFSDriver::RemovalScope> removal;
  file->Change([&] {
    for (const FileLink& link : unlisted) RemoveOneFileName(*file, link);
    AddFileName(*file, renamed.link);
    file->Settle();
    file->StoreNewExtensions();
    if (keeps_index) removal.emplace(driver());
    // The new name is given before the old one goes, also within one directory, whose two
    // changes may lie in different blocks of its index.
    destination.names_.Exchange({}, {renamed});
    ScopeExit take_back(
        [&] { driver().KeepingErrors([&] { destination.names_.Exchange({renamed.link}, {}); }); });
    names_.Exchange(going, {});
    take_back.Dismiss();
  });
  DropUnlistedNames(*file);
}

void NTFSDirectory::CreateHardLink(std::u16string_view name, DirectoryObject& source,
                                   std::u16string_view source_name) {
  RefuseIfVirtual();
  // The system that defines the format refuses more.
  constexpr uint16_t kMostLinks = 1024;
  const DirectoryEntry original = static_cast<NTFSDirectory&>(source).LookupUserEntry(source_name);
  const RecordPtr file = OpenEntry(original);
  if (file->IsDirectory() || file->header().link_count >= kMostLinks) {
    throw Common::Error(FileError::kCreate);
  }
  const FileLink link = NewLink(name, original.link.fields);
  const NTFSDriver::ChangeScope scope(driver(), driver().RoomForName());
  file->Change([&] {
    AddFileName(*file, link);
    file->Settle();
    file->StoreNewExtensions();
    names_.Exchange({}, {{original.file, link}});
  });
}

void NTFSDirectory::SetSecurityData(std::u16string_view name, ConstByteSpan data) {
  RefuseIfVirtual();
  NTFSFileObject(OpenEntry(LookupUserEntry(name))).SetSecurity(data);
}

bool NTFSDirectory::SetAttributes(std::u16string_view name, uint32_t attributes) {
  RefuseIfVirtual();
  NTFSFileObject(OpenEntry(LookupUserEntry(name))).SetAttributes(attributes);
  return true;
}

bool NTFSDirectory::SetTimes(std::u16string_view name, const ::FileTimes& times, bool& moved) {
  RefuseIfVirtual();
  NTFSFileObject(OpenEntry(LookupUserEntry(name))).Update(UpdateOfTimes(times, moved));
  return true;
}

bool NTFSDirectory::SetOwnTimes(const ::FileTimes& times, bool& moved) {
  RefuseIfVirtual();
  Update(UpdateOfTimes(times, moved));
  return true;
}

void NTFSDirectory::SetShortName(std::u16string_view name, std::u16string_view short_name) {
  RefuseIfVirtual();
  if (names_.Find(short_name)) throw Common::Error(FileError::kRename);
  const DirectoryEntry entry = LookupUserEntry(name);
  const RecordPtr file = OpenEntry(entry);

  // In one directory a file has at most one long name that owns an alias, and one alias.
  std::vector<FileLink> removed;
  std::optional<FileLink> long_name;
  const bool is_posix = entry.link.fields.name_space == NameSpace::kPosix;
  for (const FileLink& link : FileNamesOf(*file)) {
    if (link.fields.parent.record != record().number()) continue;
    const bool posix = link.fields.name_space == NameSpace::kPosix;
    if (posix && link.name != entry.link.name) continue;
    if (link.fields.name_space != NameSpace::kDos) {
      if (is_posix && !posix) throw Common::Error(FileError::kRename);
      long_name = link;
    }
    removed.push_back(link);
  }

  std::vector<DirectoryEntry> added{{entry.file, NewLink(short_name, entry.link.fields)}};
  added.front().link.fields.name_space = long_name ? NameSpace::kDos : NameSpace::kWin32AndDos;
  if (long_name) {
    long_name->fields.name_space = NameSpace::kWin32;
    added.push_back({entry.file, *long_name});
  }
  const NTFSDriver::ChangeScope scope(driver(), driver().RoomForName());
  file->Change([&] {
    for (const FileLink& link : removed) RemoveOneFileName(*file, link);
    for (const DirectoryEntry& one : added) AddFileName(*file, one.link);
    file->Settle();
    file->StoreNewExtensions();
    names_.Exchange(removed, added);
  });
}

std::unique_ptr<FileSystemDriver::BackupObject> NTFSDirectory::CreateBackupObject(
    IteratorObject* entry, const BackupOptions& options) {
  if (!entry) return std::make_unique<BackupObject>(*this, options);
  // A symbolic link, which is a file with a reparse point.
  const NTFSFileObject link(OpenEntry(static_cast<NTFSIterator*>(entry)->CurrentEntry()));
  return std::make_unique<BackupObject>(link, options);
}

std::unique_ptr<FileSystemDriver::RestoreObject> NTFSDirectory::CreateRestoreObject(
    const RestoreOptions& options) {
  RefuseIfVirtual();
  return std::make_unique<RestoreObject>(*this, nullptr, options);
}

}  // namespace ntfs
