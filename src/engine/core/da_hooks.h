// The engine reaches the layers above only through these process-wide hooks; an empty one does
// nothing. They run on the engine's thread. Disks and holders are named as by `cur_disk` and `id`.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/da_id.h"
#include "runtime/base/error.h"

// A series of file-system checks is about to check `holder_id`. It ends with done == total.
using DaCheckHook =
    std::function<void(uint32_t holder_id, bool flag, uint32_t done, uint32_t total)>;
void da_api_set_callback(DaCheckHook hook);
const DaCheckHook& da_api_get_callback();

// A commit or a backup begins its next pending operation, whose `op_code` is `command`.
using DaCommandHook = std::function<void(DaId command)>;
void da_api_set_command_hook(DaCommandHook hook);
const DaCommandHook& da_api_get_command_hook();

// `command` failed; disk and holder are 0 where unknown. With `goes_on`, a check found a damaged
// file system and the work continues sector by sector, unless the hook sets `cancel_flag`.
using DaErrorHook = std::function<void(uint32_t disk, uint32_t holder_id, DaId command,
                                       const ErrorRef& error, bool goes_on)>;
void da_api_set_error_hook(DaErrorHook hook);
const DaErrorHook& da_api_get_error_hook();

// Progress within the running operation; `total` is never 0. The override, when set, is called
// in place of the other.
using DaStepHook = std::function<void(uint32_t done, uint32_t total)>;
void da_api_set_step_hook(DaStepHook hook);
const DaStepHook& da_api_get_step_hook();
void da_api_set_step_override_hook(DaStepHook hook);
const DaStepHook& da_api_get_step_override_hook();

// A step of the caller's own. da_api_set(DaId::user_property, id) plans it and answers its handle.
struct DaUserStep {
  uint32_t id = 0;
  // What `user_property` reads of the pending operation, without and with `op_part`. Both start
  // as the id.
  uint32_t first_value = 0;
  uint32_t second_value = 0;
  uint32_t weight = 0;  // Its `op_duration`.
};

// The list of pending operations is being built; the hook may fill in values and weight.
using DaUserPlanHook = std::function<void(DaUserStep& step)>;
void da_api_set_user_plan_hook(DaUserPlanHook hook);
const DaUserPlanHook& da_api_get_user_plan_hook();

// The commit has reached the step; false stops it. What the hook asks of the engine is done at
// once.
using DaUserRunHook = std::function<bool(uint32_t handle, uint32_t id)>;
void da_api_set_user_run_hook(DaUserRunHook hook);
const DaUserRunHook& da_api_get_user_run_hook();

// The step has left the history, whether it was carried out or not.
using DaUserReleaseHook = std::function<void(uint32_t handle)>;
void da_api_set_user_release_hook(DaUserReleaseHook hook);
const DaUserReleaseHook& da_api_get_user_release_hook();

// Called on the caller's thread as a command, a property or a selected object is asked for, before
// the engine runs it; for tests that watch which thread uses the engine. A plain function, as it
// may be set while another thread is in the engine.
using DaEntryHook = void (*)();
void da_api_set_entry_hook(DaEntryHook hook);
