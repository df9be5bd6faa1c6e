#include "operations/commit/callback.h"

#include "operations/commit/callback_controller.h"
#include "operations/commit/user_operation.h"
#include "runtime/resource/ui_document.h"

namespace DaProcessor {

void CallbackDelegator::RequestReboot() {
  if (const auto next = next_.Get()) next->RequestReboot();
}

HookAnswer CallbackDelegator::AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                           uint32_t holder_id) {
  const auto next = next_.Get();
  return next ? next->AskDiskError(disk, code, sector, holder_id) : HookAnswer::kAbort;
}

void CallbackDelegator::OnSectorPassedOver(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                           uint32_t holder_id) {
  if (const auto next = next_.Get()) next->OnSectorPassedOver(disk, code, sector, holder_id);
}

HookAnswer CallbackDelegator::AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                                            const std::u16string& name) {
  const auto next = next_.Get();
  return next ? next->AskVolumeLock(holder_id, volume_flags, name) : HookAnswer::kAbort;
}

void CallbackDelegator::OnLockProgress(uint32_t holder_id, uint32_t done, uint32_t total,
                                       bool begins) {
  if (const auto next = next_.Get()) next->OnLockProgress(holder_id, done, total, begins);
}

void CallbackDelegator::OnDisksChanged() {
  if (const auto next = next_.Get()) next->OnDisksChanged();
}

HookAnswer CallbackDelegator::AskDiskLock(uint32_t disk, const std::string& owner) {
  const auto next = next_.Get();
  return next ? next->AskDiskLock(disk, owner) : HookAnswer::kAbort;
}

std::string CallbackDelegator::GetLockOwnerName() {
  if (const auto next = next_.Get()) return next->GetLockOwnerName();
  const String* product = find_ui_string("product_name");
  return product ? product->ToUtf8() : std::string();
}

void CallbackDelegator::OnCheckProgress(uint32_t holder_id, bool flag, uint32_t done,
                                        uint32_t total) {
  if (const auto next = next_.Get()) next->OnCheckProgress(holder_id, flag, done, total);
}

void CallbackDelegator::OnCommand(DaId command) {
  if (const auto next = next_.Get()) next->OnCommand(command);
}

void CallbackDelegator::ReportError(const ErrorReport& report) {
  if (const auto next = next_.Get()) next->ReportError(report);
}

void CallbackDelegator::OnStepProgress(uint32_t done, uint32_t total) {
  if (const auto next = next_.Get()) next->OnStepProgress(done, total);
}

bool CallbackDelegator::RunUserOperation(uint32_t handle, uint32_t id) {
  if (const auto next = next_.Get()) return next->RunUserOperation(handle, id);
  UserOperation* operation = UserOperation::FindById(id);
  return operation && operation->RunStep();
}

void CallbackDelegator::ReleaseUserOperation(uint32_t handle) {
  if (const auto next = next_.Get()) return next->ReleaseUserOperation(handle);
  UserOperation::Release(handle);
}

void CallbackDelegator::PlanUserOperation(DaUserStep& step) {
  if (const auto next = next_.Get()) return next->PlanUserOperation(step);
  if (UserOperation* operation = UserOperation::FindById(step.id)) {
    step.weight = operation->PlanStep();
  }
}

void CallbackDelegator::AttachToController() { CallbackController::Add(this); }

void CallbackDelegator::DetachFromController() { CallbackController::Remove(this); }

bool CallbackDelegator::IsAttachedToController() { return CallbackController::Contains(this); }

}  // namespace DaProcessor
