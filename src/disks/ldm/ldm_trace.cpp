#include "disks/ldm/ldm_trace.h"

#include <cstdio>

#include "framework/text/trace.h"

namespace Fdisk::Ldm {
namespace {

constexpr int kTraceCategory = 12;
constexpr int kTraceLevel = 1;
constexpr size_t kTraceBufferSize = 1024;
bool trace_enabled = true;

}  // namespace

void LdmTrace(const char* format, ...) {
  if (!trace_enabled) return;
  // Each call formats into its own buffer; a longer text is cut at its end.
  char text[kTraceBufferSize] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  LdmTraceRaw(0, text);
}

void LdmTraceRaw(int code, const char* text) {
  if (trace_enabled) Processor::trace_message(kTraceLevel, kTraceCategory, code, text);
}

void LdmTraceAlways(int code, const char* text) {
  Processor::trace_message(kTraceLevel, kTraceCategory, code, text);
}

void SetLdmTraceEnabled(bool enabled) { trace_enabled = enabled; }

}  // namespace Fdisk::Ldm
