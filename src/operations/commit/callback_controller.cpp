#include "operations/commit/callback_controller.h"

#include <algorithm>
#include <vector>

#include "framework/object/serializer.h"
#include "runtime/scheduler/once.h"

namespace DaProcessor {
namespace {

struct Hooks {
  disks::DiskErrorHook disk_error;
  disks::SectorPassedOverHook sector_passed_over;
  disks::VolumeLockFailureHook volume_lock_failure;
  disks::VolumeLockNotifyHook volume_lock_notify;
  disks::DisksChangedHook disks_changed;
  disks::DiskLockRetryHook disk_lock_retry;
  disks::DiskLockInfoHook disk_lock_info;
  DaCheckHook check;
  DaCommandHook command;
  DaErrorHook error;
  DaStepHook step;
  DaUserRunHook user_run;
  DaUserReleaseHook user_release;
  DaUserPlanHook user_plan;
};

Hooks InstalledHooks() {
  return {disks::GetDiskErrorHook(),
          disks::GetSectorPassedOverHook(),
          disks::GetVolumeLockFailureHook(),
          disks::GetVolumeLockNotifyHook(),
          disks::GetDisksChangedHook(),
          disks::GetDiskLockRetryHook(),
          disks::GetDiskLockInfoHook(),
          da_api_get_callback(),
          da_api_get_command_hook(),
          da_api_get_error_hook(),
          da_api_get_step_hook(),
          da_api_get_user_run_hook(),
          da_api_get_user_release_hook(),
          da_api_get_user_plan_hook()};
}

void Install(const Hooks& hooks) {
  disks::SetDiskErrorHook(hooks.disk_error);
  disks::SetSectorPassedOverHook(hooks.sector_passed_over);
  disks::SetVolumeLockFailureHook(hooks.volume_lock_failure);
  disks::SetVolumeLockNotifyHook(hooks.volume_lock_notify);
  disks::SetDisksChangedHook(hooks.disks_changed);
  disks::SetDiskLockRetryHook(hooks.disk_lock_retry);
  disks::SetDiskLockInfoHook(hooks.disk_lock_info);
  da_api_set_callback(hooks.check);
  da_api_set_command_hook(hooks.command);
  da_api_set_error_hook(hooks.error);
  da_api_set_step_hook(hooks.step);
  da_api_set_user_run_hook(hooks.user_run);
  da_api_set_user_release_hook(hooks.user_release);
  da_api_set_user_plan_hook(hooks.user_plan);
}

// Another thread may have detached the last callback since the hook was called.
AutoRef<CallbackHandler> Receiver() {
  if (AutoRef<Callback> current = CallbackController::Current()) return current;
  return MakeRef<CallbackDelegator>();
}

// The hook that calls the member `kOperation` of the current callback, through its serializer.
template <auto kOperation>
struct Routed;

template <class Result, class... Arguments, Result (CallbackHandler::*kOperation)(Arguments...)>
struct Routed<kOperation> {
  static Result Hook(Arguments... arguments) {
    const AutoRef<CallbackHandler> receiver = Receiver();
    const auto call = [&] { return (*receiver.*kOperation)(arguments...); };
    const auto serializer = Query<Processor::Serializer>(receiver);
    if (!serializer) return call();
    if constexpr (std::is_void_v<Result>) {
      serializer->Execute(call);
    } else {
      return serializer->Evaluate(call);
    }
  }
};

void RouteError(uint32_t disk, uint32_t holder_id, DaId command, const ErrorRef& error,
                bool goes_on) {
  Routed<&CallbackHandler::ReportError>::Hook({disk, holder_id, command, error, goes_on});
}

Hooks RoutingHooks() {
  return {
      .disk_error = Routed<&CallbackHandler::AskDiskError>::Hook,
      .sector_passed_over = Routed<&CallbackHandler::OnSectorPassedOver>::Hook,
      .volume_lock_failure = Routed<&CallbackHandler::AskVolumeLock>::Hook,
      .volume_lock_notify = Routed<&CallbackHandler::OnLockProgress>::Hook,
      .disks_changed = Routed<&CallbackHandler::OnDisksChanged>::Hook,
      .disk_lock_retry = Routed<&CallbackHandler::AskDiskLock>::Hook,
      .disk_lock_info = Routed<&CallbackHandler::GetLockOwnerName>::Hook,
      .check = Routed<&CallbackHandler::OnCheckProgress>::Hook,
      .command = Routed<&CallbackHandler::OnCommand>::Hook,
      .error = RouteError,
      .step = Routed<&CallbackHandler::OnStepProgress>::Hook,
      // User operations work with the engine, so they stay on its thread.
      .user_run = [](uint32_t handle,
                     uint32_t id) { return Receiver()->RunUserOperation(handle, id); },
      .user_release = [](uint32_t handle) { Receiver()->ReleaseUserOperation(handle); },
      .user_plan = Routed<&CallbackHandler::PlanUserOperation>::Hook,
  };
}

struct State {
  Mutex mutex;
  std::vector<AutoRef<Callback>> attached;  // The current one is the last.
  Hooks earlier_hooks;
};

State& TheState() {
  static constinit Lazy<State> state;
  return state.Get();
}

}  // namespace

void CallbackController::Add(AutoRef<Callback> callback) {
  State& state = TheState();
  const MutexGuard guard(state.mutex);
  if (state.attached.empty()) {
    state.earlier_hooks = InstalledHooks();
    Install(RoutingHooks());
  }
  std::erase(state.attached, callback);
  state.attached.push_back(std::move(callback));
}

void CallbackController::Remove(Callback* callback) {
  // Its destructor may come back here, so it runs only when the list is whole again.
  const AutoRef<Callback> kept_alive = callback;
  State& state = TheState();
  const MutexGuard guard(state.mutex);
  if (std::erase(state.attached, kept_alive) != 0 && state.attached.empty()) {
    Install(std::exchange(state.earlier_hooks, {}));
  }
}

bool CallbackController::Contains(Callback* callback) {
  State& state = TheState();
  const MutexGuard guard(state.mutex);
  return std::find(state.attached.begin(), state.attached.end(), callback) != state.attached.end();
}

AutoRef<Callback> CallbackController::Current() {
  State& state = TheState();
  const MutexGuard guard(state.mutex);
  return state.attached.empty() ? nullptr : state.attached.back();
}

}  // namespace DaProcessor
