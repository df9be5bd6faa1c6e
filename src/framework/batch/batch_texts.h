// The rich-text headers of steps and stages, shared by descriptions and progress reports.

#pragma once

#include <cstdint>

#include "runtime/base/string.h"

namespace Processor {

String StepHeader(uint32_t number, uint32_t count, const String& description);

// The only stage of a batch shows no number.
String StageHeader(uint32_t number, uint32_t count, const String& name);

}  // namespace Processor
