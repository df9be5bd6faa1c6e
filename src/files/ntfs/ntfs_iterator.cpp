#include "files/ntfs/ntfs_iterator.h"

#include "files/driver/record_reads.h"
#include "files/ntfs/cluster_claims.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_file.h"
#include "files/ntfs/ntfs_time.h"
#include "framework/text/format_message.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_error.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {
namespace {

constexpr uint32_t kSymlinkTag = 0xA000000C;
constexpr uint32_t kNamesAnotherEntry = 0x20000000;  // A bit of a reparse tag.

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged) || error.Is(FileError::kSeek);
}

// For details without which a listing is still of use.
template <class Query>
auto OrNothing(Query query) -> decltype(query()) {
  try {
    return query();
  } catch (const Common::Error&) {
    return {};
  }
}

// The first few names, and that there are more.
constexpr size_t kNamesShown = 10;
Processor::String ShownNames(std::span<const DirectoryEntry> entries) {
  Processor::String names;
  for (const DirectoryEntry& entry : entries.first(std::min(entries.size(), kNamesShown))) {
    if (!names.isEmpty()) names.append(u", ");
    names.append(Processor::String(entry.link.name));
  }
  if (entries.size() <= kNamesShown) return names;
  return Processor::format_message(CatalogueText(texts::kFoundByRecordsMore), names);
}

Processor::String ShownNumbers(std::span<const uint32_t> numbers) {
  std::u16string text;
  for (const uint32_t number : numbers.first(std::min(numbers.size(), kNamesShown))) {
    if (!text.empty()) text += u", ";
    for (const char digit : std::to_string(number)) text += static_cast<char16_t>(digit);
  }
  const Processor::String shown(text);
  if (numbers.size() <= kNamesShown) return shown;
  return Processor::format_message(CatalogueText(texts::kFoundByRecordsMore), shown);
}

}  // namespace

std::unique_ptr<NTFSIterator> NTFSIterator::AtFirst(std::shared_ptr<NTFSDirectory> directory) {
  std::unique_ptr<NTFSIterator> iterator(
      new NTFSIterator(std::move(directory), DirectoryEntry{}, Index::Cursor()));
  iterator->copies_told_ = 0;
  if (!iterator->TryNext()) throw Common::Error(FileError::kEndOfFile);
  return iterator;
}

void NTFSIterator::Next() {
  if (!TryNext()) throw Common::Error(FileError::kEndOfFile);
}

// The next entry is read into the room of the one before, which stays where the step fails.
bool NTFSIterator::TryNext() {
  NoteUndecodedUnits();
  if (!losses_.empty()) {
    DirectoryEntry entry;
    entry.link.name = std::move(losses_.front().first);
    StandOnEntry(entry, std::move(losses_.front().second));
    losses_.erase(losses_.begin());
    return true;
  }
  if (StandOnCopyUsed()) return true;
  if (StandOnNote(claims_note_)) return true;
  if (from_record_) {
    StandOnEntry(*from_record_, NoError);
    entry_ = std::move(*from_record_);
    from_record_.reset();
    if (!entry_.IsHidden()) {
      NoteClaims();
      NoteLosses();
      return true;
    }
  }
  do {
    if (!Step(cursor_, next_)) return StandOnFound();
    if (damage_) return true;
    // Work done beside a walk, as a count, leaves the record to the walk's own turn.
    ErrorRef damage = directory_->DamageOfRecordNamed(
        next_, Fdisk::ReadsBeside::Active() ? NTFSDirectory::RecordCheck::kNumberOnly
                                            : NTFSDirectory::RecordCheck::kFull);
    if (damage) {
      met_damage_ = true;
      damage_unasked_ = true;
      if (!StandOnOwnRecord(next_)) StandOnEntry(next_, std::move(damage));
      return true;
    }
    if (next_.link.IsDirectory() && !next_.IsHidden())
      damage = directory_->DamageOfOtherName(next_);
    if (damage) {
      StandOnEntry(next_, std::move(damage));
      return true;
    }
  } while (next_.IsHidden());
  // The names trade their rooms.
  entry_.file = next_.file;
  entry_.link.fields = next_.link.fields;
  entry_.link.name.swap(next_.link.name);
  NoteClaims();
  NoteLosses();
  NoteOtherPlace();
  return true;
}

// The file stays where the index leads, under the entry's name, as ntfs-3g reads it; that its
// record tells of another folder, or of another name here, is named, once, as a place kept whole
// behind it.
void NTFSIterator::NoteOtherPlace() {
  // Work done beside a walk, as a count, leaves the record to the walk's own turn.
  if (parent_noted_record_ == entry_.file.record || Fdisk::ReadsBeside::Active()) return;
  parent_noted_record_ = entry_.file.record;
  std::optional<NTFSDirectory::OtherPlace> other;
  try {
    const Fdisk::UnaskedReads unasked;
    other = directory_->OtherPlaceOf(entry_);
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
  }
  if (!other) return;
  const Processor::String shown(entry_.link.name);
  const Processor::String reason =
      other->name.empty()
          ? Processor::format_message(CatalogueText(texts::kEntryRecordNamesOtherParent), shown,
                                      uint64_t{entry_.file.record}, other->parent)
          : Processor::format_message(CatalogueText(texts::kEntryRecordNamesOtherName), shown,
                                      uint64_t{entry_.file.record}, Processor::String(other->name));
  losses_.emplace_back(
      Processor::format_message(CatalogueText(texts::kMisdirectedEntryPlaceName), shown).View(),
      AsKept(make_error_wtext(FileError::kDamaged, reason), Kept::kWhole));
}

// What the listing met of damage, once at its end.
void NTFSIterator::QueueFound() {
  if (found_queued_) return;
  found_queued_ = true;
  try {
    // The lost part was asked about where the listing met it.
    const Fdisk::UnaskedReads unasked;
    records_found_ = directory_->FoundByRecords();
    // Those that stood in for an entry of their name are listed already.
    std::erase_if(records_found_, [&](const DirectoryEntry& found) {
      return std::ranges::find(taken_by_name_, found.file.record.value()) != taken_by_name_.end();
    });
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
    return;
  }
  if (records_found_.empty()) return;
  const Processor::String names = ShownNames(records_found_);
  ErrorRef reason = make_error_wtext(
      FileError::kDamaged, Processor::format_message(CatalogueText(texts::kFoundByRecords),
                                                     uint64_t{records_found_.size()}, names));
  // All that the files were found for is what the user passed over at the disk's questions: those
  // answers stand for the note too.
  if (!damage_unasked_) reason = PassedOverAtItsQuestion(reason);
  found_note_ = ClaimsNote{.name = std::u16string(CatalogueText(texts::kFoundByRecordsName)),
                           .error = AsKept(reason, Kept::kWhole)};
}

bool NTFSIterator::StandOnNote(std::optional<ClaimsNote>& note) {
  if (!note) return false;
  DirectoryEntry place;
  place.link.name = std::move(note->name);
  StandOnEntry(place, std::move(note->error));
  note.reset();
  return true;
}

void NTFSIterator::QueueLost() {
  if (lost_queued_) return;
  lost_queued_ = true;
  NTFSDirectory& directory = *directory_;
  if (directory.place() == NTFSDirectory::Place::kFound) {
    std::vector<DirectoryEntry> found;
    try {
      const Fdisk::UnaskedReads unasked;
      found = directory.FoundEntries();
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
      return;
    }
    if (found.empty()) return;
    const NTFSDriver::LostParents& lost = directory.driver().FoundWithoutFolder();
    ErrorRef reason =
        make_error_wtext(FileError::kDamaged,
                         Processor::format_message(
                             CatalogueText(texts::kNtfsLostParentsFound), uint64_t{found.size()},
                             ShownNumbers(lost.parents), ShownNames(found),
                             Processor::String(CatalogueText(texts::kExt2FoundFolderName))));
    // All that they were found for is what the user passed over at the disk's questions.
    if (lost.passed_over_at_question) reason = PassedOverAtItsQuestion(reason);
    found_note_ = ClaimsNote{.name = std::u16string(CatalogueText(texts::kExt2FoundNoteName)),
                             .error = AsKept(reason, Kept::kFound)};
    records_found_.insert(records_found_.end(), found.begin(), found.end());
    return;
  }
  if (directory.record().number() != kRootRecord) return;
  if (directory.place() == NTFSDirectory::Place::kStandInRoot && !found_note_) {
    found_note_ = ClaimsNote{.name = std::u16string(CatalogueText(texts::kNtfsRootRecordName)),
                             .error = AsFolderPartLoss(make_error_wtext(
                                 FileError::kDamaged, CatalogueText(texts::kNtfsRootRecordLost)))};
  }
  if (std::optional<DirectoryEntry> folder = directory.FoundFolderEntry()) {
    records_found_.push_back(std::move(*folder));
  }
}

bool NTFSIterator::StandOnFound() {
  if (met_damage_) QueueFound();
  QueueLost();
  if (StandOnNote(found_note_)) return true;
  while (found_next_ < records_found_.size()) {
    const DirectoryEntry& found = records_found_[found_next_++];
    StandOnEntry(found, NoError);
    entry_ = found;
    if (entry_.IsHidden()) continue;
    NoteClaims();
    NoteLosses();
    return true;
  }
  return false;
}

void NTFSIterator::NoteClaims() {
  if (entry_.link.IsDirectory()) return;
  ClusterClaims::Found found;
  ErrorRef refused;
  try {
    found = directory_->driver().cluster_claims().Claim(entry_.file.record.value());
    if (found.others.empty() && !found.named_twice && !found.on_free) return;
    const Fdisk::UnaskedReads unasked;
    try {
      directory_->OpenEntry(entry_)->MapOf({AttributeType::kData});
    } catch (const Common::Error& error) {
      if (!error.Is(FileError::kDamaged)) throw;
      refused = error;
    }
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
    return;
  }
  // A file whose runs lie on a system file that stays in place is refused where it is opened,
  // with that reason: so the listing names it, as a walk that opens it does. One whose data lies
  // on the MFT's own records is kept as read, named with the MFT as the other owner.
  if (refused) {
    DirectoryEntry entry;
    entry.link.name = entry_.link.name;
    StandOnEntry(entry, std::move(refused));
    return;
  }
  const auto said = [](TextId text, auto... values) {
    return Processor::format_message(CatalogueText(text), values...);
  };
  // Each other owner by its name where this folder holds it, else by its path.
  const auto owner = [&](const ClusterClaims::Owner& other) {
    const uint64_t record = other.record;
    if (other.name.empty()) return said(texts::kNtfsClusterOwnerUnnamed, record);
    const Processor::String shown(other.folder == directory_->record().number() ? other.name
                                                                                : other.path);
    if (other.is_system) return said(texts::kNtfsClusterOwnerSystemFile, shown, record);
    return said(other.is_folder ? texts::kNtfsClusterOwnerFolder : texts::kNtfsClusterOwnerFile,
                shown, record);
  };
  const Processor::String shown(entry_.link.name);
  Processor::String reason;
  if (!found.others.empty()) {
    Processor::String others;
    for (const ClusterClaims::Owner& other : found.others) {
      if (!others.isEmpty()) others.append(u", ");
      others.append(owner(other));
    }
    if (found.more_others) {
      others.append(u" ").append(CatalogueText(texts::kSharedBlockOwnersMore));
    }
    const bool one = found.others.size() == 1 && !found.more_others;
    reason = said(one ? texts::kNtfsSharedClustersKept : texts::kNtfsSharedClustersKeptBySeveral,
                  shown, others);
  }
  if (found.named_twice) {
    if (!reason.isEmpty()) reason.append(u" ");
    reason.append(said(texts::kNtfsClusterNamedTwiceKept, shown, *found.named_twice));
  }
  if (found.on_free) {
    if (!reason.isEmpty()) reason.append(u" ");
    reason.append(said(texts::kNtfsFreeClustersKept, shown, *found.on_free));
  }
  const bool shared = !found.others.empty() || found.named_twice;
  claims_note_ = ClaimsNote{
      .name = std::u16string(
          said(shared ? texts::kCrossedFileName : texts::kNtfsFreeClustersName, shown).View()),
      .error = AsKept(make_error_wtext(FileError::kDamaged, reason), Kept::kAsRead)};
}

namespace {

// What a cause adds to a line that names the damage: nothing, where it only says "damaged", or
// that the read failed.
ErrorRef TellingCause(const ErrorRef& cause) {
  const bool bare_read = cause.Is(FileError::kRead) && cause.GetText().isEmpty() && !cause.Cause();
  return (cause.Is(FileError::kDamaged) && !cause.Cause()) || bare_read ? NoError : cause;
}

}  // namespace

bool NTFSIterator::Step(Index::Cursor& cursor, DirectoryEntry& entry) {
  std::optional<Index::NodeDamage> damage;
  const bool listed = directory_->names().NextListed(cursor, entry, damage);
  if (listed) damage_ = NoError;
  if (!damage) return listed;
  StandOn(*damage);
  return true;
}

// Named by the block's place among the index's blocks, counted from 1, as people count them, and
// where it is not the whole block, by the entry's byte in it. A cause that only says that the
// file is damaged would follow the precise line as a second, stray one, and is left out.
void NTFSIterator::StandOn(const Index::NodeDamage& damage) {
  using enum Index::NodeDamage::Kind;
  const uint64_t block = damage.block + 1;
  const bool unread = damage.kind == kBlock && damage.error.Is(FileError::kRead);
  block_ = block;
  unread_ = unread;
  told_ = false;
  entry_ = {};
  met_damage_ = true;
  const bool skipped = unread && WasPassedOverAtItsQuestion(damage.error);
  if (!skipped) damage_unasked_ = true;
  if (damage.kind == kBlock && damage.block == Index::NodeDamage::kInRoot) {
    entry_.link.name = std::u16string(CatalogueText(texts::kIndexRootName));
    damage_ = AsFolderPartLoss(
        make_error_wtext(FileError::kDamaged, CatalogueText(texts::kIndexRootHeaderDamaged)));
    return;
  }
  if (damage.kind == kBlock) {
    entry_.link.name =
        Processor::format_message(CatalogueText(texts::kIndexBlockName), block).View();
    // That says all that the cause would.
    const bool past_volume = !unread && damage.error.GetText() ==
                                            Processor::String(CatalogueText(texts::kRunPastVolume));
    const TextId reason = unread        ? texts::kIndexBlockUnread
                          : past_volume ? texts::kIndexBlockPastVolume
                                        : texts::kIndexBlockDamaged;
    damage_ = make_error_wtext(unread ? FileError::kRead : FileError::kDamaged,
                               Processor::format_message(CatalogueText(reason), block))
                  .CausedBy(past_volume ? NoError : TellingCause(damage.error));
    if (skipped) damage_ = PassedOverAtItsQuestion(damage_);
    damage_ = AsFolderPartLoss(damage_);
    return;
  }
  const bool in_root = damage.block == Index::NodeDamage::kInRoot;
  const uint64_t byte = damage.byte;
  const auto said = [&](TextId in_block, TextId in_the_root) {
    return in_root ? Processor::format_message(CatalogueText(in_the_root), byte)
                   : Processor::format_message(CatalogueText(in_block), block, byte);
  };
  entry_.link.name = said(texts::kIndexPlaceName, texts::kIndexRootPlaceName).View();
  if (damage.kind == kEntry && damage.file) {
    from_record_ = directory_->EntryFromRecord(*damage.file);
    if (from_record_) {
      const Processor::String name(from_record_->link.name);
      const uint64_t record = from_record_->file.record;
      const Processor::String reason =
          in_root ? Processor::format_message(CatalogueText(texts::kIndexRootEntryFromRecord), byte,
                                              name, record)
                  : Processor::format_message(CatalogueText(texts::kIndexEntryFromRecord), block,
                                              byte, name, record);
      // The file is kept whole, its bytes its own since its record confirms the entry: what the
      // note says is where its name came from.
      damage_ = AsKept(make_error_wtext(FileError::kDamaged, reason), Kept::kWhole);
      return;
    }
  }
  if (damage.kind == kEntry && FilesFoundByRecords()) {
    // Whatever file the entry named here, its record names this folder, so it is among those found
    // by the records and kept whole: the entry costs no file.
    const Processor::String found(CatalogueText(texts::kFoundByRecordsName));
    const Processor::String reason =
        in_root
            ? Processor::format_message(CatalogueText(texts::kIndexRootEntryFileFound), byte, found)
            : Processor::format_message(CatalogueText(texts::kIndexEntryFileFound), block, byte,
                                        found);
    damage_ = AsKept(make_error_wtext(FileError::kDamaged, reason), Kept::kWhole);
    return;
  }
  const Processor::String reason =
      damage.kind == kEntry  ? said(texts::kIndexEntryDamaged, texts::kIndexRootEntryDamaged)
      : damage.kind == kRest ? said(texts::kIndexRestDamaged, texts::kIndexRootRestDamaged)
                             : said(texts::kIndexLoop, texts::kIndexRootLoop);
  damage_ = make_error_wtext(FileError::kDamaged, reason).CausedBy(TellingCause(damage.error));
  // The rest of a block or of the root stands for the entries that it held, and those below them.
  if (damage.kind == kRest) damage_ = AsFolderPartLoss(damage_);
}

// Whether the folder's files that its index does not give were found by their records: work
// beside a walk reads no records, and leaves that to the walk's own turn.
bool NTFSIterator::FilesFoundByRecords() {
  if (Fdisk::ReadsBeside::Active()) return false;
  try {
    // The rest of the index is asked about where the listing meets it.
    const Fdisk::UnaskedReads unasked;
    return !directory_->FoundByRecords().empty();
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
    return false;
  }
}

// An entry that leads to no file of this folder, where a record that names this folder and that
// the index gives no name gives the file the entry's name: the file is taken by that record, behind
// a place that names the entry, as a checker that rebuilds the index from the records takes it.
bool NTFSIterator::StandOnOwnRecord(const DirectoryEntry& entry) {
  std::optional<DirectoryEntry> own;
  try {
    // The rest of the index is asked about where the listing meets it.
    const Fdisk::UnaskedReads unasked;
    own = directory_->FoundByRecordsNamed(entry.link.name);
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
  }
  if (!own) return false;
  const Processor::String shown(entry.link.name);
  DirectoryEntry place;
  place.link.name =
      Processor::format_message(CatalogueText(texts::kMisdirectedEntryPlaceName), shown).View();
  // The entry's own record, under a use that it has not reached or has passed, or another's.
  const TextId by_sequence = entry.file.sequence > own->file.sequence
                                 ? texts::kMisdirectedEntrySequenceTaken
                                 : texts::kMisdirectedEntrySequencePassedTaken;
  const auto kind = [](TextId folder, TextId file, bool is_folder) {
    return Processor::String(CatalogueText(is_folder ? folder : file));
  };
  const Processor::String reason =
      own->file.record != entry.file.record
          ? Processor::format_message(CatalogueText(texts::kMisdirectedEntryTaken), shown,
                                      uint64_t{entry.file.record}, uint64_t{own->file.record})
      : own->file.sequence == entry.file.sequence
          ? Processor::format_message(
                CatalogueText(texts::kMisdirectedEntryKindTaken), shown,
                kind(texts::kEntryKindFolder, texts::kEntryKindFile, entry.link.IsDirectory()),
                uint64_t{entry.file.record},
                kind(texts::kRecordKindFolder, texts::kRecordKindFile, own->link.IsDirectory()))
          : Processor::format_message(CatalogueText(by_sequence), shown,
                                      uint64_t{entry.file.record}, uint64_t{entry.file.sequence},
                                      uint64_t{own->file.sequence});
  StandOnEntry(place, AsKept(make_error_wtext(FileError::kDamaged, reason), Kept::kWhole));
  taken_by_name_.push_back(own->file.record);
  from_record_ = std::move(own);
  return true;
}

namespace {

// The first few of the ranges, as "49152–65535", and how many more there are.
Processor::String ByteRanges(std::span<const FileExtent> ranges) {
  constexpr size_t kNamed = 4;
  std::u16string text;
  const auto number = [&](uint64_t value) {
    for (const char digit : std::to_string(value)) text += static_cast<char16_t>(digit);
  };
  for (const FileExtent& range : ranges.first(std::min(ranges.size(), kNamed))) {
    if (!text.empty()) text += u", ";
    number(range.start);
    text += u'\u2013';
    number(range.start + range.length - 1);
  }
  Processor::String said(text);
  if (ranges.size() > kNamed) {
    said.append(Processor::String(u" "))
        .append(Processor::format_message(CatalogueText(texts::kBadPointersMore),
                                          uint64_t{ranges.size() - kNamed}));
  }
  return said;
}

// The fields of the header that describe the update sequence wrongly.
TextId MisplacedFieldsText(const MisplacedSequence& misplaced) {
  if (misplaced.offset_wrong && misplaced.count_wrong) return texts::kSequenceFieldsBoth;
  return misplaced.offset_wrong ? texts::kSequenceOffsetField : texts::kSequenceCountField;
}

}  // namespace

// Read beside the walk, which meets a record that cannot be read, or is damaged otherwise, in its
// own turn as it opens the file, and names it then.
void NTFSIterator::NoteLosses() {
  NoteLostSecurity();
  // Work done beside a walk, as a count, leaves the record to the walk's own turn.
  if (entry_.link.IsDirectory() || noted_record_ == entry_.file.record ||
      Fdisk::ReadsBeside::Active()) {
    return;
  }
  noted_record_ = entry_.file.record;
  Attribute::Losses losses;
  uint64_t size = 0;
  std::set<uint32_t> lost_records;
  std::optional<uint64_t> other_base;
  std::optional<MisplacedSequence> misplaced;
  try {
    const RecordPtr record = directory_->OpenEntry(entry_);
    misplaced = record->misplaced_sequence();
    if (record->NamesOtherBase()) {
      const FileReference& base = record->header().base;
      other_base = uint64_t{base.record_high} << 32 | base.record.value();
    }
    // A file that keeps some of its names is read by them; one that has none left only by the
    // folder's entry, which is named.
    if (!record->Find({AttributeType::kFileName})) lost_records = record->lost_records();
    const std::optional<Attribute> data = Attribute::Find(*record, {AttributeType::kData});
    if (data) {
      losses = data->GetLosses();
      size = data->GetDataSize();
      if (record->KeepsRestOfDamagedUnits(data->key())) units_to_judge_ = entry_;
    }
  } catch (const Common::Error& error) {
    if (!error.Is(FileError::kRead) && !error.Is(FileError::kDamaged) &&
        !error.Is(FileError::kSeek)) {
      throw;
    }
    return;
  }
  const Processor::String shown(entry_.link.name);
  const auto note = [&](TextId place, const Processor::String& reason, Kept kept) {
    losses_.emplace_back(Processor::format_message(CatalogueText(place), shown).View(),
                         AsKept(make_error_wtext(FileError::kDamaged, reason), kept));
  };
  if (!losses.zeroed.empty()) {
    note(texts::kBadPointersName,
         Processor::format_message(CatalogueText(texts::kRunPastVolumeKept), shown,
                                   ByteRanges(losses.zeroed)),
         Kept::kWithZeros);
  }
  for (const auto& [number, zeroed] : losses.lost_extents) {
    note(texts::kBadPointersName,
         Processor::format_message(CatalogueText(texts::kExtensionRecordLostKept), shown,
                                   uint64_t{number}, ByteRanges(zeroed)),
         Kept::kWithZeros);
  }
  if (other_base) {
    note(texts::kOtherBaseRecordName,
         Processor::format_message(CatalogueText(texts::kOtherBaseRecordKept), shown,
                                   uint64_t{entry_.file.record.value()}, *other_base),
         Kept::kAsRead);
  }
  if (misplaced) {
    note(texts::kOtherBaseRecordName,
         Processor::format_message(
             CatalogueText(texts::kMisplacedSequenceKept), shown,
             uint64_t{entry_.file.record.value()},
             Processor::String(CatalogueText(MisplacedFieldsText(*misplaced)))),
         Kept::kAsRead);
  }
  // A record that held only names.
  for (const uint32_t number : lost_records) {
    if (losses.lost_extents.contains(number)) continue;
    note(texts::kNamesRecordPlaceName,
         Processor::format_message(CatalogueText(texts::kNamesRecordLostKept), shown,
                                   uint64_t{number}),
         Kept::kWhole);
  }
  if (losses.named_size) {
    note(texts::kCutFileName,
         Processor::format_message(CatalogueText(texts::kDataPastClustersKept), shown, size,
                                   *losses.named_size),
         Kept::kCut);
  }
  if (losses.allocation) {
    note(texts::kAllocatedSizeName,
         Processor::format_message(CatalogueText(texts::kAllocatedSizeWrongKept), shown,
                                   uint64_t{entry_.file.record}, losses.allocation->said,
                                   losses.allocation->held, size),
         Kept::kWhole);
  }
  if (losses.initialized) {
    note(texts::kInitializedSizeName,
         Processor::format_message(CatalogueText(texts::kInitializedSizeWrongKept), shown,
                                   uint64_t{entry_.file.record}, *losses.initialized, size),
         Kept::kWhole);
  }
}

void NTFSIterator::NoteUndecodedUnits() {
  if (!units_to_judge_) return;
  const DirectoryEntry file = std::move(*units_to_judge_);
  units_to_judge_.reset();
  std::optional<DataNotesRequest::Note> note = UndecodedUnitsOf(file);
  // Before the file's other losses, which follow it already.
  if (note) losses_.emplace(losses_.begin(), std::move(note->place), std::move(note->reason));
}

std::optional<DataNotesRequest::Note> NTFSIterator::UndecodedUnitsOf(
    const DirectoryEntry& file) const {
  std::vector<FileExtent> undecoded;
  try {
    const RecordPtr record = directory_->OpenEntry(file);
    if (const std::optional<Attribute> data = Attribute::Find(*record, {AttributeType::kData})) {
      undecoded = data->UndecodedUnits();
    }
  } catch (const Common::Error& error) {
    // Named where the file was opened; one deleted since has nothing to name.
    if (!IsReadFailure(error) && !error.Is(FileError::kNotFound)) throw;
    return std::nullopt;
  }
  if (undecoded.empty()) return std::nullopt;
  const Processor::String shown(file.link.name);
  return DataNotesRequest::Note{
      .place = std::u16string(
          Processor::format_message(CatalogueText(texts::kBadPointersName), shown).View()),
      .reason = AsKept(make_error_wtext(FileError::kDamaged,
                                        Processor::format_message(
                                            CatalogueText(texts::kCompressedUnitsDamagedKept),
                                            shown, ByteRanges(undecoded))),
                       Kept::kWithZeros)};
}

// The walk that defers the judgement of the file it stands on asks again of an iterator that
// stands on the file alone, once it has read it.
void NTFSIterator::AnswerDataNotes(DataNotesRequest& request) {
  if (request.step == DataNotesRequest::Step::kDefer) {
    if (!units_to_judge_ || units_to_judge_->file.record != entry_.file.record) return;
    units_to_judge_.reset();
    request.deferred = true;
    return;
  }
  if (damage_ || entry_.link.IsDirectory()) return;
  if (std::optional<DataNotesRequest::Note> note = UndecodedUnitsOf(entry_))
    request.notes.push_back(std::move(*note));
}

void NTFSIterator::NoteLostSecurity() {
  if (security_noted_ == entry_.file.record || Fdisk::ReadsBeside::Active()) return;
  security_noted_ = entry_.file.record;
  try {
    if (!NTFSFileObject::OwnSecurityLost(*directory_->OpenEntry(entry_))) return;
  } catch (const Common::Error& error) {
    // A record that cannot be read is named where the file is opened.
    if (!IsReadFailure(error)) throw;
    return;
  }
  NoteSecurityLost(entry_.link.name, entry_.file.record);
}

void NTFSIterator::NoteSecurityLost(std::u16string_view name, uint64_t record) {
  const Processor::String shown(name);
  losses_.emplace_back(
      Processor::format_message(CatalogueText(texts::kSecurityLostName), shown).View(),
      AsKept(make_error_wtext(
                 FileError::kDamaged,
                 Processor::format_message(CatalogueText(texts::kSecurityLostKept), shown, record)),
             Kept::kWhole));
}

void NTFSIterator::StandOnEntry(const DirectoryEntry& entry, ErrorRef damage) {
  block_ = 0;
  unread_ = false;
  told_ = false;
  entry_ = {};
  entry_.link.name = entry.link.name;
  damage_ = std::move(damage);
}

bool NTFSIterator::StandOnCopyUsed() {
  if (directory_->record().number() != kRootRecord) return false;
  // The root's own rights, which no entry names, once at the start of its listing.
  if (copies_told_ == 0 && !Fdisk::ReadsBeside::Active() && !root_security_noted_) {
    root_security_noted_ = true;
    if (NTFSFileObject::OwnSecurityLost(directory_->record())) {
      NoteSecurityLost(CatalogueText(texts::kNtfsRootName), kRootRecord);
    }
  }
  // Work beside a walk leaves the survey to the walk's own turn.
  if (copies_told_ == 0 && !Fdisk::ReadsBeside::Active()) directory_->driver().SurveySecurity();
  const auto& copies = directory_->driver().copies_used();
  if (copies_told_ >= copies.size()) return false;
  const NTFSDriver::CopyUsed& copy = copies[copies_told_++];
  DirectoryEntry entry;
  entry.link.name = copy.place;
  StandOnEntry(entry, directory_->driver().ReasonOfLostRecord({.place = copy.place,
                                                               .first_sector = copy.first_sector,
                                                               .sector_count = copy.sector_count,
                                                               .way = copy.way},
                                                              AsKept(copy.reason, copy.way)));
  return true;
}

// The block reads now: its entries are the next that the listing gives. The iterator stays on
// it, as those who asked about it keep its name, and it fails once more with
// ListingError::kPlaceRead, which a walk passes over without a word.
void NTFSIterator::ReadAgainIfTold() {
  if (!damage_ || !told_ || !unread_) return;
  told_ = false;
  if (!directory_->names().ReadPassedAgain(cursor_)) return;
  directory_->ForgetListedDamage();
  unread_ = false;
  damage_ =
      make_error_wtext(ListingError::kPlaceRead,
                       Processor::format_message(CatalogueText(texts::kIndexBlockHealed), block_));
}

const DirectoryEntry& NTFSIterator::CurrentEntry() const {
  ThrowIfDamaged();
  // The index gives the name to no other file while it is as it was when the entry was listed.
  if (directory_->names().Holds(cursor_)) return entry_;
  std::optional<DirectoryEntry> entry = directory_->FindEntry(entry_.link.name);
  if (!entry || entry->file != entry_.file) throw FileNotFound();
  found_ = std::move(entry);
  return *found_;
}

uint64_t NTFSIterator::GetSize() {
  const auto file = directory_->driver().FindOpenFile(entry_.file.record);
  return file ? file->GetSize() : fields().data_size.value();
}

uint64_t NTFSIterator::GetAllocatedSize() {
  const auto file = directory_->driver().FindOpenFile(entry_.file.record);
  return file ? file->data().GetAllocatedSize() : fields().allocated_size.value();
}

EntryKind NTFSIterator::GetKind() {
  ReadAgainIfTold();
  const bool is_reparse_point = (fields().attributes & file_attribute::kReparsePoint) != 0;
  const uint32_t tag = is_reparse_point ? fields().ea_size_or_reparse_tag.value() : 0;
  if (!entry_.link.IsDirectory()) {
    return tag == kSymlinkTag ? EntryKind::kSymlink : EntryKind::kFile;
  }
  if (tag == kSymlinkTag) return EntryKind::kDirectorySymlink;
  return (tag & kNamesAnotherEntry) != 0 ? EntryKind::kJunction : EntryKind::kDirectory;
}

int64_t NTFSIterator::GetWriteTime() { return MsFromTicks(fields().times.modification); }

int64_t NTFSIterator::GetCreationTime() { return MsFromTicks(fields().times.creation); }

int64_t NTFSIterator::GetAccessTime() { return MsFromTicks(fields().times.access); }

bool NTFSIterator::IsHidden() { return (fields().attributes & file_attribute::kHidden) != 0; }

uint64_t NTFSIterator::GetPosition() { return LoadRecord<le64>(BytesOf(entry_.file)); }

uint32_t NTFSIterator::GetAttributes() {
  return ToDosAttributes(fields().attributes, entry_.link.IsDirectory());
}

std::u16string NTFSIterator::GetShortName() {
  if (fields().name_space != NameSpace::kWin32) return {};
  return OrNothing([this]() -> std::u16string {
    for (const FileLink& link : FileNamesOf(*directory_->OpenEntry(entry_))) {
      if (link.IsTwinOf(entry_.link) && directory_->names().Find(link.name)) return link.name;
    }
    return {};
  });
}

Bytes NTFSIterator::GetSecurityData() {
  ThrowIfDamaged();
  return OrNothing([this] { return NTFSFileObject(directory_->OpenEntry(entry_)).GetSecurity(); });
}

// All names outside the POSIX name space count as one.
uint32_t NTFSIterator::GetLinkCount() {
  ThrowIfDamaged();
  return LinkCountOf(*directory_->OpenEntry(entry_));
}

// As the calls one by one answer them, with the file's record opened once.
void NTFSIterator::GetDetails(EntryDetails& details, uint32_t parts) {
  if (parts & EntryDetails::kName) details.name = entry_.link.name;
  if (parts & EntryDetails::kLongName) details.long_name = entry_.link.name;
  ReadAgainIfTold();
  ThrowIfDamaged();
  if (!GetKindSizeAndTimes(details, parts)) return;
  RecordPtr record;
  details.link_count = 1;
  if (details.kind == EntryKind::kFile) {
    record = directory_->OpenEntry(entry_);
    details.link_count = LinkCountOf(*record);
  }
  details.file_id = details.link_count > 1 ? GetPosition() : 0;
  details.mode = GetMode();
  details.attributes = GetAttributes();
  details.has_security = true;
  try {
    if (!record) record = directory_->OpenEntry(entry_);
    NTFSFileObject(std::move(record)).GetSecurity(details.security);
  } catch (const Common::Error&) {
    details.security.clear();
  }
}

}  // namespace ntfs
