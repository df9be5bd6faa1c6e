#include "runtime/xml/lexer.h"

#include <unicode/utf8.h>

#include <charconv>

#include "runtime/xml/binary_form.h"
#include "runtime/xml/text_form.h"

namespace {

using enum XmlToken;

constexpr size_t kReadSize = 1024;
constexpr int kTabWidth = 8;

bool IsSpace(int byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

bool IsNameStart(int byte) { return IsXmlNameStart(byte); }
bool IsNamePart(int byte) { return IsXmlNamePart(byte); }

}  // namespace

XmlToken XmlLexer::Next() {
  for (;;) {
    token_start_ = here_;
    if (const Scanned token = Scan()) return *token;
  }
}

XmlLexer::Scanned XmlLexer::Scan() {
  switch (context_) {
    case Context::kStart:
      return ScanStart();
    case Context::kContent:
      return ScanContent();
    case Context::kCdata:
      return ScanCdata();
    case Context::kTag:
      return ScanTag();
    case Context::kValue:
      return ScanValue();
  }
  return kError;
}

XmlLexer::Scanned XmlLexer::ScanStart() {
  context_ = Context::kContent;
  while (buffer_.size() < kBxmlMagic.size() && Refill(kBxmlMagic.size() - buffer_.size())) continue;
  if (Take(kBxmlMagic)) return kBinaryMagic;
  Take(kByteOrderMark);
  return std::nullopt;
}

XmlLexer::Scanned XmlLexer::ScanContent() {
  if (Peek() == kEndOfInput) return kEnd;
  return Peek() == '<' ? ScanMarkup() : ScanCharacterData();
}

XmlLexer::Scanned XmlLexer::ScanMarkup() {
  if (Take("<!--")) return SkipThrough("-->");
  if (Take("<?")) return SkipThrough("?>");
  if (Peek(1) == '/' && IsNameStart(Peek(2))) {
    Advance(2);
    return EnterTag(kEndTag, Space::kNormal);
  }
  if (!IsNameStart(Peek(1)) && !StartsWith(kCdataStart)) return kError;
  if (space_ == Space::kPending) return PendingSpace();
  if (Take(kCdataStart)) {
    context_ = Context::kCdata;
    space_ = Space::kNormal;
    return std::nullopt;
  }
  Advance();
  return EnterTag(kStartTag, Space::kSuppressed);
}

XmlToken XmlLexer::PendingSpace() {
  text_ = u" ";
  space_ = Space::kNormal;
  return kText;
}

XmlToken XmlLexer::EnterTag(XmlToken token, Space space) {
  TakeName();
  context_ = Context::kTag;
  space_ = space;
  return token;
}

XmlLexer::Scanned XmlLexer::SkipThrough(std::string_view terminator) {
  for (; !Take(terminator); Advance()) {
    if (Peek() == kEndOfInput) return kEnd;
    if (Peek() < ' ' && !IsSpace(Peek())) return kError;
  }
  return std::nullopt;
}

XmlLexer::Scanned XmlLexer::ScanCdata() {
  text_.remove();
  while (!Take(kCdataEnd)) {
    if (Take("\r")) continue;
    const auto character = TakeCharacter();
    if (!character) return kError;
    text_.append(static_cast<UChar32>(*character));
  }
  context_ = Context::kContent;
  return kText;
}

XmlLexer::Scanned XmlLexer::ScanTag() {
  if (IsSpace(Peek())) {
    Advance();
    return std::nullopt;
  }
  if (IsNameStart(Peek())) return EnterTag(kAttributeName, space_);
  if (Take(">")) {
    context_ = Context::kContent;
    return kTagEnd;
  }
  if (Take("/>")) {
    context_ = Context::kContent;
    space_ = Space::kNormal;
    return kEmptyEnd;
  }
  if (!Take("=")) return kError;
  while (IsSpace(Peek())) Advance();
  quote_ = Peek();
  if (!Take("\"") && !Take("'")) return kError;
  context_ = Context::kValue;
  space_ = Space::kSuppressed;
  return kValueStart;
}

XmlLexer::Scanned XmlLexer::ScanValue() {
  if (Peek() != quote_) return Peek() == '<' ? kError : ScanCharacterData();
  Advance();
  quote_ = 0;
  context_ = Context::kTag;
  space_ = Space::kSuppressed;
  return std::nullopt;
}

// One white space, one reference or one run of plain characters.
XmlLexer::Scanned XmlLexer::ScanCharacterData() {
  if (IsSpace(Peek())) {
    Advance();
    if (space_ == Space::kNormal) space_ = Space::kPending;
    return std::nullopt;
  }
  text_ = space_ == Space::kPending ? u" " : u"";
  space_ = Space::kNormal;
  const bool reference = Peek() == '&';
  do {
    const auto character = reference ? TakeReference() : TakeCharacter();
    if (!character) return kError;
    text_.append(static_cast<UChar32>(*character));
  } while (!reference && Peek() > ' ' && Peek() != '&' && Peek() != '<' && Peek() != quote_);
  return kText;
}

void XmlLexer::TakeName() {
  for (name_.clear(); IsNamePart(Peek()); Advance()) name_ += static_cast<char>(Peek());
}

std::optional<char32_t> XmlLexer::TakeReference() {
  static constexpr std::pair<std::string_view, char32_t> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
  for (const auto& [entity, character] : kEntities) {
    if (Take(entity)) return character;
  }
  if (!Take("&#")) return std::nullopt;
  const int radix = Take("x") ? 16 : 10;
  std::string digits;
  for (; IsNamePart(Peek()); Advance()) digits += static_cast<char>(Peek());
  uint32_t value = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, value, radix);
  if (error != std::errc() || end != last || !IsXmlCharacter(value) || !Take(";")) {
    return std::nullopt;
  }
  return value;
}

// A failure is reported at the offending byte, not at the start of its token.
std::optional<char32_t> XmlLexer::TakeCharacter() {
  Peek(U8_MAX_LENGTH - 1);
  const auto bytes = TextBytes(std::string_view(buffer_).substr(cursor_, U8_MAX_LENGTH));
  size_t length = 0;
  UChar32 character = U_SENTINEL;
  if (!bytes.empty()) U8_NEXT(bytes.data(), length, bytes.size(), character);
  if ((character < ' ' && !IsSpace(character)) || !IsXmlCharacter(character)) {
    token_start_ = here_;
    return std::nullopt;
  }
  Advance(length);
  return character;
}

int XmlLexer::Peek(size_t ahead) {
  while (cursor_ + ahead >= buffer_.size()) {
    if (!Refill(kReadSize)) return kEndOfInput;
  }
  return static_cast<uint8_t>(buffer_[cursor_ + ahead]);
}

bool XmlLexer::StartsWith(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (Peek(i) != static_cast<uint8_t>(bytes[i])) return false;
  }
  return true;
}

bool XmlLexer::Take(std::string_view bytes) {
  if (!StartsWith(bytes)) return false;
  Advance(bytes.size());
  return true;
}

void XmlLexer::Advance(size_t count) {
  for (; count > 0; --count) {
    const char byte = buffer_[cursor_++];
    if (byte == '\n') {
      here_ = {.line = here_.line + 1};
    } else {
      here_.column += byte == '\t' ? kTabWidth - (here_.column - 1) % kTabWidth : 1;
    }
  }
}

bool XmlLexer::Refill(size_t count) {
  if (exhausted_) return false;
  uint8_t bytes[kReadSize];
  const size_t got = file_.Read({bytes, count});
  buffer_.erase(0, std::exchange(cursor_, 0));
  buffer_ += BytesAsText({bytes, got});
  exhausted_ = got == 0;
  return !exhausted_;
}
