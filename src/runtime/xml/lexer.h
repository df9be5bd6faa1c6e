// Cuts XML text into tokens, and normalises its white space.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/xml/document.h"

enum class XmlToken {
  kEnd,
  kError,
  kStartTag,  // "<name"
  kTagEnd,    // ">"
  kEmptyEnd,  // "/>"
  kEndTag,    // "</name"
  kAttributeName,
  kValueStart,  // '="'
  kText,
  kBinaryMagic,  // Nothing beyond it has been taken from the file.
};

class XmlLexer {
 public:
  explicit XmlLexer(i_file& file) : file_(file) {}

  XmlToken Next();

  // Of the last token.
  const std::string& name() const { return name_; }
  const Processor::String& text() const { return text_; }
  XmlPosition position() const { return token_start_; }

 private:
  enum class Context { kStart, kContent, kCdata, kTag, kValue };
  enum class Space { kNormal, kPending, kSuppressed };
  // Nothing when the input that was passed over makes no token.
  using Scanned = std::optional<XmlToken>;

  static constexpr int kEndOfInput = -1;

  Scanned Scan();
  Scanned ScanStart();
  Scanned ScanContent();
  Scanned ScanMarkup();
  Scanned ScanCdata();
  Scanned ScanTag();
  Scanned ScanValue();
  Scanned ScanCharacterData();
  Scanned SkipThrough(std::string_view terminator);
  XmlToken PendingSpace();
  XmlToken EnterTag(XmlToken token, Space space);

  void TakeName();
  std::optional<char32_t> TakeReference();
  std::optional<char32_t> TakeCharacter();

  int Peek(size_t ahead = 0);
  bool StartsWith(std::string_view bytes);
  bool Take(std::string_view bytes);
  void Advance(size_t count = 1);
  bool Refill(size_t count);

  i_file& file_;
  std::string buffer_;
  size_t cursor_ = 0;
  bool exhausted_ = false;
  XmlPosition here_;
  XmlPosition token_start_;

  Context context_ = Context::kStart;
  Space space_ = Space::kSuppressed;
  int quote_ = 0;  // The one that ends the present value.
  std::string name_;
  Processor::String text_;
};
