/*
 * False also for a null app or another application type.
 */
#include "app/disks/engine_turn.h"

#include "gui/application/application.h"

bool daEngineElsewhere(UiApp* app) {
  const auto* corvane = dynamic_cast<UiCorvaneApp*>(app);
  return corvane && corvane->isAwaitingWorker();
}
