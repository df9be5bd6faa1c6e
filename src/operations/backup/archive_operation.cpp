#include "operations/backup/archive_operation.h"

#include <set>
#include <utility>

#include "operations/backup/archive_trace.h"
#include "operations/backup/image_texts.h"
#include "operations/backup/keepvault_store.h"
#include "operations/backup/sector_owners.h"
#include "operations/commit/callback_controller.h"
#include "runtime/base/scope_exit.h"
#include "runtime/scheduler/mutex.h"

namespace DaProcessor {
namespace {

// Stands in front of the callback of a run on files, and tells its progress of a failed transfer of
// a disk that the user declined to make again. A sector whose read the user declined is not asked
// about again: a file system's read ahead that fails is made again in smaller steps, which meet
// the same sector.
class FileWorkCallback : public CallbackDelegator {
 public:
  FileWorkCallback(const AutoRef<CallbackHandler>& next, const AutoRef<Commit>& commit,
                   ArchProgress& progress)
      : CallbackDelegator(next), commit_(commit), progress_(progress) {}

  HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override {
    const bool read = code == Fdisk::IoCode::kRead;
    if (read) {
      const MutexGuard guard(mutex_);
      if (declined_reads_.contains({disk, sector})) return HookAnswer::kAbort;
    }
    const HookAnswer answer = CallbackDelegator::AskDiskError(disk, code, sector, holder_id);
    if (answer != HookAnswer::kAbort) return answer;
    if (code == Fdisk::IoCode::kWrite) progress_.NoteDeclinedWrite();
    // The answer stopped the run, as a Cancel at a wizard's question does: the entry that met the
    // failure is not asked about.
    if (commit_->IsCancelled()) progress_.Cancel();
    if (read) {
      progress_.NoteDeclinedRead();
      const MutexGuard guard(mutex_);
      declined_reads_.insert({disk, sector});
    }
    return answer;
  }

 private:
  const AutoRef<Commit> commit_;
  ArchProgress& progress_;
  Mutex mutex_;
  std::set<std::pair<uint32_t, uint32_t>> declined_reads_;  // disk and sector
};

}  // namespace

Processor::InterfaceRef ArchiveOperationImpl::QueryInterface(Processor::InterfaceId id) {
  if (id == Processor::BatchDummyInterface::Id && IsFileArchive()) return nullptr;
  return Implements::QueryInterface(id);
}

BatchResult ArchiveOperationImpl::GetResult(Processor::Progress* progress) {
  if (!IsFileArchive() || !GetCommit()) {
    // Without a callback before it, nobody answers a failed read with Skip.
    const AutoRef<Callback> current = CallbackController::Current();
    if (IsFileArchive() || !NamesOwnersOfSkippedReads() || !current) {
      return OperationImpl::GetResult(progress);
    }
    left_out_ = {};
    {
      const MutexGuard guard(taken_mutex_);
      taken_from_base_.clear();
    }
    BatchResult result;
    {
      const AttachedCallback noting(MakeRef<SkippedReadNotes>(current, skipped_reads_));
      result = OperationImpl::GetResult(progress);
    }
    // The image holds zeros in their place, also of those passed over as the run prepared it:
    // once it is written, what it lacks for them is named from it, as a backup of files names the
    // files into which it wrote zeros.
    const std::set<SkippedRead> reads = skipped_reads_.Take();
    if (result == BatchResult::kSucceeded && !reads.empty()) {
      const std::shared_ptr<BackupImageReader> written = OpenWrittenImage();
      NameOwnersOfSkippedReads(reads, written.get(), left_out_);
      const MutexGuard guard(taken_mutex_);
      NameTakenFromBase(resizer::JoinZeroedSectors(taken_from_base_), left_out_);
    }
    return result;
  }
  const ScopeExit end([this] { EndFileOperation(); });
  left_out_ = {};
  return RunFileOperation();
}

std::optional<AttachedCallback> ArchiveOperationImpl::NotePreparationSkips() {
  skipped_reads_.Take();
  const AutoRef<Callback> current = CallbackController::Current();
  if (IsFileArchive() || !NamesOwnersOfSkippedReads() || !current) return std::nullopt;
  return std::optional<AttachedCallback>(std::in_place,
                                         MakeRef<SkippedReadNotes>(current, skipped_reads_));
}

std::shared_ptr<BackupImageReader> ArchiveOperationImpl::OpenWrittenImage() {
  ImageStream* stream = GetStream();
  if (!stream) return nullptr;
  // The Keepvault opens the archive of a point: the one just written is its newest image's newest.
  Uuid point;
  if (stream->IsHidden()) {
    auto* directory = dynamic_cast<rio_dir*>(stream->GetDirectory());
    const std::vector<KeepvaultPoint> points =
        directory ? ScanImageArchiveFiles(*directory, GetPassword())
                  : std::vector<KeepvaultPoint>{};
    if (points.empty()) return nullptr;
    point = points.back().id;
  }
  if (stream->OpenForRead(point)) return nullptr;
  std::shared_ptr<BackupImageReader> image = stream->TakeImageReader();
  // The reader outlives the stream, which the run leaves closed as it found it.
  stream->CloseStreams();
  if (!image || !ApplyImagePassword(*image, GetPassword()) || image->GetListError()) return nullptr;
  return image;
}

BatchResult ArchiveOperationImpl::RunOnFiles(const String& context,
                                             const std::function<ErrorRef(ArchProgress&)>& work) {
  const AutoRef<Commit> commit = GetCommit();
  const bool quiet = message_mode_ == MessageMode::kQuiet;
  ArchProgress progress(commit, quiet ? nullptr : commit->GetMessenger());
  const auto publish = [this](ArchProgress* running) {
    const MutexGuard guard(ImageArchive::mutex());
    file_progress_ = running;
  };
  publish(&progress);
  const ScopeExit withdraw([&] { publish(nullptr); });
  if (IsCancelled()) progress.Cancel();
  // A stop asked of a restore before its last entry is written stops it there, as a Cancel does;
  // once they all are, the files stand, and the run goes on to write its volumes out.
  progress.SetStopBeforeEnd([this] {
    if (StopsBeforeCommit()) return true;
    OnCopyCommitted();
    return false;
  });

  const AutoRef<Callback> current = CallbackController::Current();
  const AttachedCallback attached(MakeRef<FileWorkCallback>(
      current ? AutoRef<CallbackHandler>(current) : commit, commit, progress));
  files_restored_.reset();
  stopped_restore_.reset();
  ErrorRef error;
  // What the run left out is kept however it ends, a throw among the ways.
  try {
    error = work(progress);
  } catch (...) {
    left_out_.Append(progress.TakeLeftOut());
    throw;
  }
  left_out_.Append(progress.TakeLeftOut());
  if (!error) {
    files_restored_ = progress.GetFilesRestored();
    return BatchResult::kSucceeded;
  }
  // A run stopped by the user may end on the failure that it met as it stopped, as a read that
  // the user declined at the disk's question: the run is cancelled all the same.
  const bool cancelled = error.Is(FileError::kCancelled) || progress.Cancelled();
  // A cancel has a cause only if cleaning up after it has failed.
  if (!error.Is(FileError::kCancelled) || error.Cause()) trace_error_with_context(error, context);
  if (const std::optional<FilesRestored> kept = progress.GetKeptAtStop(); cancelled && kept) {
    stopped_restore_ = StoppedRestore{.kept = *kept, .at = progress.GetStoppedAt()};
  }
  return cancelled ? BatchResult::kCancelled : BatchResult::kFailed;
}

void ArchiveOperationImpl::CancelEngine() {
  const MutexGuard guard(ImageArchive::mutex());
  OperationImpl::CancelEngine();
  if (file_progress_) file_progress_->Cancel();
}

ArchiveOperationImpl::PointsSummary ArchiveOperationImpl::SummarizeFilePoints(const Uuid& last) {
  FileBackupReader* reader = GetFileReader();
  if (!reader) return {};
  ErrorRef unreadable;
  AutoRef<ArchivePit> shown;
  uint32_t count = 0;
  if (last.IsNil()) {
    shown = reader->GetPit(kLastPit, unreadable);
    count = reader->GetPitCount();
  } else {
    // Points count from the oldest: the number of the one sought counts those up to it.
    const uint32_t points = reader->GetPitCount();
    for (uint32_t number = 1; number <= points && !shown; ++number) {
      AutoRef<ArchivePit> pit = reader->GetPit(number, unreadable);
      if (!pit || pit->GetId() != last) continue;
      shown = std::move(pit);
      count = number;
    }
  }
  if (!shown) return {};
  return {count == 1 ? 0 : count, PitTimeText(shown->GetTime()), shown->GetDescription()};
}

bool ArchiveOperationImpl::GetText(int kind, String& text, uint32_t /*flags*/) {
  if (kind != kTextSummary) return false;
  const String summary = GetSummary();
  text.append(summary);
  return !summary.isEmpty();
}

bool ArchiveOperationImpl::ApplyBatch(Commit& commit) {
  const bool applied = OperationImpl::ApplyBatch(commit);
  ReselectComputer();
  return applied;
}

// Named by the medium's drive, as a restore names those of its target, in one line, and no whole
// run: the medium holds what the run did not write there.
void ArchiveOperationImpl::OnChainsSaved(std::u16string_view medium,
                                         const SavedChainsRequest& chains) {
  const std::u16string_view drive =
      medium.size() >= 2 && medium[1] == u':' ? medium.substr(0, 2) : std::u16string_view();
  std::vector<::Archive::RestoreCallback::SavedChain> named;
  for (const SavedChainsRequest::Saved& file : chains.saved) {
    named.push_back({.path = std::u16string(drive) + file.path, .bytes = file.bytes});
  }
  const String text = SavedChainsNotice(named, chains.left_taken);
  left_out_.NoteTargetChainsSaved(text);
  TraceFailure(kLostChainsSavedNotice, "{0}", text);
}

void ArchiveOperationImpl::OnFinish() {
  if (!KeepsOpen()) Close();
}

}  // namespace DaProcessor
