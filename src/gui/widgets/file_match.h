// Whether a file name or path matches a wildcard pattern: "?", "*", bracket expressions such as
// "[a-z]" or "[!0-9]", and groups of alternatives such as "(a|b)". A pattern may itself be a list
// of alternatives, separated by "," or "|" outside parentheses.
#pragma once

#include "gui/base/string.h"

inline constexpr uint32_t FILEMATCH_FILE_NAME = 1;    // wildcards never match "/" or "\"
inline constexpr uint32_t FILEMATCH_NOESCAPE = 2;     // "\" is an ordinary character
inline constexpr uint32_t FILEMATCH_PERIOD = 4;       // a leading "." only matches itself
inline constexpr uint32_t FILEMATCH_LEADING_DIR = 8;  // the pattern may end at a separator
inline constexpr uint32_t FILEMATCH_CASEFOLD = 16;

bool uifilematch(const UiString& pattern, const UiString& string, uint32_t flags = 0);
