#include "gui/base/string.h"

#include <unicode/stringoptions.h>

#include <algorithm>
#include <cstdarg>
#include <new>
#include <ostream>

#include "gui/base/c_bridge.h"
#include "runtime/base/code_page.h"

namespace {

CodePage openCodePage(const char* name) { return name ? CodePage(name) : CodePage(); }

}  // namespace

template <typename Change>
UiString& UiString::edit(Change change) {
  if (rep_.use_count() != 1) rep_ = std::make_shared<icu::UnicodeString>(unicode());
  change(*rep_);
  // Terminating may reallocate, so it cannot wait for a reader of shared text.
  if (!rep_->getTerminatedBuffer()) {
    rep_.reset();
    throw std::bad_alloc();
  }
  return *this;
}

UiString::UiString(std::u16string_view text) {
  if (text.empty()) return;
  edit([&](auto& own) { own.setTo(text.data(), static_cast<int32_t>(text.size())); });
}

UiString::UiString(const icu::UnicodeString& text)
    : UiString(std::u16string_view(text.getBuffer(), text.length())) {}

const icu::UnicodeString& UiString::unicode() const {
  static const icu::UnicodeString kEmpty;
  return rep_ ? *rep_ : kEmpty;
}

UiString UiString::fromRepeated(char16_t unit, int count) {
  return std::u16string(std::max(count, 0), unit);
}

UiString UiString::fromUtf8(std::string_view text) { return icu::UnicodeString::fromUTF8(text); }

UiString UiString::fromCodepage(std::string_view bytes, const char* code_page) {
  return openCodePage(code_page).ToUnicode(bytes).value_or(u"");
}

std::string UiString::toUtf8() const {
  std::string bytes;
  return unicode().toUTF8String(bytes);
}

std::string UiString::toCodepage(const char* code_page) const {
  return openCodePage(code_page).FromUnicode(view()).value_or("");
}

int UiString::extract(std::span<char16_t> buffer) const {
  const size_t copied = view().copy(buffer.data(), buffer.size());
  if (copied < buffer.size()) buffer[copied] = 0;
  return length();
}

int UiString::find(char16_t unit, int start, int count) const {
  return unicode().indexOf(unit, start, count);
}

int UiString::find(const UiString& text, int start, int count) const {
  return unicode().indexOf(text.unicode(), start, count);
}

int UiString::rfind(char16_t unit, int start, int count) const {
  return unicode().lastIndexOf(unit, start, count);
}

int UiString::rfind(const UiString& text, int start, int count) const {
  return unicode().lastIndexOf(text.unicode(), start, count);
}

int UiString::compare(const UiString& a, const UiString& b, int count) {
  return a.unicode().compare(0, count, b.unicode(), 0, count);
}

int UiString::compareCase(const UiString& a, const UiString& b, int count) {
  return a.unicode().caseCompare(0, count, b.unicode(), 0, count, U_FOLD_CASE_DEFAULT);
}

UiString& UiString::replace(int position, int count, const UiString& text) {
  return edit([&](auto& own) { own.replace(position, count, text.unicode()); });
}

UiString& UiString::appendChar(char16_t unit) {
  return edit([&](auto& own) { own.append(unit); });
}

UiString& UiString::appendCodePoint(char32_t code_point) {
  return edit([&](auto& own) { own.append(static_cast<UChar32>(code_point)); });
}

bool UiString::truncate(int new_length) {
  if (new_length < 0 || new_length >= length()) return false;
  remove(new_length);
  return true;
}

UiString& UiString::setAt(int position, char16_t unit) {
  return edit([&](auto& own) { own.setCharAt(position, unit); });
}

UiString& UiString::substitute(const UiString& old_text, const UiString& new_text) {
  return edit([from = old_text, to = new_text](auto& own) {
    own.findAndReplace(from.unicode(), to.unicode());
  });
}

UiString& UiString::lower() {
  return edit([](auto& own) { own.toLower(); });
}

UiString& UiString::upper() {
  return edit([](auto& own) { own.toUpper(); });
}

UiString& UiString::title() {
  return edit([](auto& own) { own.toTitle(nullptr); });
}

UiString& UiString::trim() {
  return edit([](auto& own) { own.trim(); });
}

UiString UiString::mid(int position, int count) const {
  return view().substr(std::clamp(position, 0, length()), std::max(count, 0));
}

UiString UiString::right(int count) const { return mid(length() - std::clamp(count, 0, length())); }

UiString UiString::section(int index, char16_t delimiter) const {
  int position = 0;
  return sectionFrom(index, delimiter, position);
}

UiString UiString::sectionFrom(int index, char16_t delimiter, int& position) const {
  int start = position;
  for (; index > 0; --index) {
    const int found = find(delimiter, start);
    if (found == kNotFound) return {};
    start = found + 1;
  }
  const int found = find(delimiter, start);
  const int field_end = found == kNotFound ? length() : found;
  position = field_end + 1;
  return mid(start, field_end - start);
}

UiString UiString::sectionStripped(int index, char16_t delimiter, char16_t mark) const {
  const UiString field = section(index, delimiter);
  std::u16string stripped;
  for (int i = 0; i < field.length(); ++i) {
    if (field[i] != mark) {
      stripped += field[i];
    } else if (field[i + 1] == mark) {
      stripped += field[++i];
    }
  }
  return stripped;
}

int UiString::nthUnit(char16_t unit, int n) const {
  const int step = n > 0 ? 1 : -1;
  int position = n > 0 ? 0 : length() - 1;
  for (; position >= 0 && position < length(); position += step) {
    if (at(position) == unit && (n -= step) == 0) break;
  }
  return position;
}

UiString UiString::afterChar(char16_t unit, int n) const {
  return n == 0 ? UiString() : mid(nthUnit(unit, n) + 1);
}

UiString UiString::beforeChar(char16_t unit, int n) const {
  return n == 0 ? UiString() : left(nthUnit(unit, n));
}

UiString& UiString::format(const char16_t* pattern, ...) {
  va_list arguments;
  va_start(arguments, pattern);
  const std::string formatted = uivformat(UiCString(pattern).text(), arguments);
  va_end(arguments);
  return *this = fromUtf8(formatted);
}

std::ostream& operator<<(std::ostream& stream, const UiString& text) {
  return stream << text.toUtf8();
}
