// The rules of short (8.3) and long FAT names.

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/fat/fat_format.h"

namespace fat {

inline constexpr size_t kMaxNameLength = 255;

// Upper case, letter for letter. The full mapping would turn "ß" into "SS" and so make one name of
// two that FAT keeps apart.
std::u16string FoldCase(std::u16string_view name);
void FoldCaseInPlace(std::u16string& name);

// The 8.3 form of a name that fits one exactly, apart from its case.
std::optional<ShortName> MakeShortName(std::u16string_view name);
std::u16string ShortDisplayName(const ShortName& name, uint8_t letter_case = 0);
// Whether a short name holds only what a FAT writer puts into one: no control character, bar the
// 0x05 that stands for a first 0xE5, none of " * / : < > ?, and no blank first. Bytes that break
// this are damage, as a garbage cluster among a folder's gives. A backslash and a bar may be the
// second byte of a character of a double-byte code page.
bool IsWrittenShortName(const ShortName& name);
// The same name with each byte that IsWrittenShortName refuses, or that no volume takes in a name
// as a backslash and a bar, as '_': what a file is listed by whose short name cannot be written.
ShortName WritableShortName(const ShortName& name);
// Whether a name, as a listing gives it, can be written on any volume.
bool IsWritableName(std::u16string_view name);
// The `letter_case` that shows a short name most like the long one.
uint8_t LetterCaseOf(std::u16string_view long_name);

// The nearest 8.3 form of any name.
struct BasisName {
  ShortName name;
  size_t base_length = 0;
  bool lossless = true;
  bool needs_long_name = false;
};
// Throws kCreate for a name with a forbidden character.
BasisName MakeBasisName(std::u16string_view long_name);
// A lossless basis as it is. Otherwise "LONGFI~1" to "~9", then random ones such as "LO~3F0A1".
ShortName MakeUniqueShortName(const BasisName& basis,
                              const std::function<bool(const ShortName&)>& is_taken);

uint8_t LongNameChecksum(const ShortName& name);
// In the order in which they are stored.
std::vector<LongNameSlot> MakeLongNameSlots(std::u16string_view name, const ShortName& short_name);

}  // namespace fat
