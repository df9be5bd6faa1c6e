#include "gui/base/settings_syntax.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "gui/graphics/font.h"

namespace {

using Kind = UiSettingsLine::Kind;

constexpr size_t kLongestSection = 200;
constexpr size_t kLongestKey = 199;
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// Each character, and the letter that stands for it behind a backslash.
constexpr std::u16string_view kEscaped = u"\n\a\"\\\b\f\t\r\v";
constexpr std::string_view kEscapeLetters = "na\"\\bftrv";

std::string_view skipWhiteSpace(std::string_view text) {
  return text.substr(std::min(text.find_first_not_of(kWhiteSpace), text.size()));
}

bool isSectionCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-. ").find(c) != std::string_view::npos;
}

bool isKeyCharacter(char c) { return isSectionCharacter(c) || c == '/' || c == '\\' || c == ':'; }

bool isPlain(char16_t unit) { return unit > u' ' && unit <= u'~'; }

// Takes what follows a backslash off the front of `text`.
std::optional<char16_t> takeEscape(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const unsigned char letter = text.front();
  text.remove_prefix(1);
  if (const size_t index = kEscapeLetters.find(letter); index != kEscapeLetters.npos) {
    return kEscaped[index];
  }
  if (letter != 'x' && letter != 'u') return letter;

  const size_t digits = letter == 'x' ? 2 : 4;
  uint16_t unit = 0;
  if (text.size() < digits ||
      std::from_chars(text.data(), text.data() + digits, unit, 16).ptr != text.data() + digits) {
    return letter == 'x' ? std::nullopt : std::optional<char16_t>(letter);
  }
  text.remove_prefix(digits);
  return unit;
}

std::optional<std::u16string> parseValue(std::string_view text) {
  if (!text.starts_with('"')) {
    return grWidenCodes({text.begin(), std::ranges::find_if_not(text, isPlain)});
  }
  std::u16string value;
  for (text.remove_prefix(1); !text.empty();) {
    const unsigned char byte = text.front();
    text.remove_prefix(1);
    if (byte == '"') return value;
    const std::optional<char16_t> unit = byte == '\\' ? takeEscape(text) : byte;
    if (!unit) break;
    value += *unit;
  }
  return std::nullopt;
}

UiSettingsLine parseSection(std::string_view text) {
  const std::string_view name = text.substr(0, text.find(']'));
  if (name.empty() ||
      !std::ranges::all_of(name.substr(0, kLongestSection + 1), isSectionCharacter)) {
    return {.kind = Kind::kSection, .error = "illegal section name"};
  }
  if (name.size() > kLongestSection)
    return {.kind = Kind::kSection, .error = "section name to long"};
  return {.kind = Kind::kSection, .name = grWidenCodes(name)};
}

UiSettingsLine parseEntry(std::string_view text) {
  const auto fault = [](const char* error) {
    return UiSettingsLine{.kind = Kind::kEntry, .error = error};
  };
  const std::string_view key = text.substr(0, text.find('='));
  if (key.empty() || !std::ranges::all_of(key.substr(0, kLongestKey + 1), isKeyCharacter)) {
    return fault("illegal key name");
  }
  if (key.size() > kLongestKey) return fault("key name to long");
  if (key.size() == text.size()) return fault("expected '=' to follow key");

  const std::optional<std::u16string> value =
      parseValue(skipWhiteSpace(text.substr(key.size() + 1)));
  if (!value) return fault("error parsing value");
  return {Kind::kEntry, UiString(grWidenCodes(key)).trim(), *value};
}

}  // namespace

UiSettingsLine uiParseSettingsLine(std::string_view line) {
  line = skipWhiteSpace(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') return {};
  return line.front() == '[' ? parseSection(line.substr(1)) : parseEntry(line);
}

std::string uiEscapeSettingsValue(const UiString& value) {
  std::string text;
  for (const char16_t unit : value) {
    if (const size_t index = kEscaped.find(unit); index != kEscaped.npos) {
      text += {'\\', kEscapeLetters[index]};
    } else if (isPlain(unit) || unit == u' ') {
      text += static_cast<char>(unit);
    } else {
      text += UiString().format(unit <= UINT8_MAX ? u"\\x%02X" : u"\\u%04X", unit).toUtf8();
    }
  }
  return text.find_first_of(" \\") == text.npos ? text : '"' + text + '"';
}
