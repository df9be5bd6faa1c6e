/*
 * Maps each trace variable to the name of an environment variable and to a default, and reads and
 * writes the process environment through these two. Reading falls back to the default at the time
 * of the call, so it also works before trace_env_init.
 */
#include "framework/text/trace_environment.h"

#include "framework/text/process_guid.h"
#include "runtime/resource/ui_document.h"
#include "runtime/utilities/machine_services.h"
#include "texts/product.h"

namespace Processor {

String trace_env_name(TraceVariable variable) {
  switch (variable) {
    case TraceVariable::kProductName:
      return u"ENV_TRACE_PRODUCT_NAME";
    case TraceVariable::kTaskGuid:
      return u"ENV_TRACE_TASK_GUID";
    case TraceVariable::kProcessGuid:
      return u"ENV_TRACE_PROCESS_GUID";
    case TraceVariable::kStorageDir:
      return u"ENV_TRACE_STORAGE_DIR";
  }
  return {};
}

String trace_env_default(TraceVariable variable) {
  switch (variable) {
    case TraceVariable::kProductName:
      return texts::kProductTitle;
    case TraceVariable::kProcessGuid:
      return GetProcessGuid();
    case TraceVariable::kStorageDir:
      if (String name = GetStorageDirName(); !name.isEmpty()) return name;
      return texts::kProductShortName;
    // The task's GUID has no default: unless it is set, trace_env_get answers an empty string.
    default:
      return {};
  }
}

String trace_env_get(TraceVariable variable) {
  const String value = get_environment_variable(trace_env_name(variable));
  return value.isEmpty() ? trace_env_default(variable) : value;
}

void trace_env_set(TraceVariable variable, const String& value) {
  set_environment_variable(trace_env_name(variable), value);
}

void trace_env_init() {
  using enum TraceVariable;
  // The defaults overwrite values that are already set. The task's GUID is left out, so an
  // inherited one survives.
  for (const TraceVariable variable : {kProductName, kProcessGuid, kStorageDir}) {
    trace_env_set(variable, trace_env_default(variable));
  }
}

}  // namespace Processor
