#include "imaging/archive/restore_context.h"

#include <algorithm>

#include "disks/mount/volume_mount_manager.h"
#include "files/driver/windows_path.h"
#include "files/layer/entry_limits.h"
#include "files/layer/entry_restore.h"
#include "files/layer/file_names.h"
#include "files/layer/volume_folder_name.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/replacement.h"
#include "imaging/archive/restorer.h"
#include "runtime/base/entry_name.h"
#include "texts/file_errors.h"

namespace Archive {

namespace {

using Name = std::u16string_view;

// What a rename or a link counts for in the progress.
constexpr uint64_t kStepWeight = 1024;
constexpr size_t kDriveNameLength = 2;

bool StartsWithDrive(Name name) {
  return IsDriveSpecOrValidName(name.substr(0, kDriveNameLength), /*drive=*/true);
}

// A stored name must never act as a path. Where the folder refuses them, all colons become
// underscores, that of a name which reads as a drive too: "a:b.txt" from ext2 is restored as
// "a_b.txt", and "D:x" as "D_x", which names no drive. A name that still leads elsewhere, as
// "..\..\x", which ext2 holds as a plain name, is that one entry's refusal, as a name that the
// folder cannot hold is: it tells nothing about the rest of the archive. A character that the
// folder's file system refuses in names, as a control character that ext2 holds and FAT does not,
// becomes an underscore too, so that the file comes back under a name that its reader can tell;
// where the name is refused for its length or as a whole, the refusal says so.
std::u16string SafeName(rio_dir& folder, Name stored) {
  std::u16string name(stored);
  if (!NamesOneEntry(folder, name)) std::ranges::replace(name, u':', kNameStandIn);
  name = WithStandIns(folder, name);
  ThrowIfError(NameRefusal(folder, name));
  if (!NamesOneEntry(folder, name)) throw Common::Error(FileError::kCreate);
  return name;
}

// The form that the folder gives a stored name: a drive's folder takes names as Windows paths do,
// and drops the dots and blanks at the end of a name.
std::u16string GivenName(const TargetFolder& folder, Name stored) {
  std::u16string name = SafeName(*folder.dir, stored);
  if (!folder.own_rules && StartsWithDrive(*folder.shown)) {
    name.erase(name.find_last_not_of(u". ") + 1);
    if (name.empty()) throw Common::Error(FileError::kCreate);
  }
  return name;
}

// Whether a drive's path leads to the entry of that name in the folder: one of a volume's own
// folder may name another, or none.
// "a_b~2.txt": the number after the stem, so that the extension stays that of the file.
std::u16string WithNumber(Name name, uint32_t number) {
  size_t stem = name.rfind(u'.');
  if (stem == 0 || stem == name.npos) stem = name.size();
  const std::string digits = "~" + std::to_string(number);
  return std::u16string(name.substr(0, stem)) + std::u16string(digits.begin(), digits.end()) +
         std::u16string(name.substr(stem));
}

// How many numbered forms of a given name are tried before the entry is named as one that the
// folder cannot hold: more than any folder holds names that differ only in refused characters.
constexpr uint32_t kMostNumberedNames = 1000;

bool DrivePathsReach(i_dir& folder, Name name) {
  const std::u16string path = JoinName(folder.GetPath(), name);
  if (folder.GetSeparator() != u'\\' || !IsDrivePath(path)) return false;
  return FullPath(u"", path) == ExactFullPath(u"", path);
}

// The folder taking the names of its entries as they stand, where its volume holds names that its
// paths would change; null elsewhere.
std::unique_ptr<rio_dir> ExactNames(rio_dir& folder) {
  ExactNamesRequest request;
  request.asked = &folder;
  folder.QueryExtension(request);
  folder.ClearError();
  return std::move(request.directory);
}

// A drive's folder takes names by the rules of Windows paths, which drop the dots and blanks at the
// end of a name and read a backslash as a separator. Where the volume has rules of its own, as
// ext2/ext3 has, its entries are made in the volume's own folder, which takes every name that the
// volume can hold; where it holds names with such dots and blanks, as NTFS does, in a folder that
// keeps them. The paths shown stay those of the drive.
TargetFolder InVolumeRules(std::shared_ptr<rio_dir> folder, bool existed) {
  auto shown = std::make_shared<const std::u16string>(folder->GetPath());
  bool own_rules = false;
  if (shown->size() > kDriveNameLength && StartsWithDrive(*shown)) {
    EntryDirectoryRequest own;
    own.asked = folder.get();
    own.name = u"x";  // Any plain name: the volume's folder that would hold it is this one's.
    folder->QueryExtension(own);
    folder->ClearError();
    if (own.directory && own.directory->GetSeparator() != folder->GetSeparator()) {
      folder = std::move(own.directory);
      own_rules = true;
    } else if (auto exact = ExactNames(*folder)) {
      folder = std::move(exact);
      own_rules = true;
    }
  }
  return {std::move(folder), existed, std::move(shown), own_rules};
}

// A folder in one that is its volume's own.
TargetFolder Below(const TargetFolder& parent, std::unique_ptr<rio_dir> folder, Name name,
                   bool existed) {
  if (!parent.own_rules) return InVolumeRules(std::move(folder), existed);
  auto shown = std::make_shared<const std::u16string>(JoinName(*parent.shown, name) + u'\\');
  return {std::move(folder), existed, std::move(shown), true};
}

EntryKind OwnKind(i_dir& folder) {
  const auto self = folder.GetIdentifier();
  return self ? self->GetKind() : EntryKind::kDirectory;
}

std::unique_ptr<rio_dir> OpenFolder(rio_dir& parent, Name name) {
  return Required(parent.OpenDir(name), parent, FileError::kOpen);
}

std::unique_ptr<rio_dir> OpenDrive(rio_dir& name_space, Name name) {
  const bool is_drive = name.size() <= kDriveNameLength || name.substr(kDriveNameLength) == u"\\";
  if (!is_drive || !StartsWithDrive(name)) ThrowDamagedData();
  auto drive = OpenFolder(name_space, name);
  Required(drive->CreateIterator(), *drive, FileError::kOpen);  // Opening alone looks at nothing.
  return drive;
}

void CreatePlainFolder(rio_dir& parent, Name name) {
  parent.CreateDirectory(name, kMadeFolderMode);
  const ErrorRef error = stream_take_error(parent);
  if (!error.Is(FileError::kAlreadyExists)) ThrowIfError(error);
}

// The copies under temporary names of this restore's form in the folder.
void ListLeftCopies(rio_dir& folder, LeftCopies& left) {
  for (auto entry = folder.CreateIterator(); entry && entry->ok(); entry->Next()) {
    const std::u16string name = entry->GetName();
    if (const auto stem = StemOfTemporary(name); stem && !IsFolder(entry->GetKind())) {
      left.by_stem.emplace(*stem, name);
    }
  }
  folder.ClearError();
}

struct FoundEntry {
  std::u16string name;
  uint64_t id = 0;
  uint32_t links = 0;
};

std::optional<FoundEntry> Look(rio_dir& folder, Name name) {
  const auto entry = folder.Find(name);
  folder.ClearError();
  if (!entry || IsFolder(entry->GetKind())) return std::nullopt;
  return FoundEntry{std::u16string(name), entry->GetFileId(), entry->GetLinkCount()};
}

// The bytes of the file just written under that name, as its volume has them: none for a link or a
// node. A look-up that fails costs the count of this one file, not the entry.
uint64_t WrittenLength(rio_dir& folder, Name name) {
  const auto entry = folder.Find(name);
  const uint64_t length = entry && entry->GetKind() == EntryKind::kFile ? entry->GetSize() : 0;
  folder.ClearError();
  return length;
}

// A kill between the writes of a rename can leave a file under its new name and its old one while
// its volume counts only one of them, or a name that leads to a file that the volume counts as
// deleted: deleting a name then would free a file that another name still has, or one that the
// volume may already have given to another file.
void RefuseUncountedNames(const std::vector<FoundEntry>& entries) {
  for (const FoundEntry& entry : entries) {
    const auto same = [&](const FoundEntry& other) { return other.id == entry.id; };
    if (entry.id == 0 ||
        static_cast<uint64_t>(std::ranges::count_if(entries, same)) <= entry.links) {
      continue;
    }
    const auto other = std::ranges::find_if(
        entries, [&](const FoundEntry& found) { return same(found) && &found != &entry; });
    Processor::String text;
    if (other == entries.end()) {
      text = Processor::String(texts::kNameOfDeletedFile)
                 .findAndReplace(u"{0}", Processor::String(ShownName(entry.name)));
    } else {
      text = Processor::String(texts::kLeftCopyUncounted)
                 .findAndReplace(u"{0}", Processor::String(ShownName(entry.name)))
                 .findAndReplace(u"{1}", Processor::String(ShownName(other->name)));
    }
    throw Common::Error(make_error_wtext(EntryError::kNotHeld, text));
  }
}

// A file that the target's own flags keep from any change, or from all but growth, stays as it is:
// Linux would not let it be replaced either. It alone is left out, and named.
void RefuseProtectedOccupant(rio_dir& folder, Name occupant) {
  InodeFlagsRequest request;
  request.name = occupant;
  folder.QueryExtension(request);
  const ErrorRef error = stream_take_error(folder);
  if (error.Is(FileError::kNotSupported)) return;
  ThrowIfError(error);
  if ((request.flags & (InodeFlagsRequest::kImmutable | InodeFlagsRequest::kAppendOnly)) != 0) {
    const Processor::String text(texts::kProtectedOccupant);
    throw Common::Error(make_error_wtext(EntryError::kNotHeld, text));
  }
}

void RemoveLeftCopies(rio_dir& folder, const std::vector<std::u16string>& copies) {
  for (const std::u16string& copy : copies) Discard(folder, copy);
}

// A failure leaves nothing of an entry that is new.
void Write(const EntryToRestore& entry, rio_dir& folder, Name name, bool is_new) {
  const ErrorRef error = ReturningErrors([&] { entry.write(folder, name); });
  if (error && is_new) Discard(folder, name);
  ThrowIfError(error);
}

}  // namespace

RestoreContext::RestoreContext(const Activity& activity, RestoreFlags flags,
                               RestoreCallback* callback)
    : Slider(activity, callback), activity_(activity), flags_(flags), callback_(callback) {}

void RestoreContext::Run(rio_dir& target, const std::function<void(const TargetFolder&)>& restore,
                         const std::function<uint64_t()>& count_entries) {
  const ErrorRef error = ReturningErrors([&] {
    restore(AddVolume(OpenFolder(target, u".")));
    if (callback_) callback_->OnAllEntriesWritten();
    activity_.ThrowIfCancelled();
    CommitReplacements();
    for (const Link& link : links_) CreateLink(link);
    for (const TargetFolder::Times& times : times_at_end_) GiveTimes(times);
  });
  if (!error && callback_) callback_->OnFilesRestored(files_restored_, bytes_restored_);
  // Cancelled, whether the run ended on the cancel or on the failure that the user stopped it at.
  if (error && activity_.IsCancelled() && callback_) ReportKeptAtStop();
  DropReplacements();
  const ErrorRef not_stored = ReturningErrors([this] { FlushVolumes(); });
  // Said once, however many entries it concerns, and also where the run has failed.
  if (report_.times_moved && callback_) callback_->OnTimesMoved();
  if (!changed_names_.empty() && callback_) callback_->OnNamesChanged(changed_names_);
  if (!left_attributes_.empty() && callback_) callback_->OnAttributesLeftOut(left_attributes_);
  if (!left_streams_.empty() && callback_) callback_->OnStreamsLeftOut(left_streams_);
  uint64_t chains_left = 0;
  for (const auto& [drive, left] : chains_left_) chains_left += left;
  if ((!saved_chains_.empty() || chains_left != 0) && callback_) {
    callback_->OnLostChainsSaved(saved_chains_, chains_left);
  }
  const ErrorRef failure =
      error && !(error.Is(FileError::kCancelled) && not_stored) ? error : not_stored;
  // After a failed read the count, which reads the source again, would meet the failure again and
  // ask about it once more: then it says nothing.
  if (failure && !HasErrorCode(failure, FileError::kCancelled) &&
      !HasErrorCode(failure, FileError::kRead)) {
    ReportNotRestored(count_entries);
  }
  ThrowIfError(failure);
}

// The copies that wait to take old files' places are dropped: what stands is what was written in
// place.
void RestoreContext::ReportKeptAtStop() const {
  uint64_t files = files_restored_;
  uint64_t bytes = bytes_restored_;
  for (const Replacement& each : replacements_) {
    files -= std::min<uint64_t>(files, 1);
    bytes -= std::min(bytes, each.size);
  }
  callback_->OnStoppedWith(files, bytes, stopped_at_);
}

// What the run has left out by its failure, beside what it skipped: the entries after the one that
// failed, and the copies that were dropped so that the old files stay.
void RestoreContext::ReportNotRestored(const std::function<uint64_t()>& count_entries) const {
  if (!count_entries || !callback_) return;
  uint64_t total = 0;
  if (ReturningErrors([&] { total = count_entries(); })) return;
  if (total > restored_) callback_->OnEntriesNotRestored(total - restored_);
}

template <class Ask>
bool RestoreContext::AttemptAsking(const std::function<void()>& step, const Ask& ask) {
  activity_.ThrowIfCancelled();
  while (const ErrorRef error = ReturningErrors(step)) {
    activity_.ThrowIfCancelled();
    if (HasErrorCode(error, FileError::kDiskFull) && !std::exchange(immediate_, true)) {
      CommitReplacements();  // Frees the room of the old files.
      continue;
    }
    const Decision decision = ask(error);
    // What the source could not give is said to the callback as such; the run fails with why.
    if (decision == Decision::kAbort) {
      throw Common::Error(error.Is(ErrorCode::kSourceEntryFailed) ? error.Cause() : error);
    }
    if (decision == Decision::kSkip) return false;
  }
  return true;
}

bool RestoreContext::Attempt(Name folder, Name name, const std::function<void()>& step) {
  return AttemptAsking(step,
                       [&](const ErrorRef& error) { return AskOnError(folder, name, error); });
}

// ShownName sees to it that no name passes for two, nor moves the terminal or the log.
bool RestoreContext::AttemptEntry(Name folder, Name stored, const std::function<void()>& step) {
  return AttemptAsking(
      step, [&](const ErrorRef& error) { return AskOnError(folder, ShownName(stored), error); });
}

RestoreContext::Place RestoreContext::FindPlace(const TargetFolder& folder, Name name,
                                                const EntryToRestore& entry) {
  Place place{folder.dir, GivenName(folder, name)};
  place.shown_folder = folder.shown;
  // A name whose refused characters stand in it as underscores is given a number where another
  // entry of the folder has that form: the file comes back, and takes no other's place.
  place.stand_ins = WithStandIns(*folder.dir, name) != name;
  if (place.stand_ins) place.name = FreeGivenName(folder, place.name, name, entry);
  // "a:b" never takes the place of "a_b", nor "trail." that of "trail", whichever comes first.
  if (place.name != name) {
    if (!place.stand_ins && KeptBeside(folder, place.name, entry)) {
      const Processor::String text =
          Processor::String(texts::kGivenNameTaken)
              .findAndReplace(u"{0}", Processor::String(ShownName(place.name)));
      throw Common::Error(make_error_wtext(EntryError::kNotHeld, text));
    }
    place.stored = name;
    std::u16string upper(place.name);
    ToUpperInPlace(upper);
    given_names_.try_emplace({folder.dir->GetPath(), std::move(upper)}, name);
  }
  const auto occupant = folder.dir->Find(place.name);
  if (!occupant) {
    if (!folder.dir->failed_with(FileError::kNotFound)) ThrowIfFailed(*folder.dir);
    return place;
  }
  place.taken = true;
  const int64_t time = occupant->GetWriteTime();
  const bool is_folder = IsFolder(occupant->GetKind());
  place.occupant = occupant->GetName();
  ThrowIfFailed(*occupant);
  place.occupant_stays = HasFlag(flags_, RestoreFlags::kKeepExisting) ||
                         (HasFlag(flags_, RestoreFlags::kReplaceOlder) && time >= entry.kept_from);

  // A file and a folder never take each other's place. A folder goes into one that was there
  // before it, or that this run placed for a folder of its own name, but not into one that it
  // placed for another, as "PHOTOS" beside "Photos" on FAT.
  if (IsFolder(entry.kind)) {
    const auto placed = folders_.find({folder.dir->GetPath(), place.occupant});
    if (!is_folder || (placed != folders_.end() && placed->second != place.name)) {
      throw Common::Error(FileError::kAlreadyExists);
    }
    return place;
  }
  if (!place.occupant_stays) RefuseProtectedOccupant(*folder.dir, place.occupant);
  // What is in a new folder has just been restored, under a name that the target cannot tell from
  // this one; so has an old entry whose place another entry of this run takes. A folder in the
  // file's place is never the file that the options keep: the file is named as not restored.
  const bool restored_here =
      !folder.existed ||
      (!place.occupant_stays && claimed_.contains({folder.dir->GetPath(), place.occupant}));
  if (restored_here || is_folder) {
    throw Common::Error(FileError::kAlreadyExists);
  }
  return place;
}

std::u16string RestoreContext::FreeGivenName(const TargetFolder& folder, Name given, Name stored,
                                             const EntryToRestore& entry) {
  for (uint32_t number = 0; number <= kMostNumberedNames; ++number) {
    std::u16string name = number == 0 ? std::u16string(given) : WithNumber(given, number);
    // A number that makes the name too long for the folder leaves no form to try.
    if (number != 0 && NameRefusal(*folder.dir, name)) break;
    if (!GivenNameTaken(folder, name, stored, entry)) return name;
  }
  const Processor::String text = Processor::String(texts::kGivenNameTaken)
                                     .findAndReplace(u"{0}", Processor::String(ShownName(given)));
  throw Common::Error(make_error_wtext(EntryError::kNotHeld, text));
}

// Taken by an entry of the archive's folder that keeps that name, by one that this run gave that
// name for another stored one, or by what this run wrote there: anything in a folder that it made,
// and what it replaces or placed as a folder in one that was there. What was there before it is
// the stored name's old copy, which the options replace or keep as they do any other's.
bool RestoreContext::GivenNameTaken(const TargetFolder& folder, Name given, Name stored,
                                    const EntryToRestore& entry) const {
  if (KeptBeside(folder, given, entry)) return true;
  const std::u16string path = folder.dir->GetPath();
  std::u16string upper(given);
  ToUpperInPlace(upper);
  if (const auto held = given_names_.find({path, upper});
      held != given_names_.end() && held->second != stored) {
    return true;
  }
  const auto occupant = folder.dir->Find(given);
  folder.dir->ClearError();
  if (!occupant) return false;
  if (!folder.existed) return true;
  const std::u16string there = occupant->GetName();
  return claimed_.contains({path, there}) || folders_.contains({path, there});
}

bool RestoreContext::KeptBeside(const TargetFolder& folder, Name given,
                                const EntryToRestore& entry) const {
  KeptNames& kept = *folder.kept;
  if (!std::exchange(kept.read, true) && entry.beside) {
    (*entry.beside)([&](Name stored) {
      std::u16string name;
      // A name that the folder cannot hold at all keeps no place.
      if (ReturningErrors([&] { name = GivenName(folder, stored); }) || name != stored) return;
      ToUpperInPlace(name);
      kept.upper.insert(std::move(name));
    });
  }
  std::u16string upper(given);
  ToUpperInPlace(upper);
  return kept.upper.contains(upper);
}

void RestoreContext::NoteLeftAttributes(std::u16string_view shown_folder,
                                        std::u16string_view stored) {
  if (!report_.attributes_left_out.empty()) {
    left_attributes_.push_back(
        {JoinName(shown_folder, stored), std::exchange(report_.attributes_left_out, {})});
  }
  if (!report_.streams_left_out.empty()) {
    left_streams_.push_back(
        {JoinName(shown_folder, stored), std::exchange(report_.streams_left_out, {})});
  }
}

void RestoreContext::NoteChanged(const Place& place) {
  if (place.stored.empty()) return;
  changed_names_.push_back(
      {JoinName(*place.shown_folder, place.stored), place.name, place.stand_ins});
}

std::optional<std::u16string> RestoreContext::PlaceFile(const TargetFolder& folder,
                                                        const EntryToRestore& entry) {
  Replacement written;
  const bool done = AttemptEntry(*folder.shown, entry.name, [&] {
    report_.attributes_left_out.clear();
    report_.streams_left_out.clear();
    written.place = FindPlace(folder, entry.name, entry);
    written.left = TakeLeftCopies(folder, written.place);
    if (written.place.occupant_stays) return;
    written.copy = folder.existed ? TemporaryName(written.place.name) : written.place.name;
    const ErrorRef cut = ReturningErrors([&] { Write(entry, *folder.dir, written.copy, true); });
    // The file that the cancel cut short is named as the run ends; Write has removed it.
    if (cut && activity_.IsCancelled() && stopped_at_.empty()) {
      stopped_at_ = std::u16string(*folder.shown).append(ShownName(entry.name));
    }
    ThrowIfError(cut);
    Claim(written.place);
  });
  if (done) NoteLeftAttributes(*folder.shown, entry.name);
  if (done && written.place.occupant_stays) ++restored_;
  if (!done || written.place.occupant_stays) return std::nullopt;
  // A link or a node that the file system cannot hold is left out.
  if (entry.kind != EntryKind::kFile && !folder.dir->Find(written.copy) &&
      folder.dir->failed_with(FileError::kNotFound)) {
    return std::nullopt;
  }
  std::u16string path = written.place.Path();
  // A copy that is to take an old file's place counts now for its files and bytes, and no more
  // where it cannot take it; see ExecuteReplacement.
  ++files_restored_;
  written.size = WrittenLength(*folder.dir, written.copy);
  bytes_restored_ += written.size;
  if (folder.existed) {
    ReplaceLater(std::move(written));  // Counted once it has taken its place.
  } else {
    NoteChanged(written.place);
    ++restored_;
  }
  return path;
}

std::vector<std::u16string> RestoreContext::TakeLeftCopies(const TargetFolder& folder,
                                                           const Place& place) {
  if (!folder.left) return {};
  LeftCopies& left = *folder.left;
  if (!std::exchange(left.listed, true)) ListLeftCopies(*folder.dir, left);
  const auto [first, last] = left.by_stem.equal_range(TemporaryStem(place.name));
  if (first == last) return {};
  std::vector<FoundEntry> found;
  if (place.taken) {
    if (auto entry = Look(*folder.dir, place.occupant)) found.push_back(std::move(*entry));
  }
  std::vector<std::u16string> copies;
  for (auto at = first; at != last; ++at) {
    if (auto entry = Look(*folder.dir, at->second)) {
      copies.push_back(entry->name);
      found.push_back(std::move(*entry));
    }
  }
  RefuseUncountedNames(found);
  left.by_stem.erase(first, last);
  if (!place.taken) return copies;
  RemoveLeftCopies(*folder.dir, copies);
  return {};
}

void RestoreContext::LinkLater(const TargetFolder& folder, const EntryToRestore& entry,
                               std::u16string existing) {
  AttemptEntry(*folder.shown, entry.name, [&] {
    Place place = FindPlace(folder, entry.name, entry);
    std::vector<std::u16string> left = TakeLeftCopies(folder, place);
    if (place.occupant_stays) {
      ++restored_;
      return;
    }
    Claim(place);
    changed_at_end_.insert(place.folder.get());
    links_.push_back({std::move(existing), std::move(place), std::move(left)});
    AddExtra(kStepWeight);
  });
}

std::optional<TargetFolder> RestoreContext::PlaceFolder(const TargetFolder& folder,
                                                        const EntryToRestore& entry) {
  if (entry.name == u"/") {
    ++restored_;
    return folder;
  }
  if (entry.kind == EntryKind::kDirectory || IsVolumeEntry(entry.kind)) {
    return MakeFolder(folder, entry);
  }
  if (IsRootLike(entry.kind)) return PlaceDrive(folder, entry);
  EntryToRestore plain = entry;
  plain.write = CreatePlainFolder;
  return MakeFolder(folder, plain);
}

// In a name space a drive is itself; anywhere else it becomes a folder such as "Drive(C)". Either
// gets the times of the volume's root, once its contents are written, and nothing else of it: the
// owner and the security of a volume's root are not those that a folder of another volume asks.
std::optional<TargetFolder> RestoreContext::PlaceDrive(TargetFolder folder,
                                                       const EntryToRestore& entry) {
  if (IsDeviceRoot(entry.kind) && IsVolumeEntry(OwnKind(*folder.dir))) {
    folder.dir = disks::VolumeMountManager::Instance().CreateObject(EntryKind::kNameSpaceRoot);
  }
  if (OwnKind(*folder.dir) != EntryKind::kNameSpaceRoot) {
    EntryToRestore plain = entry;
    plain.name = MakeVolumeFolderName(entry.name, entry.display_name);
    plain.write = [this, &entry](rio_dir& parent, Name name) {
      CreatePlainFolder(parent, name);
      report_.folder_times = DriveTimes(entry);
    };
    return MakeFolder(folder, plain);
  }
  std::optional<TargetFolder> drive;
  AttemptEntry(*folder.shown, entry.name,
               [&] { drive = AddVolume(OpenDrive(*folder.dir, entry.name)); });
  if (!drive) return drive;
  ++restored_;
  // The empty name stands for the volume's root itself, which has no entry in a folder. A volume
  // whose root keeps no times, as FAT's, answers kNotSupported.
  AttemptEntry(*folder.shown, entry.name, [&] {
    if (const auto times = DriveTimes(entry)) {
      drive->times = {{drive->dir, drive->shown, std::u16string(), *times}};
    }
  });
  return drive;
}

std::optional<FileTimes> RestoreContext::DriveTimes(const EntryToRestore& entry) const {
  if (HasFlag(flags_, RestoreFlags::kOmitTimes) || !entry.stored_times) return std::nullopt;
  const std::optional<FileTimes> times = entry.stored_times();
  if (!times || *times == FileTimes{}) return std::nullopt;
  return times;
}

std::optional<TargetFolder> RestoreContext::MakeFolder(const TargetFolder& folder,
                                                       const EntryToRestore& entry) {
  std::optional<Place> place;
  std::optional<FileTimes> times;
  std::optional<uint32_t> inode_flags;
  const bool written = AttemptEntry(*folder.shown, entry.name, [&] {
    report_.attributes_left_out.clear();
    report_.streams_left_out.clear();
    place.reset();
    place = FindPlace(folder, entry.name, entry);
    if (place->occupant_stays) return;
    report_.folder_times.reset();
    report_.folder_inode_flags.reset();
    Write(entry, *folder.dir, place->name, !place->taken);
    times = std::exchange(report_.folder_times, std::nullopt);
    inode_flags = std::exchange(report_.folder_inode_flags, std::nullopt);
  });
  if (written) NoteLeftAttributes(*folder.shown, entry.name);
  if (!place) return std::nullopt;

  std::optional<TargetFolder> opened;
  AttemptEntry(*folder.shown, entry.name, [&] {
    // Skipping the folder's own properties does not cost what is in it.
    if (!written) CreatePlainFolder(*folder.dir, place->name);
    opened = Below(folder, OpenFolder(*folder.dir, place->name), place->name,
                   folder.existed && place->taken);
  });
  if (opened) {
    Register(*folder.dir, *place);
    NoteChanged(*place);
    ++restored_;
  }
  if (opened && written && (times || inode_flags)) {
    opened->times = {
        {folder.dir, folder.shown, place->name, times.value_or(FileTimes{}), inode_flags}};
  }
  return opened;
}

void RestoreContext::FinishFolder(const TargetFolder& folder) {
  if (!folder.times) return;
  if (changed_at_end_.contains(folder.dir.get())) return times_at_end_.push_back(*folder.times);
  GiveTimes(*folder.times);
}

void RestoreContext::GiveTimes(const TargetFolder::Times& times) {
  AttemptEntry(*times.shown_parent, times.name, [&] {
    if (times.times != FileTimes{}) {
      SetEntryTimesRequest request;
      request.name = times.name;
      request.times = times.times;
      times.parent->QueryExtension(request);
      const ErrorRef error = stream_take_error(*times.parent);
      if (!error.Is(FileError::kNotSupported)) ThrowIfError(error);
      if (request.moved) report_.times_moved = true;
    }
    if (times.inode_flags) SetInodeFlags(*times.parent, times.name, *times.inode_flags);
  });
}

std::optional<TargetFolder> RestoreContext::OpenVolume(std::string_view descriptor,
                                                       Version version) {
  ErrorRef error;
  const auto volume = callback_ ? callback_->OpenVolume(descriptor, version, error) : nullptr;
  ThrowIfError(error);
  if (!volume) return std::nullopt;
  TargetFolder folder = AddVolume(Required(volume->AsReadWrite(), *volume, FileError::kReadOnly));
  ++restored_;
  return folder;
}

TargetFolder RestoreContext::AddVolume(std::unique_ptr<rio_dir> folder) {
  return InVolumeRules(volumes_.emplace_back(std::move(folder)), true);
}

Decision RestoreContext::AskOnError(Name folder, Name name, const ErrorRef& error) {
  return callback_ ? callback_->OnError(folder, name, error) : Decision::kAbort;
}

RestoreOptions RestoreContext::options() {
  return {.omit_security = HasFlag(flags_, RestoreFlags::kOmitSecurity),
          .omit_times = HasFlag(flags_, RestoreFlags::kOmitTimes),
          .report = &report_,
          .caller_flushes = true};
}

// Under the name that the target gives the folder, which may differ from the stored one: FAT drops
// the dots at the end of a name.
void RestoreContext::Register(rio_dir& parent, const Place& place) {
  std::u16string stored = place.occupant;
  if (!place.taken) {
    const auto made = parent.Find(place.name);
    stored = made ? made->GetName() : place.name;
    parent.ClearError();
  }
  folders_.try_emplace({parent.GetPath(), std::move(stored)}, place.name);
}

void RestoreContext::Claim(const Place& place) {
  if (place.taken) claimed_.emplace(place.folder->GetPath(), place.occupant);
}

void RestoreContext::ReplaceLater(Replacement replacement) {
  changed_at_end_.insert(replacement.place.folder.get());
  replacements_.push_back(std::move(replacement));
  AddExtra(kStepWeight);
  if (immediate_) CommitReplacements();
}

void RestoreContext::CommitReplacements() {
  // No old file goes before its successor is on the medium.
  if (std::ranges::any_of(replacements_, [](auto& each) { return each.place.taken; })) {
    FlushVolumes();
  }
  const bool was_immediate = std::exchange(immediate_, true);  // No commit within this one.
  for (; !replacements_.empty(); replacements_.pop_front()) {
    ExecuteReplacement(replacements_.front());
    AddDone(kStepWeight);
  }
  immediate_ = was_immediate;
}

void RestoreContext::ExecuteReplacement(Replacement& replacement) {
  const std::u16string& copy = replacement.copy;
  const Place& place = replacement.place;
  rio_dir& folder = *place.folder;
  ErrorRef error;
  const bool settled = AttemptEntry(*place.shown_folder, place.name, [&] {
    // A name that was free, and is not now, belongs to another file of this restore.
    error = (place.taken ? RenameReplacing : Rename)(folder, copy, place.name);
    // Left for later only while the old file still has its name.
    replacement.alone = replacement.alone || error.Is(ErrorCode::kCopyKeptAside);
    // The receiver has paths of drives, which do not reach every name of a volume's own folder.
    if (error && place.taken && !replacement.alone && callback_ && DrivePathsReach(folder, copy) &&
        DrivePathsReach(folder, place.name) &&
        callback_->OnRenameFailed(folder, copy, place.name)) {
      return;
    }
    ThrowIfError(error);
  });
  if (error) not_replaced_.insert(place.Path());
  if (settled) ++restored_;
  if (!settled && !replacement.alone) {
    Discard(folder, copy);
    --files_restored_;
    bytes_restored_ -= replacement.size;
  }
  if (settled && !error) {
    RemoveLeftCopies(folder, replacement.left);
    NoteChanged(place);
  }
}

void RestoreContext::CreateLink(const Link& link) {
  rio_dir& folder = *link.place.folder;
  const bool made = AttemptEntry(*link.place.shown_folder, link.place.name, [&] {
    if (not_replaced_.contains(link.existing)) throw Common::Error(FileError::kCreate);
    const std::u16string temporary = TemporaryName(link.place.name);
    folder.CreateHardLink(temporary, link.existing);
    const ErrorRef made = stream_take_error(folder);
    // A file system without hard links, as FAT, refuses this one entry: it is skipped and listed
    // as any other that the target cannot hold, and the rest goes on.
    if (made.Is(FileError::kNotSupported)) {
      throw Common::Error(make_error(FileError::kCreate).CausedBy(made));
    }
    ThrowIfError(made);
    const ErrorRef error =
        (link.place.taken ? RenameReplacing : Rename)(folder, temporary, link.place.name);
    if (error && !error.Is(ErrorCode::kCopyKeptAside)) Discard(folder, temporary);
    ThrowIfError(error);
    RemoveLeftCopies(folder, link.left);
    NoteChanged(link.place);
    ++files_restored_;
  });
  if (made) ++restored_;
  AddDone(kStepWeight);
}

void RestoreContext::DropReplacements() {
  for (const Replacement& each : std::exchange(replacements_, {})) {
    if (!each.alone) Discard(*each.place.folder, each.copy);
  }
}

void RestoreContext::FlushVolumes() {
  ErrorRef first_error;
  for (const auto& volume : volumes_) {
    DismountRequest request;
    volume->QueryExtension(request);
    const ErrorRef error = stream_take_error(*volume);
    if (!first_error && !error.Is(FileError::kNotSupported)) first_error = error;
    NoteSavedChains(*volume);
  }
  ThrowIfError(first_error);
}

// What the repair of a volume left in use saved as files, once the volume is written out: named by
// its drive, where the target has one, once however many of its folders the run wrote into.
void RestoreContext::NoteSavedChains(rio_dir& volume) {
  SavedChainsRequest request;
  volume.QueryExtension(request);
  volume.ClearError();
  const std::u16string path = volume.GetPath();
  const std::u16string drive = StartsWithDrive(path) ? path.substr(0, kDriveNameLength) : u"";
  for (const SavedChainsRequest::Saved& saved : request.saved) {
    RestoreCallback::SavedChain chain{.path = drive + saved.path, .bytes = saved.bytes};
    if (std::ranges::find(saved_chains_, chain.path, &RestoreCallback::SavedChain::path) ==
        saved_chains_.end()) {
      saved_chains_.push_back(std::move(chain));
    }
  }
  if (request.left_taken != 0) chains_left_[drive.empty() ? path : drive] = request.left_taken;
}

}  // namespace Archive
