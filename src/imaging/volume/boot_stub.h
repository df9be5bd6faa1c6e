// The boot code of the volumes that we format. It loads nothing: it shows a message, waits for a
// key and asks the firmware to start again.
#pragma once

#include <string_view>

#include "runtime/base/bytes.h"

namespace resizer {

// The stub never takes more room than this.
inline constexpr size_t kBootStubRoom = 48;

// Writes the jump at offset 0, the code, the message with its terminator and the signature.
void InstallBootStub(ByteSpan sector, size_t code_offset, size_t message_offset,
                     std::string_view message);

}  // namespace resizer
