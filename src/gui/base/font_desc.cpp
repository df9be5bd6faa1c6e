#include "gui/base/font_desc.h"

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
    *number = takeField(text, position).toInt();
  }
  return description;
}
