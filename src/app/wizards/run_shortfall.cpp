#include "app/wizards/run_shortfall.h"

#include "framework/batch/operation.h"

int32_t RunShortfall::Judge(int32_t result, bool sectors_skipped, bool left_out) {
  over_skips = false;
  with_omissions = false;
  if (result != static_cast<int32_t>(Processor::BatchResult::kSucceeded)) return result;
  if (sectors_skipped) {
    over_skips = true;
  } else if (left_out) {
    with_omissions = true;
  } else {
    return result;
  }
  return static_cast<int32_t>(Processor::BatchResult::kFailed);
}
