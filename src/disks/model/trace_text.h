// Formats a trace line for the disk model and the scheme drivers, each of which traces under a
// category of its own.
#pragma once

#include <cstdarg>

namespace Fdisk {

// Traces a formatted text of at most 1023 characters at the given level and category.
[[gnu::format(printf, 3, 0)]] void TraceFormatted(int level, int category, const char* format,
                                                  va_list arguments);

}  // namespace Fdisk
