#include "app/wizards/skip_noting_callback.h"

#include "operations/commit/callback_controller.h"

disks::HookAnswer CvSkipNotingCallback::answerNoting(
    uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
    const std::function<disks::HookAnswer()>& ask) {
  if (const auto again = skipped_.earlierAnswer(disk_ordinal, code, sector)) return *again;
  const disks::HookAnswer answer = ask();
  skipped_.note(disk_ordinal, code, sector, answer);
  return answer;
}

disks::HookAnswer CvSkipNotingCallback::AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code,
                                                     uint32_t sector, uint32_t holder_id) {
  return answerNoting(disk_ordinal, code, sector, [&] {
    return CvDaCallback::AskDiskError(disk_ordinal, code, sector, holder_id);
  });
}

CvSkipNotingFront::CvSkipNotingFront(CvSkipNotingCallback& noting)
    : CallbackDelegator(Processor::AutoRef<DaProcessor::CallbackHandler>(
          DaProcessor::CallbackController::Current())),
      noting_(&noting) {}

disks::HookAnswer CvSkipNotingFront::AskDiskError(uint32_t disk_ordinal, Fdisk::IoCode code,
                                                  uint32_t sector, uint32_t holder_id) {
  return noting_->answerNoting(disk_ordinal, code, sector, [&] {
    return CallbackDelegator::AskDiskError(disk_ordinal, code, sector, holder_id);
  });
}
