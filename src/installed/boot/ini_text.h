// The 8-bit texts of boot files. Only the letters A to Z have a case; a blank is a space or a tab.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bwl {

// One byte for each unit, and back.
std::u16string ToWide(std::string_view text);
std::string ToNarrow(std::u16string_view text);

std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);
bool EqualNoCaseW(std::u16string_view a, std::u16string_view b);
size_t FindNoCaseFrom(std::string_view text, std::string_view pattern, size_t start = 0);

inline bool ContainsText(std::string_view bytes, std::string_view text) {
  return bytes.find(text) != bytes.npos;
}

// What lies between the first two delimiters; the whole text when there are not two.
std::string_view ExtractDelimited(std::string_view text, char delimiter);

// A line of an INI file, kept exactly as it was read.
struct IniLine {
  std::string text;
  std::string end;  // CR LF, LF, or nothing at the end of the file.

  bool IsComment() const;
  // None unless the line opens a section.
  std::optional<std::string_view> SectionName() const;
  // The key ends at a blank or "="; the "=" is optional. Both are views into `text`.
  std::string_view Key() const;
  std::string_view Value() const;
};

std::vector<IniLine> ReadLines(std::string_view text);

// The lines of the first section of that name, without its heading and its comments.
template <typename Lines>
auto SectionLines(Lines& lines, std::string_view section) {
  std::vector<decltype(lines.begin())> found;
  bool inside = false;
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (const std::optional<std::string_view> name = line->SectionName()) {
      if (inside) break;
      inside = EqualNoCase(*name, section);
    } else if (inside && !line->IsComment()) {
      found.push_back(line);
    }
  }
  return found;
}

// Empty when the section or the key is missing.
std::string GetIniValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace bwl
