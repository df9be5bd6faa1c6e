/*
 * Prints C-style messages to the standard streams; uifatal and uiassertfailed call grShutdown
 * before they print.
 */
#include "gui/base/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "gui/base/c_bridge.h"
#include "gui/graphics/graphics.h"

void uifatal(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // Formatted once into a string, since a va_list cannot be walked again for the second stream.
  const std::string message = uivformat(format, arguments);
  va_end(arguments);

  grShutdown();
  std::fputs(message.c_str(), stderr);
  std::fputs(message.c_str(), stdout);
  // abort need not flush, and stdout may still hold the message in its buffer.
  std::fflush(stdout);
  std::abort();
}

void uiwarn(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

void uinote(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

void uiassertfailed(const char* expression, const char* file, int line) {
  grShutdown();
  for (std::FILE* stream : {stdout, stderr}) {
    std::fprintf(stream, "%s:%d: UI_ASSERT(%s) failed.\n", file, line, expression);
    std::fflush(stream);
  }
}

void uitraceat(int level, const char* format, ...) {
  // With traceLevel at 2, levels 0 and 1 print; at its initial 0, level 0 is silent.
  if (level >= traceLevel) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}
