#include "runtime/base/string.h"

#include <algorithm>
#include <ostream>

#include "runtime/base/code_page.h"

namespace Processor {

String::String(const char* text) : String(std::string_view(text != nullptr ? text : "")) {}

String::String(const char* text, int32_t length)
    : String(text != nullptr && length > 0 ? std::string_view(text, length) : std::string_view()) {}

// The library's invariant conversion is of no use here: it drops LF and much ASCII punctuation.
String::String(std::string_view text) {
  for (const unsigned char byte : text) append(static_cast<char16_t>(byte));
}

String String::FromUtf8(std::string_view text) {
  return fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string String::ToUtf8() const {
  std::string text;
  return toUTF8String(text);
}

std::string String::ToAscii() const {
  std::string text;
  text.reserve(length());
  for (const char16_t unit : View()) text += unit < 0x80 ? static_cast<char>(unit) : '?';
  return text;
}

bool String::operator==(const char* text) const {
  const std::string_view bytes = text != nullptr ? text : "";
  const auto is_ascii = [](unsigned char byte) { return byte < 0x80; };
  if (std::ranges::all_of(bytes, is_ascii)) return std::ranges::equal(View(), bytes);
  return CodePage().ToUnicode(bytes) == View();
}

std::ostream& operator<<(std::ostream& stream, const String& text) {
  return stream << text.ToUtf8();
}

}  // namespace Processor
