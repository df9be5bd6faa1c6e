/*
 * Hands a font's description to the graphics layer in create(), measures text through the
 * resulting object and cuts texts to a given width. Only the description goes to a stream. Before
 * create() texts measure 0, so uiFitText() then returns them whole for a width of 0 or more.
 */
#include "gui/toolkit/font.h"

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/toolkit/app.h"

UI_DEFINE_CLASS(UiFont, UiId);

void UiFont::setFontDesc(const UiFontDesc& description) {
  if (isCreated())
    uifatal("%s::setFontDesc: trying to change font after creation.\n", getClassName());
  description_ = description;
}

int UiFont::getTextWidth(const char16_t* text, int length) const {
  if (!back_end_ || length <= 0) return 0;
  return back_end_->getTextWidth16({text, static_cast<size_t>(length)});
}

void UiFont::create() {
  if (isCreated()) return;
  back_end_ = grCreateFont(description_.face.toUtf8(), description_.size,
                           description_.hints & FONTHINT_FIXED_PITCH, description_.weight,
                           getApp()->getDisplayMode().hasManyColors());
}

void UiFont::save(UiStream& stream) const {
  UiId::save(stream);
  const auto& [face, size, weight, slant, encoding, set_width, hints] = description_;
  stream.save(face, size, weight, slant, encoding, set_width, hints);
}

void UiFont::load(UiStream& stream) {
  UiId::load(stream);
  auto& [face, size, weight, slant, encoding, set_width, hints] = description_;
  stream.load(face, size, weight, slant, encoding, set_width, hints);
}

UiFittedText uiFitText(const UiString& text, const UiFont& font, int width, bool with_ellipsis) {
  if (const int whole = font.getTextWidth(text); whole <= width) return {text, whole};

  const UiString ellipsis = with_ellipsis ? u"..." : u"";
  const int ellipsis_width = font.getTextWidth(ellipsis);
  int length = 1;
  // Binary search: `length` starts at 1 unmeasured, which keeps the first character. Rounding
  // `probe` up makes the search advance: with 4 and 5 it tries 5, while rounding down would try 4
  // forever.
  for (int longest = text.length(); length < longest;) {
    const int probe = (length + longest + 1) / 2;
    if (font.getTextWidth(text.text(), probe) < width - ellipsis_width) {
      length = probe;
    } else {
      longest = probe - 1;
    }
  }
  // A cut in front of a space drops the spaces before it too: "ab  cd" cut at 3 keeps "ab".
  if (text[length] == u' ') {
    while (length > 1 && text[length - 1] == u' ') --length;
  }
  const UiString kept = text.left(length);
  return {kept + ellipsis, font.getTextWidth(kept) + ellipsis_width, true};
}
