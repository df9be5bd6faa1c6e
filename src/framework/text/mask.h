// Wildcard masks for file names, as the include and exclude filters use them.
//
//   *  any run of characters    ?  one character      [a-c] [!a-c]  one of a class, or not of it
//   (a,b) (a|b)  alternatives   \c the character c    a,b  a|b      a list of masks
//
// No wildcard matches a separator of `directory`; without a directory nothing is a separator.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/base/flags.h"
#include "runtime/base/string.h"

class i_dir;

namespace Processor {

enum class MaskFlags : uint32_t {
  kNone = 0,
  kNoEscape = 0x02,       // A backslash is an ordinary character.
  kLeadingPeriod = 0x04,  // Only a literal period matches the one that begins a component.
  kLeadingDir = 0x08,     // The mask may end where the name reaches a separator.
  kIgnoreCase = 0x10,
};
STELVARIN_FLAGS(MaskFlags);

// True when a mask of the list matches the whole name. Parentheses also match themselves, so that
// "Program Files (x86)" finds that folder where there is no escaping.
bool match_mask(const String& name, const String& masks, MaskFlags flags,
                const i_dir* directory = nullptr);

// Matches the first mask of `pattern`, always with regard to case.
bool MaskMatch(std::u16string_view pattern, std::u16string_view name, MaskFlags flags,
               const i_dir* directory = nullptr);

}  // namespace Processor
