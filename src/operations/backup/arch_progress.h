// Stands between one run on files and the user: shows its progress, asks about its errors, and
// carries a cancel to it.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "framework/batch/commit.h"
#include "imaging/archive/activity.h"
#include "operations/backup/left_out.h"
#include "operations/model/framework_names.h"
#include "runtime/scheduler/mutex.h"
#include "texts/file_backup.h"

namespace DaProcessor {

// A whole copy that could not take the place of the old file. Both are full paths.
struct PendingReplacement {
  std::u16string copy;
  std::u16string target;
};

// Finds the place for the items of an application, which an archive holds as a volume container.
class RestorerResolver {
 public:
  virtual ~RestorerResolver() = default;
  virtual std::unique_ptr<i_dir> Resolve(ErrorRef& error) = 0;
};

// The code of a question about one entry that the target of a restore refused: its name, its place
// or its rights. Skipping it leaves out that entry alone, so a caller without a user may do so.
inline constexpr uint32_t kEntryRefusedQuestion = make_error_code(11, 1300);
// The code of a question about one entry that the target's file system cannot hold as it is: its
// size, the length of its name or a character in it, which the question's details say. As with
// kEntryRefusedQuestion, skipping it leaves out that entry alone.
inline constexpr uint32_t kEntryNotHeldQuestion = make_error_code(11, 1306);
// The code of a question about one entry of a backup's source that could not be read. The archive
// has taken no part of it, and a medium that is gone or full is never asked about this way, so a
// caller without a user may skip it.
inline constexpr uint32_t kEntryUnreadableQuestion = make_error_code(11, 1290);
// The code of a question about a link to a folder, which a copy of files neither follows nor keeps,
// and about an entry of a damaged volume that leads to a folder which the walk has already been
// through. Skipping it is all there is to do, so a caller without a user may do so; Skip all leaves
// out the run's later entries of that kind unasked.
inline constexpr uint32_t kFolderLinkQuestion = make_error_code(11, 1304);
// The code of the trace, once at the end of a restore that failed, of how many files and folders it
// has not restored.
inline constexpr uint32_t kEntriesNotRestoredNotice = make_error_code(11, 1308);
// The code of the notice, once at the end of a restore, that the target could not hold some times
// and was given the nearest ones that it holds.
inline constexpr uint32_t kTimesMovedNotice = make_error_code(11, 1302);
// The code of the notice, once at the end of a restore, that names the entries that the target
// holds under another form of their names.
inline constexpr uint32_t kNamesChangedNotice = make_error_code(11, 19863);
// The code of the report, once at the end of a restore, of the extended attributes that the target
// could not hold: a failure to bring back all that the archive holds, which the run's status says.
inline constexpr uint32_t kAttributesLeftOutNotice = make_error_code(11, 19891);
// The same for the named data streams that the target keeps in no form, as FAT keeps none.
inline constexpr uint32_t kStreamsLeftOutNotice = make_error_code(11, 6200);

// What a restore of files has put on its target; see RestoreCallback::OnFilesRestored.
struct FilesRestored {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

class ArchProgress final : public ::Archive::BackupCallback, public ::Archive::RestoreCallback {
 public:
  // Without a messenger every error is traced and stops the run.
  ArchProgress(AutoRef<Processor::ProgressCommit> commit, AutoRef<Processor::Messenger> messenger)
      : commit_(std::move(commit)), messenger_(std::move(messenger)) {}

  // For a restore. The resolver may be null.
  void SetRestoreHelpers(std::vector<PendingReplacement>* pending, RestorerResolver* resolver);

  ErrorRef Run(::Archive::Activity& activity);
  // From any thread. It also stops the activities that have not begun.
  void Cancel();

  // kNone without a messenger.
  Processor::MessageFlags Ask(const Processor::MessageRequest& request);
  // What the run has left out, or brought over with zeros in place of bytes, so far.
  LeftOut TakeLeftOut();
  // From any thread: an entry that the run was to bring over and that it did not, unasked, as a
  // path that the archive does not hold. `what` names it, `why` says why.
  void AddLeftOut(const String& what, const String& why) { NoteLeftOut(what, why); }
  // From any thread: the user has declined to make a failed write of a disk again. The failure
  // that this brings to an entry has been asked about already: it ends the run, unasked.
  void NoteDeclinedWrite() { declined_write_ = true; }
  // From any thread: the same for a failed read. A backup still asks about the entry that it could
  // not read, which it may leave out; a restore cannot do without what it reads.
  void NoteDeclinedRead() { declined_read_ = true; }

  void SetText(std::u16string_view text) override;
  void SetPercent(int percent) override;
  ::Archive::Decision OnError(std::u16string_view path, const ErrorRef& error) override;
  void OnZeroedBytes(std::u16string_view path, std::u16string_view stream, uint64_t first,
                     uint64_t last) override;
  void OnMoreZeroedBytes(std::u16string_view path, uint64_t more) override;
  ::Archive::Decision OnError(std::u16string_view folder, std::u16string_view name,
                              const ErrorRef& error) override;
  bool OnRenameFailed(i_dir& folder, std::u16string_view from, std::u16string_view to) override;
  void OnTimesMoved() override;
  void OnNamesChanged(const std::vector<ChangedName>& names) override;
  void OnAttributesLeftOut(const std::vector<LeftAttributes>& entries) override;
  void OnStreamsLeftOut(const std::vector<LeftStreams>& entries) override;
  void OnEntriesNotRestored(uint64_t count) override;
  void OnFilesRestored(uint64_t files, uint64_t bytes) override;
  // Nothing before a restore has ended well.
  std::optional<FilesRestored> GetFilesRestored() const { return restored_; }
  std::unique_ptr<i_dir> OpenVolume(std::string_view descriptor, ::Archive::Version version,
                                    ErrorRef& error) override;

 private:
  // Empty details show the error. `extra_button` is offered beside Cancel, and beside Skip where
  // the entry may be skipped. The question has the error's code unless it is given one.
  // The caption is a backup's unless another is given. Given `skips_all`, a skippable question
  // offers Skip all too, as AskSkipping's does, and is not put once Skip all has been answered.
  ::Archive::Decision AskAbout(const ErrorRef& error, const String& message, String details,
                               Processor::MessageFlags extra_button, uint32_t code = 0,
                               bool skippable = true, TextId caption = texts::kFileErrorCaption,
                               std::atomic<bool>* skips_all = nullptr);
  // About an entry that is left out whatever the answer: a link to a folder, or an entry that leads
  // to a folder already walked. Skip all holds for the entries of that one kind.
  ::Archive::Decision AskAboutLeftOut(const ErrorRef& error, const String& message,
                                      std::atomic<bool>& skips_all,
                                      TextId caption = texts::kFileErrorCaption);
  // About an entry of a restore that the target refused or cannot hold as it is, which no retry
  // changes: Skip, Skip all for the later entries of the same kind, or Cancel. `code` is the
  // question's, kEntryRefusedQuestion or kEntryNotHeldQuestion.
  ::Archive::Decision AskAboutRefused(const ErrorRef& error, const String& message, uint32_t code,
                                      std::atomic<bool>& skips_all);
  struct SkipAllQuestion {
    uint32_t code = 0;
    Processor::MessageFlags icon = Processor::MessageFlags::kNone;
    TextId caption{};
  };
  ::Archive::Decision AskWithSkipAll(const ErrorRef& error, const String& message,
                                     std::atomic<bool>& skips_all, const SkipAllQuestion& kind);
  // Asks `request`, which offers Skip. Given `skips_all`, it offers Skip all too, which holds for
  // the rest of the run: the answer sets `skips_all`, and is given back as Skip.
  Processor::MessageFlags AskSkipping(const Processor::MessageRequest& request,
                                      std::atomic<bool>* skips_all);
  void NoteLeftOut(const String& message, const String& details);
  // A notice once at the end of the run: a trace without a messenger, a failure's where it tells
  // of something left out, and else a box that the user closes.
  void Tell(uint32_t code, const String& text, bool left_out);

  const AutoRef<Processor::ProgressCommit> commit_;
  const AutoRef<Processor::Messenger> messenger_;
  std::vector<PendingReplacement>* pending_ = nullptr;
  RestorerResolver* resolver_ = nullptr;
  std::atomic<bool> declined_write_ = false;
  std::atomic<bool> declined_read_ = false;
  std::atomic<bool> skips_folder_links_ = false;
  std::atomic<bool> skips_folders_reached_twice_ = false;
  std::atomic<bool> skips_not_held_ = false;
  std::atomic<bool> skips_refused_ = false;
  // Skip all answered about a source entry that is damaged or could not be read.
  std::atomic<bool> skips_unreadable_entries_ = false;
  std::optional<FilesRestored> restored_;  // Set by the thread of the run before it ends.

  Mutex mutex_;
  LeftOut left_out_;  // Under the mutex.
  ::Archive::Activity* running_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace DaProcessor
