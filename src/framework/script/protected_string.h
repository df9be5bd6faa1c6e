// The form in which scripts store user names and passwords.
#pragma once

#include "runtime/base/string.h"

namespace Processor {

// Both answer false, and leave `out` alone, for an empty text. Decoding also refuses a text that
// was never encoded.
bool decode_protected_string(String& out, const String& text);
bool encode_protected_string(String& out, const String& text);

}  // namespace Processor
