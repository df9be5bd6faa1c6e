// Registry hive files, filled and read by the hivex tools.
#pragma once

#include <string>

#include "support/scratch.h"

namespace support {

// A hive that holds only its root key, changed by the hivexsh commands of `script`.
void MakeHive(const Path& file, const std::string& script = "", uint32_t minor_version = 5);

// What hivexsh prints for `script`.
std::string QueryHive(const Path& file, const std::string& script);

}  // namespace support
