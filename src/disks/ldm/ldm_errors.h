// The codes of the dynamic-disk code's own failures.
#pragma once

#include <cstdint>

namespace Fdisk::Ldm {

enum class LdmError : uint32_t {
  kBadSignature = 6,  // a header copy without its signature; a subdisk on no disk of the group
  kCorrupted = 0x100FA0,
  kTooFewEntries = 0x100FA3,
  kIncompatible = 0x100FA7,
  kIo = 0x100FA9,
  kBadVblkIndex = 0x100FAA,
  kNoIoForType = 0x100FAD,
};

}  // namespace Fdisk::Ldm
