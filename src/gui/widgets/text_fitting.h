// Ways to make one line of text narrower.
#pragma once

#include "gui/base/string.h"

class UiFont;

inline constexpr char16_t kUiEllipsis[] = u"...";

// Leaves out directories in the middle of a path, as few as will do. The result may still be too
// wide, and a path with fewer than three separators stays as it is.
UiString uiShortenPath(const UiString& path, const UiFont& font, int width);

// How many leading characters are together narrower than `width`.
int uiCountFitting(const UiString& text, const UiFont& font, int width);
