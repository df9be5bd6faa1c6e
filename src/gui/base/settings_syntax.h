// One line of a settings file. A byte is the character of the same number.
#pragma once

#include <string>
#include <string_view>

#include "gui/base/string.h"

struct UiSettingsLine {
  enum class Kind { kComment, kSection, kEntry };

  Kind kind = Kind::kComment;
  UiString name;  // of the section, or the entry's key
  UiString value;
  const char* error = nullptr;  // what is wrong with the line, if anything
};

UiSettingsLine uiParseSettingsLine(std::string_view line);
// In quotes when it needs them.
std::string uiEscapeSettingsValue(const UiString& value);
