/*
 * Packs children under a caption that interrupts the top border, and keeps one radio button
 * checked at a time. Measuring adds the caption's height to what the packer needs, and layout()
 * moves the children down to match. Painting goes from the background to the border to the
 * caption, and each step covers part of the one before. An empty caption takes no room and leaves
 * the border whole.
 */
#include "gui/widgets/group_box.h"

#include <algorithm>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/widgets/control.h"
#include "gui/widgets/mark_buttons.h"

namespace {

constexpr int kCaptionIndent = 8;   // from the window's edge to the gap in the border
constexpr int kCaptionMargin = 4;   // from the gap's end to the text
constexpr int kCaptionLeading = 2;  // above the text, and below it
// Also the height of the gap, which has to erase the whole top line.
constexpr int kBorderWidth = 2;

// An outline whose corners are cut off.
void drawChamfered(UiDC& dc, const UiRectangle& box, int cut) {
  const int right = box.right() - 1;
  const int bottom = box.bottom() - 1;
  // Nine points for eight corners: the last repeats the first and closes the line. A 10 by 10 box
  // at the origin with a cut of 2 starts with (2,0), (7,0), (9,2).
  const UiPoint outline[] = {{box.x + cut, box.y},  {right - cut, box.y},  {right, box.y + cut},
                             {right, bottom - cut}, {right - cut, bottom}, {box.x + cut, bottom},
                             {box.x, bottom - cut}, {box.x, box.y + cut},  {box.x + cut, box.y}};
  dc.drawLines(outline);
}

}  // namespace

UI_DEFINE_CLASS(UiGroupBox, UiPacker, on<&UiGroupBox::onRadioChecked>(SEL_RADIO_CHECKED));

UiGroupBox::UiGroupBox(UiComposite* parent, const UiString& text, uint32_t options,
                       const UiRectangle& bounds, const UiPadding& padding, int h_spacing,
                       int v_spacing)
    : UiPacker(parent, options, bounds, padding, h_spacing, v_spacing),
      label_(text),
      font_(getApp()->getNormalFont()),
      text_color_(getApp()->getForeColor()) {
  // For a thin line border_ is also the size of the cut corners in drawBackground(), so 2 gives
  // them their slant.
  if (hasOption(FRAME_LINE) && !hasOption(FRAME_THICK)) {
    border_ = kBorderWidth;
    colors_.border = colors_.shadow;
  }
}

void UiGroupBox::setFont(UiFont* font) {
  changeLayout(font_, uiRequireFont(*this, font));
  if (hasFlag(FLAG_CREATED)) font_->create();
}

void UiGroupBox::create() {
  UiPacker::create();
  font_->create();
}

void UiGroupBox::detach() {
  UiPacker::detach();
  font_->detach();
}

void UiGroupBox::enable() {
  // Tested before the base call, while the flag still tells the old state; the caption's colours
  // depend on it.
  if (!hasFlag(FLAG_ENABLED)) updateArea();
  UiPacker::enable();
}

void UiGroupBox::disable() {
  if (hasFlag(FLAG_ENABLED)) updateArea();
  UiPacker::disable();
}

void UiGroupBox::onRadioChecked(const UiMessage& message) {
  for (UiWindow* child : children()) {
    // Goes to the direct children alone, so buttons inside a nested container are not reached from
    // here.
    if (child != message.sender) child->handle(message.sender, uiSelector(SEL_RADIO_UNCHECK));
  }
}

int UiGroupBox::captionHeight() const {
  // A font 13 high gives 13 + 2 * 2 = 17.
  return label_.empty() ? 0 : font_->getFontHeight() + 2 * kCaptionLeading;
}

// The choices never wrap.
int UiGroupBox::measureWidth(UiSizeQuery query) {
  const UiChildWidths asked(*this, query);
  const UiChildWidths unwrapped(*this);
  // Radio buttons are counted at their default width even when the minimum is asked for.
  const int packed = packedWidth([&](UiWindow& child) {
    return (child.isMemberOf(UiRadioButton::metaClass) ? unwrapped : asked).counted(child);
  });
  if (label_.empty()) return packed;
  // A text 60 wide needs 76, just enough for the gap that drawCaption() clears from 8 to 76.
  return std::max(packed, font_->getTextWidth(label_) + 2 * kCaptionIndent);
}

int UiGroupBox::measureHeight(int width, UiSizeQuery /*query*/) {
  return UiPacker::measureHeight(width, UiSizeQuery::kDefault) + captionHeight();
}

// The caption stands in for the top border.
void UiGroupBox::layout() {
  packChildren(contentArea().shrunk({.top = label_.empty() ? 0 : captionHeight() - border_}));
}

void UiGroupBox::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  // Puts the border halfway up the capitals: an ascent of 12 gives 8, while the text spans 2 to
  // its baseline at 14.
  const int top = label_.empty() ? 0 : font_->getFontAscent() / 2 + kCaptionLeading;
  const UiRectangle box = area().shrunk({.top = top});
  if (getFrameStyle() == FRAME_LINE) {
    dc.setForeground(colors_.border);
    drawChamfered(dc, box, border_);
  } else {
    drawFrame(dc, box);
  }
  if (!label_.empty()) drawCaption(dc, top);
}

void UiGroupBox::drawCaption(UiDC& dc, int border_top) {
  UiRectangle gap{kCaptionIndent, border_top, font_->getTextWidth(label_) + 2 * kCaptionMargin,
                  kBorderWidth};
  if (hasOption(GROUPBOX_CAPTION_RIGHT)) gap.x = width_ - kCaptionIndent - gap.w;
  // Tested last, so centring wins when both bits are set. In a window 200 wide a gap of 68 starts
  // at 66 centred, or at 124 on the right.
  if (hasOption(GROUPBOX_CAPTION_CENTER)) gap.x = (width_ - gap.w) / 2;
  dc.fillRectangle(gap, back_color_);

  const int x = gap.x + kCaptionMargin;
  const int baseline = font_->getFontAscent() + kCaptionLeading;
  const bool enabled = hasFlag(FLAG_ENABLED);
  dc.setTextFont(font_);
  // The light copy goes down first, one pixel right and below, so that the darker text covers it
  // and looks engraved.
  if (!enabled) {
    dc.setForeground(colors_.hilite);
    dc.drawText(x + 1, baseline + 1, label_);
  }
  dc.setForeground(enabled ? text_color_ : colors_.shadow);
  dc.drawText(x, baseline, label_);
}

void UiGroupBox::save(UiStream& stream) const {
  UiPacker::save(stream);
  stream.save(label_, font_, text_color_);
}

void UiGroupBox::load(UiStream& stream) {
  UiPacker::load(stream);
  stream.load(label_, font_, text_color_);
}
