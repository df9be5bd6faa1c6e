// The boot programs of FAT volumes: telling which one a sector holds, and making a sector of that
// kind. Our sectors carry the kind's names, so that it is recognised again, but load no system.
#pragma once

#include <optional>

#include "files/fat/fat_format.h"

namespace resizer::fat {

enum class OsKind : uint8_t {
  kUnknown,
  kMsDos,
  kRecoveryConsole,  // CMLDR
  kNtLoader,
  kBootManager,
  kPtsDos,
  kOwnFirst,
  kOwnSecond,
};

using ::fat::ShortName;

struct BootCode {
  OsKind kind = OsKind::kUnknown;
  // The file that one of our own two programs starts, when it is not the usual one.
  std::optional<ShortName> loader_name;
};

BootCode DetectOs(ConstByteSpan sector, bool is_fat32);

// Fills the 512 bytes of `sector`, leaving its parameter block zero.
void GetBootCodeTemplate(ByteSpan sector, const BootCode& code, bool is_fat32);

// Where the parameter block ends and the code may begin.
constexpr size_t BootCodeOffset(bool is_fat32) { return is_fat32 ? 90 : 62; }

}  // namespace resizer::fat
