// Registry hive files, filled and read by the hivex tools.
#pragma once

#include <cstdint>
#include <string>

#include "support/scratch.h"

namespace support {

// A hive that holds only its root key, changed by the hivexsh commands of `script`.
void MakeHive(const Path& file, const std::string& script = "", uint32_t minor_version = 5);

// What hivexsh prints for `script`.
std::string QueryHive(const Path& file, const std::string& script);

// A boot configuration store whose one system lies in the partition that starts at `sector` of the
// disk with that signature.
Bytes MakeBcdStore(uint32_t signature, uint64_t sector);
// The device element of that system, as hivex shows it.
std::string BcdDeviceText(uint32_t signature, uint64_t sector);

}  // namespace support
