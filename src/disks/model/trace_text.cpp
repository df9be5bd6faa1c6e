/*
 * Formats a message into a 1024-byte stack buffer, cutting what does not fit, and passes it to the
 * trace.
 */
#include "disks/model/trace_text.h"

#include <array>
#include <cstdio>

#include "framework/text/trace.h"

namespace Fdisk {

void TraceFormatted(int level, int category, const char* format, va_list arguments) {
  std::array<char, 1024> text{};
  std::vsnprintf(text.data(), text.size(), format, arguments);
  Processor::trace_message(level, category, 0, text.data());
}

}  // namespace Fdisk
