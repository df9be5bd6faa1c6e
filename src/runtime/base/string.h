// The UTF-16 text type of the whole system.
#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "runtime/catalogue/text.h"

namespace Processor {

// The Unicode library's string with the constructors that the system uses everywhere.
class String : public icu::UnicodeString {
 public:
  String() = default;
  explicit String(char16_t unit) : UnicodeString(unit) {}
  String(const char16_t* text) : UnicodeString(text) {}
  String(std::u16string_view text)
      : UnicodeString(text.data(), static_cast<int32_t>(text.size())) {}
  String(const std::u16string& text) : String(std::u16string_view(text)) {}
  String(TextId id) : UnicodeString(CatalogueText(id)) {}
  String(const icu::UnicodeString& text) : UnicodeString(text) {}
  String(icu::UnicodeString&& text) noexcept : UnicodeString(std::move(text)) {}

  // The program's own English texts: each byte becomes the unit of the same value, whatever the
  // code page. A null pointer gives the empty string.
  String(const char* text);
  String(const char* text, int32_t length);
  explicit String(std::string_view text);

  // Host file names and terminal output are UTF-8. Ill-formed input becomes U+FFFD.
  static String FromUtf8(std::string_view text);
  std::string ToUtf8() const;

  // One byte a unit; a unit outside US-ASCII becomes '?'.
  std::string ToAscii() const;

  // Valid until the string changes. Not terminated.
  std::u16string_view View() const { return {getBuffer(), static_cast<size_t>(length())}; }

  bool operator==(const String& other) const { return UnicodeString::operator==(other); }
  bool operator==(const icu::UnicodeString& other) const {
    return UnicodeString::operator==(other);
  }
  bool operator==(const char16_t* text) const { return *this == String(text); }
  // Reads `text` in the active code page.
  bool operator==(const char* text) const;
};

// Writes UTF-8.
std::ostream& operator<<(std::ostream& stream, const String& text);

}  // namespace Processor
