// The boot programs of FAT volumes: telling which one a sector holds, and making a sector of that
// kind. Our sectors carry the kind's names, so that it is recognised again. Of them only the second
// own program loads anything: the first sector of its loader file (loader_boot_program.s).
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

// The loader that the second own program starts holds this word at this offset of its first
// sector, and is entered there; DL is the boot drive. It gives up by jumping to 0000:7DFA.
struct LoaderEntry {
  size_t offset;
  uint16_t marker;
};
inline constexpr LoaderEntry kFat16LoaderEntry{9, 0xDB87};    // xchg bx, bx
inline constexpr LoaderEntry kFat32LoaderEntry{104, 0xC987};  // xchg cx, cx
constexpr LoaderEntry LoaderEntryOf(bool is_fat32) {
  return is_fat32 ? kFat32LoaderEntry : kFat16LoaderEntry;
}

// The code of a kind that DetectOs knows, or the default program: what a new template can stand
// in for without losing a loader.
bool HoldsRebuildableCode(ConstByteSpan sector, bool is_fat32);

}  // namespace resizer::fat
