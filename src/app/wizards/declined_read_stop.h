// Cancel answered to the question about a sector that could not be read means "stop the run".
// The read then fails, but not every reader of the sector stops for that: a probe of a partition
// for what it holds takes the failure as "nothing found", a check takes it for damage, a backup
// offers to image the partition sector by sector, a backup of files asks about the file that it
// could not read, and the run would go on as if the user had said nothing. Put in front of the
// callback attached last while an operation of a wizard works, this cancels the run's commit when
// the user declines such a read, and asks about no further read of a run so stopped; given the
// wizard's noting callback, it also notes there the sectors that the user lets the run pass over,
// so that the closing message lists them:
//
//   const CvRunQuestions questions(GetCommit(), noting);   // for the scope of the run
#pragma once

#include <cstdint>

#include "app/wizards/skip_noting_callback.h"
#include "operations/commit/callback.h"
#include "operations/commit/commit.h"

class CvDeclinedReadStop : public DaProcessor::CallbackDelegator {
 public:
  // In front of the callback attached now; `commit` is the one that the run's steps look at, and
  // `noting`, where given, notes every answer about a failed sector.
  explicit CvDeclinedReadStop(Processor::AutoRef<DaProcessor::Commit> commit,
                              Processor::AutoRef<CvSkipNotingCallback> noting = nullptr);

  disks::HookAnswer AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
                                 uint32_t holder_id) override;

 private:
  Processor::AutoRef<DaProcessor::Commit> commit_;
  Processor::AutoRef<CvSkipNotingCallback> noting_;
};

// Keeps a CvDeclinedReadStop attached for a scope: a check is stopped whatever it reads, since it
// would take the failed read for damage; a backup of files too, which would ask about the file, and
// a restore of files, which would fail and could not say what it had written.
class [[nodiscard]] CvRunQuestions {
 public:
  CvRunQuestions(Processor::AutoRef<DaProcessor::Commit> commit,
                 Processor::AutoRef<CvSkipNotingCallback> noting);

 private:
  DaProcessor::AttachedCallback attached_;
};
