// The identity of this run of the program. A script carries it across a restart of the machine.

#pragma once

#include "runtime/base/string.h"

namespace Processor {

// Made on first use, unless one was set before.
String GetProcessGuid();
void SetProcessGuid(const String& guid);

// A new random text of the form "89ABCDEF-0123-4567-89AB-CDEF01234567".
String MakeProcessGuid();

}  // namespace Processor
