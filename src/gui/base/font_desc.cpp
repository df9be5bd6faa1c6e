#include "gui/base/font_desc.h"

#include <cmath>

namespace {

// Reads from `position` to the next blank outside brackets, and drops the outermost brackets.
UiString takeField(const UiString& text, int& position) {
  UiString field;
  for (int depth = 0; position < text.length();) {
    const char16_t unit = text[position++];
    if (unit == u' ' && depth == 0) break;
    if (unit == u'[' && depth++ == 0) continue;
    if (unit == u']' && depth > 0 && --depth == 0) {
      ++position;
      break;
    }
    field += unit;
  }
  return field;
}

// Reads back every value that the text form writes, so unsigned ones above the signed range too.
uint32_t unsignedField(const UiString& text) {
  const double value = std::trunc(text.toDouble());
  if (!(std::abs(value) <= UINT32_MAX)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(value));
}

}  // namespace

UiString uiUnparseFontDesc(const UiFontDesc& description) {
  const auto& [face, size, weight, slant, encoding, set_width, hints] = description;
  return u'[' + face +
         UiString().format(u"] %d %u %u %u %u %u", size, weight, slant, encoding, set_width, hints);
}

std::optional<UiFontDesc> uiParseFontDesc(const UiString& text) {
  int position = 0;
  UiFontDesc description;
  description.face = takeField(text, position).left(UiFontDesc::kLongestFace);
  if (description.face.empty()) return std::nullopt;

  description.size = takeField(text, position).toInt();
  for (uint32_t* number : {&description.weight, &description.slant, &description.encoding,
                           &description.set_width, &description.hints}) {
    *number = unsignedField(takeField(text, position));
  }
  return description;
}
