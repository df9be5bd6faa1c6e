/*
 * Draws and operates two controls that edit one hue, saturation and value triple: a round dial for
 * hue and saturation, and a strip for value. Both keep the triple in hsv_ and a pre-rendered image
 * in picture_, which is repainted only when its size or a component it shows changes. A press
 * grabs the mouse and sets FLAG_PRESSED, motion then reports SEL_CHANGED, and the shared release
 * handler ends the drag with SEL_COMMAND if FLAG_CHANGED was set. The setters clamp their
 * argument, refresh what is on screen and tell the target nothing, so an owner can call them from
 * its own handlers without causing a loop of reports.
 */
#include "gui/colors/color_wheel.h"

#include <cmath>

#include "gui/base/stream.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/control.h"

namespace {

constexpr uint32_t kPictureOptions = IMAGE_KEEP | IMAGE_OWNED | IMAGE_NODITHER;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
// The spot is 7 pixels wide; the refreshed square adds one pixel on each side.
constexpr int kSpotSquare = 9;
// Arc angles are given in 64ths of a degree, so a quarter turn is 64 * 90 = 5760.
constexpr int degrees(int count) { return 64 * count; }

// Takes hue in degrees and the other two from 0 to 1. The cast cuts off fractions: 0.5 becomes
// 127, and only a full 1.0 reaches 255.
UiColor colorOf(float hue, float saturation, float value) {
  const UiRgb rgb = uihsvtorgb({hue, saturation, value});
  const auto channel = [](float c) { return static_cast<unsigned>(255 * c); };
  return uiRgb(channel(rgb.red), channel(rgb.green), channel(rgb.blue));
}

}  // namespace

// ---- What the two share.

UiHsvControl::UiHsvControl(UiComposite* parent, UiObject* target, UiMessageId message,
                           uint32_t options, const UiRectangle& bounds, const UiPadding& padding,
                           UiPoint picture_size)
    : UiFrame(parent, options, bounds, padding),
      picture_(new UiImage(getApp(), picture_size.x, picture_size.y, kPictureOptions)) {
  setFlag(FLAG_ENABLED);
  target_ = target;
  message_ = message;
}

// The control owns its picture, both the one made in the constructor and one that load has put in
// its place.
UiHsvControl::~UiHsvControl() { delete picture_; }

void UiHsvControl::detach() {
  UiFrame::detach();
  picture_->detach();
}

void UiHsvControl::save(UiStream& stream) const {
  UiFrame::save(stream);
  stream.save(picture_, hsv_[0], hsv_[1], hsv_[2], tip_, help_);
}

void UiHsvControl::load(UiStream& stream) {
  UiFrame::load(stream);
  UiImage* picture = nullptr;
  stream.load(picture, hsv_[0], hsv_[1], hsv_[2], tip_, help_);
  // The old picture is deleted only once the stream has delivered another, so picture_ is never
  // left null by a stream without one.
  if (picture) {
    delete picture_;
    picture_ = picture;
  }
}

// Returns whether the control should act on the press itself: false when it is disabled or the
// target took the event. In the second case the grab stays until the release, but FLAG_PRESSED is
// not set by the callers, so motion is ignored.
bool UiHsvControl::beginPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return false;
  grab();
  return !(target_ && notify(SEL_LEFTBUTTONPRESS, message.data));
}

UiResult UiHsvControl::onLeftButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 1;
  // Read before the flags are cleared below, since it decides whether a final SEL_COMMAND is due.
  // A target that takes the release gets no command.
  const bool changed = hasFlag(FLAG_CHANGED);
  if (grabbed()) ungrab();
  setFlag(FLAG_UPDATE);
  setFlag(FLAG_PRESSED | FLAG_CHANGED, false);
  if (target_ && notify(SEL_LEFTBUTTONRELEASE, message.data)) return 1;
  if (changed) notify(SEL_COMMAND, hsv_);
  return 1;
}

bool UiHsvControl::onQueryTip(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, tip_);
}

bool UiHsvControl::onQueryHelp(const UiMessage& message) {
  return uiAnswerTextQuery(*this, message, help_);
}

// ---- The wheel.

UI_DEFINE_CLASS(UiColorWheel, UiFrame, on<&UiColorWheel::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiColorWheel::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiColorWheel::onMotion>(SEL_MOTION),
                on<&UiColorWheel::onQueryTip>(SEL_UPDATE, ID_QUERY_HINT),
                on<&UiColorWheel::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP));

UiColorWheel::UiColorWheel(UiComposite* parent, UiObject* target, UiMessageId message,
                           uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiHsvControl(parent, target, message, options, bounds, padding, {kDialSize, kDialSize}) {}

UiRectangle UiColorWheel::getDialBounds() const {
  return {dial_at_.x, dial_at_.y, picture_->getWidth(), picture_->getHeight()};
}

// Hue is the angle and saturation the distance from the centre, with hue 0 at the left and 180 at
// the right. In a dial 100 wide, hue 180 at saturation 0.5 lies at x = 0.5 * 50 + 50 = 75, y = 50.
// Adding 0.5 rounds to the nearest pixel.
UiPoint UiColorWheel::spotOf(float hue, float saturation) const {
  const double r = picture_->getWidth() * 0.5;
  const double a = (hue - 180) * kRadiansPerDegree;
  return {static_cast<int>(saturation * r * std::cos(a) + r + 0.5),
          static_cast<int>(saturation * r * std::sin(a) + r + 0.5)};
}

// The inverse of spotOf, with the point relative to the dial's corner: (75, 50) in a dial 100 wide
// gives hue 180 and saturation 0.5. The flag tells whether the point is inside the circle. Outside
// it the hue still follows the angle and saturation stays at 1, so a drag beyond the rim moves the
// spot along the rim.
std::tuple<float, float, bool> UiColorWheel::hueSatAt(UiPoint point) const {
  const double r = picture_->getWidth() * 0.5;
  const double dx = point.x - r;
  const double dy = point.y - r;
  const double d = std::sqrt(dx * dx + dy * dy);
  float hue = 0;
  // The centre has no angle, so its hue is set to 0.
  if (d > 0) hue = static_cast<float>(std::atan2(dy, dx) * kDegreesPerRadian + 180);
  if (d < r) return {hue, static_cast<float>(d / r), true};
  return {hue, 1.0f, false};
}

// Works out every pixel anew from its position and the current value. The corners outside the
// circle get the background colour, as drawBackground does not fill them.
void UiColorWheel::paintDial() {
  const UiColor outside = back_color_;
  for (int y = 0; y < picture_->getHeight(); ++y) {
    for (int x = 0; x < picture_->getWidth(); ++x) {
      const auto [hue, saturation, inside] = hueSatAt({x, y});
      picture_->setPixel(x, y, inside ? colorOf(hue, saturation, hsv_[2]) : outside);
    }
  }
  picture_->render();
}

// Has to be called both before and after spot_ changes, once to wipe the old mark and once to show
// the new one.
void UiColorWheel::updateSpot() {
  updateArea(spot_.x + dial_at_.x - 4, spot_.y + dial_at_.y - 4, kSpotSquare, kSpotSquare);
}

// The dial shows all hues and saturations at once, so a new hue moves the spot but leaves the
// picture alone. The same holds for setSat.
void UiColorWheel::setHue(float hue) {
  hue = std::clamp(hue, 0.0f, 360.0f);
  if (hue == hsv_[0]) return;
  updateSpot();
  hsv_[0] = hue;
  spot_ = spotOf(hsv_[0], hsv_[1]);
  updateSpot();
}

void UiColorWheel::setSat(float saturation) {
  saturation = std::clamp(saturation, 0.0f, 1.0f);
  if (saturation == hsv_[1]) return;
  updateSpot();
  hsv_[1] = saturation;
  spot_ = spotOf(hsv_[0], hsv_[1]);
  updateSpot();
}

void UiColorWheel::setVal(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  if (value == hsv_[2]) return;
  hsv_[2] = value;
  // Value darkens or lightens the entire dial, so here the picture has to be painted again, while
  // the spot stays where it is.
  paintDial();
  updateArea(getDialBounds());
}

void UiColorWheel::moveSpot(UiPoint point) {
  // A press on the spot's own pixel keeps the exact hue and saturation, which would otherwise be
  // replaced by the coarser ones worked out from whole pixels.
  if (point == spot_) return;
  updateSpot();
  const auto [hue, saturation, inside] = hueSatAt(point);
  hsv_[0] = hue;
  hsv_[1] = saturation;
  // Computed back from hue and saturation rather than copied from the point, which may lie outside
  // the dial.
  spot_ = spotOf(hue, saturation);
  updateSpot();
}

int UiColorWheel::getDefaultWidth() { return padding_.horizontal() + 2 * border_ + kDialSize; }

int UiColorWheel::getDefaultHeight(int /*width*/) {
  return padding_.vertical() + 2 * border_ + kDialSize;
}

void UiColorWheel::create() {
  UiFrame::create();
  paintDial();
  picture_->create();
}

// Makes the dial the largest square that fits and centres it. With room for 200 by 120 the dial is
// 120 wide and starts 40 pixels further right.
void UiColorWheel::layout() {
  const int room_w = width_ - padding_.horizontal() - 2 * border_;
  const int room_h = height_ - padding_.vertical() - 2 * border_;
  int size = std::min(room_w, room_h);
  // Keeps the picture at 3 pixels or more, even if the padding and border leave no room or a
  // negative one.
  if (size <= 2) size = 3;
  // Painting is costly, so a layout that only moves the dial keeps the picture.
  if (picture_->getWidth() != size) {
    picture_->resize(size, size);
    paintDial();
  }
  dial_at_ = {padding_.left + border_ + (room_w - size) / 2,
              padding_.top + border_ + (room_h - size) / 2};
  // The spot is held in pixels of the dial and must follow its new size.
  spot_ = spotOf(hsv_[0], hsv_[1]);
  UiWindow::layout();
}

void UiColorWheel::drawBackground(UiDC& dc, const UiRectangle&) {
  const int s = picture_->getWidth();
  const int b = border_;
  const int dx = dial_at_.x;
  const int dy = dial_at_.y;
  dc.setForeground(back_color_);
  // Four rectangles fill what surrounds the dial's square, without painting under the picture.
  dc.fillRectangle(b, b, dx - b, height_ - 2 * b);
  dc.fillRectangle(dx + s, b, width_ - b - dx - s, height_ - 2 * b);
  dc.fillRectangle(dx, b, s, dy - b);
  dc.fillRectangle(dx, dy + s, s, height_ - b - dy - s);
  dc.drawImage(picture_, dx, dy);
  const UiBorderColors& colors = getBorderColors();
  dc.setForeground(colors.border);
  // Four arcs of 45 degrees, each shifted outwards by one pixel, form the outer ring; the two half
  // circles after them form the inner one.
  dc.drawArc(dx + 1, dy, s, s, degrees(90), degrees(45));
  dc.drawArc(dx, dy + 1, s, s, degrees(135), degrees(45));
  dc.setForeground(colors.base);
  dc.drawArc(dx - 1, dy, s, s, degrees(270), degrees(45));
  dc.drawArc(dx, dy - 1, s, s, degrees(315), degrees(45));
  dc.setForeground(colors.shadow);
  dc.drawArc(dx, dy, s, s, degrees(45), degrees(180));
  dc.setForeground(colors.hilite);
  dc.drawArc(dx, dy, s, s, degrees(225), degrees(180));
  dc.setForeground(kUiWhite);
  // A black disc on a larger white one stays visible on any colour. It comes after the rings, as
  // it can overlap them at full saturation.
  dc.fillArc(spot_.x + dx - 3, spot_.y + dy - 3, 7, 7, 0, degrees(360));
  dc.setForeground(kUiBlack);
  dc.fillArc(spot_.x + dx - 2, spot_.y + dy - 2, 5, 5, 0, degrees(360));
  drawFrame(dc, area());
}

UiResult UiColorWheel::onLeftButtonPress(const UiMessage& message) {
  if (!beginPress(message)) return 1;
  const UiEvent& event = message.event();
  moveSpot({event.windowX - dial_at_.x, event.windowY - dial_at_.y});
  notify(SEL_CHANGED, hsv_);
  setFlag(FLAG_UPDATE, false);
  // Set even if the spot did not move, so a plain click on the dial also ends in SEL_COMMAND.
  setFlag(FLAG_PRESSED | FLAG_CHANGED);
  return 1;
}

UiResult UiColorWheel::onMotion(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!hasFlag(FLAG_PRESSED)) return 0;
  const UiEvent& event = message.event();
  moveSpot({event.windowX - dial_at_.x, event.windowY - dial_at_.y});
  notify(SEL_CHANGED, hsv_);
  setFlag(FLAG_CHANGED);
  return 1;
}

// ---- The bar.

UI_DEFINE_CLASS(UiColorBar, UiFrame, on<&UiColorBar::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&UiColorBar::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&UiColorBar::onMotion>(SEL_MOTION),
                on<&UiColorBar::onQueryTip>(SEL_UPDATE, ID_QUERY_HINT),
                on<&UiColorBar::onQueryHelp>(SEL_UPDATE, ID_QUERY_HELP));

// The picture starts as a single pixel; layout gives it the size of the strip.
UiColorBar::UiColorBar(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                       const UiRectangle& bounds, const UiPadding& padding)
    : UiHsvControl(parent, target, message, options, bounds, padding, {1, 1}) {}

// The 2 pixels beyond border and padding are taken by the double sunken frame. The default sizes
// and layout allow 4 for both sides together.
UiRectangle UiColorBar::getStripBounds() const {
  return {border_ + padding_.left + 2, border_ + padding_.top + 2, picture_->getWidth(),
          picture_->getHeight()};
}

// Shows the current hue and saturation at every value: brightest at the top of a vertical bar, or
// at the right of a horizontal one.
void UiColorBar::paintStrip() {
  const int w = picture_->getWidth();
  const int h = picture_->getHeight();
  // A strip only one pixel long is left unpainted, as the division by length minus one would be by
  // zero.
  if (vertical() && h > 1) {
    for (int y = 0; y < h; ++y) {
      const UiColor color = colorOf(hsv_[0], hsv_[1], 1 - static_cast<float>(y) / (h - 1));
      for (int x = 0; x < w; ++x) picture_->setPixel(x, y, color);
    }
  } else if (!vertical() && w > 1) {
    for (int x = 0; x < w; ++x) {
      const UiColor color = colorOf(hsv_[0], hsv_[1], static_cast<float>(x) / (w - 1));
      for (int y = 0; y < h; ++y) picture_->setPixel(x, y, color);
    }
  }
  picture_->render();
}

void UiColorBar::setHue(float hue) {
  hue = std::clamp(hue, 0.0f, 360.0f);
  if (hue == hsv_[0]) return;
  hsv_[0] = hue;
  paintStrip();
  updateArea(getStripBounds());
}

void UiColorBar::setSat(float saturation) {
  saturation = std::clamp(saturation, 0.0f, 1.0f);
  if (saturation == hsv_[1]) return;
  hsv_[1] = saturation;
  paintStrip();
  updateArea(getStripBounds());
}

// The strip already shows all values, so only the thumb moves and the picture is not painted
// again, unlike in setHue and setSat.
void UiColorBar::setVal(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  if (value == hsv_[2]) return;
  hsv_[2] = value;
  updateArea(getStripBounds());
}

void UiColorBar::setBarStyle(uint32_t style) {
  // Only the orientation bit is taken from style; other bits are ignored.
  if (!replaceOptions(COLORBAR_VERTICAL, style & COLORBAR_VERTICAL)) return;
  recalc();
  updateArea();
}

int UiColorBar::getDefaultWidth() {
  return padding_.horizontal() + 2 * border_ + 4 + (vertical() ? 30 : 1);
}

int UiColorBar::getDefaultHeight(int /*width*/) {
  return padding_.vertical() + 2 * border_ + 4 + (vertical() ? 1 : 30);
}

void UiColorBar::create() {
  UiFrame::create();
  paintStrip();
  picture_->create();
}

void UiColorBar::layout() {
  // At least one pixel each way, however little room is left, since the picture is resized to
  // this.
  const int w = std::max(width_ - padding_.horizontal() - 2 * border_ - 4, 1);
  const int h = std::max(height_ - padding_.vertical() - 2 * border_ - 4, 1);
  if (w != picture_->getWidth() || h != picture_->getHeight()) {
    picture_->resize(w, h);
    paintStrip();
  }
  UiWindow::layout();
}

// Turns a point in window coordinates into a value from 0 to 1; points beyond the ends are
// clamped, so a drag may leave the bar.
float UiColorBar::valueAt(UiPoint point) const {
  const UiRectangle strip = getStripBounds();
  // The thumb is 4 pixels long, so its middle lies 2 from its edge and its travel is the strip
  // less 4. In a horizontal strip 104 wide, a press 52 pixels in gives (52 - 2) / 100 = 0.5, and
  // drawBackground puts the thumb at 50 to 54, right under the pointer.
  const int p = vertical() ? strip.y + strip.h - point.y - 2 : point.x - strip.x - 2;
  const int travel = (vertical() ? strip.h : strip.w) - 4;
  // With no room for the thumb to move, the value stays as it is, which also avoids dividing by
  // zero.
  if (travel <= 0) return hsv_[2];
  return static_cast<float>(std::clamp(p, 0, travel)) / travel;
}

void UiColorBar::drawBackground(UiDC& dc, const UiRectangle&) {
  const int b = border_;
  const UiPadding& p = padding_;
  dc.setForeground(back_color_);
  dc.fillRectangle(b, b, p.left, height_ - 2 * b);
  dc.fillRectangle(width_ - p.right - b, b, p.right, height_ - 2 * b);
  dc.fillRectangle(p.left + b, b, width_ - p.horizontal() - 2 * b, p.top);
  dc.fillRectangle(p.left + b, height_ - p.bottom - b, width_ - p.horizontal() - 2 * b, p.bottom);
  const UiRectangle strip = getStripBounds();
  dc.drawImage(picture_, strip.x, strip.y);
  drawDoubleSunkenRectangle(
      dc, {p.left + b, p.top + b, width_ - p.horizontal() - 2 * b, height_ - p.vertical() - 2 * b});
  drawFrame(dc, area());
  const float v = hsv_[2];
  if (vertical()) {
    // Uses 1 - v because y grows downwards while the value grows upwards; this must match the
    // direction in paintStrip and valueAt.
    drawDoubleRaisedRectangle(
        dc, {strip.x, strip.y + static_cast<int>((1 - v) * (strip.h - 4)), strip.w, 4});
  } else {
    drawDoubleRaisedRectangle(dc,
                              {strip.x + static_cast<int>(v * (strip.w - 4)), strip.y, 4, strip.h});
  }
}

UiResult UiColorBar::onLeftButtonPress(const UiMessage& message) {
  if (!beginPress(message)) return 1;
  const UiEvent& event = message.event();
  const float value = valueAt({event.windowX, event.windowY});
  // Unlike on the wheel, a press that leaves the value as it was reports nothing, and without
  // motion the release then sends no SEL_COMMAND.
  if (value != hsv_[2]) {
    setFlag(FLAG_CHANGED);
    hsv_[2] = value;
    updateArea(getStripBounds());
    notify(SEL_CHANGED, hsv_);
  }
  setFlag(FLAG_PRESSED);
  setFlag(FLAG_UPDATE, false);
  return 1;
}

UiResult UiColorBar::onMotion(const UiMessage& message) {
  // FLAG_PRESSED is set only by a press that the bar handled itself, so mere hovering changes
  // nothing.
  if (!hasFlag(FLAG_PRESSED)) return 0;
  const UiEvent& event = message.event();
  const float value = valueAt({event.windowX, event.windowY});
  if (value != hsv_[2]) {
    hsv_[2] = value;
    updateArea(getStripBounds());
    notify(SEL_CHANGED, hsv_);
  }
  setFlag(FLAG_CHANGED);
  return 1;
}
