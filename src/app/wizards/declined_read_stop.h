// Cancel answered to the question about a sector that could not be read means "stop the run".
// The read then fails, but not every reader of the sector stops for that: a probe of a partition
// for what it holds takes the failure as "nothing found", and the run would go on as if the user
// had said nothing. Put in front of the callback attached last while an operation of a wizard
// works, this cancels the operation's commit when the user declines such a read:
//
//   const auto stop = StopOnDeclinedRead(IsFileArchive(), GetCommit());
#pragma once

#include <cstdint>
#include <optional>

#include "operations/commit/callback.h"
#include "operations/commit/commit.h"

class CvDeclinedReadStop : public DaProcessor::CallbackDelegator {
 public:
  // In front of the callback attached now; `commit` is the one that the run's steps look at.
  explicit CvDeclinedReadStop(Processor::AutoRef<DaProcessor::Commit> commit);

  disks::HookAnswer AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                                 uint32_t holder_id) override;

 private:
  Processor::AutoRef<DaProcessor::Commit> commit_;
};

// The stop for a run on disk images, whose engine's plan probes partitions; none for a run on
// files (`on_files`), which fails on a read declined and is told so.
std::optional<DaProcessor::AttachedCallback> StopOnDeclinedRead(
    bool on_files, Processor::AutoRef<DaProcessor::Commit> commit);
