// What the dynamic-disk code reports while it reads and writes databases.
#pragma once

#include <cstdarg>

namespace Fdisk::Ldm {

// printf-style; the text goes to the trace dispatcher while the switch is on.
void LdmTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LdmTraceRaw(int code, const char* text);
// Sent whatever the switch says: a failure a reader must see even while the model is being built.
void LdmTraceAlways(int code, const char* text);
// The switch is process-wide and on at start; the model building turns it off while it reads.
void SetLdmTraceEnabled(bool enabled);

}  // namespace Fdisk::Ldm
