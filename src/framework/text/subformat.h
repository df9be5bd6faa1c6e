// The subformats, each of which turns the argument of one placeholder into text.
#pragma once

#include <vector>

#include "framework/text/variant.h"

namespace Processor {

// One field of a placeholder. It remembers which units were quoted or came from an argument, so
// that a '|' in a file name cannot pass for the syntax of a choice.
class PatternField {
 public:
  void Append(char16_t unit, bool literal) {
    text_.append(unit);
    literal_.push_back(literal);
  }

  const String& text() const { return text_; }
  bool IsLiteral(int32_t index) const { return literal_[index]; }
  // The leading decimal number; 0 without one.
  int64_t Number() const;

 private:
  String text_;
  std::vector<bool> literal_;
};

struct PlaceholderFields {
  PatternField argument;
  PatternField type;
  PatternField style;
  PatternField extra;
};

using Subformat = String (*)(const Variant& argument, const PlaceholderFields& fields);

// Null for an unknown type.
Subformat FindSubformat(const String& type);

// For a placeholder without a type.
String SubformatSimple(const Variant& argument, const PlaceholderFields& fields);

String SubformatChoice(const Variant& argument, const PlaceholderFields& fields);
String SubformatConcord(const Variant& argument, const PlaceholderFields& fields);
String SubformatEllipsis(const Variant& argument, const PlaceholderFields& fields);
String SubformatPathEllipsis(const Variant& argument, const PlaceholderFields& fields);

}  // namespace Processor
