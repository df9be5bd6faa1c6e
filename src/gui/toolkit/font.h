// Fonts: a description and, once created, the graphics layer's font that measures and draws.
#pragma once

#include <memory>
#include <string_view>

#include "gui/base/font_desc.h"
#include "gui/graphics/font.h"
#include "gui/toolkit/resource.h"

class UiFont : public UiId {
  UI_CLASS(UiFont);

 public:
  UiFont(UiApp* app, UiFontDesc description) : UiId(app), description_(std::move(description)) {}
  UiFont(UiApp* app, const UiString& face, int points = 0, uint32_t weight = 0, uint32_t slant = 0)
      : UiFont(app, {face, points * UiFontDesc::kUnitsPerPoint, weight, slant}) {}

  const UiFontDesc& getFontDesc() const { return description_; }
  // Only while the font is not created.
  void setFontDesc(const UiFontDesc& description);

  // 1, 1 and 0 until the font is created.
  int getFontHeight() const { return back_end_ ? back_end_->getHeight() : 1; }
  int getFontAscent() const { return back_end_ ? back_end_->getAscent() : 1; }
  int getTextWidth(const char16_t* text, int length) const;
  int getTextWidth(const UiString& text) const { return getTextWidth(text.text(), text.length()); }

  bool isCreated() const override { return back_end_ != nullptr; }
  const GrFont* backEnd() const { return back_end_.get(); }
  void create() override;
  void detach() override { back_end_.reset(); }
  void destroy() override { back_end_.reset(); }

  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  UiFont() = default;

  UiFontDesc description_;
  std::unique_ptr<GrFont> back_end_;
};

struct UiFittedText {
  UiString text;
  int width = 0;
  bool truncated = false;
};
// Shortens a text that is wider than `width`, but keeps at least its first character.
UiFittedText uiFitText(const UiString& text, const UiFont& font, int width,
                       bool with_ellipsis = true);
