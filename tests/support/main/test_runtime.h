// The runtime that every test program runs in: the scheduler and the collector are up, and the
// machine has no disks and cannot be switched off.
#pragma once

namespace support {

void StartTestRuntime();
void StopTestRuntime();

// For a test that must own start-up, or see every thread there is: as a member of its fixture, this
// takes the runtime down for the length of the test.
class WithoutRuntime {
 public:
  WithoutRuntime() { StopTestRuntime(); }
  ~WithoutRuntime() { StartTestRuntime(); }
  WithoutRuntime(const WithoutRuntime&) = delete;
  WithoutRuntime& operator=(const WithoutRuntime&) = delete;
};

}  // namespace support
