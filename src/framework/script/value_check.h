// The values that the attributes and texts of a script may hold, and the line that refuses any
// other. A value out of its range, or not one of its words, stops the script where it stands: taken
// as some default, it would have the run do what nobody asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "framework/script/script.h"

namespace Processor {

// "1", "on", "true" and "0", "off", "false", in either case; nothing for any other text.
std::optional<bool> ParseSwitch(const String& text);

// Decimal digits alone, blanks around them aside, from `least` to `most`.
std::optional<uint64_t> ParseCount(const String& text, uint64_t least, uint64_t most);

// A number of bytes, perhaps with a unit's name, its fraction dropped, from `least` to `most`.
std::optional<uint64_t> ParseSize(const String& text, uint64_t least, uint64_t most);

// Each traces for the user, at the error level, that the attribute `name` of `element` (its text,
// where `name` is empty) cannot hold `value`, and what it may hold; each answers kFailed.
ScriptResult RefuseValue(const CvXMLParser::tag& element, std::string_view name,
                         const String& value, const String& allowed);
ScriptResult RefuseSwitch(const CvXMLParser::tag& element, std::string_view name,
                          const String& value);
ScriptResult RefuseWord(const CvXMLParser::tag& element, std::string_view name, const String& value,
                        std::span<const std::u16string_view> words);
ScriptResult RefuseCount(const CvXMLParser::tag& element, std::string_view name,
                         const String& value, uint64_t least, uint64_t most);
// For an attribute that the element does not take where the script must not pass it over.
ScriptResult RefuseAttribute(const CvXMLParser::tag& element, std::string_view name);
ScriptResult RefuseSize(const CvXMLParser::tag& element, std::string_view name, const String& value,
                        uint64_t least, uint64_t most);

}  // namespace Processor
