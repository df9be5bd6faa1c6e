// The engine's side of the hooks. Whatever a hook selects is forgotten when it returns.
#pragma once

#include "engine/core/da_hooks.h"

namespace engine {

void NotifyCheck(uint32_t holder_id, uint32_t done, uint32_t total);
void NotifyCommand(DaId command);
void NotifyError(uint32_t disk, uint32_t holder_id, DaId command, const ErrorRef& error,
                 bool goes_on = false);
// A step that moves data (an image, a restore, a check, a copy) counts it in sectors of 512 bytes,
// by which a display shows its rate.
void NotifyStep(uint32_t done, uint32_t total);

DaUserStep PlanUserStep(uint32_t id);
bool RunUserStep(uint32_t handle, uint32_t id);
void ReleaseUserStep(uint32_t handle);

// Ends the running command if there is an error: a cancel raises the cancel flag, and any other is
// reported and refused with kOperationFailed.
void FailOn(const ErrorRef& error, DaId command, uint32_t disk = 0, uint32_t holder_id = 0);

}  // namespace engine
