// Outside text in a pattern that is shown as rich-text markup.
//
// File names, volume labels and archive descriptions may hold "<", ">" or the markup's own
// control characters. Each such argument goes through MarkupLiteral before it is formatted into a
// markup pattern; the pattern itself never does, since format_message consumes the U+F800 of the
// pattern's own literal sections.
#pragma once

#include "runtime/base/string.h"

namespace Processor {

// The markup's control characters: U+F800 toggles a literal section, U+F805 stands for an
// element, and the others are reserved.
constexpr char16_t kMarkupFirstControl = u'\uF800';
constexpr char16_t kMarkupLastControl = u'\uF808';

// The text without the markup's control characters, as one literal section: its "<" and ">" are
// shown as they stand.
String MarkupLiteral(const String& text);

}  // namespace Processor
