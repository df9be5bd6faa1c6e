#include "gui/controls/follow_box.h"

#include <algorithm>

#include "gui/toolkit/app.h"
#include "gui/toolkit/cursor.h"
#include "gui/toolkit/dc.h"
#include "pictures/controls.h"

namespace {

constexpr UiPoint kMoveHotSpot{10, 10};

}  // namespace

// clang-format off
UI_DEFINE_CLASS(CvFollowBox, UiFrame,
    on<&CvFollowBox::onMotion>(SEL_MOTION),
    on<&CvFollowBox::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&CvFollowBox::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&CvFollowBox::onCmdSetIntValue>(SEL_COMMAND, ID_SETINTVALUE),
    on<&CvFollowBox::onCmdGetIntValue>(SEL_COMMAND, ID_GETINTVALUE),
    on<&CvFollowBox::onCmdSetIntRange>(SEL_COMMAND, ID_SETINTRANGE),
    on<&CvFollowBox::onCmdGetIntRange>(SEL_COMMAND, ID_GETINTRANGE));
// clang-format on

CvFollowBox::CvFollowBox() = default;

CvFollowBox::CvFollowBox(UiComposite* parent, UiObject* target, UiMessageId message,
                         uint32_t options, const UiRectangle& bounds, const UiPadding& padding)
    : UiFrame(parent, options, bounds, padding),
      background_(getApp()->getBackColor()),
      move_cursor_(std::make_unique<UiPNGCursor>(getApp(), pictures::controls::kMoveCursor,
                                                 UiCursorShape::kMove, kMoveHotSpot)),
      font_(getApp()->getNormalFont()) {
  target_ = target;
  message_ = message;
  setFlag(FLAG_SHOWN | FLAG_ENABLED);
}

CvFollowBox::~CvFollowBox() = default;

void CvFollowBox::create() {
  UiFrame::create();
  move_cursor_->create();
}

void CvFollowBox::destroy() {
  move_cursor_->destroy();
  UiFrame::destroy();
}

// ---- The box.

bool CvFollowBox::setStart(int64_t value) {
  const int64_t end = end_;
  if (end - value < minimum_) value = end - minimum_;
  if (end - value > maximum_) value = end - maximum_;
  if (value == start_) return false;
  start_ = static_cast<uint32_t>(value);
  recalc();
  return true;
}

bool CvFollowBox::setEnd(int64_t value) {
  value = std::min<int64_t>(value, total_);
  if (value - start_ < minimum_) value = int64_t{start_} + minimum_;
  if (value - start_ > maximum_) value = int64_t{start_} + maximum_;
  if (value == end_) return false;
  end_ = static_cast<uint32_t>(value);
  recalc();
  return true;
}

void CvFollowBox::setValue(int64_t value) {
  const bool start_moves = hasOption(FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_MOVABLE);
  if (start_moves && !hasOption(FOLLOWBOX_RIGHT_HANDLE)) {
    const int64_t length = int64_t{end_} - start_;
    setStart(value);
    if (hasOption(FOLLOWBOX_MOVABLE)) setEnd(start_ + length);
  } else if (!start_moves && hasOption(FOLLOWBOX_RIGHT_HANDLE)) {
    setEnd(value);
  }
}

void CvFollowBox::place(uint32_t total, uint32_t start, uint32_t end, uint32_t minimum,
                        uint32_t maximum) {
  total_ = total;
  start_ = start;
  end_ = end;
  minimum_ = minimum;
  maximum_ = maximum;
  recalc();
}

void CvFollowBox::setLengthLimits(uint32_t minimum, uint32_t maximum) {
  if (minimum == minimum_ && maximum == maximum_) return;
  minimum_ = minimum;
  maximum_ = maximum;
  if (maximum > minimum && total_ < maximum - minimum) total_ = maximum - minimum;
  setStart(start_);
  setEnd(end_);
}

void CvFollowBox::layout() {
  track_x_ = border_ + kMargin + leftHandle();
  usable_width_ = width_ - 2 * border_ - 2 * kMargin - getMinimumBoxPixels();
  track_width_ = usable_width_ - leftHandle() - rightHandle();
  placeBox();
  setFlag(FLAG_DIRTY, false);
}

// Only the strips that the box's edges crossed are painted again.
void CvFollowBox::placeBox() {
  if (total_ == 0) return;
  const int64_t track = track_width_;
  const int x = track_x_ + static_cast<int>(int64_t{start_} * track / total_);
  const int w =
      track_x_ + getMinimumBoxPixels() + static_cast<int>(int64_t{end_} * track / total_) - x;
  if (x != box_x_) {
    const int from = std::min(x, box_x_) - leftHandle();
    updateArea(from, 0, std::abs(x - box_x_) + leftHandle(), height_);
    updateArea(x, 0, w, height_);
  }
  const int right = x + w;
  const int old_right = box_x_ + box_width_;
  if (right != old_right) {
    updateArea(std::min(right, old_right), 0, std::abs(right - old_right) + rightHandle(), height_);
  }
  box_x_ = x;
  box_width_ = w;
}

// ---- The mouse.

CvFollowBox::Zone CvFollowBox::hitTest(int x, int y) const {
  const int b = border_;
  if (x <= b || x > width_ - b || y <= b || y > height_ - b) return kNowhere;
  const int w = width_ - 2 * b;
  const int at = x - b;
  if (at <= kMargin) return kLeftMargin;
  if (at >= w - kMargin) return kRightMargin;
  if (at >= box_x_ - leftHandle() && at < box_x_) return kLeftHandle;
  const int right = box_x_ + box_width_;
  if (at >= right && at < right + rightHandle()) return kRightHandle;
  if (at >= box_x_ && at < right) return kInside;
  return kNowhere;
}

void CvFollowBox::hover(const UiEvent& event) {
  hit_zone_ = kNowhere;
  UiApp* app = getApp();
  const Zone zone = hitTest(event.windowX, event.windowY);
  if ((zone == kLeftHandle && hasOption(FOLLOWBOX_LEFT_HANDLE)) ||
      (zone == kRightHandle && hasOption(FOLLOWBOX_RIGHT_HANDLE))) {
    setDefaultCursor(app->getDefaultCursor(CURSOR_COLUMN_SPLITTER));
    setDragCursor(app->getDefaultCursor(CURSOR_COLUMN_SPLITTER));
    hit_zone_ = zone;
  } else if (zone == kInside && hasOption(FOLLOWBOX_MOVABLE)) {
    setDefaultCursor(move_cursor_.get());
    setDragCursor(app->getDefaultCursor(CURSOR_CLOSED_HAND));
    hit_zone_ = zone;
  } else if (zone == kLeftMargin || zone == kRightMargin || zone == kNowhere) {
    setDefaultCursor(app->getDefaultCursor(CURSOR_ARROW));
    setDragCursor(app->getDefaultCursor(CURSOR_ARROW));
  }
  setFlag(FLAG_UPDATE, false);
}

// A track without width has no values to give.
bool CvFollowBox::drag(const UiEvent& event) {
  if (track_width_ <= 0) return false;
  const int64_t d = std::max(event.windowX - grab_offset_, 0);
  int64_t value = d * total_ / track_width_;
  if (value > UINT32_MAX) value = UINT32_MAX;
  const int64_t length = int64_t{end_} - start_;
  bool changed = false;
  switch (hit_zone_) {
    case kLeftHandle: {
      value = std::min<int64_t>(value, int64_t{end_} - minimum_);
      if (value + length > total_) setLength(static_cast<uint32_t>(total_ - value));
      const uint32_t old_end = end_;
      if (value != start_ && setStart(value)) {
        setEnd(old_end);
        changed = true;
      }
      break;
    }
    case kRightHandle:
      value = std::min<int64_t>(value, total_);
      if (value != end_) changed = setEnd(value);
      break;
    case kInside:
      if (value + length > total_) value = total_ - length;
      if (value != start_) changed = setStart(value);
      break;
    default:
      break;
  }
  if (!changed) return false;
  setFlag(FLAG_CHANGED);
  notify(SEL_CHANGED);
  return true;
}

UiResult CvFollowBox::onMotion(const UiMessage& message) {
  if (hasFlag(FLAG_PRESSED)) return drag(message.event());
  if (!isEnabled()) return 0;
  hover(message.event());
  return 0;
}

UiResult CvFollowBox::onLeftButtonPress(const UiMessage& message) {
  if (!isEnabled()) return 0;
  setFlag(FLAG_HINT, false);
  send(this, SEL_FOCUS_SELF, 0, message.data);
  if (forward(message)) return 1;
  const int x = message.event().windowX;
  if (hit_zone_ == kLeftHandle || hit_zone_ == kInside) {
    grab_offset_ = x - (box_x_ - track_x_);
  } else if (hit_zone_ == kRightHandle) {
    grab_offset_ = x - (box_x_ + box_width_ - track_x_);
  } else {
    return 0;
  }
  grab();
  setFlag(FLAG_UPDATE, false);
  setFlag(FLAG_PRESSED);
  return 0;
}

UiResult CvFollowBox::onLeftButtonRelease(const UiMessage& message) {
  if (!isEnabled() || !applyPosition()) return 0;
  ungrab();
  if (forward(message)) return 1;
  setFlag(FLAG_PRESSED, false);
  hit_zone_ = kNowhere;
  hover(message.event());
  return 0;
}

UiResult CvFollowBox::onCmdSetIntValue(const UiMessage& message) {
  setValue(message.as<int32_t>());
  return 1;
}

UiResult CvFollowBox::onCmdGetIntValue(const UiMessage& message) {
  const bool start = hasOption(FOLLOWBOX_LEFT_HANDLE | FOLLOWBOX_MOVABLE);
  message.as<int32_t>() = static_cast<int32_t>(start ? start_ : end_);
  return 1;
}

UiResult CvFollowBox::onCmdSetIntRange(const UiMessage& message) {
  const auto* limits = static_cast<const int32_t*>(message.data);
  setLengthLimits(static_cast<uint32_t>(limits[0]), static_cast<uint32_t>(limits[1]));
  return 1;
}

UiResult CvFollowBox::onCmdGetIntRange(const UiMessage& message) {
  auto* limits = static_cast<int32_t*>(message.data);
  limits[0] = static_cast<int32_t>(minimum_);
  limits[1] = static_cast<int32_t>(maximum_);
  return 1;
}

// ---- Drawing.

void CvFollowBox::drawRaisedBlock(UiDC& dc, const UiRectangle& box) {
  drawRaisedRectangle(dc, box);
  dc.fillRectangle(box.shrunk(1), colors_.base);
}

void CvFollowBox::drawBox(UiDC& dc, const UiRectangle& box) { drawRaisedBlock(dc, box); }
void CvFollowBox::drawLeftMargin(UiDC& dc, const UiRectangle& box) { drawRaisedBlock(dc, box); }
void CvFollowBox::drawRightMargin(UiDC& dc, const UiRectangle& box) { drawRaisedBlock(dc, box); }

void CvFollowBox::drawHandle(UiDC& dc, const UiRectangle& box) {
  drawRaisedBlock(dc, box);
  const int middle = box.x + box.w / 2;
  dc.setForeground(colors_.shadow);
  dc.drawLine(middle - 1, box.y + 3, middle - 1, box.y + box.h - 4);
  dc.setForeground(colors_.hilite);
  dc.drawLine(middle, box.y + 3, middle, box.y + box.h - 4);
}

void CvFollowBox::drawFreeSpace(UiDC& dc, const UiRectangle& box) {
  dc.setForeground(background_);
  dc.setBackground(colors_.shadow);
  dc.setFillStyle(FILL_OPAQUESTIPPLED);
  dc.setStipple(STIPPLE_GRAY, track_x_, border_);
  dc.fillRectangle(box);
  dc.setFillStyle(FILL_SOLID);
}

void CvFollowBox::drawBackground(UiDC& dc, const UiRectangle&) {
  const int b = border_;
  const int h = height_ - 2 * b;
  drawFrame(dc, area());
  drawLeftMargin(dc, {b, b, kMargin, h});
  if (start_ != 0) drawFreeSpace(dc, {track_x_ - leftHandle(), b, box_x_ - track_x_, h});
  if (leftHandle()) drawHandle(dc, {box_x_ - leftHandle(), b, leftHandle(), h});
  drawBox(dc, {box_x_, b, box_width_, h});
  const int after = box_x_ + box_width_;
  if (rightHandle()) drawHandle(dc, {after, b, rightHandle(), h});
  const int free_from = after + rightHandle();
  const int right_margin = width_ - b - kMargin;
  if (end_ != total_) drawFreeSpace(dc, {free_from, b, right_margin - free_from, h});
  drawRightMargin(dc, {right_margin, b, kMargin, h});
}
