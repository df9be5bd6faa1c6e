// File contents given as text, for trees of files whose bytes a reader of the test can see.
#pragma once

#include <string_view>

#include "runtime/base/bytes.h"

namespace support {

// The bytes of `text`, as a file holds it.
inline Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace support
