#include "app/wizards/declined_read_stop.h"

#include <utility>

#include "operations/commit/callback_controller.h"

CvDeclinedReadStop::CvDeclinedReadStop(Processor::AutoRef<DaProcessor::Commit> commit,
                                       Processor::AutoRef<CvSkipNotingCallback> noting)
    : CallbackDelegator(Processor::AutoRef<DaProcessor::CallbackHandler>(
          DaProcessor::CallbackController::Current())),
      commit_(std::move(commit)),
      noting_(std::move(noting)) {}

disks::HookAnswer CvDeclinedReadStop::AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code,
                                                   uint32_t sector, uint32_t holder_id) {
  const bool read = code == Fdisk::IoCode::kRead;
  // The run is stopping: a read that fails on the way out is not asked about again.
  if (read && commit_ && commit_->IsCancelled()) return disks::HookAnswer::kAbort;
  const auto ask = [&] {
    return CallbackDelegator::AskDiskError(disk_ordinal, code, sector, holder_id);
  };
  const disks::HookAnswer answer =
      noting_ ? noting_->answerNoting(disk_ordinal, code, sector, ask) : ask();
  // Without a messenger nobody was asked, and the failure stands as the run's own.
  if (read && answer == disks::HookAnswer::kAbort && commit_ && commit_->GetMessenger()) {
    commit_->Cancel();
  }
  return answer;
}

CvRunQuestions::CvRunQuestions(Processor::AutoRef<DaProcessor::Commit> commit,
                               Processor::AutoRef<CvSkipNotingCallback> noting)
    : attached_(Processor::MakeRef<CvDeclinedReadStop>(std::move(commit), std::move(noting))) {}
