/*
 * Keeps one hook of each sort for the whole process and calls it on the engine's behalf. Most
 * calls go through Call, which does nothing for an empty hook and afterwards puts back the
 * selection and `tmp`. RunUserStep needs an answer and calls its hook directly, so there the
 * engine's state is not put back. FailOn turns an error into a report and a Refusal that ends the
 * command.
 */
#include "engine/core/notices.h"

#include "disks/holders/failed_sectors.h"
#include "engine/core/engine.h"
#include "engine/core/refusal.h"
#include "imaging/volume/errors.h"
#include "runtime/base/scope_exit.h"

namespace {

DaCheckHook check_hook;
DaCommandHook command_hook;
DaErrorHook error_hook;
DaStepHook step_hook;
DaStepHook step_override_hook;
DaUserPlanHook user_plan_hook;
DaUserRunHook user_run_hook;
DaUserReleaseHook user_release_hook;

// Takes a copy, because a hook may replace itself while it runs.
template <typename Hook, typename... Arguments>
void Call(const Hook hook, Arguments&&... arguments) {
  if (!hook) return;
  engine::Engine& state = engine::State();
  // Both values are copied before the hook runs, and they are put back even if it throws.
  const ScopeExit restore([&, selection = state.selection, tmp = state.tmp] {
    state.selection = selection;
    state.tmp = tmp;
  });
  hook(std::forward<Arguments>(arguments)...);
}

}  // namespace

void da_api_set_callback(DaCheckHook hook) { check_hook = std::move(hook); }
const DaCheckHook& da_api_get_callback() { return check_hook; }

void da_api_set_command_hook(DaCommandHook hook) { command_hook = std::move(hook); }
// The reference follows the live hook, so whoever wants to restore it later must copy it before
// setting another.
const DaCommandHook& da_api_get_command_hook() { return command_hook; }

void da_api_set_error_hook(DaErrorHook hook) { error_hook = std::move(hook); }
const DaErrorHook& da_api_get_error_hook() { return error_hook; }

void da_api_set_step_hook(DaStepHook hook) { step_hook = std::move(hook); }
const DaStepHook& da_api_get_step_hook() { return step_hook; }

void da_api_set_step_override_hook(DaStepHook hook) { step_override_hook = std::move(hook); }
const DaStepHook& da_api_get_step_override_hook() { return step_override_hook; }

void da_api_set_user_plan_hook(DaUserPlanHook hook) { user_plan_hook = std::move(hook); }
const DaUserPlanHook& da_api_get_user_plan_hook() { return user_plan_hook; }

void da_api_set_user_run_hook(DaUserRunHook hook) { user_run_hook = std::move(hook); }
const DaUserRunHook& da_api_get_user_run_hook() { return user_run_hook; }

void da_api_set_user_release_hook(DaUserReleaseHook hook) { user_release_hook = std::move(hook); }
const DaUserReleaseHook& da_api_get_user_release_hook() { return user_release_hook; }

namespace engine {

void NotifyCheck(uint32_t holder_id, uint32_t done, uint32_t total) {
  Call(check_hook, holder_id, false, done, total);
}

// Failed places are cleared for rereading even when no hook is set, so each step has to be
// announced here whether or not anyone listens.
void NotifyCommand(DaId command) {
  // A step reads each failed place again, once: a sector that failed in an earlier step may read
  // at another try, and what the step writes then holds what the disk does.
  disks::FailedSectors::ReadEachAgain();
  Call(command_hook, command);
}

void NotifyError(uint32_t disk, uint32_t holder_id, DaId command, const ErrorRef& error,
                 bool goes_on) {
  Call(error_hook, disk, holder_id, command, error, goes_on);
}

void NotifyStep(uint32_t done, uint32_t total) {
  // A total of 0 is not reported, so a hook may divide by it. An override hook replaces the usual
  // one; the two are not both called.
  if (total != 0) Call(step_override_hook ? step_override_hook : step_hook, done, total);
}

// Without a hook the id stands for both values: id 7 gives 7 and 7.
DaUserStep PlanUserStep(uint32_t id) {
  DaUserStep step{.id = id, .first_value = id, .second_value = id};
  Call(user_plan_hook, step);
  return step;
}

bool RunUserStep(uint32_t handle, uint32_t id) {
  const DaUserRunHook hook = user_run_hook;
  // With no hook the step counts as done. The copy above keeps the hook alive if it replaces
  // itself.
  return !hook || hook(handle, id);
}

void ReleaseUserStep(uint32_t handle) { Call(user_release_hook, handle); }

// Returns only when there is no error, so callers may go on as after a success. A cancel is
// refused with kNone and is neither stored as the failure nor reported.
void FailOn(const ErrorRef& error, DaId command, uint32_t disk, uint32_t holder_id) {
  if (!error) return;
  if (error.Is(resizer::ErrorCode::kCanceled)) {
    State().cancel = true;
    throw Refusal{DaError::kNone};
  }
  // The failure is stored before the hook is called, so it is already in the engine's state while
  // the hook runs.
  State().failure = error;
  NotifyError(disk, holder_id, command, error);
  throw Refusal{DaError::kOperationFailed};
}

}  // namespace engine
