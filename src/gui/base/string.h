// The toolkit's text value: UTF-16, cheap to copy, and always terminated. Lengths and positions
// count code units, and ranges are clamped to the string.
#pragma once

#include <unicode/unistr.h>

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/catalogue/text.h"

class UiString {
 public:
  static constexpr int kToEnd = INT32_MAX;
  static constexpr int kNotFound = -1;
  static constexpr char16_t kNoUnit = 0xFFFF;

  enum class RealFormat { kFixed, kGeneral, kExponent };

  UiString() = default;
  UiString(const char16_t* text) : UiString(std::u16string_view(text ? text : u"")) {}
  UiString(std::u16string_view text);
  UiString(const std::u16string& text) : UiString(std::u16string_view(text)) {}
  UiString(const icu::UnicodeString& text);
  UiString(TextId id) : UiString(CatalogueText(id)) {}

  static UiString fromChar(char16_t unit) { return fromRepeated(unit, 1); }
  static UiString fromRepeated(char16_t unit, int count);
  static UiString fromUtf8(std::string_view text);
  // Without a name, the active code page. An unknown one converts nothing.
  static UiString fromCodepage(std::string_view bytes, const char* code_page = nullptr);
  std::string toUtf8() const;
  std::string toCodepage(const char* code_page = nullptr) const;

  int length() const { return rep_ ? rep_->length() : 0; }
  bool empty() const { return length() == 0; }
  // These three are valid until the string changes.
  const char16_t* text() const { return rep_ ? rep_->getBuffer() : u""; }
  std::u16string_view view() const { return {text(), static_cast<size_t>(length())}; }
  const icu::UnicodeString& unicode() const;
  // kNoUnit outside the string.
  char16_t at(int index) const { return unicode().charAt(index); }
  char16_t operator[](int index) const { return at(index); }
  const char16_t* begin() const { return text(); }
  const char16_t* end() const { return text() + length(); }
  // Copies what fits, terminates it when there is room, and returns the string's length.
  int extract(std::span<char16_t> buffer) const;

  // The first or last occurrence within a range, or kNotFound. An empty text is never found.
  int find(char16_t unit, int start = 0, int count = kToEnd) const;
  int find(const UiString& text, int start = 0, int count = kToEnd) const;
  int rfind(char16_t unit, int start = 0, int count = kToEnd) const;
  int rfind(const UiString& text, int start = 0, int count = kToEnd) const;
  bool startsWith(const UiString& text) const { return view().starts_with(text.view()); }
  bool endsWith(const UiString& text) const { return view().ends_with(text.view()); }

  // -1, 0 or 1, for the first `count` units of both. compareCase folds the case first.
  static int compare(const UiString& a, const UiString& b, int count = kToEnd);
  static int compareCase(const UiString& a, const UiString& b, int count = kToEnd);
  friend bool operator==(const UiString& a, const UiString& b) { return a.view() == b.view(); }
  friend auto operator<=>(const UiString& a, const UiString& b) { return a.view() <=> b.view(); }

  UiString& replace(int position, int count, const UiString& text);
  UiString& insert(int position, const UiString& text) { return replace(position, 0, text); }
  UiString& prepend(const UiString& text) { return insert(0, text); }
  UiString& append(const UiString& text) { return insert(length(), text); }
  UiString& appendChar(char16_t unit);
  // Nothing for a number beyond Unicode.
  UiString& appendCodePoint(char32_t code_point);
  UiString& operator+=(const UiString& text) { return append(text); }
  UiString& operator+=(char16_t unit) { return appendChar(unit); }
  friend UiString operator+(UiString a, const UiString& b) { return a += b; }
  friend UiString operator+(UiString a, char16_t b) { return a += b; }
  friend UiString operator+(char16_t a, const UiString& b) { return fromChar(a) += b; }
  UiString& remove(int position, int count = kToEnd) { return replace(position, count, {}); }
  // True when it shortened the string.
  bool truncate(int new_length);
  void makeEmpty() { rep_.reset(); }
  // A position outside the string means its nearest unit.
  UiString& setAt(int position, char16_t unit);
  UiString& substitute(const UiString& old_text, const UiString& new_text);
  UiString& lower();
  UiString& upper();
  UiString& title();
  UiString& trim();

  UiString mid(int position, int count = kToEnd) const;
  UiString left(int count) const { return mid(0, count); }
  UiString right(int count) const;
  // Field `index` of the string split at `delimiter`; empty when there are fewer.
  UiString section(int index, char16_t delimiter) const;
  // The same from `position`, which moves behind the delimiter that ends the field.
  UiString sectionFrom(int index, char16_t delimiter, int& position) const;
  // A field without its `mark`s; a doubled mark stands for itself.
  UiString sectionStripped(int index, char16_t delimiter, char16_t mark) const;
  // The text after or before the n-th `unit`, counted from the end when `n` is negative. A missing
  // one lies beyond the far end of the search.
  UiString afterChar(char16_t unit, int n = 1) const;
  UiString beforeChar(char16_t unit, int n = 1) const;

  // Base 10 groups the digits as the locale does; the others are plain, upper-case digits.
  static UiString fromInt(int32_t value, int base = 10);
  static UiString fromUInt(uint32_t value, int base = 10);
  static UiString fromDouble(double value, int precision = 6,
                             RealFormat mode = RealFormat::kGeneral);
  // Replaces the content as printf would write it; "%s" takes UTF-8.
  UiString& format(const char16_t* pattern, ...);
  // Each reads the C form or the locale's, and gives 0 for anything else.
  int32_t toInt() const;
  double toDouble() const;
  float toFloat() const { return static_cast<float>(toDouble()); }
  // As strtol and strtoul read the whole text, white space apart; nothing when they do not.
  std::optional<int32_t> toLong(int base = 10) const;
  std::optional<uint32_t> toULong(int base = 10) const;

 private:
  // Applies `change` to a text that no other string shares.
  template <typename Change>
  UiString& edit(Change change);
  // The position of the n-th `unit`; -1 or length() when the search runs out.
  int nthUnit(char16_t unit, int n) const;

  std::shared_ptr<icu::UnicodeString> rep_;  // may be null when empty
};

// Writes UTF-8.
std::ostream& operator<<(std::ostream& stream, const UiString& text);

// A UTF-8 copy, for C interfaces.
class UiCString {
 public:
  explicit UiCString(const UiString& text) : bytes_(text.toUtf8()) {}
  const char* text() const { return bytes_.c_str(); }

 private:
  std::string bytes_;
};
