/*
 * Keeps a value and a total and draws their ratio as a bar or a dial. Pixels, angles and the
 * percentage all come from done, which relies on the value being no greater than the total; the
 * setters and load keep it so. A change of value repaints, through the theme if it can do it,
 * while a change of style, font or thickness also affects the layout. Painting likewise asks the
 * theme first and falls back on drawBackground.
 */
#include "gui/widgets/progress_bar.h"

#include <algorithm>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/theme.h"
#include "gui/widgets/control.h"

namespace {

constexpr int kUsualDialSize = 60;
// Sizes are taken from this and not from the current text, so they do not change as the value
// grows.
constexpr char16_t kWidestText[] = u"100%";
constexpr int kTextMargin = 3;  // above and below

// Arc angles are in 64ths of a degree, so a quarter turn is 5760.
constexpr int degrees(int count) { return 64 * count; }

}  // namespace

UI_DEFINE_CLASS(UiProgressBar, UiFrame, on<&UiProgressBar::onCmdSetValue>(SEL_COMMAND, ID_SETVALUE),
                on<&UiProgressBar::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
                on<&UiProgressBar::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE),
                on<&UiProgressBar::onCmdSetIntRange>(SEL_COMMAND, ID_SETINTRANGE));

UiProgressBar::UiProgressBar(UiComposite* parent, UiObject* target, UiMessageId message,
                             uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding),
      font_(getApp()->getNormalFont()),
      track_color_(getApp()->getBackColor()) {
  target_ = target;
  message_ = message;
  back_color_ = track_color_;
  // Chosen here only. A bar that setProgressStyle turns into a dial later keeps the size it had.
  if (hasOption(PROGRESSBAR_DIAL)) bar_size_ = kUsualDialSize;
}

void UiProgressBar::create() {
  UiFrame::create();
  font_->create();
}

void UiProgressBar::detach() {
  UiFrame::detach();
  font_->detach();
}

void UiProgressBar::setProgress(uint32_t value) {
  // The old value is kept for the theme, which is given both.
  const uint32_t old_value = std::exchange(value_, std::min(value, total_));
  if (value_ == old_value) return;
  if (suitsTheme() && getApp()->getTheme()->updateProgress(*this, value_, old_value)) return;
  updateArea(value_ == 0 ? area() : interior());
}

void UiProgressBar::increment(uint32_t amount) {
  // The amount is cut to what is left before adding, so the sum cannot wrap round. At 90 of 100,
  // any amount above 10 adds 10.
  setProgress(value_ + std::min(amount, total_ - value_));
}

void UiProgressBar::setTotal(uint32_t total) {
  range_.second = std::max(range_.second, total);
  // A smaller total pulls the value down with it: 80 of 100 becomes 50 of 50. A larger one leaves
  // the value, so 50 of 100 becomes 50 of 200, or 25%.
  value_ = std::min(value_, total);
  changeLook(total_, total);
}

void UiProgressBar::onCmdSetIntRange(const UiMessage& message) {
  const auto& [low, high] = message.as<uint32_t[2]>();
  // Touches neither value nor total, so nothing needs repainting.
  range_ = {low, high};
}

void UiProgressBar::setProgressStyle(uint32_t style) {
  if (!replaceOptions(PROGRESSBAR_STYLE_MASK, style)) return;
  recalc();
  updateArea();
}

void UiProgressBar::setBarSize(int size) {
  if (size <= 0) uifatal("%s::setBarSize: zero or negative barsize specified.\n", getClassName());
  changeLayout(bar_size_, size);
}

void UiProgressBar::setFont(UiFont* font) {
  changeLayout(font_, uiRequireFont(*this, font));
  // A widget that already exists will not pass through create again for this font, so the font is
  // created here.
  if (hasFlag(FLAG_CREATED)) font_->create();
}

int UiProgressBar::getDefaultWidth() {
  // Along its length a bar asks for a single pixel; the real length is up to the layout or the
  // bounds.
  if (!hasOption(PROGRESSBAR_VERTICAL | PROGRESSBAR_DIAL)) return 1 + insets().horizontal();
  const int text = hasOption(PROGRESSBAR_PERCENTAGE) ? font_->getTextWidth(kWidestText) : 0;
  return std::max(bar_size_, text) + insets().horizontal();
}

int UiProgressBar::getDefaultHeight(int /*width*/) {
  if (hasOption(PROGRESSBAR_VERTICAL) && !hasOption(PROGRESSBAR_DIAL)) {
    return 1 + insets().vertical();
  }
  // A font height of 14 asks for 14 + 2 * 3 = 20, which outweighs a bar size of 5.
  const int text = hasOption(PROGRESSBAR_PERCENTAGE) ? font_->getFontHeight() + 2 * kTextMargin : 0;
  return std::max(bar_size_, text) + insets().vertical();
}

int UiProgressBar::done(int whole) const {
  // The product is formed in 64 bits because a large value times a width overflows 32. The result
  // is rounded down: 1 of 3 over 200 pixels gives 66. The test for 0 also keeps the division
  // valid.
  return total_ == 0 ? whole : int64_t{whole} * value_ / total_;
}

// Rounding down means 100% appears only when all is done: 299 of 300 reads 99%.
UiString UiProgressBar::percentageText() const { return UiString::fromInt(done(100)) + u'%'; }

void UiProgressBar::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (suitsTheme() && getApp()->getTheme()->drawProgressBar(dc, *this)) return;
  drawBackground(dc, rectangle);
}

void UiProgressBar::drawBackground(UiDC& dc, const UiRectangle& /*rectangle*/) {
  drawFrame(dc, area());
  dc.setTextFont(font_);
  hasOption(PROGRESSBAR_DIAL) ? drawDial(dc) : drawBar(dc);
}

void UiProgressBar::drawBar(UiDC& dc) {
  const UiRectangle room = interior();
  const bool vertical = hasOption(PROGRESSBAR_VERTICAL);
  const int length = vertical ? room.h : room.w;
  const int filled = done(length);
  const int left = length - filled;

  // Draws one of the two parts, where `without` is what to cut from the room. The text is placed
  // by the whole widget and drawn once per part, clipped to it, so a letter across the boundary
  // changes colour there.
  const auto draw_part = [&](const UiPadding& without, UiColor color, UiColor text_color) {
    const UiRectangle part = room.shrunk(without);
    if (part.empty()) return;
    dc.fillRectangle(part, color);
    if (!hasOption(PROGRESSBAR_PERCENTAGE)) return;
    const UiString text = percentageText();
    const UiClipScope clip(dc, part);
    dc.setForeground(text_color);
    dc.drawText((width_ - font_->getTextWidth(text)) / 2,
                (height_ - font_->getFontHeight()) / 2 + font_->getFontAscent(), text);
  };
  // At 30% of 200 pixels, filled is 60 and left is 140: this part loses 140 on the right and the
  // next one 60 on the left. A vertical bar loses its top here, so it fills from the bottom.
  draw_part(vertical ? UiPadding{.top = left} : UiPadding{.right = left}, fill_color_,
            text_on_fill_color_);
  draw_part(vertical ? UiPadding{.bottom = filled} : UiPadding{.left = filled}, track_color_,
            text_color_);
}

void UiProgressBar::drawDial(UiDC& dc) {
  dc.fillRectangle(interior(), colors_.base);
  const UiRectangle room = contentArea();
  const int size = std::min(room.w, room.h) - 1;
  if (size <= 0) return;
  const int x = room.x + (room.w - size) / 2;
  const int y = room.y + (room.h - size) / 2;

  const auto pie = [&](UiColor color, int extent) {
    dc.setForeground(color);
    if (extent != 0) dc.fillArc(x, y, size, size, degrees(90), extent);
  };
  // Both pies start at the top. At 25% the fill turns 5760 clockwise, as its extent is negative,
  // and the track 17280 the other way, so they meet at the right.
  const int filled = done(degrees(360));
  pie(track_color_, degrees(360) - filled);
  pie(fill_color_, -filled);

  const auto rim = [&](UiColor color, UiPoint shift, int start, int extent) {
    dc.setForeground(color);
    dc.drawArc(x + shift.x, y + shift.y, size, size, degrees(start), degrees(extent));
  };
  // The arcs moved one pixel inwards come first, so the outer shadow and highlight drawn after
  // them win where they touch.
  rim(colors_.border, {1, 0}, 90, 45);
  rim(colors_.border, {0, 1}, 135, 45);
  rim(colors_.base, {-1, 0}, 270, 45);
  rim(colors_.base, {0, -1}, 315, 45);
  rim(colors_.shadow, {}, 45, 180);
  rim(colors_.hilite, {}, 225, 180);

  // The text stands in the lower half, inverted so that it shows on both colours.
  constexpr int kTextDrop = 5;
  const int lower_half_width = 11 * size / 16;
  // Tested with the widest text, so the percentage does not come and go with the value. A dial of
  // size 64 leaves 11 * 64 / 16 = 44 pixels across and 32 for the height.
  if (!hasOption(PROGRESSBAR_PERCENTAGE) || font_->getTextWidth(kWidestText) > lower_half_width ||
      font_->getFontHeight() > size / 2) {
    return;
  }
  const UiString text = percentageText();
  dc.setForeground(kUiWhite);
  dc.setFunction(BLT_XOR);
  dc.drawText(x + size / 2 - font_->getTextWidth(text) / 2,
              y + size / 2 + font_->getFontAscent() + kTextDrop, text);
  // Later drawing with this dc would still invert if the function were not put back.
  dc.setFunction(BLT_COPY);
}

void UiProgressBar::save(UiStream& stream) const {
  UiFrame::save(stream);
  stream.save(value_, total_, bar_size_, font_, track_color_, fill_color_, text_color_,
              text_on_fill_color_);
}

void UiProgressBar::load(UiStream& stream) {
  UiFrame::load(stream);
  stream.load(value_, total_, bar_size_, font_, track_color_, fill_color_, text_color_,
              text_on_fill_color_);
  // A value above the total would make done return more than the whole and let the subtraction in
  // increment wrap round.
  value_ = std::min(value_, total_);
}
