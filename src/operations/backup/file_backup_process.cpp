/*
 * Builds the selection of a backup and then answers, entry by entry, whether a folder or file
 * belongs in it. Exclusions are kept per key, under 0 for what is seen through drive letters and
 * under the partition's id for what is seen through its root, because the callbacks look only
 * under the key they are given. ExcludeArchive and the excluded items fill that map before the
 * selection is made with this object as its filter. Tests by name come before those that open a
 * file.
 */
#include "operations/backup/file_backup_process.h"

#include "disks/mount/volume_mount_manager.h"
#include "imaging/media/volume_format.h"
#include "imaging/volume/skipped_files.h"
#include "operations/backup/helpers.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

using ::Archive::PickedItem;

std::vector<PickedItem> ReadItems(Processor::InterfaceIterator& entries) {
  std::vector<PickedItem> items;
  for (; entries.IsValid(); entries.Next()) {
    const auto holder = Query<Processor::FileHolderImplIBase>(entries.Current());
    i_dir* folder = holder->GetDirectory();
    // A holder with a directory of its own is taken as that folder; any other is an identifier
    // within its parent.
    items.push_back(folder ? folder->MakeReference(nullptr)
                           : holder->GetParentDirectory()->MakeReference(holder->GetIdentifier()));
  }
  return items;
}

bool IsSwapFile(i_dir& folder, std::u16string_view name) {
  // The whole list is tried first, so a name that is not on it costs no look at the folder. The
  // second call uses the whole list only at the top of a volume, and the shorter one in folders
  // below.
  if (!IsSkippedFile(name, /*whole_list=*/true)) return false;
  const auto self = folder.GetIdentifier();
  return IsSkippedFile(name, /*whole_list=*/self && IsDeviceRoot(self->GetKind()));
}

}  // namespace

FileBackupProcess::FileBackupProcess(const FileExclusions& exclusions)
    : exclude_hidden_(exclusions.hidden), exclude_system_(exclusions.system) {
  for (String mask : exclusions.masks) {
    const bool for_paths = mask.View().find_first_of(u"\\/", 1) != std::u16string_view::npos;
    if (for_paths) mask.findAndReplace(u"/", u"\\");
    (for_paths ? path_masks_ : name_masks_).push_back(mask);
  }
}

void FileBackupProcess::ExcludeArchive(i_dir& folder, const String& name,
                                       std::shared_ptr<const backupmedia::MadeNames> made) {
  made_names_ = std::move(made);
  // The archive may have been named by one of its numbered volumes.
  std::u16string plain_name(name.View());
  uint32_t number = 0;
  std::ignore = backupmedia::ProbeVolumeHeader(folder, plain_name, number);
  archive_names_.emplace(plain_name);

  uint32_t key = 0;
  if (auto snapshot = snapshots_.CreateSnapshot(folder, key)) {
    // The same folder is remembered twice, since a file may come by its partition's key or by key
    // 0.
    excluded_[key].archive_folder = std::move(snapshot);
  }
  excluded_[0].archive_folder = folder.OpenDir(u".");
}

ErrorRef FileBackupProcess::Prepare(Processor::FileSelection& files) {
  // The exclusions must be complete before MakeSelection, which is handed this object as its
  // filter.
  for (const PickedItem& item : ReadItems(*files.CreateExcludedIterator())) Exclude(item);
  ErrorRef error;
  selection_ = MakeSelection(ReadItems(*files.CreateIncludedIterator()), *this, &snapshots_, error);
  if (error) return error;
  return HasEntries(*selection_) ? NoError
                                 : make_error_wtext(FileError::kNotFound, texts::kNothingToBackUp);
}

void FileBackupProcess::Exclude(const PickedItem& item) {
  excluded_[0].items.Exclude(item);
  uint32_t key = 0;
  auto snapshot = snapshots_.CreateSnapshot(*item.directory, key);
  // An identifier is the volume's own, with or without a letter in between.
  if (snapshot) excluded_[key].items.Exclude(snapshot->MakeReference(item.identifier.get()));
}

bool FileBackupProcess::AcceptFolder(uint32_t key, i_dir& folder, i_dir::iterator& entry,
                                     std::u16string_view name, std::u16string_view path) {
  const auto places = excluded_.find(key);
  // A key without an entry has nothing excluded, and only the switches and masks count.
  if (places != excluded_.end() &&
      !places->second.items.AcceptFolder(key, folder, entry, name, path)) {
    return false;
  }
  // The folder's path ends with a separator, which is cut off for the masks: "C:\a\" is matched as
  // "C:\a".
  return !IsRuledOut(entry, name, path.substr(0, path.size() - 1), /*holds_the_entry=*/false);
}

bool FileBackupProcess::AcceptFile(uint32_t key, i_dir& folder, const file_identifier& id,
                                   i_dir::iterator& entry, std::u16string_view name,
                                   std::u16string_view path) {
  if (const auto found = excluded_.find(key); found != excluded_.end()) {
    auto& [items, archive_folder] = found->second;
    if (!items.AcceptFile(key, folder, id, entry, name, path)) return false;
    // The order matters. An archive folder is set only after the names of the archive are, so
    // testing it first allows MayBeOfArchive to use them. The name test then spares most files the
    // comparison of folders, and IsOfArchive, which may open the file, comes last.
    if (archive_folder && MayBeOfArchive(name) &&
        folder.Compare(archive_folder.get()) == DirRelation::kSame && IsOfArchive(folder, name)) {
      return false;
    }
  }
  return !IsRuledOut(entry, name, path, /*holds_the_entry=*/true) && !IsSwapFile(folder, name);
}

// The masks are asked only where there are some: a name becomes a text of the Unicode library.
bool FileBackupProcess::IsRuledOut(i_dir::iterator& entry, std::u16string_view name,
                                   std::u16string_view path, bool holds_the_entry) const {
  if (exclude_hidden_ && entry.IsHidden()) return true;
  // With the switch off the attributes are not asked for, and kNoEntryValue is kept away from the
  // bit test below, so its bits are not taken for attributes.
  const uint32_t attributes = exclude_system_ ? entry.GetAttributes() : kNoEntryValue;
  if (attributes != kNoEntryValue && (attributes & DosAttribute::kSystem) != 0) return true;
  if (!name_masks_.empty() && MatchesAnyMask(name, name_masks_)) return true;
  if (path_masks_.empty()) return false;
  std::u16string full_path(path);
  // A file comes with its folder's path, so "C:\a\" and "b.txt" make "C:\a\b.txt"; a folder's path
  // is whole already.
  if (holds_the_entry) full_path += name;
  return MatchesAnyMask(full_path, path_masks_, disks::mount_manager_root());
}

bool FileBackupProcess::MayBeOfArchive(std::u16string_view name) const {
  return archive_names_->IndexOf(name) || (made_names_ && made_names_->Contains(name));
}

// Beside what the writer has made, the archive's folder may hold the volumes of its set that an
// earlier run wrote, which this one replaces.
bool FileBackupProcess::IsOfArchive(i_dir& folder, std::u16string_view name) const {
  // What the writer has made needs no look into the file.
  if (made_names_ && made_names_->Contains(name)) return true;
  const std::optional<uint32_t> index = archive_names_->IndexOf(name);
  return index && IsVolumeOfArchive(folder, std::u16string(name), *index);
}

// A name alone is not enough: "a2.svb" may be an archive of its own, or no archive at all.
bool FileBackupProcess::IsVolumeOfArchive(i_dir& folder, const std::u16string& name,
                                          uint32_t index) const {
  const auto found = folder.Find(archive_names_->GetName(index));
  // The name generated for the index must lead to this very entry, not to one that is spelled
  // differently.
  if (!found || found->GetName() != name) return false;
  if (index == backupmedia::ArchiveNameGenerator::kPlain) return true;

  backupmedia::VolumeFile volume;
  // A numbered file counts only if it opens as a volume and its header bears the number that its
  // name gives it.
  return !volume.Open(folder, name) && volume.header.number == index;
}

}  // namespace DaProcessor
