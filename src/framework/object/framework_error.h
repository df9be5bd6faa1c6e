// The error codes of the object framework.

#pragma once

#include "runtime/base/error.h"

namespace Processor {

enum class FrameworkError : uint32_t {
  kInternal = 0x10000,
  kNullReference = 0x10001,
  kWorkerStopped = 0x100F0,
};

}  // namespace Processor
