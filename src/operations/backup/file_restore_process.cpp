#include "operations/backup/file_restore_process.h"

#include "disks/mount/volume_mount_manager.h"
#include "files/driver/windows_path.h"
#include "files/layer/volume_identity.h"
#include "framework/text/file_identifier.h"
#include "framework/text/format_message.h"
#include "framework/text/size_format.h"
#include "imaging/archive/copier.h"
#include "imaging/archive/restorer.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/helpers.h"
#include "operations/backup/image_stream.h"
#include "operations/model/selection.h"
#include "texts/backup.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

using ::Archive::RestoreFlags;
using Processor::MessageFlags;

constexpr uint32_t kRestartQuestion = make_error_code(11, 1003);
constexpr uint32_t kDestinationNotCreated = make_error_code(11, 1008);
constexpr uint32_t kNotItsOwnVolume = make_error_code(11, 1009);
constexpr size_t kDriveLength = 2;  // "D:"

RestoreFlags FlagsOf(const FileRestoreOptions& options, bool restore_security) {
  RestoreFlags flags = RestoreFlags::kNone;
  if (options.destination.isEmpty()) flags |= RestoreFlags::kRecordedPaths;
  if (!restore_security) flags |= RestoreFlags::kOmitSecurity;
  if (options.renew_time) flags |= RestoreFlags::kOmitTimes;
  if (options.overwrite == OverwriteMode::kOlder) flags |= RestoreFlags::kReplaceOlder;
  if (options.overwrite == OverwriteMode::kNever) flags |= RestoreFlags::kKeepExisting;
  return flags;
}

std::unique_ptr<rio_dir> OpenNameSpace() {
  return disks::VolumeMountManager::Instance().CreateObject(EntryKind::kNameSpaceRoot);
}

// Null, with the reason in `error`, unless the folder exists afterwards.
std::unique_ptr<rio_dir> OpenOrCreate(std::unique_ptr<rio_dir> folder, ErrorRef& error) {
  if (folder->CreateIterator()) return folder;
  error = folder->last_error();
  std::u16string path = folder->GetPath();
  path.pop_back();
  const size_t separator = path.rfind(folder->GetSeparator());
  if (separator == path.npos) return nullptr;  // A drive.

  const auto parent = OpenOrCreate(folder->OpenDir(u".."), error);
  if (!parent) return nullptr;
  const bool made =
      Processor::MakeDirectory(*parent, path.substr(separator + 1), ::Archive::kMadeFolderMode);
  error = parent->last_error();
  return made && folder->CreateIterator() ? std::move(folder) : nullptr;
}

// The replacement is made on the volume, which takes the names as it stores them: a drive path
// shows some of them between quotes.
std::u16string StoredNames(std::u16string_view drive_path) {
  if (!IsDrivePath(drive_path)) return std::u16string(drive_path);
  std::u16string path = DrivePathToDriverPath(drive_path);
  std::ranges::replace(path, u'/', u'\\');
  return std::u16string(drive_path.substr(0, 2)).append(path);
}

// As the volume's own tools show it: "1234-ABCD" on FAT, sixteen digits on NTFS, the UUID of ext.
std::u16string SerialText(ConstByteSpan serial) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  const auto digits = [&](uint8_t byte) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  };
  if (serial.size() == sizeof(Uuid)) {
    for (size_t index = 0; index < serial.size(); ++index) {
      if (index == 4 || index == 6 || index == 8 || index == 10) text += u'-';
      digits(serial[index]);
    }
    std::ranges::transform(text, text.begin(), [](char16_t unit) {
      return unit >= u'A' && unit <= u'F' ? char16_t(unit - u'A' + u'a') : unit;
    });
    return text;
  }
  // A little-endian number.
  for (size_t index = serial.size(); index-- > 0;) {
    digits(serial[index]);
    if (serial.size() == sizeof(le32) && index == 2) text += u'-';
  }
  return text;
}

// "FAT16 20 Мб, серийный номер 1234-ABCD".
String VolumeText(const VolumeIdentity& volume) {
  std::u16string text = volume.file_system + u' ';
  text += FormatSize(double(volume.size)).View();
  if (!volume.serial.empty()) {
    const TextId kind =
        volume.serial.size() == sizeof(Uuid) ? texts::kVolumeUuid : texts::kVolumeSerialNumber;
    text += u", ";
    text += Processor::format_message(kind, String(SerialText(volume.serial))).View();
  }
  return String(text);
}

std::u16string UpperDrive(std::u16string_view name) {
  std::u16string drive(name.substr(0, kDriveLength));
  if (!drive.empty() && drive[0] >= u'a' && drive[0] <= u'z') drive[0] -= u'a' - u'A';
  return drive;
}

bool IsDriveName(std::u16string_view name) {
  return name.size() >= kDriveLength && name[1] == u':' &&
         ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
}

Processor::MessageRequest RestartQuestion() {
  using enum MessageFlags;
  Processor::MessageRequest request;
  request.code = kRestartQuestion;
  request.message = texts::kRestartNeeded;
  request.details = texts::kRestartNeededAdvice;
  request.caption = texts::kOperationFinished;
  request.flags = kIconQuestion | kTrace | kReboot | kCancel;
  return request;
}

}  // namespace

ErrorRef FileRestoreProcess::Start(FileRestoreOptions options, bool restore_security,
                                   std::unique_ptr<RestorerResolver> resolver) {
  options_ = std::move(options);
  if (options_.include.empty()) options_.include.emplace_back();
  flags_ = FlagsOf(options_, restore_security);
  resolver_ = std::move(resolver);
  for (const ::Archive::PickedItem& item : Resolve(options_.exclude)) exclusions_.Exclude(item);
  if (ErrorRef error = OpenDestination()) return error;
  return options_.destination.isEmpty() ? CheckOwnVolumes() : NoError;
}

ErrorRef FileRestoreProcess::Run(ArchProgress& progress) {
  progress.SetRestoreHelpers(&pending_, resolver_.get());
  const ErrorRef error = Copy(progress);
  // A path of the include list that the archive does not hold was named as it was looked for; the
  // run that restored the others has not done all that it was asked.
  for (const String& path : missing_includes_) {
    std::u16string line(Processor::format_message(texts::kNotInArchive, path).View());
    line.erase(line.find_last_not_of(u' ') + 1);  // The text runs on in a trace.
    progress.AddLeftOut(String(line), String());
  }
  return error ? DeletePendingCopies(error) : FinishPendingReplacements(progress);
}

bool FileRestoreProcess::AcceptFolder(uint32_t key, i_dir& folder, i_dir::iterator& entry,
                                      std::u16string_view name, std::u16string_view path) {
  return exclusions_.AcceptFolder(key, folder, entry, name, path) &&
         !MatchesAnyMask(name, options_.masks);
}

bool FileRestoreProcess::AcceptFile(uint32_t key, i_dir& folder, const file_identifier& id,
                                    i_dir::iterator& entry, std::u16string_view name,
                                    std::u16string_view path) {
  return exclusions_.AcceptFile(key, folder, id, entry, name, path) &&
         !MatchesAnyMask(name, options_.masks);
}

namespace {

// A path of the selection or of the archive as they are compared: the case does not count, nor a
// backslash at the end.
std::u16string Folded(std::u16string_view text) {
  String kept{std::u16string(text)};
  kept.foldCase();
  std::u16string plain(kept.View());
  while (!plain.empty() && plain.back() == u'\\') plain.pop_back();
  return plain;
}

// Whether `place` is `path` or holds it; a place without its drive stands for it on any drive.
bool Covers(std::u16string_view place, std::u16string_view path) {
  if (place.empty()) return true;
  if (place.front() == u'\\' && path.size() > 1 && path[1] == u':') path.remove_prefix(2);
  return path == place || (path.starts_with(place) && path[place.size()] == u'\\');
}

}  // namespace

// As the paths of the selection name them: the case does not count, a path without its drive
// stands for it on any drive, and a drive path ("D:\\/docs", as the window picks) names the entry
// of its volume.
bool FileRestoreProcess::Took(std::u16string_view path) const {
  const std::u16string file = Folded(path);
  const auto covers = [&](const String& pick) {
    return Covers(Folded(StoredNames(pick.View())), file);
  };
  const size_t slash = path.rfind(u'\\');
  const String name{
      std::u16string(path.substr(slash == std::u16string_view::npos ? 0 : slash + 1))};
  return std::ranges::any_of(options_.include, covers) &&
         std::ranges::none_of(options_.exclude, covers) && !MatchesAnyMask(name, options_.masks);
}

bool FileRestoreProcess::TookAnyBelow(std::u16string_view path) const {
  const std::u16string folder = Folded(path);
  return std::ranges::any_of(options_.include,
                             [&](const String& pick) {
                               const std::u16string place = Folded(StoredNames(pick.View()));
                               if (Covers(place, folder) || Covers(folder, place)) return true;
                               // A pick without its drive, under a folder of a drive.
                               return place.starts_with(u'\\') && folder.size() > 1 &&
                                      folder[1] == u':' &&
                                      Covers(std::u16string_view(folder).substr(2), place);
                             }) &&
         std::ranges::none_of(options_.exclude, [&](const String& pick) {
           return Covers(Folded(StoredNames(pick.View())), folder);
         });
}

bool FileRestoreProcess::RestoresEverything() const {
  return options_.include.size() == 1 && options_.include.front().isEmpty() &&
         options_.exclude.empty() && options_.masks.empty();
}

std::unique_ptr<i_dir> FileRestoreProcess::Select(ErrorRef& error) {
  std::vector<::Archive::PickedItem> included;
  missing_includes_.clear();
  for (const String& path : options_.include) {
    std::vector<::Archive::PickedItem> found = Resolve(std::span(&path, 1));
    if (found.empty()) missing_includes_.push_back(path);
    std::ranges::move(found, std::back_inserter(included));
  }
  auto selection = MakeSelection(included, *this, nullptr, error);
  if (error || HasEntries(*selection)) return selection;
  error = make_error_wtext(FileError::kNotFound, texts::kNothingToRestore);
  return nullptr;
}

std::vector<::Archive::PickedItem> FileRestoreProcess::Resolve(
    std::span<const String> paths) const {
  std::vector<::Archive::PickedItem> items;
  for (auto& found : resolve_file_selection_paths(*source_, paths, texts::kNotInArchive)) {
    items.push_back({std::move(found.directory), std::move(found.entry)});
  }
  return items;
}

ErrorRef FileRestoreProcess::OpenDestination() {
  destination_ = OpenNameSpace();
  const String& path = options_.destination;
  if (path.isEmpty()) return {};
  if (!options_.destination_user_name.isEmpty() || !options_.destination_password.isEmpty()) {
    // Most places need no account; where a wrong one matters, the path will not open.
    std::ignore = SendLogin(*destination_, options_.destination_user_name,
                            options_.destination_password, path);
  }
  auto folder = destination_->OpenDir(path.View());
  ErrorRef reason = destination_->last_error();
  destination_ = folder ? OpenOrCreate(std::move(folder), reason) : nullptr;
  if (destination_) return {};
  const String text = Processor::format_message(texts::kCannotCreateFolder, path);
  return make_error_wtext(kDestinationNotCreated, text).CausedBy(reason);
}

// The drives of the source that the include list reaches, as "D:".
std::vector<std::u16string> FileRestoreProcess::DrivesRestored() const {
  std::vector<std::u16string> drives;
  const bool all = std::ranges::any_of(options_.include, &String::isEmpty);
  const auto entry = source_->CreateIterator();
  for (; entry && entry->ok(); entry->Next()) {
    const std::u16string name = entry->GetName();
    if (!IsDriveName(name)) continue;
    const std::u16string drive = UpperDrive(name);
    const auto reached = [&](const String& path) {
      return IsDriveName(path.View()) && UpperDrive(path.View()) == drive;
    };
    if ((all || std::ranges::any_of(options_.include, reached)) &&
        std::ranges::find(drives, drive) == drives.end()) {
      drives.push_back(drive);
    }
  }
  source_->ClearError();
  return drives;
}

// Files go back into their own folders only on the volume that they came from: a letter that
// another volume holds now, as that of a disk attached in the place of the source's, would take
// them into folders of that volume. An archive made before volumes were recorded tells nothing.
ErrorRef FileRestoreProcess::CheckOwnVolumes() {
  for (const std::u16string& drive : DrivesRestored()) {
    const auto recorded_drive = source_->OpenDir(drive + u'\\');
    source_->ClearError();
    // An archive that cannot be read there fails the run now: it would at the drive's first file.
    ErrorRef unread;
    const auto recorded =
        recorded_drive ? VolumeIdentityOf(*recorded_drive, &unread) : std::nullopt;
    if (unread) return unread;
    if (!recorded) continue;
    const auto present_drive = destination_->OpenDir(drive + u'\\');
    destination_->ClearError();
    const auto present = present_drive ? VolumeIdentityOf(*present_drive) : std::nullopt;
    if (present && IsSameVolume(*recorded, *present)) continue;
    const String text = present
                            ? Processor::format_message(texts::kOtherVolumeAtLetter, String(drive),
                                                        VolumeText(*recorded), VolumeText(*present))
                            : Processor::format_message(texts::kNoVolumeAtLetter, String(drive),
                                                        VolumeText(*recorded));
    return make_error_wtext(kNotItsOwnVolume, text);
  }
  return NoError;
}

ErrorRef FileRestoreProcess::FinishPendingReplacements(ArchProgress& progress) {
  if (pending_.empty()) return {};
  progress.SetPercent(100);
  if (!OpenLocalComputerQuietly(operation_) ||
      progress.Ask(RestartQuestion()) != MessageFlags::kReboot) {
    return DeletePendingCopies(make_error(FileError::kCancelled));
  }
  restart_scheduled_ = ScheduleReplacements();
  return restart_scheduled_ ? NoError : DeletePendingCopies(make_error(FileError::kRename));
}

bool FileRestoreProcess::ScheduleReplacements() {
  da_api_set(DaId::lock_force_reboot, true);
  const Recording recording;
  for (const auto& [copy, target] : pending_) {
    if (da_api_queue_file_replace(StoredNames(copy), StoredNames(target)) &&
        da_api_error() == DaError::kNone) {
      continue;
    }
    da_api_reset();
    return false;
  }
  da_api_set(DaId::file_start);
  return true;
}

ErrorRef FileRestoreProcess::DeletePendingCopies(ErrorRef reason) {
  const auto root = OpenNameSpace();
  for (const auto& [copy, target] : std::exchange(pending_, {})) {
    root->SetAttributes(copy, 0);
    root->DeleteFile(copy);
    ErrorRef error = stream_take_error(*root);
    std::u16string_view name = copy;
    if (const auto folder = error ? nullptr : root->OpenParentDir(name)) {
      DismountRequest store;
      folder->QueryExtension(store);
      error = folder->last_error();
    }
    if (error && !reason.Cause()) reason.SetCause(error);
  }
  return reason;
}

ErrorRef FileRestoreProcessFromFileArchive::Copy(ArchProgress& progress) {
  ErrorRef error;
  std::unique_ptr<i_dir> selection = RestoresEverything() ? nullptr : Select(error);
  if (error) return error;
  // The root of a point is no drive: if it is picked, the selection holds it as a nameless folder.
  if (auto root = selection ? selection->OpenDir(u"") : nullptr) selection = std::move(root);
  return reader_.RunRestore(number_, *destination_, flags_, selection.get(), progress);
}

ErrorRef FileRestoreProcessFromImage::Copy(ArchProgress& progress) {
  ErrorRef error;
  const std::unique_ptr<i_dir> selection = Select(error);
  if (error) return error;
  return progress.Run(*::Archive::MakeCopier(*selection, *destination_, flags_, &progress));
}

}  // namespace DaProcessor
