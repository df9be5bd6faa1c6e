// How components report what they do. A message has a level, the category of its component and the
// component's own number for it. One below the minimum level is dropped before it is formatted.
#pragma once

#include <span>
#include <string>

#include "framework/text/format_message.h"
#include "framework/text/trace_dispatcher.h"

namespace Processor {

// Without arguments the pattern is traced as it stands.
void vtrace_format(int level, int category, int code, const String& pattern,
                   std::span<const Variant> arguments);

template <typename... Arguments>
void trace_format(int level, int category, int code, const String& pattern,
                  const Arguments&... arguments) {
  if (level < trace_get_level()) return;
  vtrace_format(level, category, code, pattern,
                std::array<Variant, sizeof...(Arguments)>{Variant(arguments)...});
}

void trace_error(int level, const ErrorRef& error);

struct NamedVariant {
  std::string name;
  Variant value;
};

void trace_variant_params(int level, int category, int code, const String& text,
                          std::span<const NamedVariant> arguments);

// For 8-bit texts: each byte becomes the unit of the same value.
void trace_message(int level, int category, int code, const char* text);
void trace_message_params(int level, int category, int code, const char* text,
                          std::span<const NamedTraceParameter> parameters);

}  // namespace Processor
