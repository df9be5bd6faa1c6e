// File names: their rules, their case, and their 8-bit forms on the host and on volumes.

#pragma once

#include <optional>
#include <string>
#include <string_view>

// Host paths are UTF-8. A byte b that is no part of a character travels as the unit 0xF800 | b, so
// every host name survives the round trip. Only an unpaired surrogate has no host form.
std::optional<std::string> PathToDos(std::u16string_view path);
std::u16string PathFromDos(std::string_view path);

// The full path of the running program.
std::u16string ProgramPathUtf16();

// The edition's OEM code page holds FAT short names, ext2 names and labels. A character that it
// lacks fails the conversion: a substitute would give different names the same bytes.
std::optional<std::string> ToCodePage(std::u16string_view text);
std::optional<std::u16string> FromCodePage(std::string_view bytes);

// Linux names are bytes. Every Linux of the last decades writes them in UTF-8; a name that is not
// valid UTF-8 comes from an older system, which wrote the edition's code page. Names are written in
// UTF-8. Both fill a buffer that the caller keeps, so that a walk over a folder allocates nothing
// for most names. False for bytes that neither reads, and for text with an unpaired surrogate.
bool LinuxNameToText(std::string_view bytes, std::u16string& text);
bool IsUtf8(std::string_view bytes);
bool TextToLinuxName(std::u16string_view text, std::string& bytes);

// Full Unicode case mapping; the length may change.
void ToUpperInPlace(std::u16string& text);
void ToLowerInPlace(std::u16string& text);

constexpr bool IsDriveLetter(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// Control characters, separators and wildcards cannot be part of a Windows name.
constexpr bool IsForbiddenInName(char16_t unit) {
  return unit < u' ' || std::u16string_view(u"\"*/:<>?\\|").find(unit) != std::u16string_view::npos;
}

// What stands in a name for each character that the volume that is to hold it cannot take, as
// FAT's listing and a restore give such a name.
inline constexpr char16_t kNameStandIn = u'_';

// "U+002F, U+0000": each character of `name` that IsForbiddenInName refuses, once, in the order
// first met.
std::u16string ForbiddenCharactersOf(std::u16string_view name);

// With `drive`: whether the name is a letter and a colon. Without: whether it is one Windows path
// component, which takes a character other than dots and blanks.
bool IsDriveSpecOrValidName(std::u16string_view name, bool drive);
