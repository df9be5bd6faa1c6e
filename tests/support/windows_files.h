// Stand-ins for the files by which an installed Windows is recognised.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/bytes.h"

namespace support {

// A PE file with nothing but a version resource, as a kernel.
Bytes MakeKernel(uint16_t major, uint16_t minor, bool pe32_plus = false);
// An MZ and PE header with that machine field (0x14C i386, 0x8664 x64), as ntdll.dll.
Bytes MakePeHeader(uint16_t machine);
// A boot.ini whose one system, the default, is `folder` on that partition of that BIOS disk.
std::string BootIniFor(int partition, const std::string& folder, const std::string& name,
                       int disk = 0);

}  // namespace support
