// Hands trace messages to the sinks: the point at which a log file or a screen attaches.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "framework/text/variant.h"

namespace Processor {

enum TraceLevel : int { kTraceDebug = 1, kTraceInfo = 2, kTraceWarning = 3, kTraceError = 4 };

// The category of the framework's own messages.
inline constexpr int kTraceFramework = 1;

// A value that owns its data and refers to no object, so that a sink may keep it.
struct TraceParameter {
  // Objects and errors become empty parameters.
  static TraceParameter FromVariant(const Variant& variant);
  // An 8-bit text comes back as a TString.
  Variant ToVariant() const;

  std::variant<int32_t, uint32_t, Date, double, String, int64_t, uint64_t, std::string, bool,
               std::monostate, Bytes>
      value = std::monostate();
};

struct NamedTraceParameter {
  std::string name;
  TraceParameter value;
};

using TraceTextHandler = void (*)(int level, int category, int code, const String& text);
using TraceParamsHandler = void (*)(int level, int category, int code, const String& text,
                                    std::span<const NamedTraceParameter> parameters);
using TraceErrorHandler = void (*)(int level, const ErrorRef& error);

// The minimum level; kTraceInfo at first.
int trace_get_level();
void trace_set_level(int level);

// A sink is known by its text handler, which also gets, as plain text, the messages for which it
// has no other. Handlers run on the thread that traces: register them before other threads do.
void trace_register_sink(TraceTextHandler text, TraceParamsHandler params = nullptr,
                         TraceErrorHandler error = nullptr);
void trace_unregister_sink(TraceTextHandler text);

void trace_dispatch_text(int level, int category, int code, const String& text);
void trace_dispatch_params(int level, int category, int code, const String& text,
                           std::span<const NamedTraceParameter> parameters);
void trace_dispatch_error(int level, const ErrorRef& error);

}  // namespace Processor
