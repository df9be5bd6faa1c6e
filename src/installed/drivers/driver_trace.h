// Driver injection traces in its own category, each text beginning with the writer's name.
#pragma once

#include "framework/text/trace.h"

namespace ZazedadOzudedur {

inline constexpr int kTraceCategory = 29;

template <typename... Arguments>
void Trace(int level, const Processor::String& pattern, const Arguments&... arguments) {
  Processor::trace_format(level, kTraceCategory, 0, pattern, arguments...);
}

}  // namespace ZazedadOzudedur
