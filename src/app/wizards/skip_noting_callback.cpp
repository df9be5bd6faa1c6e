#include "app/wizards/skip_noting_callback.h"

#include "app/disks/da_app.h"
#include "operations/commit/callback_controller.h"

disks::HookAnswer CvSkipNotingCallback::answerNoting(
    uint32_t disk_ordinal, Fdisk::IoCode code, uint32_t sector,
    const std::function<disks::HookAnswer()>& ask) {
  if (const auto again = skipped_.earlierAnswer(disk_ordinal, code, sector)) {
    skipped_.note(disk_ordinal, code, sector, *again);
    return *again;
  }
  // An answer that the user gave about the sector before the run, as the wizard's tree of files
  // listed a folder, holds for the run too, which passes over the sector as the user chose.
  CvOpeningAnswers* held = app() ? &app()->sectorAnswers() : nullptr;
  if (held) {
    if (const auto earlier = held->earlier(disk_ordinal, code, sector)) {
      if (*earlier == disks::HookAnswer::kAbort) declined_ = true;
      skipped_.note(disk_ordinal, code, sector, *earlier);
      return *earlier;
    }
  }
  const disks::HookAnswer answer = ask();
  if (answer == disks::HookAnswer::kAbort) declined_ = true;
  skipped_.note(disk_ordinal, code, sector, answer);
  if (held) held->note(disk_ordinal, code, sector, answer);
  return answer;
}

void CvSkipNotingCallback::notePassedOver(uint32_t disk_ordinal, Fdisk::IoCode code,
                                          uint32_t sector) {
  skipped_.note(disk_ordinal, code, sector, disks::HookAnswer::kSkipAll);
}

void CvSkipNotingCallback::OnSectorPassedOver(uint32_t disk_ordinal, Fdisk::IoCode code,
                                              uint32_t sector, uint32_t holder_id) {
  notePassedOver(disk_ordinal, code, sector);
  CvDaCallback::OnSectorPassedOver(disk_ordinal, code, sector, holder_id);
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

void CvSkipNotingFront::OnSectorPassedOver(uint32_t disk_ordinal, Fdisk::IoCode code,
                                           uint32_t sector, uint32_t holder_id) {
  noting_->notePassedOver(disk_ordinal, code, sector);
  CallbackDelegator::OnSectorPassedOver(disk_ordinal, code, sector, holder_id);
}
