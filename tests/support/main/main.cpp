#include <gmock/gmock.h>

#include "support/main/temp_folder.h"
#include "support/main/test_runtime.h"

int main(int argc, char** argv) {
  support::StartTempFolder();
  // A forked child would lack the scheduler's other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleMock(&argc, argv);

  support::StartTestRuntime();
  const int status = RUN_ALL_TESTS();
  support::StopTestRuntime();
  support::StopTempFolder();
  return status;
}
