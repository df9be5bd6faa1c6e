// What backups, checks and restores share: each is an operation and, at the same time, the archive
// that it works on.
#pragma once

#include <optional>

#include "operations/backup/arch_progress.h"
#include "operations/backup/image_archive.h"
#include "operations/backup/left_out.h"
#include "operations/backup/sector_owners.h"
#include "operations/commit/operation.h"

namespace DaProcessor {

enum class MessageMode : int32_t { kInteractive = 0, kQuiet = 1 };

class ArchiveOperation : public Iface<ArchiveOperation, 0xA4D1AC64, Operation, ImageArchive> {
 public:
  // In quiet mode nobody is asked, and whatever needs an answer fails.
  virtual void SetMessageMode(MessageMode mode) = 0;
  virtual MessageMode GetMessageMode() = 0;
  // Kept for the callers.
  virtual void SetOperationFlag(bool flag) = 0;
  virtual bool GetOperationFlag() = 0;
};

// The one kind of text that an archive operation gives as a Processor::TextInterface.
inline constexpr int kTextSummary = 1;

class ArchiveOperationImpl
    : public Implements<OperationImpl, ArchiveOperation, Processor::TextInterface> {
 public:
  // Work on files is no batch of engine steps, so it does not answer BatchDummyInterface.
  Processor::InterfaceRef QueryInterface(Processor::InterfaceId id) override;
  BatchResult GetResult(Processor::Progress* progress) override;
  bool GetText(int kind, String& text, uint32_t flags) override;

  void SetMessageMode(MessageMode mode) override { message_mode_ = mode; }
  MessageMode GetMessageMode() override { return message_mode_; }
  void SetOperationFlag(bool flag) override { operation_flag_ = flag; }
  bool GetOperationFlag() override { return operation_flag_; }

  // Rich text.
  virtual String GetSummary() { return {}; }
  // Whether the work is done on files, by RunFileOperation, and not by the engine.
  virtual bool IsFileArchive() { return GetKind() == ArchiveKind::kFiles; }
  // What the last run on files left out at a Skip, or brought over with zeros, however it ended.
  const LeftOut& GetLeftOut() const { return left_out_; }
  // Why the last run refused to begin, in the words its trace gave; empty when it did not refuse.
  const String& GetRefusal() const { return refusal_; }
  // What the last run of a restore of files put on its target; nothing unless it ended well.
  const std::optional<FilesRestored>& GetFilesRestored() const { return files_restored_; }
  // What a restore of files that the user stopped has left whole on its target, and the entry that
  // it stopped at, where it met one; nothing unless the last run was cancelled.
  struct StoppedRestore {
    FilesRestored kept;
    String at;
  };
  const std::optional<StoppedRestore>& GetStoppedRestore() const { return stopped_restore_; }

 protected:
  // Set by a run that refuses to begin.
  String refusal_;

  bool ApplyBatch(Commit& commit) override;
  void OnFinish() override;
  void OnChainsSaved(std::u16string_view medium, const SavedChainsRequest& chains) override;

  void CancelEngine() override;

  // Whether a run of the engine names the files that hold the sectors that it read as zeros.
  virtual bool NamesOwnersOfSkippedReads() const { return false; }
  // Notes the reads that the user passes over while the run prepares its work, before GetResult
  // writes the image (the volume's count, its bitmap, the tables), beside those of the image
  // itself: what the image lacks for them is named once it is written. Empty where nobody could
  // answer Skip, or the run names nothing.
  std::optional<AttachedCallback> NotePreparationSkips();
  // The image that the run has just written, opened read-only apart from the operation's own
  // state; null, with the reason traced, where it does not open.
  std::shared_ptr<BackupImageReader> OpenWrittenImage();
  // The sectors that the user has passed over so far in this run, as the image keeps them.
  std::vector<resizer::ZeroedSectors> ZeroedSectorsSoFar() {
    return AsZeroedSectors(skipped_reads_.Peek());
  }
  // Adds what a restore or a check found of the zeros that an image holds since its backup.
  void AddLeftOut(const LeftOut& found) { left_out_.Append(found); }
  void SetLeftOut(LeftOut found) { left_out_ = std::move(found); }
  // A sector that the point being written took from its base in place of the zeros of a read.
  void NoteTakenFromBase(const resizer::ZeroedSectors& sectors) {
    const MutexGuard guard(taken_mutex_);
    taken_from_base_.push_back(sectors);
  }
  virtual BatchResult RunFileOperation() = 0;
  // Follows RunFileOperation, whatever became of it.
  virtual void EndFileOperation() {}

  // Does work on files under the operation's progress, questions and cancel. A failure is traced,
  // with `context` if it has no message of its own.
  BatchResult RunOnFiles(const String& context, const std::function<ErrorRef(ArchProgress&)>& work);

  // How a summary shows the points of an open archive of files; empty for any other, or when the
  // archive holds no point `last`.
  struct PointsSummary {
    uint32_t count = 0;  // 0 if there is only one.
    String date = {};    // These two are the last one's.
    String description = {};
  };
  // The points up to `last`, or all of them when it is nil.
  PointsSummary SummarizeFilePoints(const Uuid& last = {});

 private:
  ArchProgress* file_progress_ = nullptr;  // Under the archive's lock.
  LeftOut left_out_;
  // Of the run of the engine that is under way, from its preparation on.
  SkippedReads skipped_reads_;
  Mutex taken_mutex_;
  std::vector<resizer::ZeroedSectors> taken_from_base_;
  std::optional<FilesRestored> files_restored_;
  std::optional<StoppedRestore> stopped_restore_;
  MessageMode message_mode_ = MessageMode::kInteractive;
  bool operation_flag_ = false;
};

}  // namespace DaProcessor
