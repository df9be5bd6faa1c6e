#include "operations/backup/arch_progress.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "disks/holders/failed_sectors.h"
#include "files/driver/block_cache.h"
#include "files/driver/record_reads.h"
#include "framework/text/format_message.h"
#include "imaging/archive/errors.h"
#include "imaging/volume/errors.h"
#include "operations/backup/archive_trace.h"
#include "runtime/base/scope_exit.h"
#include "runtime/base/shown_name.h"
#include "runtime/base/simple_disk.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

using ::Archive::Decision;
using ::Archive::ErrorCode;
using Processor::format_message;
using Processor::MessageFlags;

constexpr uint32_t kStepTotal = 1000;
constexpr TextId kRestoreCaption = texts::kRestoreErrorCaption;
constexpr uint32_t kStepsPerPercent = kStepTotal / 100;

// Whether the target refuses every entry alike: its medium is protected against writing, or the
// volume's state or format forbids changes. Skipping would only meet it again at the next entry.
bool TargetRefusesAll(const ErrorRef& error) {
  return ::Archive::HasErrorCode(error, Fdisk::DeviceError::kWriteProtected) ||
         ::Archive::HasErrorCode(error, VolumeError::kRefusesChanges);
}

// Whether a medium failed or data came damaged, the archive's or a disk's, whatever the step that
// met it. Skipping the entry would not mend that, and the entries after it would meet it again.
bool MediumFailed(const ErrorRef& error) {
  using enum FileError;
  constexpr FileError kFailures[] = {kRead,     kWrite,       kDiskFull,    kDamaged,
                                     kNotReady, kSeek,        kBusy,        kLock,
                                     kTimedOut, kNetworkDown, kOutOfMemory, kCancelled};
  return std::ranges::any_of(kFailures,
                             [&](FileError code) { return ::Archive::HasErrorCode(error, code); });
}

// Whether the target refused the entry itself. A failing medium or damaged data in the archive is
// never that, nor is a refusal of every entry alike.
bool TargetRefusedEntry(const ErrorRef& error) {
  using enum FileError;
  constexpr FileError kRefusals[] = {kAlreadyExists, kOpen,     kCreate,
                                     kAccessDenied,  kReadOnly, kRename};
  if (TargetRefusesAll(error)) return false;
  return std::ranges::any_of(kRefusals, [&](FileError code) { return error.Is(code); }) &&
         !MediumFailed(error);
}

// Whether only the one source entry failed. The engine stops on any failure of the archive before
// it asks; what is left to rule out is a medium that failed as a whole, which would fail every
// entry after it too.
bool SourceEntryFailed(const ErrorRef& error) {
  using enum FileError;
  constexpr FileError kWholeFailures[] = {kWrite,       kDiskFull,    kNotReady, kTimedOut,
                                          kNetworkDown, kOutOfMemory, kCancelled};
  if (error.Is(ErrorCode::kCloneStepFailed)) return false;
  return std::ranges::none_of(kWholeFailures,
                              [&](FileError code) { return ::Archive::HasErrorCode(error, code); });
}

// Whether an entry of a volume that is read out of an image failed because the image did: its data
// are damaged, its file could not be read, or its medium failed as a whole. The entries after it
// would meet that again.
bool ImageFailed(const ErrorRef& error) {
  using enum FileError;
  constexpr FileError kWholeFailures[] = {kNotReady, kTimedOut, kNetworkDown, kOutOfMemory,
                                          kCancelled};
  return ::Archive::HasErrorCode(error, resizer::ErrorCode::kImageCorrupted) ||
         ::Archive::HasErrorCode(error, resizer::ErrorCode::kRead) ||
         std::ranges::any_of(kWholeFailures,
                             [&](FileError code) { return ::Archive::HasErrorCode(error, code); });
}

// Whether the target's file system cannot hold the entry as it is. Skipping it loses that one
// alone.
bool TargetCannotHoldEntry(const ErrorRef& error) {
  return ::Archive::HasErrorCode(error, EntryError::kNotHeld) && !MediumFailed(error) &&
         !TargetRefusesAll(error);
}

// What a question about a place that a damaged volume keeps says first, of a backup and of a
// restore: that the file was copied in that way, not that it failed.
struct KeptTitles {
  Kept how;
  TextId backed_up;
  TextId restored;
};
constexpr KeptTitles kKeptTitles[] = {
    {Kept::kAsRead, texts::kBackedUpKeptAsRead, texts::kRestoredKeptAsRead},
    {Kept::kWithZeros, texts::kBackedUpWithZeros, texts::kRestoredKeptWithZeros},
    {Kept::kCut, texts::kBackedUpCut, texts::kRestoredKeptCut},
    {Kept::kThroughCopy, texts::kVolumeReadThroughCopy, texts::kVolumeReadThroughCopy},
    {Kept::kWhole, texts::kBackedUpWhole, texts::kRestoredKeptWhole},
    {Kept::kFound, texts::kBackedUpFound, texts::kRestoredFound},
    {Kept::kWithout, texts::kVolumeReadWithoutRecord, texts::kVolumeReadWithoutRecord},
    {Kept::kMended, texts::kVolumeReadMended, texts::kVolumeReadMended},
};
static_assert(std::size(kKeptTitles) == kKeptKinds);

const KeptTitles& TitlesOf(Kept how) {
  return *std::ranges::find(kKeptTitles, how, &KeptTitles::how);
}

// The heading, then a line an entry: its path and the names of what it went without, as `show`
// shows each.
template <class Entries, class Show>
String ListOfEntries(const String& heading, const Entries& entries, const Show& show) {
  String text(heading);
  for (const auto& [path, names] : entries) {
    std::u16string list;
    for (const auto& name : names) list.append(list.empty() ? u"" : u", ").append(show(name));
    text.append(String("\n  "))
        .append(format_message(texts::kAttributesOfEntry, String(path), String(list)));
  }
  return text;
}

}  // namespace

String KeptPlaceTitle(Kept how, const String& path, bool restored) {
  const KeptTitles& titles = TitlesOf(how);
  return format_message(restored ? titles.restored : titles.backed_up, path);
}

void ArchProgress::SetRestoreHelpers(std::vector<PendingReplacement>* pending,
                                     RestorerResolver* resolver) {
  pending_ = pending;
  resolver_ = resolver;
}

ErrorRef ArchProgress::Run(::Archive::Activity& activity) {
  const auto set_running = [this](::Archive::Activity* running) {
    const MutexGuard guard(mutex_);
    running_ = running;
    if (running_ && cancelled_) running_->Cancel();
  };
  set_running(&activity);
  const ScopeExit forget([&] { set_running(nullptr); });
  return activity.Run();
}

void ArchProgress::Cancel() {
  const MutexGuard guard(mutex_);
  cancelled_ = true;
  if (running_) running_->Cancel();
}

bool ArchProgress::Cancelled() {
  const MutexGuard guard(mutex_);
  return cancelled_;
}

MessageFlags ArchProgress::Ask(const Processor::MessageRequest& request) {
  return messenger_ ? messenger_->Ask(request) : MessageFlags::kNone;
}

void ArchProgress::SetText(std::u16string_view text) {
  commit_->Notify(Processor::ProgressState().SetCaptionText(text));
}

// The run is its operation's only step.
void ArchProgress::SetPercent(int percent) {
  const uint32_t position = percent * kStepsPerPercent;
  commit_->Notify(Processor::ProgressState()
                      .SetTotal(kStepTotal)
                      .SetPosition(position)
                      .SetStepTotal(kStepTotal)
                      .SetStepPosition(position));
}

Decision ArchProgress::OnError(std::u16string_view path, const ErrorRef& error) {
  // The user stopped the run, as at the disk's question about a read that this entry needed: the
  // entry is not asked about, and the run ends.
  if (Cancelled()) return Decision::kAbort;
  if (error.Is(ErrorCode::kCloneStepFailed)) {
    return AskAbout(Question::kEntryFailed, error.Cause() ? error.Cause() : error,
                    texts::kCloneFailed);
  }
  const String message = format_message(texts::kCannotBackUpEntry, String(path));
  if (error.Is(ErrorCode::kFolderLinkLeftOut)) {
    return AskAbout(Question::kFolderLink, error, message);
  }
  if (error.Is(ErrorCode::kFolderReachedTwice)) {
    return AskAbout(Question::kFolderReachedTwice, error, message);
  }
  if (!SourceEntryFailed(error)) return AskAbout(Question::kEntryFailed, error, message);
  // The user passed over the sector that the entry's read needed, at the disk's question: the
  // entry is what that Skip cost.
  const MessageFlags skipped =
      WasPassedOverAtItsQuestion(error) ? MessageFlags::kCauseSkipped : MessageFlags::kNone;
  if (FolderPartLossOf(error)) {
    return AskAbout(Question::kFolderPartLost, error,
                    format_message(texts::kCannotBackUpFolderPart, String(path)),
                    texts::kFileErrorCaption, skipped);
  }
  // A file kept up to a table sector that the user passed over is what that Skip cost too.
  if (const std::optional<Kept> how = KeptOf(error)) {
    return AskAbout(KeptQuestion(*how), error,
                    format_message(TitlesOf(*how).backed_up, String(path)),
                    texts::kKeptWarningCaption, skipped);
  }
  return AskAbout(Question::kEntryUnreadable, error, message, texts::kFileErrorCaption, skipped);
}

Decision ArchProgress::OnError(std::u16string_view folder, std::u16string_view name,
                               const ErrorRef& reported) {
  const String path = String(std::u16string(folder).append(name));
  const String message = format_message(texts::kCannotRestoreEntry, path);
  // The volume in the image is damaged there: that entry alone is lost, and may be skipped, as a
  // backup skips what it cannot read. What the image itself could not give is no such damage.
  const bool of_source = reported.Is(ErrorCode::kSourceEntryFailed);
  const ErrorRef error = of_source ? reported.Cause() : reported;
  if (of_source && !declined_read_ && !ImageFailed(error)) {
    if (FolderPartLossOf(error)) {
      return AskAbout(Question::kFolderPartLost, error,
                      format_message(texts::kCannotRestoreFolderPart, path), kRestoreCaption);
    }
    if (const std::optional<Kept> how = KeptOf(error)) {
      if (*how == Kept::kFound) {
        return HoldFoundNote(folder, name, error, format_message(TitlesOf(*how).restored, path));
      }
      return AskAbout(KeptQuestion(*how), error, format_message(TitlesOf(*how).restored, path),
                      texts::kRestoreKeptWarningCaption);
    }
    return AskAbout(Question::kEntryUnreadable, error, message, kRestoreCaption);
  }
  if (error.Is(ErrorCode::kFolderLinkLeftOut)) {
    return AskAbout(Question::kFolderLink, error, message, kRestoreCaption);
  }
  if (error.Is(ErrorCode::kFolderReachedTwice)) {
    return AskAbout(Question::kFolderReachedTwice, error, message, kRestoreCaption);
  }
  // The disk's question about the read was the one question of that failure.
  if (declined_read_ && !error.Is(FileError::kCancelled)) {
    TraceFailure(error.Code(), "{0}", message);
    return Decision::kAbort;
  }
  if (TargetRefusesAll(error)) {
    return AskAbout(Question::kTargetRefusesAll, error, message, kRestoreCaption);
  }
  // As about a read of the archive that failed: Retry or Cancel. A full target may be freed, a
  // removable medium put back.
  if (MediumFailed(error)) {
    return AskAbout(Question::kMediumFailed, error, message, kRestoreCaption);
  }
  // The entry's name, size or place on the target is what it is however often it is tried again:
  // no Retry, and Skip all for a run of many such entries.
  if (TargetCannotHoldEntry(error)) {
    return AskAbout(Question::kEntryNotHeld, error, message, kRestoreCaption);
  }
  if (TargetRefusedEntry(error)) {
    return AskAbout(Question::kEntryRefused, error, message, kRestoreCaption);
  }
  return AskAbout(Question::kEntryFailed, error, message, kRestoreCaption);
}

bool ArchProgress::OnRenameFailed(i_dir& folder, std::u16string_view from, std::u16string_view to) {
  // What is pending takes a question; without one the failure itself is the better report.
  if (!pending_ || !messenger_) return false;
  // As the folder's own path shows its names, so that the drive's paths lead to these very ones.
  const std::u16string path = folder.GetPath();
  pending_->push_back({JoinName(path, from), JoinName(path, to)});
  return true;
}

void ArchProgress::OnFilesRestored(uint64_t files, uint64_t bytes) {
  TellFoundNotes(/*ask=*/true);
  restored_ = FilesRestored{.files = files, .bytes = bytes};
}

void ArchProgress::OnStoppedWith(uint64_t files, uint64_t bytes, std::u16string_view cut) {
  kept_at_stop_ = FilesRestored{.files = files, .bytes = bytes};
  const MutexGuard guard(mutex_);
  stopped_at_ = String(std::u16string(cut));
}

void ArchProgress::OnAllEntriesWritten() {
  if (stops_before_end_ && stops_before_end_()) Cancel();
}

String ArchProgress::GetStoppedAt() {
  const MutexGuard guard(mutex_);
  return stopped_at_;
}

Decision ArchProgress::HoldFoundNote(std::u16string_view folder, std::u16string_view name,
                                     const ErrorRef& error, const String& message) {
  const MutexGuard guard(mutex_);
  if (!IsPlaceRead(error)) {
    if (withdrawn_found_.contains(std::u16string(folder))) return Decision::kSkip;
    FoundNote note{std::u16string(folder), std::u16string(name), error, message};
    if (const auto revised = revised_found_.find(note.folder + note.name);
        revised != revised_found_.end()) {
      note.error = revised->second;
    }
    found_notes_.push_back(std::move(note));
    return Decision::kSkip;
  }
  // A place read of the found files stands for one of two things. A search made again tells the
  // note anew in the folder of found files, under the note's own name: its count holds for the
  // note met before it or after it.
  std::u16string_view parent = folder.substr(0, folder.empty() ? 0 : folder.size() - 1);
  parent = parent.substr(0, parent.rfind(u'\\') + 1);
  const ErrorRef revised =
      AsKept(make_error_wtext(FileError::kDamaged, error.Record()->text), Kept::kFound);
  revised_found_[std::u16string(parent).append(name)] = revised;
  for (FoundNote& note : found_notes_) {
    if (note.folder == parent && note.name == name) note.error = revised;
  }
  // And a folder of found files that it leaves empty is withdrawn, before its note or after it,
  // as the walk meets the two.
  std::erase_if(found_notes_, [&](const FoundNote& note) { return note.folder == folder; });
  withdrawn_found_.emplace(folder);
  return Decision::kSkip;
}

void ArchProgress::TellFoundNotes(bool ask) {
  std::vector<FoundNote> notes;
  {
    const MutexGuard guard(mutex_);
    notes = std::exchange(found_notes_, {});
  }
  for (const FoundNote& note : notes) {
    if (ask) {
      // The files are on the target by now: a Cancel has nothing left to stop.
      static_cast<void>(AskAbout(Question::kEntriesFound, note.error, note.message,
                                 texts::kRestoreKeptWarningCaption));
    } else {
      NoteLeftOut(note.message, format_message("{0}", note.error), Question::kEntriesFound,
                  /*asked=*/false, note.error);
    }
  }
}

void ArchProgress::Tell(uint32_t code, const String& text, bool left_out) {
  if (const QuestionKind* kind = FindQuestion(code); kind && kind->leaves_parts) {
    const MutexGuard guard(mutex_);
    left_out_.NotePartsLeftOut();
  }
  if (!messenger_) {
    if (left_out) return TraceFailure(code, "{0}", text);
    return Trace(Processor::kTraceInfo, code, "{0}", text);
  }
  Processor::MessageRequest request;
  request.code = code;
  request.message = text;
  request.caption = texts::kOperationFinished;
  request.flags =
      (left_out ? MessageFlags::kIconWarning : MessageFlags::kIconInformation) | MessageFlags::kOk;
  Ask(request);
}

void ArchProgress::OnTimesMoved() {
  Tell(kTimesMovedNotice, texts::kTimesMoved, /*left_out=*/false);
}

// A form that only drops what the target cannot keep, as a colon or the dots at a name's end, is
// told apart from one with underscores in place of characters: the file is there, but under a
// name that its reader must be told of.
void ArchProgress::OnNamesChanged(const std::vector<ChangedName>& names) {
  for (const bool stand_ins : {false, true}) {
    String text(stand_ins ? texts::kNamesStoodIn : texts::kNamesChanged);
    bool any = false;
    for (const ChangedName& name : names) {
      if (name.stand_ins != stand_ins) continue;
      any = true;
      text.append(String("\n  "))
          .append(format_message(texts::kNameChangedTo, String(name.path),
                                 String(ShownName(name.given))));
    }
    if (!any) continue;
    if (stand_ins) {
      const MutexGuard guard(mutex_);
      left_out_.NoteNamesStoodIn(text);
    }
    Tell(stand_ins ? kNamesStoodInNotice : kNamesChangedNotice, text, stand_ins);
  }
}

void ArchProgress::OnAttributesLeftOut(const std::vector<LeftAttributes>& entries) {
  // A name is the volume's bytes: shown so that it moves neither the terminal nor the log.
  const auto shown = [](const std::string& name) {
    return ShownName(String::FromUtf8(name).View());
  };
  Tell(kAttributesLeftOutNotice, ListOfEntries(texts::kAttributesLeftOut, entries, shown),
       /*left_out=*/true);
}

void ArchProgress::OnStreamsLeftOut(const std::vector<LeftStreams>& entries) {
  const auto shown = [](const std::u16string& name) { return ShownName(name); };
  Tell(kStreamsLeftOutNotice, ListOfEntries(texts::kStreamsLeftOut, entries, shown),
       /*left_out=*/true);
}

String SavedChainsNotice(const std::vector<::Archive::RestoreCallback::SavedChain>& files,
                         uint64_t left_taken) {
  if (files.empty()) return format_message(texts::kLostChainsLeftTaken, left_taken);
  String text(texts::kLostChainsSaved);
  text.append(String("\n  "));
  if (files.size() == 1) {
    text.append(format_message(texts::kSavedChainFile, String(files[0].path), files[0].bytes));
  } else {
    uint64_t bytes = 0;
    for (const auto& file : files) bytes += file.bytes;
    text.append(format_message(texts::kSavedChainFiles, String(files.front().path),
                               String(files.back().path), uint64_t{files.size()}, bytes));
  }
  if (left_taken != 0) {
    text.append(String("\n  ")).append(format_message(texts::kChainsLeftTaken, left_taken));
  }
  return text;
}

void ArchProgress::OnLostChainsSaved(const std::vector<SavedChain>& files, uint64_t left_taken) {
  const String text = SavedChainsNotice(files, left_taken);
  {
    const MutexGuard guard(mutex_);
    left_out_.NoteTargetChainsSaved(text);
  }
  Tell(kLostChainsSavedNotice, text, /*left_out=*/true);
}

// Part of the report of the failure, as the error that ends the run is: a script prints it, and the
// window, whose question has named the failure already, keeps it in its log.
void ArchProgress::OnEntriesNotRestored(uint64_t count) {
  TraceFailure(kEntriesNotRestoredNotice, "{0}", format_message(texts::kEntriesNotRestored, count));
}

std::unique_ptr<i_dir> ArchProgress::OpenVolume(std::string_view, ::Archive::Version,
                                                ErrorRef& error) {
  return resolver_ ? resolver_->Resolve(error) : nullptr;
}

LeftOut ArchProgress::TakeLeftOut() {
  TellFoundNotes(/*ask=*/false);
  const MutexGuard guard(mutex_);
  return std::exchange(left_out_, {});
}

void ArchProgress::NoteLeftOut(const String& message, const String& details,
                               std::optional<Question> question, bool asked,
                               const ErrorRef& error) {
  const std::optional<FolderPartLoss> part = FolderPartLossOf(error);
  const MutexGuard guard(mutex_);
  if (question == Question::kFolderPartLost) {
    left_out_.AddFolderPart(message, details, part ? part->entries : std::nullopt, asked);
  } else if (const std::optional<Kept> how = KeptOf(error); how && question == KeptQuestion(*how)) {
    left_out_.AddKept(message, details, *how);
  } else if (question) {
    left_out_.AddEntry(message, details, *question, asked);
  } else {
    left_out_.AddEntry(message, details);
  }
}

void ArchProgress::OnZeroedBytes(std::u16string_view path, std::u16string_view stream,
                                 uint64_t first, uint64_t last) {
  const MutexGuard guard(mutex_);
  left_out_.AddZeroed(path, stream, first, last);
}

void ArchProgress::OnMoreZeroedBytes(std::u16string_view path, uint64_t more) {
  const MutexGuard guard(mutex_);
  left_out_.AddMoreZeroed(path, more);
}

Decision ArchProgress::AskAbout(Question question, const ErrorRef& error, const String& message,
                                TextId caption, MessageFlags hints) {
  using enum MessageFlags;
  const QuestionKind& kind = KindOf(question);
  const bool skippable = HasFlag(kind.asks, kSkip);
  if (error.Is(FileError::kCancelled)) return Decision::kAbort;
  // The entries of a damaged place that a retry has read follow it: passing it loses nothing.
  if (skippable && IsPlaceRead(error)) return Decision::kSkip;
  const String details = format_message("{0}", error);
  // The disk's question about the lost record's sector was the one question of its place.
  if (skippable && WasAskedAbout(error)) {
    NoteLeftOut(message, details, question, /*asked=*/true, error);
    return Decision::kSkip;
  }
  // One failure of a disk, one question: the disk's. The run's failure tells the error.
  if (declined_write_) {
    TraceFailure(error.Code(), "{0}", message);
    return Decision::kAbort;
  }
  if (!messenger_) {
    TraceFailure(error.Code(), "{0}\n{1}", message, details);
    return Decision::kAbort;
  }
  std::atomic<bool>& skips_all = skips_all_[static_cast<size_t>(question)];
  if (skips_all) {
    NoteLeftOut(message, details, question, /*asked=*/false, error);
    return Decision::kSkip;
  }

  Processor::MessageRequest request;
  request.code = kind.code != 0 ? kind.code : error.Code();
  request.message = message;
  request.details = details;
  request.caption = caption;
  request.flags = kind.asks | hints;
  const MessageFlags answer = Ask(request);
  if (answer == kSkipAll && HasFlag(kind.asks, kSkipAll)) skips_all = true;
  if (answer == kSkip || (answer == kSkipAll && HasFlag(kind.asks, kSkipAll))) {
    NoteLeftOut(message, details, question, /*asked=*/true, error);
    return Decision::kSkip;
  }
  if (answer != kRetry) return Decision::kAbort;
  // The user may have mended the disk: every place whose read failed is read, and asked about,
  // anew, on whichever road the question came from.
  BlockCache::ForgetFailedReads();
  disks::FailedSectors::ForgetAll();
  return Decision::kRetry;
}

}  // namespace DaProcessor
