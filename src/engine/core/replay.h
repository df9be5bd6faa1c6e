// Taking the model back to what is on the disks, and from there through the history.
#pragma once

#include <functional>

#include "engine/core/da_api.h"
#include "engine/core/engine.h"

namespace engine {

// Opens it unless it is open, and selects it.
void OpenLocalComputer(Selection& selection);

// Takes every planned change out of the model. History and locks stay.
void DropPlannedState();
// The same, and gives the partitions their file systems again.
void ResetModel();
void ResetEngine();
DaRescanResult RescanDisks();

// Called before each entry with its position, and at the end.
using ReplayObserver = std::function<void(size_t position)>;

// Resets the model and runs the entries that are not undone. In a strict mode it stops at the first
// failure, which it answers, or at a cancel. In the others a context at the end stays open.
DaError Replay(Mode mode, const ReplayObserver& observer = {});
// Makes the list of pending operations current. The caller's selection stays.
void Rebuild();

// During a commit: makes what has been written durable, and mounts the volumes as they are now.
void SyncDisks();

}  // namespace engine
