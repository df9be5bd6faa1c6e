#include "app/wizards/declined_read_stop.h"

#include <utility>

#include "operations/commit/callback_controller.h"

CvDeclinedReadStop::CvDeclinedReadStop(Processor::AutoRef<DaProcessor::Commit> commit)
    : CallbackDelegator(Processor::AutoRef<DaProcessor::CallbackHandler>(
          DaProcessor::CallbackController::Current())),
      commit_(std::move(commit)) {}

disks::HookAnswer CvDeclinedReadStop::AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code,
                                                   uint32_t sector, uint32_t holder_id) {
  const disks::HookAnswer answer =
      CallbackDelegator::AskDiskError(disk_ordinal, code, sector, holder_id);
  if (code == Fdisk::IoCode::kRead && answer == disks::HookAnswer::kAbort && commit_ &&
      !commit_->IsCancelled()) {
    commit_->Cancel();
  }
  return answer;
}

std::optional<DaProcessor::AttachedCallback> StopOnDeclinedRead(
    bool on_files, Processor::AutoRef<DaProcessor::Commit> commit) {
  if (on_files) return std::nullopt;
  return std::optional<DaProcessor::AttachedCallback>(
      std::in_place, Processor::MakeRef<CvDeclinedReadStop>(std::move(commit)));
}
