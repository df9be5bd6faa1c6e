#include "framework/text/trace.h"

#include <vector>

namespace Processor {

void vtrace_format(int level, int category, int code, const String& pattern,
                   std::span<const Variant> arguments) {
  if (level < trace_get_level()) return;
  trace_dispatch_text(level, category, code,
                      arguments.empty() ? pattern : vformat_message(pattern, arguments));
}

void trace_error(int level, const ErrorRef& error) { trace_dispatch_error(level, error); }

void trace_variant_params(int level, int category, int code, const String& text,
                          std::span<const NamedVariant> arguments) {
  if (level < trace_get_level()) return;
  std::vector<NamedTraceParameter> parameters;
  for (const auto& [name, value] : arguments) {
    parameters.push_back({name, TraceParameter::FromVariant(value)});
  }
  trace_dispatch_params(level, category, code, text, parameters);
}

void trace_message(int level, int category, int code, const char* text) {
  trace_dispatch_text(level, category, code, text);
}

void trace_message_params(int level, int category, int code, const char* text,
                          std::span<const NamedTraceParameter> parameters) {
  trace_dispatch_params(level, category, code, text, parameters);
}

}  // namespace Processor
