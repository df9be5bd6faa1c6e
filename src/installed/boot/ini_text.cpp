/*
 * Splits boot texts into lines, and lines into section names, keys and values. ReadLines sets the
 * line end apart from the text, so that joining the two again gives back the input byte for byte.
 * GetIniValue builds on it and on SectionLines, and compares names without regard to case.
 */
#include "installed/boot/ini_text.h"

#include <algorithm>

namespace bwl {
namespace {

constexpr std::string_view kBlanks = " \t";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::string_view SkipBlanks(std::string_view text) {
  // A text of blanks alone makes the search return npos; the minimum turns that into an empty
  // result where substr would throw.
  return text.substr(std::min(text.find_first_not_of(kBlanks), text.size()));
}

std::string_view Trim(std::string_view text) {
  text = SkipBlanks(text);
  // When nothing is left, npos + 1 wraps to 0 and the result is empty.
  return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

}  // namespace

std::u16string ToWide(std::string_view text) {
  std::u16string wide;
  // The unsigned type matters: byte 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9.
  for (const unsigned char byte : text) wide += byte;
  return wide;
}

// Keeps the low byte of each unit, so only units up to 0xFF survive the way back.
std::string ToNarrow(std::u16string_view text) { return {text.begin(), text.end()}; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), Lower);
  return lower;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), Upper);
  return upper;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, Lower, Lower);
}

bool EqualNoCaseW(std::u16string_view a, std::u16string_view b) {
  return EqualNoCase(ToNarrow(a), ToNarrow(b));
}

size_t FindNoCaseFrom(std::string_view text, std::string_view pattern, size_t start) {
  // An empty pattern counts as not found, unlike in find().
  return pattern.empty() ? text.npos : LowerCase(text).find(LowerCase(pattern), start);
}

std::string_view ExtractDelimited(std::string_view text, char delimiter) {
  const size_t first = text.find(delimiter);
  const size_t second = first == text.npos ? first : text.find(delimiter, first + 1);
  return second == text.npos ? text : text.substr(first + 1, second - first - 1);
}

bool IniLine::IsComment() const { return SkipBlanks(text).starts_with(';'); }

std::optional<std::string_view> IniLine::SectionName() const {
  const std::string_view line = SkipBlanks(text);
  if (!line.starts_with('[')) return std::nullopt;
  // "[ boot loader ] x" gives "boot loader"; without a "]" the rest of the line is the name.
  return Trim(line.substr(0, line.find(']')).substr(1));
}

std::string_view IniLine::Key() const {
  const std::string_view line = SkipBlanks(text);
  return line.substr(0, line.find_first_of(" \t="));
}

std::string_view IniLine::Value() const {
  std::string_view rest = SkipBlanks(SkipBlanks(text).substr(Key().size()));
  // Only the first "=" goes: "a = b=c" has the value "b=c".
  if (rest.starts_with('=')) rest.remove_prefix(1);
  return Trim(rest);
}

std::vector<IniLine> ReadLines(std::string_view text) {
  std::vector<IniLine> lines;
  while (!text.empty()) {
    // The line includes its LF. Without one, npos is cut to the last index and the whole rest is
    // taken; the loop condition keeps size() - 1 from wrapping.
    const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size() - 1) + 1);
    // For CR LF both tests hold and two bytes are taken off; a CR without LF stays in the text.
    const size_t length = line.size() - line.ends_with('\n') - line.ends_with("\r\n");
    lines.push_back({std::string(line.substr(0, length)), std::string(line.substr(length))});
    text.remove_prefix(line.size());
  }
  return lines;
}

std::string GetIniValue(std::string_view text, std::string_view section, std::string_view key) {
  const std::vector<IniLine> lines = ReadLines(text);
  for (const auto line : SectionLines(lines, section)) {
    // The first line with the key decides, even if its value is empty. The value is copied because
    // it points into `lines`.
    if (EqualNoCase(line->Key(), key)) return std::string(line->Value());
  }
  return {};
}

}  // namespace bwl
