// The check that a restore runs first reads the archive whole. Its summary tells the archive by
// where it lies, its kind and how many points it holds, never by the date and description of its
// newest point: that need not be the point restored, which the restore's own lines name.
// Its failure is told by the restore's closing box, in words, and not in a box of its own first.
#pragma once

#include <atomic>

#include "app/wizards/skip_noting_callback.h"
#include "operations/backup/product.h"

class CvCheckBeforeRestore : public Stelvarin::CheckArchive {
 public:
  // `noting` is the restore wizard's: a sector that the check passes over is passed over by the
  // restore again, unasked, and the closing message lists it.
  CvCheckBeforeRestore(Processor::AutoRef<Processor::Messenger> messenger,
                       Processor::AutoRef<CvSkipNotingCallback> noting)
      : CheckArchive(std::move(messenger)), noting_(std::move(noting)) {}

  Processor::String GetDescription() override;
  // The restore wizard's closing box tells a failed check once; its steps go to the log.
  bool CallerTellsFailures() override { return true; }
  Processor::BatchResult GetResult(Processor::Progress* progress) override;

  // Whether the last run of the check failed, which stops the batch before the restore.
  bool failed() const { return failed_; }
  // Whether the check is under way.
  bool running() const { return running_; }
  // Whether the check under way, or the last one, is cancelled.
  bool cancelled() const {
    const auto commit = GetCommit();
    return commit && commit->IsCancelled();
  }

 protected:
  // Opening the archive reads it already: a read declined there stops the run too.
  bool ApplyBatch(DaProcessor::Commit& commit) override;

 private:
  Processor::AutoRef<CvSkipNotingCallback> noting_;
  std::atomic<bool> failed_ = false;
  std::atomic<bool> running_ = false;
};
