#include "support/main/test_runtime.h"

#include <utility>

#include "framework/startup/runtime.h"
#include "platform/memory/scoped_machine.h"

namespace support {
namespace {

struct TestRuntime {
  platform::memory::ScopedMachine machine;
  // A crash stays a crash, for the test runner and the debugger to report.
  Processor::Runtime runtime{{.catch_fatal_signals = false}};
};

// Not an owner with a destructor: a test that calls `exit` may do so on any thread.
TestRuntime* test_runtime = nullptr;

}  // namespace

void StartTestRuntime() {
  if (!test_runtime) test_runtime = new TestRuntime;
}

void StopTestRuntime() { delete std::exchange(test_runtime, nullptr); }

}  // namespace support
