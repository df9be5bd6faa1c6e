#include "framework/startup/runtime.h"

#include <cstdio>
#include <cstdlib>

#include "framework/object/collector.h"
#include "platform/machine.h"
#include "runtime/base/code_page.h"
#include "runtime/scheduler/scheduler.h"

namespace Processor {

Runtime::Runtime(const RuntimeOptions& options) {
  platform::KeepLargeBlocksApart();
  if (options.catch_fatal_signals) {
    SchedulerInit();
  } else {
    SchedulerEnsureInit();
  }
  InitUnicode(platform::ThisMachine().code_page);
  if (options.resource_opener) resource_opener_hook = options.resource_opener;
  if (!load_message_catalogue()) {
    std::fputs("The message catalogue is missing or damaged.\n", stderr);
    std::abort();
  }
  GcHeapCreate();
}

Runtime::~Runtime() {
  GcHeapDestroy();
  SchedulerShutdown();
}

}  // namespace Processor
