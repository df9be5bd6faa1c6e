/*
 * Splits one button into a main part that acts as a push button and a drop part that works as a
 * menu button. A press is sorted by its x position: the drop part goes to the base class, the main
 * part is held here until the release notifies the target. state_ records which of the two is
 * going on, and both drawing methods choose the look of the two parts from it. The pictures for
 * the themed look are shared and counted among the buttons between create and destroy.
 */
#include "gui/controls/split_button.h"

#include <memory>

#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"
#include "pictures/controls.h"

namespace {

// Six faces of one height stacked downwards; only these two are drawn.
constexpr int kFaceRows = 6;
constexpr int kHotRow = 1;
constexpr int kPressedRow = 2;

// Decoded by the first split button that is created, freed by the last one destroyed.
struct SharedFaces {
  int count = 0;
  std::unique_ptr<UiImage> body;
  std::unique_ptr<UiImage> drop;
};
SharedFaces faces;

// The rows are equal slices of the picture's height: in a picture 120 high each is 20, and row 2
// starts at 40.
UiRectangle rowOf(const UiImage& image, int row) {
  const int height = image.getHeight() / kFaceRows;
  return {0, row * height, image.getWidth(), height};
}

}  // namespace

UI_DEFINE_CLASS(CvComboButton, UiMenuButton, on<&CvComboButton::onEnter>(SEL_ENTER),
                on<&CvComboButton::onLeave>(SEL_LEAVE),
                on<&CvComboButton::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
                on<&CvComboButton::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
                on<&CvComboButton::onCmdUnpost>(SEL_COMMAND, ID_UNPOST),
                on<&CvComboButton::onCmdPassOn>(SEL_COMMAND, 0));

CvComboButton::CvComboButton() = default;

CvComboButton::CvComboButton(UiComposite* parent, const UiString& text, UiIcon* icon,
                             UiPopup* popup, UiObject* target, UiMessageId message)
    : UiMenuButton(parent, text, icon, popup, ICON_ABOVE_TEXT, {}, UiPadding::all(2)) {
  // Replaces the padding just given to the base class, so that the drop part gets its room on the
  // right.
  setPaddings(2, 2, 2, 2);
  target_ = target;
  message_ = message;
  setFlag(FLAG_BUFFERED);
}

void CvComboButton::setPaddings(int left, int right, int top, int bottom) {
  // Paddings of 2 become 3, with 17 on the right. In a button 100 wide the split is then painted
  // at 85, while presses count for the drop part from 83 on.
  padding_ = {left + 1, right + kDropWidth, top + 1, bottom + 1};
}

void CvComboButton::create() {
  // counted_ lets a button count once however often create is called, and makes the matching
  // release happen once too.
  if (!counted_) {
    counted_ = true;
    if (faces.count++ == 0) {
      faces.body = std::make_unique<UiPNGImage>(getApp(), pictures::controls::kSplitBody,
                                                IMAGE_ALPHA | IMAGE_OPAQUE);
      faces.drop = std::make_unique<UiPNGImage>(getApp(), pictures::controls::kSplitDrop,
                                                IMAGE_ALPHA | IMAGE_OPAQUE);
      faces.body->create();
      faces.drop->create();
    }
  }
  UiMenuButton::create();
}

void CvComboButton::destroy() {
  UiMenuButton::destroy();
  releaseFaces();
}

// A button deleted without destroy still gives up its share; after destroy the flag is clear and
// this does nothing.
CvComboButton::~CvComboButton() { releaseFaces(); }

void CvComboButton::releaseFaces() {
  if (!counted_) return;
  counted_ = false;
  if (--faces.count == 0) {
    faces.body.reset();
    faces.drop.reset();
  }
}

// ---- Input.

UiResult CvComboButton::onEnter(const UiMessage& message) {
  // An open button looks the same with or without the pointer, so it needs no repaint.
  if (state_ != kOpen) updateArea();
  return UiMenuButton::onEnter(message);
}

UiResult CvComboButton::onLeave(const UiMessage& message) {
  if (state_ != kOpen) updateArea();
  return UiMenuButton::onLeave(message);
}

UiResult CvComboButton::onLeftButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (state_ == kOpen || onDropPart(message.event().windowX)) {
    UiMenuButton::onLeftButtonPress(message);
    // The base handler may run code that deletes the button, hence the test before a member is
    // touched. The state then follows what the base class reports: open if its popup is up, idle
    // if not.
    if (isAlive(this)) state_ = UiMenuButton::getState() ? kOpen : kIdle;
    return 1;
  }
  if (!isEnabled() || hasFlag(FLAG_PRESSED)) return 0;
  grab();
  if (forward(message)) return 1;
  // Reached only if the target did not take the forwarded press itself. FLAG_UPDATE stays off
  // while the button is held and comes back at the release.
  setState(kHeld);
  setFlag(FLAG_PRESSED);
  setFlag(FLAG_UPDATE, false);
  return 1;
}

UiResult CvComboButton::onLeftButtonRelease(const UiMessage& message) {
  // Whatever did not begin as a press on the main part belongs to the menu button.
  if (!(isEnabled() && state_ == kHeld && hasFlag(FLAG_PRESSED))) {
    return UiMenuButton::onLeftButtonRelease(message);
  }
  ungrab();
  if (forward(message)) return 1;
  setFlag(FLAG_PRESSED, false);
  setFlag(FLAG_UPDATE);
  setState(kIdle);
  // The button is back to idle before the target hears of the click, and no member is used after
  // it, so the handler finds a settled button.
  notify(SEL_COMMAND, uiToData(1));
  return 1;
}

UiResult CvComboButton::onCmdUnpost(const UiMessage& message) {
  UiMenuButton::onCmdUnpost(message);
  // This is how an open button becomes idle again when its popup is taken down.
  setState(kIdle);
  setFlag(FLAG_PRESSED, false);
  return 1;
}

UiResult CvComboButton::onCmdPassOn(const UiMessage& message) {
  // The data goes on unchanged, and the target's answer is dropped: the sender gets 0 in either
  // case.
  notify(SEL_COMMAND, message.data);
  return 0;
}

// ---- Drawing.

void CvComboButton::drawIconFor(UiDC& dc, bool clear_opaque) {
  if (!icon_) return;
  // The options belong to the icon, which the caller supplied, so they are changed for this one
  // drawing and restored at the end.
  const uint32_t options = icon_->getOptions();
  icon_->setOptions(clear_opaque ? options & ~IMAGE_OPAQUE : options | IMAGE_OPAQUE);
  dc.setBackground(back_color_);
  const UiPoint at = getIconBox().origin();
  if (!isEnabled()) {
    dc.drawIconSunken(icon_, at.x, at.y);
  } else if (isUnderCursor() && state_ == kIdle) {
    dc.drawIconShaded(icon_, at.x, at.y);
  } else {
    dc.drawIcon(icon_, at.x, at.y);
  }
  icon_->setOptions(options);
}

// Disabled text is etched: light one pixel right and down, then in the shadow colour.
void CvComboButton::drawText(UiDC& dc, const UiRectangle& rectangle, bool themed) {
  if (label_.empty()) return;
  // Only themed text in a window of its own is drawn with its background.
  const bool transparent = !themed || isWindowless();
  dc.setBackground(back_color_);
  if (isEnabled()) {
    dc.setForeground(text_color_);
    drawLabelText(dc, rectangle, transparent);
    return;
  }
  dc.setForeground(colors_.hilite);
  drawLabelText(dc, rectangle, transparent, {1, 1});
  dc.setForeground(colors_.shadow);
  // The second pass is transparent in every case; with a background it would wipe out the light
  // copy under it.
  drawLabelText(dc, rectangle, true);
}

void CvComboButton::drawArrowAndFocus(UiDC& dc) {
  if (isEnabled() && hasFocus() && !label_.empty()) {
    dc.drawFocusRectangle(area().shrunk(border_ + 2));
  }
  // Centres a cell 13 wide in the drop part. With a width of 100, a right padding of 17 and a
  // height of 30 the triangle runs from 88 to 97 at y 12, with its point at 92, 17.
  const int ax = splitX() + (padding_.right - 13) / 2;
  const int ay = (height_ - 5) / 2;
  dc.setForeground(isEnabled() ? text_color_ : colors_.shadow);
  dc.fillPolygon({{ax + 1, ay}, {ax + 5, ay + 5}, {ax + 10, ay}});
}

// The look without pictures: bevels show the state, and an idle button without the pointer stays
// flat.
void CvComboButton::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, back_color_);
  const UiRectangle body{0, 0, splitX(), height_};
  if (state_ == kHeld) {
    drawSunkenRectangle(dc, body);
    drawSunkenRectangle(dc, dropPart());
  } else if (state_ == kOpen) {
    drawRaisedRectangle(dc, body);
    drawSunkenRectangle(dc, dropPart());
  } else if (isEnabled() && isUnderCursor()) {
    drawRaisedRectangle(dc, body);
    drawRaisedRectangle(dc, dropPart());
  }
  drawIconFor(dc, isWindowless());
  drawText(dc, rectangle, false);
  drawArrowAndFocus(dc);
}

void CvComboButton::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!isWindowless()) dc.fillRectangle(rectangle, back_color_);
  // A row of -1 stands for the flat look, in which no face is drawn.
  int body_row = -1;
  int drop_row = -1;
  if (state_ == kHeld) {
    body_row = drop_row = kPressedRow;
  } else if (state_ == kOpen) {
    body_row = kHotRow;
    drop_row = kPressedRow;
  } else if (isEnabled() && isUnderCursor()) {
    body_row = drop_row = kHotRow;
  }
  // The faces exist only after create. Both are made and freed together, so testing one is enough.
  // They blend over the DC's background colour, which has to be set first.
  if (body_row >= 0 && faces.body) {
    dc.setBackground(back_color_);
    uiDrawThemedFrame(dc, {0, 0, splitX(), height_}, faces.body.get(),
                      rowOf(*faces.body, body_row));
    uiDrawThemedFrame(dc, dropPart(), faces.drop.get(), rowOf(*faces.drop, drop_row));
  }
  drawIconFor(dc, true);
  drawText(dc, rectangle, true);
  drawArrowAndFocus(dc);
}
