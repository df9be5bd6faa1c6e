/*
 * Turns the events of reading and writing an archive's volumes into questions for the user, and
 * the answers into errors. The event handlers build a MessageRequest and pass it to Confirm, where
 * an empty error means go on and any other stops or redirects the work. RunWithCallback clears the
 * state of the previous run and attaches the callback for as long as the work lasts. OnWriteVolume
 * keeps the number of the last request, from which the volumes already written are worked out. Two
 * text helpers reword window messages for scripts.
 */
#include "operations/backup/product_operation.h"

#include <algorithm>
#include <string_view>

#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "operations/backup/archive_trace.h"
#include "operations/backup/backup_callback.h"
#include "operations/commit/callback_controller.h"
#include "runtime/base/file_error.h"
#include "texts/backup.h"
#include "texts/file_backup.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace Stelvarin {
namespace {

using DaProcessor::kLastVolume;
using DaProcessor::LocationKind;
using Processor::format_message;
using enum MessageFlags;

// Volumes count from 1, which leaves 0 in last_volume_ to mean that this run has made no request
// yet.
constexpr uint32_t kFirstVolume = 1;

String GetErrorText(const ErrorRef& error) {
  // The closing space lets another sentence be appended directly, as the callers do with advice, a
  // folder or a cause.
  return Processor::ErrorDisplayText(error).append(u' ');
}

// A volume that refuses every change for its state or its format says why in a cause, which the
// error that the write met would not tell: the user reads that error beside it, but for a bare
// read-only, which the refusal tells all of.
String WriteErrorText(const ErrorRef& error) {
  if (Processor::ToldByItsRefusal(error)) return GetErrorText(error.Cause());
  String text = GetErrorText(error);
  // The error is itself the refusal, so a search of its causes could only tell the same kind of
  // thing twice.
  if (error.Is(VolumeError::kRefusesChanges)) return text;
  for (ErrorRef reason = error.Cause(); reason; reason = reason.Cause()) {
    if (reason.Is(VolumeError::kRefusesChanges)) return text + GetErrorText(reason);
  }
  return text;
}

void NoteError(const ErrorRef& error) {
  if (error) Processor::trace_error(Processor::kTraceInfo, error);
}

MessageRequest Message(uint32_t code, const String& message, const String& details,
                       MessageFlags flags) {
  MessageRequest request;
  request.code = code;
  request.message = message;
  request.details = details;
  request.flags = flags;
  return request;
}

MessageRequest Message(ArchiveMessage code, const String& message, const String& details,
                       MessageFlags flags) {
  // These messages are traced through the flag added here; one built from a plain error code is
  // traced only if its caller passes kTrace, as WriteErrorRequest does.
  return Message(ToNumber(code), message, details, flags | kTrace);
}

String RetryAdvice(uint32_t volume, const ErrorRef& error) {
  const bool busy = error.Is(FileError::kBusy);
  return format_message(busy ? texts::kRetryWithVolume : texts::kBadMediumAdvice, volume);
}

// The folder of an archive's file: the path up to its last separator, that included.
String FolderOf(const String& path) {
  const std::u16string_view view = path.View();
  const size_t end = view.find_last_of(u"\\/");
  // The separator is kept: "D:\a\b" gives "D:\a\", and a bare "b" gives an empty string, which
  // OnReadVolume takes as no folder to name.
  return String(end == std::u16string_view::npos ? std::u16string_view() : view.substr(0, end + 1));
}

// About a volume file missing from a folder of a fixed disk or of a share: a retry would look in
// the same folder again and find the same, so there is only Cancel.
MessageRequest MissingFileRequest(uint32_t volume, const ErrorRef& error, const String& folder) {
  String message;
  if (!error.GetText().isEmpty()) {
    message = GetErrorText(error).append(format_message(texts::kLookedInFolder, folder));
  } else if (volume == kLastVolume) {
    message = format_message(texts::kLastVolumeNotInFolder, folder);
  } else {
    message = format_message(texts::kVolumeNotInFolder, volume, folder);
  }
  return Message(error.Code(), message, String(), kIconError | kCancel);
}

MessageRequest ReadErrorRequest(uint32_t volume, const ErrorRef& error) {
  const bool last = volume == kLastVolume;
  // A volume not found is a request to insert it, shown as a warning; other failures are shown as
  // errors with their own text first. Both offer Retry, unlike MissingFileRequest.
  if (error.Is(FileError::kNotFound)) {
    String insert =
        last ? texts::kInsertLastVolume : format_message(texts::kInsertNumberedVolume, volume);
    // Where the reader knows the file that it looked for, that comes first.
    if (!error.GetText().isEmpty()) insert = GetErrorText(error).append(insert);
    return Message(error.Code(), insert,
                   last ? texts::kInsertLastVolumeAdvice : texts::kRetryWhenReady,
                   kIconWarning | kRetry | kCancel);
  }
  return Message(error.Code(), GetErrorText(error),
                 last ? texts::kInsertLastVolumeAdvice : RetryAdvice(volume, error),
                 kIconError | kRetry | kCancel);
}

class RestoreResolverImpl final : public DaProcessor::RestorerResolver {
 public:
  std::unique_ptr<i_dir> Resolve(ErrorRef& error) override {
    constexpr uint32_t kNoApplicationRestore = make_error_code(11, 107);
    // The null result alone would not say why, so the error is set with it.
    error = make_error_wtext(kNoApplicationRestore, texts::kApplicationsOnlyOnWindows);
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<DaProcessor::RestorerResolver> CreateRefusingResolver() {
  return std::make_unique<RestoreResolverImpl>();
}

String InScriptWords(const String& text) {
  // The window's words, as far as the first argument of a pattern, and what a script says instead.
  static constexpr std::pair<TextId, TextId> kWords[] = {
      {texts::kFileErrorNotFound, texts::kScriptFileNotFound},
      {texts::kPartitionErrorDetails, texts::kScriptPartitionErrorDetails},
      {texts::kErrorNoRoomBesideOldArchive, texts::kScriptNoRoomBesideOldArchive},
  };
  String result = text;
  for (const auto& [window, script] : kWords) {
    const std::u16string_view pattern = CatalogueText(window);
    // The text passed in already has its arguments filled in, so only the words before "{0}" can
    // be matched. A pattern without "{0}" is compared whole, since substr takes npos as up to the
    // end.
    const std::u16string_view words = pattern.substr(0, pattern.find(u"{0}"));
    const std::u16string_view instead = std::u16string_view(CatalogueText(script));
    result.findAndReplace(String(words), String(instead.substr(0, instead.find(u"{0}"))));
  }
  return result;
}

String WithoutWindowAdvice(const String& text) {
  const std::u16string_view view = text.View();
  const auto sentence_start = [&](size_t at) {
    // Gives the position just after the previous sentence's end, so a space that follows the full
    // stop still counts as part of the sentence found.
    const size_t end = view.find_last_of(u".!?\n", at);
    return end == std::u16string_view::npos ? 0 : end + 1;
  };
  size_t advice = std::u16string_view::npos;
  // A button's name stands in quotes after the verb, anywhere in its sentence.
  for (const std::u16string_view verb : {u"Нажмите \"", u"нажмите \""}) {
    const size_t at = view.find(verb);
    // The check for npos matters: sentence_start(npos) would search the whole text and give a
    // false place to cut. The smallest start wins, because everything after the first advice goes
    // too.
    if (at != std::u16string_view::npos) advice = std::min(advice, sentence_start(at));
  }
  // A medium to insert is asked for by a sentence of its own.
  for (size_t at = view.find(u"Вставьте "); at != std::u16string_view::npos;
       at = view.find(u"Вставьте ", at + 1)) {
    // Only spaces may stand between the sentence's start and the verb; a match in mid-sentence is
    // passed over and the search goes on one character further.
    if (view.substr(sentence_start(at), at - sentence_start(at)).find_first_not_of(u" ") ==
        std::u16string_view::npos) {
      advice = std::min(advice, sentence_start(at));
      break;
    }
  }
  if (advice == std::u16string_view::npos) return text;
  const std::u16string_view kept = view.substr(0, advice);
  // Trims what the cut leaves behind. In "Диск полон. Нажмите "Повторить"." the advice starts at
  // 11, so the first 11 characters stay, full stop included. When the advice starts at 0, nothing
  // is left and the result is empty.
  const size_t last = kept.find_last_not_of(u" \n");
  return String(kept.substr(0, last == std::u16string_view::npos ? 0 : last + 1));
}

String ArchiveOperation::GetLocationText() {
  return IsHidden() ? texts::backup::kKeepvault : ImageArchive::GetLocationText();
}

MessageFlags ArchiveOperation::AskUser(const MessageRequest& request) {
  // A local reference holds the messenger until the question is answered, even if the member is
  // set anew meanwhile.
  const AutoRef<Processor::Messenger> messenger = messenger_;
  return messenger ? messenger->Ask(request) : kNone;
}

bool ArchiveOperation::RunWithCallback(DaProcessor::Commit& commit,
                                       const std::function<bool()>& work) {
  // Left over from an earlier run, these would give wrong volume counts, suppress a question or
  // report a cancel that this run did not have.
  last_volume_ = 0;
  declined_write_ = false;
  volumes_left_by_cancel_.reset();
  // In front of the callback attached last, which is the commit's unless a caller has put one of
  // its own between, to hear the questions that the commit asks.
  const AutoRef<DaProcessor::Callback> current = DaProcessor::CallbackController::Current();
  // The named object keeps the callback attached until the work returns. With no current callback,
  // the commit itself is the next handler.
  const DaProcessor::AttachedCallback attached(
      Processor::MakeRef<BackupCallback>(commit, *this,
                                         current ? AutoRef<DaProcessor::CallbackHandler>(current)
                                                 : AutoRef<DaProcessor::CallbackHandler>(&commit)));
  return work();
}

ErrorRef ArchiveOperation::Confirm(const MessageRequest& request, MessageFlags go_on) {
  if (IsQuiet()) {
    // The question becomes the cause, with its code and message, so that the log and the caller
    // can tell what would have been asked. Its details are not carried over.
    const ErrorRef error = make_error_wtext(kQuietModeError, texts::kImpossibleInQuietMode)
                               .CausedBy(make_error_wtext(request.code, request.message));
    DaProcessor::TraceFailure(error.Code(), "{0}", error);
    return error;
  }
  const MessageFlags answer = AskUser(request);
  if (answer == go_on) return {};
  // kExtra1 is the Format button that WriteErrorRequest adds, and it is reported as a changed
  // medium. Every other answer, No and the kNone of a missing messenger included, counts as
  // cancelled.
  return make_error(answer == kExtra1 ? backupmedia::kMediumChanged : FileError::kCancelled);
}

ErrorRef ArchiveOperation::OnReadVolume(uint32_t volume, const ErrorRef& error) {
  // In quiet mode the first medium is taken to be in place. A request for a later one goes on to
  // Confirm, which fails it.
  if (!error && IsQuiet() && volume == kFirstVolume) return {};
  NoteError(error);
  const String folder = FolderOf(GetLocationPath());
  if (error.Is(FileError::kNotFound) && !IsRemovableMedia() && !folder.isEmpty()) {
    // The request offers only Cancel, so kRetry is not an answer the user can choose here, and the
    // read ends.
    return Confirm(MissingFileRequest(volume, error, folder), kRetry);
  }
  return Confirm(ReadErrorRequest(volume, error), kRetry);
}

ErrorRef ArchiveOperation::OnReadError(const ErrorRef& error) {
  NoteError(error);
  // These errors go back unchanged: a question would help only where another medium can be
  // inserted. Otherwise an empty result means that the user chose Retry.
  if (error.Is(FileError::kDamaged) || IsQuiet() || !IsRemovableMedia()) return error;
  MessageRequest request = ReadErrorRequest(kLastVolume, error);
  // The message for a missing volume already asks for the last one, so the details need only say
  // when to retry.
  if (error.Is(FileError::kNotFound)) request.details = texts::kRetryWhenReady;
  return Confirm(request, kRetry);
}

ErrorRef ArchiveOperation::OnWriteVolume(uint32_t volume, const ErrorRef& error) {
  // Both values are taken before any return, so each request updates last_volume_, and a declined
  // write excuses only the one request that follows it.
  const uint32_t previous = std::exchange(last_volume_, volume);
  const bool declined = std::exchange(declined_write_, false);
  if (!error) {
    // Without an error this is a request for the medium of `volume`, which matters only where
    // media are changed by hand.
    if (!IsRemovableMedia() || (IsQuiet() && volume == kFirstVolume)) return {};
    ErrorRef answer = Confirm(NewMediumRequest(volume, previous), kOk);
    if (answer.Is(FileError::kCancelled)) {
      const uint32_t written = VolumesWritten(volume, previous);
      // The last volume written is on the medium still in the drive and is not counted. Cancelling
      // at volume 3 after volume 2 gives written = 2 and so 1 left behind. The test for 0 keeps
      // the unsigned subtraction from wrapping.
      volumes_left_by_cancel_ = written == 0 ? 0 : written - 1;
    }
    return answer;
  }

  NoteError(error);
  if (IsHidden() && error.Is(FileError::kDiskFull)) {
    // The message only informs: its one button is OK, the answer is ignored, and the write ends as
    // cancelled.
    AskUser(Message(ArchiveMessage::kKeepvaultFull, texts::kKeepvaultFull,
                    texts::kKeepvaultFullAdvice, kIconError | kOk));
    return make_error(FileError::kCancelled);
  }
  // For the last volume, the error comes from looking for an existing archive to append to. Yes
  // gives an empty error, and No comes back as kCancelled. These cases must precede the general
  // question below, which would offer a plain retry instead.
  if (volume == kLastVolume && error.Is(FileError::kAlreadyExists)) {
    return Confirm(Message(ArchiveMessage::kReplaceUnusableArchive, texts::kCannotAppend,
                           texts::kCannotAppendQuestion, kIconQuestion | kYes | kNo),
                   kYes);
  }
  if (volume == kLastVolume && error.Is(FileError::kNotReady)) {
    return Confirm(Message(ArchiveMessage::kInsertLastVolume, texts::kInsertLastVolumeToAppend,
                           texts::kDriveNotReadyAdvice, kIconWarning | kRetry | kCancel),
                   kRetry);
  }
  if (volume == kLastVolume && error.Is(FileError::kNotFound)) return {};  // It will be created.
  // One failure, one question.
  if (declined) return error;
  // An empty error asks for the write to be tried again; kMediumChanged comes back if the user
  // chose to format.
  return Confirm(WriteErrorRequest(volume, error), kRetry);
}

MessageRequest ArchiveOperation::NewMediumRequest(uint32_t volume, uint32_t previous) const {
  const auto by_medium = [kind = GetLocationKind()](TextId disc, TextId tape, TextId other) {
    if (kind == LocationKind::kDiscWriter) return disc;
    // Any kind other than a disc writer or a tape gets the general wording.
    return kind == LocationKind::kTape ? tape : other;
  };
  const MessageFlags flags = kIconInformation | kOk | kCancel;
  // The count, not `volume`, decides between the first and the next medium, and it is also the
  // number put into the text.
  const uint32_t written = VolumesWritten(volume, previous);

  MessageRequest request;
  if (written == 0) {
    const TextId how = by_medium(texts::kInsertBlankDisc, texts::kInsertTape, texts::kInsertMedium);
    request = Message(ArchiveMessage::kInsertFirstMedium, texts::kInsertFirstMedium, how, flags);
  } else {
    const TextId how =
        by_medium(texts::kInsertNextDisc, texts::kInsertNextTape, texts::kInsertNextMedium);
    request = Message(ArchiveMessage::kInsertNextMedium, texts::kInsertNextVolume,
                      format_message(how, written), flags);
  }
  request.caption = texts::kInsertVolumeCaption;
  return request;
}

uint32_t ArchiveOperation::VolumesWritten(uint32_t volume, uint32_t previous) const {
  // Where the first medium was not asked for, the first request is already for the next one.
  return previous == 0 && GetMediaFlag() ? volume - 1 : previous;
}

MessageRequest ArchiveOperation::WriteErrorRequest(uint32_t volume, const ErrorRef& error) const {
  MessageRequest request =
      Message(error.Code(), WriteErrorText(error),
              IsRemovableMedia() ? RetryAdvice(volume, error) : texts::kRetryOrCancel,
              kIconError | kTrace | kRetry | kCancel);
  // Formatting is offered only for a removable disk, and not while it is busy. The flag and the
  // button's text belong together, and Confirm gives the answer its meaning.
  if (IsRemovableDisk() && !error.Is(FileError::kBusy)) {
    request.flags |= kExtra1;
    request.button_text = texts::kButtonFormat;
  }
  return request;
}

}  // namespace Stelvarin
