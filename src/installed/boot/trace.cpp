#include "installed/boot/trace.h"

#include <cstdarg>
#include <cstdio>

#include "framework/text/trace.h"

namespace bwl {
namespace {

constexpr int kTraceLevel = 1;
constexpr int kTraceCategory = 0x39;
constexpr size_t kLongestLine = 1024;

int depth = 0;

std::string FormatList(const char* format, va_list arguments) {
  char line[kLongestLine];
  std::vsnprintf(line, sizeof line, format, arguments);
  return line;
}

}  // namespace

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatList(format, arguments);
  va_end(arguments);
  return text;
}

void Trace(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string line = std::string(2 * depth, ' ') + FormatList(format, arguments);
  va_end(arguments);
  Processor::trace_message(kTraceLevel, kTraceCategory, 0, line.c_str());
}

TraceScope::TraceScope(std::string text) : text_(std::move(text)) {
  if (!text_.empty()) Trace("%s begin", text_.c_str());
  ++depth;
}

TraceScope::~TraceScope() {
  --depth;
  if (!text_.empty()) Trace("%s end", text_.c_str());
}

}  // namespace bwl
