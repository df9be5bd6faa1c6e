#include "framework/startup/runtime.h"

#include "framework/object/collector.h"
#include "runtime/scheduler/scheduler.h"

namespace Processor {

Runtime::Runtime(const RuntimeOptions& options) {
  if (options.catch_fatal_signals) {
    SchedulerInit();
  } else {
    SchedulerEnsureInit();
  }
  GcHeapCreate();
}

Runtime::~Runtime() {
  GcHeapDestroy();
  SchedulerShutdown();
}

}  // namespace Processor
