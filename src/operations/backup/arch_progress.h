// Stands between one run on files and the user: shows its progress, asks about its errors, and
// carries a cancel to it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "framework/batch/commit.h"
#include "imaging/archive/activity.h"
#include "operations/backup/left_out.h"
#include "operations/backup/questions.h"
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

// The code of the trace, once at the end of a restore that failed, of how many files and folders it
// has not restored.
inline constexpr uint32_t kEntriesNotRestoredNotice = make_error_code(11, 1308);
// The code of the notice, once at the end of a restore, that the target could not hold some times
// and was given the nearest ones that it holds.
inline constexpr uint32_t kTimesMovedNotice = make_error_code(11, 1302);
// The code of the notice, once at the end of a restore, that names the entries that the target
// holds under another form of their names.
inline constexpr uint32_t kNamesChangedNotice = make_error_code(11, 19863);
// The same of the entries whose names held characters that the target refuses, which stand in
// them as underscores: no whole restore, which the run's status says.
inline constexpr uint32_t kNamesStoodInNotice = make_error_code(11, 20980);

// The line that names a place that a damaged volume kept `how`, at `path`, as a backup names it,
// or as a restore does where `restored`.
String KeptPlaceTitle(Kept how, const String& path, bool restored);

// What a restore of files has put on its target; see RestoreCallback::OnFilesRestored.
struct FilesRestored {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// The notice that names the files in which a volume left in use, written by a run, kept the chains
// of clusters that no entry named: one line for them all, naming the first and the last with their
// count and bytes (a single one by its size); and one with the count of the chains that the root
// had no room for, left taken.
String SavedChainsNotice(const std::vector<::Archive::RestoreCallback::SavedChain>& files,
                         uint64_t left_taken);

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
  // Whether the run has been cancelled: what fails after that is the stop's, not the entry's.
  bool Cancelled();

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
  void OnLostChainsSaved(const std::vector<SavedChain>& files, uint64_t left_taken) override;
  void OnEntriesNotRestored(uint64_t count) override;
  void OnFilesRestored(uint64_t files, uint64_t bytes) override;
  // Nothing before a restore has ended well.
  std::optional<FilesRestored> GetFilesRestored() const { return restored_; }
  void OnStoppedWith(uint64_t files, uint64_t bytes, std::u16string_view cut) override;
  // For a restore: `stops` is asked once every entry is written, with no interrupt point before
  // the answer is acted on, and true cancels the run there.
  void SetStopBeforeEnd(std::function<bool()> stops) { stops_before_end_ = std::move(stops); }
  void OnAllEntriesWritten() override;
  // Nothing before a restore has been cancelled.
  std::optional<FilesRestored> GetKeptAtStop() const { return kept_at_stop_; }
  // The entry whose failure the run met as it was cancelled, as at the disk's question about a
  // read that it needed; empty where the run stopped between entries.
  String GetStoppedAt();
  std::unique_ptr<i_dir> OpenVolume(std::string_view descriptor, ::Archive::Version version,
                                    ErrorRef& error) override;

 private:
  // About `error`, met at the entry that `message` names, as `question` asks (see KindOf), under
  // `caption`. A question that offers Skip all is not put once Skip all has been answered to one
  // of its kind: its entry is left out unasked. `hints` go with the question's buttons.
  ::Archive::Decision AskAbout(Question question, const ErrorRef& error, const String& message,
                               TextId caption = texts::kFileErrorCaption,
                               Processor::MessageFlags hints = Processor::MessageFlags::kNone);
  // `asked`: the user's Skip left it out; else a Skip all given before, or no question at all.
  // `error`, where it is that of a part of a folder that was lost, tells what it held.
  void NoteLeftOut(const String& message, const String& details,
                   std::optional<Question> question = std::nullopt, bool asked = false,
                   const ErrorRef& error = NoError);
  // A notice once at the end of the run: a trace without a messenger, a failure's where it tells
  // of something left out, and else a box that the user closes.
  void Tell(uint32_t code, const String& text, bool left_out);
  // A restore tells the note of files that a damaged volume found again once it has been through
  // the folders, whose places a Retry may read after all: a folder of found files that the volume
  // withdraws then, as those files came back in their own folders, takes its note with it, and a
  // search made again tells its count anew.
  ::Archive::Decision HoldFoundNote(std::u16string_view folder, std::u16string_view name,
                                    const ErrorRef& error, const String& message);
  // The notes held: asked about as the restore ends well, else kept as they are.
  void TellFoundNotes(bool ask);

  const AutoRef<Processor::ProgressCommit> commit_;
  const AutoRef<Processor::Messenger> messenger_;
  std::vector<PendingReplacement>* pending_ = nullptr;
  RestorerResolver* resolver_ = nullptr;
  std::function<bool()> stops_before_end_;
  std::atomic<bool> declined_write_ = false;
  std::atomic<bool> declined_read_ = false;
  // By Question: Skip all has been answered to a question of that kind.
  std::array<std::atomic<bool>, kQuestionCount> skips_all_{};
  std::optional<FilesRestored> restored_;      // Set by the thread of the run before it ends.
  std::optional<FilesRestored> kept_at_stop_;  // The same.

  Mutex mutex_;
  LeftOut left_out_;  // Under the mutex.
  struct FoundNote {
    std::u16string folder;  // That holds the note and the folder of found files.
    std::u16string name;
    ErrorRef error;
    String message;
  };
  std::vector<FoundNote> found_notes_;  // Under the mutex.
  // Under the mutex too: the folders of found files withdrawn, and the notes told anew, by path.
  std::set<std::u16string> withdrawn_found_;
  std::map<std::u16string, ErrorRef> revised_found_;
  ::Archive::Activity* running_ = nullptr;
  bool cancelled_ = false;
  String stopped_at_;  // Under the mutex.
};

}  // namespace DaProcessor
