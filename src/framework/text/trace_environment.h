// The environment variables that describe this process to an outside collector of traces.
#pragma once

#include "runtime/base/string.h"

namespace Processor {

enum class TraceVariable { kProductName, kTaskGuid, kProcessGuid, kStorageDir };

String trace_env_name(TraceVariable variable);
String trace_env_default(TraceVariable variable);
// The default when the variable is unset or empty.
String trace_env_get(TraceVariable variable);
void trace_env_set(TraceVariable variable, const String& value);
// Sets all but the task's GUID to their defaults.
void trace_env_init();

}  // namespace Processor
