/*
 * Runs one framed child inside an MDI client: it draws the frame, places the caption buttons and
 * content, handles dragging, and switches between normal, minimized and maximized. The state lives
 * in bits of options_, while normal_ and iconic_ keep the places to return to. State changes set
 * those bits first, then position the frame through UiComposite, then refresh buttons and layout.
 * Mouse handlers share drag_, drag_offset_ and drag_mode_ from press through motion to release.
 * Closing runs as a chain of messages, from the question to the target down to the deletion of the
 * object.
 */
#include <algorithm>

#include "gui/base/report.h"
#include "gui/base/stream.h"
#include "gui/desktop/mdi.h"
#include "gui/menus/mdi_buttons.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/theme.h"

namespace {

// Sits in drag_mode_ above the four zone bits and tells that an XOR outline is on the screen, so
// that the next step knows it has to be drawn once more to vanish.
constexpr uint8_t kOutlineShown = 0x10;
constexpr uint8_t kZoneMask = 0x0F;
// Distance in pixels from a frame edge that still counts as that edge; where two edges are both in
// reach, the point is a corner.
constexpr int kCornerReach = 20;
constexpr int kButtonGap = 3;
constexpr int kDefaultBorder = 5;

// The caption is compared as a whole value and not tested as a bit, so a caption drag never passes
// for an edge drag. Passing several edges in zone asks whether at least one of them is set.
bool hasZone(uint8_t mode, uint8_t zone) {
  return (mode & kZoneMask) != UiMDIChild::ZONE_CAPTION && (mode & zone) != 0;
}

}  // namespace

// The ID_MDI_MENU_* commands share their handlers with the caption buttons. Their updates arrive
// as one id range, so an id placed between ID_MDI_MENU_MINIMIZE and ID_MDI_MENU_CLOSE also ends up
// in onUpdMenuButton().
UI_DEFINE_CLASS(
    UiMDIChild, UiComposite, on<&UiMDIChild::onMotion>(SEL_MOTION),
    on<&UiMDIChild::onFocusIn>(SEL_FOCUSIN), on<&UiMDIChild::onFocusOut>(SEL_FOCUSOUT),
    on<&UiMDIChild::onLeftButtonPress>(SEL_LEFTBUTTONPRESS),
    on<&UiMDIChild::onLeftButtonRelease>(SEL_LEFTBUTTONRELEASE),
    on<&UiMDIChild::onMiddleButtonPress>(SEL_MIDDLEBUTTONPRESS),
    on<&UiMDIChild::onMiddleButtonRelease>(SEL_MIDDLEBUTTONRELEASE),
    on<&UiMDIChild::onRightButtonPress>(SEL_RIGHTBUTTONPRESS),
    on<&UiMDIChild::onRightButtonRelease>(SEL_RIGHTBUTTONRELEASE),
    on<&UiMDIChild::onAskTarget>(SEL_CLOSE), on<&UiMDIChild::onAskTarget>(SEL_DELETE),
    on<&UiMDIChild::onMDINotify>(SEL_MDI_NOTIFY), on<&UiMDIChild::onStateNotice>(SEL_MINIMIZE),
    on<&UiMDIChild::onStateNotice>(SEL_RESTORE), on<&UiMDIChild::onStateNotice>(SEL_MAXIMIZE),
    on<&UiMDIChild::onSelected>(SEL_SELECTED), on<&UiMDIChild::onDeselected>(SEL_DESELECTED),
    on<&UiMDIChild::onFocusSelf>(SEL_FOCUS_SELF),
    on<&UiMDIChild::onUpdMaximize>(SEL_UPDATE, ID_MDI_MAXIMIZE),
    on<&UiMDIChild::onUpdMinimize>(SEL_UPDATE, ID_MDI_MINIMIZE),
    on<&UiMDIChild::onUpdRestore>(SEL_UPDATE, ID_MDI_RESTORE),
    on<&UiMDIChild::onUpdClose>(SEL_UPDATE, ID_MDI_CLOSE),
    on<&UiMDIChild::onUpdWindow>(SEL_UPDATE, ID_MDI_WINDOW),
    on<&UiMDIChild::onUpdMenuWindow>(SEL_UPDATE, ID_MDI_MENU_WINDOW),
    on<&UiMDIChild::onUpdMenuButton>(SEL_UPDATE, ID_MDI_MENU_MINIMIZE, ID_MDI_MENU_CLOSE),
    on<&UiMDIChild::onCmdDelete>(SEL_COMMAND, ID_DELETE),
    on<&UiMDIChild::onCmdMaximize>(SEL_COMMAND, ID_MDI_MAXIMIZE),
    on<&UiMDIChild::onCmdMinimize>(SEL_COMMAND, ID_MDI_MINIMIZE),
    on<&UiMDIChild::onCmdRestore>(SEL_COMMAND, ID_MDI_RESTORE),
    on<&UiMDIChild::onCmdClose>(SEL_COMMAND, ID_MDI_CLOSE),
    on<&UiMDIChild::onCmdMinimize>(SEL_COMMAND, ID_MDI_MENU_MINIMIZE),
    on<&UiMDIChild::onCmdRestore>(SEL_COMMAND, ID_MDI_MENU_RESTORE),
    on<&UiMDIChild::onCmdClose>(SEL_COMMAND, ID_MDI_MENU_CLOSE),
    on<&UiMDIChild::onCmdSetStringValue>(SEL_COMMAND, ID_SETSTRINGVALUE),
    on<&UiMDIChild::onCmdWindowMenu>(SEL_COMMAND, ID_CONTEXT_MENU));

UiMDIChild::UiMDIChild(UiMDIClient* parent, const UiString& title, UiIcon* icon, UiPopup* menu,
                       uint32_t options, const UiRectangle& bounds)
    : UiComposite(parent, options, bounds),
      title_(title),
      base_(getApp()->getBaseColor()),
      hilite_(getApp()->getHiliteColor()),
      shadow_(getApp()->getShadowColor()),
      border_color_(getApp()->getBorderColor()),
      title_color_(getApp()->getSelforeColor()),
      title_back_(getApp()->getSelbackColor()),
      iconic_(bounds),
      normal_(bounds) {
  setFlag(FLAG_SHOWN | FLAG_ENABLED);
  // Appends this child to the client's doubly linked list. With an empty list there is no
  // predecessor, so the client's first_child_ is set in place of a neighbour's mdi_next_.
  mdi_prev_ = parent->last_child_;
  (mdi_prev_ ? mdi_prev_->mdi_next_ : parent->first_child_) = this;
  parent->last_child_ = this;
  // Only a child with MDI_TOPLEVEL keeps the decorations passed in; others start with the full
  // set, which setDecorations() can change later.
  if (!hasOption(MDI_TOPLEVEL)) options_ |= DECOR_ALL;
  window_button_ = new UiMDIWindowButton(this, this, ID_MDI_WINDOW, 0);
  window_button_->setMenu(menu);
  window_button_->setIcon(icon);
  minimize_button_ = new UiMDIMinimizeButton(this, this, ID_MDI_MINIMIZE, FRAME_RAISED);
  restore_button_ = new UiMDIRestoreButton(this, this, ID_MDI_RESTORE, FRAME_RAISED);
  maximize_button_ = new UiMDIMaximizeButton(this, this, ID_MDI_MAXIMIZE, FRAME_RAISED);
  // Must stay the last child created here: contentWindow() takes whatever follows the close button
  // as the content, so a button added after it would be laid out as content.
  close_button_ = new UiMDIDeleteButton(this, this, ID_MDI_CLOSE, FRAME_RAISED);
  font_ = getApp()->getStockFont(hasOption(MDI_NORMAL_FONT) ? STOCK_NORMAL_FONT : STOCK_BOLD_FONT);
  // The bounds given for a child that starts maximized or minimized are no size to restore to, so
  // normal_ gets two thirds of the client: 900 by 600 gives 600 by 400. A client without a useful
  // size yet, say 1 by 1, gives 0 and falls back to 200 by 160.
  if (hasOption(MDI_MAXIMIZED | MDI_MINIMIZED)) {
    normal_.w = parent->width_ * 2 / 3;
    normal_.h = parent->height_ * 2 / 3;
    if (normal_.w <= 7) normal_.w = 200;
    if (normal_.h <= 7) normal_.h = 160;
  }
  // Provisional: create() replaces it when the theme names a border width of its own.
  border_ = hasOption(DECOR_BORDER) ? kDefaultBorder : 0;
}

UiMDIChild::~UiMDIChild() {
  // Unlinking comes before the child's own links are cleared, so unlinkChild() still finds both
  // neighbours in them.
  if (UiMDIClient* client = getClient()) client->unlinkChild(*this);
  mdi_next_ = mdi_prev_ = nullptr;
  deleteChildren();
}

UiMDIClient* UiMDIChild::getClient() const { return static_cast<UiMDIClient*>(getParent()); }

// Finds the content by sibling order and not through a stored pointer. The result is null until a
// window has been added after the buttons, so callers have to test it.
UiWindow* UiMDIChild::contentWindow() const {
  return close_button_ ? close_button_->getNext() : nullptr;
}

UiWindow* UiMDIChild::getWindowButton() const { return window_button_; }

UiWindow* UiMDIChild::getCaptionButton(UiMDIButtonKind kind) const {
  switch (kind) {
    case MDIBUTTON_CLOSE:
      return close_button_;
    case MDIBUTTON_MAXIMIZE:
      return maximize_button_;
    case MDIBUTTON_MINIMIZE:
      return minimize_button_;
    case MDIBUTTON_RESTORE:
      return restore_button_;
  }
  return nullptr;
}

UiIcon* UiMDIChild::getIcon() const { return window_button_->getIcon(); }
void UiMDIChild::setIcon(UiIcon* icon) { window_button_->setIcon(icon); }
UiPopup* UiMDIChild::getWindowMenu() const { return window_button_->getMenu(); }
void UiMDIChild::setWindowMenu(UiPopup* menu) { window_button_->setMenu(menu); }

void UiMDIChild::setTitle(const UiString& title) {
  // An equal title returns early, which spares a repaint when the same text is set again and
  // again.
  if (title == title_) return;
  title_ = title;
  updateArea();
}

void UiMDIChild::setFont(UiFont* font) {
  if (!font) uifatal("%s::setFont: NULL font specified.\n", getClassName());
  if (font == font_) return;
  font_ = font;
  // The caption height follows the font height, so a new font needs a new layout and not just a
  // repaint.
  recalc();
  updateArea();
}

void UiMDIChild::setDecorations(uint32_t decorations) {
  if (!replaceOptions(DECOR_ALL, decorations)) return;
  updateButtons();
  recalc();
}

// Base of nearly all frame geometry here; it excludes the border. A theme's height includes the
// upper border, which is why border_ is taken off. Otherwise the tallest of font, window button
// and close button counts, plus 4 pixels: 14, 16 and 18 give 22. A font not yet created counts as
// 0.
int UiMDIChild::captionHeight() const {
  if (!hasOption(DECOR_CAPTION)) return 0;
  auto* self = const_cast<UiMDIChild*>(this);
  if (const auto theme = getApp()->getTheme()->getMDICaptionHeight(*self)) {
    return *theme - border_;
  }
  const int font_height = font_ && font_->isCreated() ? font_->getFontHeight() : 0;
  return std::max({font_height, window_button_->getDefaultHeight(0),
                   close_button_->getDefaultHeight(0)}) +
         4;
}

// Leaves room for three caption buttons, the most that updateButtons() shows at once beside the
// window button. With a window button of 20, a close button of 16 and a border of 5 the width is
// 20 + 48 + 38 + 10 = 116.
int UiMDIChild::getDefaultWidth() {
  return window_button_->getDefaultWidth() + 3 * close_button_->getDefaultWidth() + 38 +
         2 * border_;
}

// A minimized frame has no lower border. The theme's height already holds the upper one, so only
// the lower is added there, while the other branch adds both itself.
int UiMDIChild::getDefaultHeight(int /*width*/) {
  if (const auto theme = getApp()->getTheme()->getMDICaptionHeight(*this)) {
    return *theme + (isMinimized() ? 0 : border_);
  }
  return captionHeight() + border_ + 4 + (isMinimized() ? 0 : border_);
}

void UiMDIChild::create() {
  // The font comes first because captionHeight() ignores one that is not created, and the theme's
  // border is read before the base class creates the window, so later geometry uses the final
  // values.
  if (font_) font_->create();
  if (const auto border = getApp()->getTheme()->getMDIBorderWidth(*this)) border_ = *border;
  UiComposite::create();
}

void UiMDIChild::detach() {
  UiComposite::detach();
  if (font_) font_->detach();
}

UiRectangle UiMDIChild::clientArea() const {
  const UiWindow* client = getParent();
  return {0, 0, client->getWidth(), client->getHeight()};
}

// Keeps the last icon position but computes the size afresh, since font, theme or decorations may
// have changed. The minimized bit is set only for the call, because getDefaultHeight() reads the
// state from options_; the saved value goes back at once, so the child's real state is untouched.
UiRectangle UiMDIChild::minimizedRectangle() {
  const int width = getDefaultWidth();
  const uint32_t saved = options_;
  options_ |= MDI_MINIMIZED;  // the height of the caption alone
  const int height = getDefaultHeight(0);
  options_ = saved;
  return {iconic_.x, iconic_.y, width, height};
}

// Files a place under the current state. While maximized nothing is stored, or the client-sized
// frame would overwrite the place that restore() needs.
void UiMDIChild::remember(const UiRectangle& rectangle) {
  if (isMaximized(true)) return;
  (isMinimized() ? iconic_ : normal_) = rectangle;
}

void UiMDIChild::resize(int width, int height) {
  // An explicit resize ends the top-level maximized state. The bit is cleared before the state
  // tests below, so that the new size can be recorded in normal_. Only width and height are
  // stored, not the corner.
  options_ &= ~MDI_MAXIMIZED_TOP;
  UiComposite::resize(width, height);
  if (isMinimized()) {
    iconic_.w = width_;
    iconic_.h = height_;
  } else if (!isMaximized()) {
    normal_.w = width_;
    normal_.h = height_;
  }
}

void UiMDIChild::move(int x, int y) {
  // A maximized frame stays where it is; restore() has to come first.
  if (isMaximized(true)) return;
  remember({x, y, width_, height_});
  UiComposite::move(x, y);
}

void UiMDIChild::position(int x, int y, int width, int height) {
  // The limits apply before both the base call and remember(), so the stored size is the one
  // really used. The state changes further down call UiComposite::position() instead and thereby
  // skip the limits and the storing.
  width = std::max(width, getMinimumWidth());
  height = std::max(height, getMinHeight());
  UiComposite::position(x, y, width, height);
  remember({x, y, width, height});
}

// Takes the wanted corner of the content and works back to the frame's. With a border of 5 and a
// caption of 22, content at (100, 100) puts the frame at (95, 73); content at (3, 3) would give
// negative values and is held at (0, 0). Ignored in a minimized or maximized state.
void UiMDIChild::moveContent(int x, int y) {
  if (hasOption(MDI_STATE_MASK)) return;
  move(std::max(0, x - border_), std::max(0, y - border_ - captionHeight()));
}

void UiMDIChild::resizeContent(int width, int height) {
  if (hasOption(MDI_STATE_MASK)) return;
  resize(frameWidthForContent(width), frameHeightForContent(height));
}

void UiMDIChild::positionContent(int x, int y, int width, int height) {
  if (hasOption(MDI_STATE_MASK)) return;
  position(std::max(0, x - border_), std::max(0, y - border_ - captionHeight()),
           frameWidthForContent(width), frameHeightForContent(height));
}

// Grows the size only and leaves x and y as passed. With a border of 5 and a caption of 22, 300 by
// 200 becomes 310 by 232. The sums are narrowed to 16 bits, so they have to stay within 32767.
UiRectangle UiMDIChild::contentRectToFrame(UiRectangle rectangle) const {
  rectangle.w = static_cast<int16_t>(rectangle.w + 2 * border_);
  rectangle.h = static_cast<int16_t>(rectangle.h + 2 * border_ + captionHeight());
  return rectangle;
}

void UiMDIChild::layout() {
  // A theme may do the whole placement itself; button visibility and the dirty flag are still
  // settled here, so both paths end in the same state.
  if (getApp()->getTheme()->layoutMDIChild(*this)) {
    updateButtons();
    return setFlag(FLAG_DIRTY, false);
  }
  const int h = captionHeight();
  const int b = border_;
  const int bw = close_button_->getDefaultWidth();
  const int bh = close_button_->getDefaultHeight(0);
  UiWindow* content = contentWindow();
  // Fills the row from right to left and skips unwanted buttons without leaving a hole. With a
  // width of 300, a border of 5 and buttons of 16, the row starts at 277 and goes on at 258 and
  // 239.
  const auto placeRow = [&](int x, int y, std::initializer_list<std::pair<UiWindow*, bool>> row) {
    for (const auto& [button, wanted] : row) {
      if (!wanted) continue;
      button->position(x, y, bw, bh);
      x -= bw + kButtonGap;
    }
  };
  const auto showContent = [&](const UiRectangle& at) {
    if (!content) return;
    content->place(at);
    content->raise();
    content->show();
  };
  const bool can_minimize = hasOption(DECOR_MINIMIZE);
  const bool can_maximize = hasOption(DECOR_MAXIMIZE);
  if (!isMaximizedTop()) {
    const int menu_height = window_button_->getDefaultHeight(0);
    window_button_->position(b + 2, b + (h - menu_height) / 2, window_button_->getDefaultWidth(),
                             menu_height);
    const int x = width_ - b - bw - 2;
    const int y = b + (h - bh) / 2;
    if (isMaximized()) {
      // The content takes the whole frame, caption included, so no button is placed;
      // updateButtons() hides them all in this state.
      showContent(area());
    } else if (isMinimized()) {
      // Restore takes the slot that minimize has in the normal state, as a minimized child cannot
      // be minimized again.
      placeRow(x, y,
               {{close_button_, hasOption(DECOR_CLOSE)},
                {maximize_button_, can_maximize},
                {restore_button_, can_minimize || can_maximize}});
      if (content) {
        // Shrunk to nothing as well as hidden, since a minimized frame has no room below its
        // caption.
        content->position(0, b + h, 0, 0);
        content->hide();
      }
    } else {
      placeRow(x, y,
               {{close_button_, hasOption(DECOR_CLOSE)},
                {maximize_button_, can_maximize},
                {minimize_button_, can_minimize}});
      showContent({b, b + h, width_ - 2 * b, height_ - h - 2 * b});
    }
  } else {
    // A top-level maximized child keeps its caption but drops the border, so the offsets start at
    // the frame's edge and the content gets all the space below the caption.
    if (hasOption(DECOR_MENU)) {
      const int menu_height = window_button_->getDefaultHeight(0);
      window_button_->position(b / 2, (h - menu_height) / 2, window_button_->getDefaultWidth(),
                               menu_height);
    }
    placeRow(width_ - bw - 2, (h - bh) / 2,
             {{close_button_, hasOption(DECOR_CLOSE)},
              {restore_button_, can_minimize || can_maximize},
              {minimize_button_, can_minimize}});
    showContent({0, h, width_, height_ - h});
  }
  // Placing a button does not decide whether it shows; this call does, and it has to follow each
  // change of state or decorations.
  updateButtons();
  setFlag(FLAG_DIRTY, false);
}

void UiMDIChild::updateButtons() {
  const auto set = [](UiWindow* button, bool shown) { shown ? button->show() : button->hide(); };
  // In this state the content covers the caption, and the ID_MDI_MENU_* widgets take over:
  // onUpdMenuWindow() and onUpdMenuButton() show them while the child is maximized.
  if (isMaximized() || !hasOption(DECOR_CAPTION)) {
    for (UiWindow* button : std::initializer_list<UiWindow*>{
             window_button_, minimize_button_, restore_button_, maximize_button_, close_button_}) {
      button->hide();
    }
    return;
  }
  const bool can_minimize = hasOption(DECOR_MINIMIZE);
  const bool can_maximize = hasOption(DECOR_MAXIMIZE);
  set(maximize_button_, can_maximize && !isMaximizedTop());
  set(minimize_button_, can_minimize && !isMinimized());
  set(close_button_, hasOption(DECOR_CLOSE));
  set(window_button_, hasOption(DECOR_MENU));
  set(restore_button_, (can_minimize || can_maximize) && (isMinimized() || isMaximizedTop()));
}

UiRegion UiMDIChild::getShape() {
  if (auto shape = getApp()->getTheme()->getMDIChildShape(*this)) return *shape;
  return area();
}

void UiMDIChild::paint(UiDC& dc, const UiRectangle& rectangle) {
  if (!getApp()->getTheme()->drawMDIChildFrame(dc, *this)) drawBackground(dc, rectangle);
}

void UiMDIChild::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  dc.fillRectangle(rectangle, base_);
  if (isMaximized()) return;
  const int w = width_;
  const int h = height_;
  // The edge lines overlap at the corners, so the order counts: the dark lines at the bottom and
  // right come last and win the shared pixels, which gives the raised look.
  dc.setForeground(base_);
  dc.fillRectangle(0, 0, w - 1, 1);
  dc.fillRectangle(0, 0, 1, h - 1);
  dc.setForeground(hilite_);
  dc.fillRectangle(1, 1, w - 2, 1);
  dc.fillRectangle(1, 1, 1, h - 2);
  dc.setForeground(shadow_);
  dc.fillRectangle(1, h - 2, w - 2, 1);
  dc.fillRectangle(w - 2, 1, 1, h - 2);
  dc.setForeground(border_color_);
  dc.fillRectangle(0, h - 1, w, 1);
  dc.fillRectangle(w - 1, 0, 1, h);
  if (!hasOption(DECOR_CAPTION)) return;

  const int o = isMaximizedTop() ? 0 : border_;
  const int caption = captionHeight();
  // Being active is not enough for the highlighted caption: an active child without the focus gets
  // the shadow color, like an inactive one.
  const bool lit = isActive() && hasFocus();
  const UiColor caption_color = lit ? UiColor(title_back_) : UiColor(shadow_);
  dc.fillRectangle({o, o, w - 2 * o, caption}, caption_color);
  if (title_.empty() || !font_ || !font_->isCreated()) return;

  const int menu_width = hasOption(DECOR_MENU) ? window_button_->getWidth() : 0;
  const int x = o + 6 + menu_width;
  // Baseline that centers the text in the caption: offset 5, ascent 12, font height 16 and caption
  // 22 give 5 + 12 + 3 = 20.
  const int y = o + font_->getFontAscent() + (caption - font_->getFontHeight()) / 2;
  // Up to the caption buttons, so that a cut title shows its dots.
  int end = w - o - 2;
  for (UiWindow* button : std::initializer_list<UiWindow*>{minimize_button_, restore_button_,
                                                           maximize_button_, close_button_}) {
    if (button->shown()) end = std::min(end, button->getX() - 4);
  }
  // The tighter of two limits wins. With a width of 300, an offset of 5, a window button of 20 and
  // the leftmost shown button at 239, the first gives 237 and the second 235 - 31 = 204.
  const int room = std::min(w - 5 * o - 18 - menu_width, end - x);
  dc.setTextFont(font_);
  dc.setForeground(title_color_);
  dc.setBackground(caption_color);
  const UiClipScope clip(dc, UiRectangle{o, o, w - 2 * o, caption});
  if (font_->getTextWidth(title_) <= room) return dc.drawImageText(x, y, title_);
  static const char16_t kDots[] = u"...";
  const int dots = font_->getTextWidth(kDots, 3);
  // Drops characters from the end until text and dots fit, but keeps at least one. At 8 pixels a
  // character, dots of 12 and room for 100, a title of 20 characters is cut to 11, as 88 + 12 just
  // fits.
  int length = title_.length();
  while (length > 1 && font_->getTextWidth(title_.text(), length) + dots > room) --length;
  dc.drawImageText(x, y, title_.text(), length);
  // A length above 1 means the loop stopped because the dots fit. At length 1 it may have stopped
  // for lack of characters, so the fit is checked again before the dots are drawn.
  if (length > 1 || font_->getTextWidth(title_.text(), 1) + dots <= room) {
    dc.drawImageText(x + font_->getTextWidth(title_.text(), length), y, kDots, 3);
  }
}

// Edge bits add up to corners, and the caption test comes last and replaces them. With a border of
// 5 and a caption of 22 in a wide resizable frame, (10, 3) is the top left corner, (10, 10) is the
// caption, and (2, 10) is the corner again because it lies on the border.
UiMDIChild::Zone UiMDIChild::zoneAt(int x, int y) const {
  if (isMaximizedTop()) return ZONE_NONE;
  int zone = ZONE_NONE;
  if (!isMinimized() && hasOption(DECOR_RESIZE)) {
    if (x < kCornerReach) zone |= ZONE_LEFT;
    if (x >= width_ - kCornerReach) zone |= ZONE_RIGHT;
    if (y < kCornerReach) zone |= ZONE_TOP;
    if (y >= height_ - kCornerReach) zone |= ZONE_BOTTOM;
  }
  if (border_ <= x && x <= width_ - border_ && border_ <= y && y < border_ + captionHeight()) {
    zone = ZONE_CAPTION;
  }
  return static_cast<Zone>(zone);
}

UiResult UiMDIChild::onMotion(const UiMessage& message) {
  const UiEvent& event = message.event();
  // Without a pressed button the motion only picks the cursor that announces what a press at this
  // point would do.
  if (!hasFlag(FLAG_PRESSED)) {
    UiStockCursor shape = CURSOR_ARROW;
    switch (static_cast<int>(zoneAt(event.windowX, event.windowY))) {
      case ZONE_TOP:
      case ZONE_BOTTOM:
        shape = CURSOR_RESIZE_VERTICAL;
        break;
      case ZONE_LEFT:
      case ZONE_RIGHT:
        shape = CURSOR_RESIZE_HORIZONTAL;
        break;
      case ZONE_TOP | ZONE_LEFT:
      case ZONE_BOTTOM | ZONE_RIGHT:
        shape = CURSOR_RESIZE_FALLING;
        break;
      case ZONE_BOTTOM | ZONE_LEFT:
      case ZONE_TOP | ZONE_RIGHT:
        shape = CURSOR_RESIZE_RISING;
        break;
      default:
        break;
    }
    setDefaultCursor(getApp()->getDefaultCursor(shape));
    setDragCursor(getApp()->getDefaultCursor(shape));
    return 0;
  }
  // Erases the old outline by drawing it again, which has to happen before drag_ changes, or the
  // XOR would miss the old pixels and leave them behind.
  if (drag_mode_ & kOutlineShown) drawOutline();
  const int px = event.windowX;
  const int py = event.windowY;
  const int min_width = getMinimumWidth();
  const int min_height = getMinHeight();
  const uint8_t zone = drag_mode_ & kZoneMask;
  UiRectangle& r = drag_;
  if (zone == ZONE_CAPTION) {
    if (!event.movedFar) return 1;
    // drag_ is relative to the frame's present corner, which does not move during the drag, so
    // this is the distance covered: pressed at (40, 12) and now at (70, 20) gives (30, 8).
    r.x = px - drag_offset_.x;
    r.y = py - drag_offset_.y;
    setDragCursor(getApp()->getDefaultCursor(CURSOR_CLOSED_HAND));
  } else if (zone != ZONE_NONE) {
    // The offset keeps the edge at its distance from the pointer. In a frame 300 wide pressed at
    // 297 it is -3, so a pointer at 320 makes the outline 323 wide.
    if (hasZone(zone, ZONE_RIGHT)) r.w = std::max(px - drag_offset_.x - r.x, min_width);
    if (hasZone(zone, ZONE_LEFT)) {
      r.w = std::max(r.x + r.w - px + drag_offset_.x, min_width);
      r.x = px - drag_offset_.x;
    }
    if (hasZone(zone, ZONE_BOTTOM)) r.h = std::max(py - drag_offset_.y - r.y, min_height);
    if (hasZone(zone, ZONE_TOP)) {
      const int height = r.y + r.h - py + drag_offset_.y;
      const bool corner = hasZone(zone, ZONE_LEFT | ZONE_RIGHT);
      // On the top edge alone a height below the minimum is ignored, so the outline keeps its last
      // valid top and its bottom edge stays in place.
      if (corner || height >= min_height) {
        r.h = std::max(height, min_height);
        r.y = py - drag_offset_.y;
      }
    }
  }
  drawOutline();
  drag_mode_ |= kOutlineShown;
  return 1;
}

// Draws on the parent in XOR mode, unclipped by the children, so that the outline passes over
// sibling windows. A second call with the same drag_, x_ and y_ removes it; none of these may
// change between the two. Outlines no larger than the two borders are skipped, in both calls
// alike.
void UiMDIChild::drawOutline() {
  UiWindow* parent = getParent();
  if (drag_.w <= 2 * border_ || drag_.h <= 2 * border_ || !parent->isCreated()) return;
  UiPaintDevice dc = UiPaintDevice::forWindow(*parent);
  dc.setClipChildren(false);
  dc.setFunction(BLT_XOR);
  dc.setForeground(parent->getBackColor());
  const int half = border_ / 2;
  dc.drawRectangle(x_ + drag_.x + half, y_ + drag_.y + half, drag_.w - border_, drag_.h - border_);
}

void UiMDIChild::animate(const UiRectangle& from, const UiRectangle& to) {
  UiWindow* parent = getParent();
  if (!isCreated() || !parent->isCreated() || getApp()->getAnimSpeed() == 0) return;
  UiPaintDevice dc = UiPaintDevice::forWindow(*parent);
  dc.setClipChildren(false);
  dc.setFunction(BLT_XOR);
  dc.setForeground(parent->getBackColor());
  // Goes from one place to the other in 21 steps of 5 percent: from x 0 to x 200, step 25 is at
  // 50. Each box is drawn twice in XOR mode, so nothing remains on the screen.
  for (int s = 0; s <= 100; s += 5) {
    const UiRectangle step{
        (from.x * (100 - s) + to.x * s) / 100, (from.y * (100 - s) + to.y * s) / 100,
        (from.w * (100 - s) + to.w * s) / 100, (from.h * (100 - s) + to.h * s) / 100};
    if (step.w <= 2 * border_ || step.h <= 2 * border_) continue;
    const int line = std::max(border_, 1);
    dc.drawHashBox(step, line);
    dc.drawHashBox(step, line);
  }
}

UiResult UiMDIChild::onLeftButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  const UiEvent& event = message.event();
  handle(this, uiSelector(SEL_FOCUS_SELF), message.data);
  // Holds the mouse so that motion and release arrive even when the pointer leaves the frame. Each
  // enabled release handler lets go again before it does anything else.
  grab();
  // A target that takes the press prevents the drag: neither the zone nor FLAG_PRESSED is set.
  if (forward(message)) return 1;
  if (event.clickCount != 1) return 1;
  updateArea();
  const uint8_t zone = zoneAt(event.windowX, event.windowY);
  drag_mode_ = zone;
  drag_ = area();
  drag_offset_ = {};
  if (zone == ZONE_CAPTION) {
    drag_offset_ = event.windowPoint();
  } else {
    // Stores how far the pointer is from the grabbed edge, so that the edge does not jump to the
    // pointer on the first motion.
    if (hasZone(zone, ZONE_TOP)) drag_offset_.y = event.windowY;
    if (hasZone(zone, ZONE_BOTTOM)) drag_offset_.y = event.windowY - height_;
    if (hasZone(zone, ZONE_LEFT)) drag_offset_.x = event.windowX;
    if (hasZone(zone, ZONE_RIGHT)) drag_offset_.x = event.windowX - width_;
    // An edge drag shows its outline at once. A caption drag waits until the pointer has moved far
    // enough, so a plain click on the caption draws nothing.
    if (zone != ZONE_NONE) {
      drawOutline();
      drag_mode_ |= kOutlineShown;
    }
  }
  setFlag(FLAG_PRESSED);
  return 1;
}

UiResult UiMDIChild::onLeftButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  const UiEvent& event = message.event();
  // The grab and the pressed flag end before the target is asked, so a target that takes the
  // release cannot leave the frame stuck in a drag.
  ungrab();
  setFlag(FLAG_PRESSED, false);
  if (forward(message)) return 1;
  if (event.clickCount == 1 && drag_mode_ != 0) {
    // Turns the corner from frame to parent coordinates while x_ and y_ still hold the old place.
    // The outline is erased before position() for the same reason.
    const UiPoint corner{x_ + drag_.x, y_ + drag_.y};
    if (drag_mode_ & kOutlineShown) drawOutline();
    drag_mode_ = 0;
    if ((drag_.x != 0 || drag_.y != 0 || drag_.w != width_ || drag_.h != height_)) {
      position(corner.x, corner.y, drag_.w, drag_.h);
    }
    recalc();
  } else if (event.clickCount == 2 && hasOption(DECOR_MAXIMIZE)) {
    drag_mode_ = 0;
    // A double click toggles: a normal child is maximized, a minimized or maximized one goes back
    // to normal_. The animation runs first, while bounds() is still the starting place.
    if (!isMinimized() && !isMaximized(true)) {
      animate(bounds(), clientArea());
      maximize(true);
    } else {
      animate(bounds(), normal_);
      restore(true);
    }
  }
  return 1;
}

UiResult UiMDIChild::onMiddleButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  handle(this, uiSelector(SEL_FOCUS_SELF), message.data);
  grab();
  forward(message);
  return 1;
}

UiResult UiMDIChild::onMiddleButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  ungrab();
  forward(message);
  return 1;
}

UiResult UiMDIChild::onRightButtonPress(const UiMessage& message) {
  setFlag(FLAG_HINT, false);
  if (!isEnabled()) return 0;
  grab();
  // A right click that the target leaves alone sends the frame behind its siblings; unlike the
  // other buttons it does not ask for the focus.
  if (!forward(message) && !hasOption(MDI_TOPLEVEL)) lower();
  return 1;
}

UiResult UiMDIChild::onRightButtonRelease(const UiMessage& message) {
  if (!isEnabled()) return 0;
  ungrab();
  forward(message);
  return 1;
}

// Answers SEL_CLOSE and SEL_DELETE. Without a target the answer is yes; otherwise the target's
// result decides, and onCmdClose() takes zero as a refusal.
UiResult UiMDIChild::onAskTarget(const UiMessage& message) {
  if (!getTarget()) return 1;
  return forward(message);
}

UiResult UiMDIChild::onStateNotice(const UiMessage& message) { return forward(message); }

void UiMDIChild::passActivationOn() {
  UiMDIClient* client = getClient();
  // Another child takes over only from the active one.
  if (client->getActiveChild() != this) return;
  // Looks in one direction, then in the other. If no sibling is left, the client is told with a
  // null child that nothing is active.
  UiMDIChild* next = client->findNextChild(this, true);
  if (!next) next = client->findNextChild(this, false);
  if (next) {
    send(next, SEL_FOCUS_SELF);
  } else {
    send(client, SEL_CHANGED, client->getMessage(), nullptr);
  }
}

// Last link of the closing chain. Activation moves on while this child is still in the client's
// list, then the target is told, and only then does the window go. Data that is not null keeps the
// object alive for the sender; otherwise no member may be touched after the delete.
UiResult UiMDIChild::onMDINotify(const UiMessage& message) {
  passActivationOn();
  notify(SEL_MDI_NOTIFY);
  destroy();
  if (!message.data) delete this;
  return 1;
}

UiResult UiMDIChild::onSelected(const UiMessage& message) {
  if (isActive()) return 1;
  // The target hears of it before FLAG_ACTIVE is set, so during the call isActive() still gives
  // the old answer. onDeselected() keeps the same order.
  notify(SEL_SELECTED, message.data);
  window_button_->setBackColor(hasFocus() ? title_back_ : shadow_);
  setFlag(FLAG_ACTIVE);
  recalc();
  updateArea();
  return 1;
}

UiResult UiMDIChild::onDeselected(const UiMessage& message) {
  if (!isActive()) return 1;
  notify(SEL_DESELECTED, message.data);
  window_button_->setBackColor(back_color_);
  setFlag(FLAG_ACTIVE, false);
  recalc();
  updateArea();
  return 1;
}

UiResult UiMDIChild::onFocusIn(const UiMessage& message) {
  UiComposite::onFocusIn(message);
  if (getApp()->getTheme()->trackHover()) {
    for (UiWindow* button : std::initializer_list<UiWindow*>{minimize_button_, restore_button_,
                                                             maximize_button_, close_button_}) {
      button->updateArea();
    }
  }
  window_button_->setBackColor(isActive() ? title_back_ : back_color_);
  // Gaining the focus reports this child to the client. Losing it sends no such message, so a
  // child can stay active without the focus and then shows the shadow color.
  send(getParent(), SEL_CHANGED, getParent()->getMessage(), this);
  updateArea(0, 0, width_, border_ + captionHeight());
  return 1;
}

UiResult UiMDIChild::onFocusOut(const UiMessage& message) {
  UiComposite::onFocusOut(message);
  if (getApp()->getTheme()->trackHover()) {
    for (UiWindow* button : std::initializer_list<UiWindow*>{minimize_button_, restore_button_,
                                                             maximize_button_, close_button_}) {
      button->updateArea();
    }
  }
  window_button_->setBackColor(isActive() ? shadow_ : back_color_);
  updateArea(0, 0, width_, border_ + captionHeight());
  return 1;
}

// Offers the focus to the content first. A container that cannot take it itself may still pass it
// to a window inside, but this counts only if it answers with a nonzero result; otherwise the
// frame takes the focus, if enabled.
UiResult UiMDIChild::onFocusSelf(const UiMessage& message) {
  UiWindow* content = contentWindow();
  if (content && content->isEnabled() && content->canFocus()) {
    send(content, SEL_FOCUS_SELF, 0, message.data);
    return 1;
  }
  if (content && content->isFocusContainer() && send(content, SEL_FOCUS_SELF, 0, message.data)) {
    return 1;
  }
  if (!isEnabled()) return 0;
  setFocus();
  return 1;
}

// Update handlers reply by sending a command back to the widget that asked, so the same handler
// serves any kind of sender.
void UiMDIChild::answerEnabled(const UiMessage& message, bool enabled) {
  command(message.sender, enabled ? ID_ENABLE : ID_DISABLE);
}

void UiMDIChild::answerShown(const UiMessage& message, bool shown) {
  command(message.sender, shown ? ID_SHOW : ID_HIDE);
}

UiResult UiMDIChild::onUpdMaximize(const UiMessage& message) {
  answerEnabled(message, hasOption(DECOR_MAXIMIZE) && !isMaximized(true));
  return 1;
}

UiResult UiMDIChild::onUpdMinimize(const UiMessage& message) {
  answerEnabled(message, (hasOption(DECOR_MINIMIZE) && !isMinimized()) || isMaximizedTop());
  return 1;
}

UiResult UiMDIChild::onUpdRestore(const UiMessage& message) {
  answerEnabled(message, isMinimized() || isMaximized(true));
  return 1;
}

UiResult UiMDIChild::onUpdClose(const UiMessage& message) {
  answerEnabled(message, hasOption(DECOR_CLOSE));
  return 1;
}

UiResult UiMDIChild::onUpdWindow(const UiMessage& message) {
  answerEnabled(message, hasOption(DECOR_MENU));
  return 1;
}

UiResult UiMDIChild::onUpdMenuWindow(const UiMessage& message) {
  // The sender stands in for the window button, which is hidden while the content covers the
  // caption; at other times it would be a duplicate and is hidden.
  if (!isMaximized(true)) {
    answerShown(message, false);
    return 1;
  }
  answerEnabled(message, true);
  answerShown(message, true);
  // A menu button borrows this child's menu and icon on each update, so it follows a change of
  // either. Other kinds of sender are just enabled and shown.
  if (auto* button = dynamic_cast<UiMenuButton*>(message.sender)) {
    button->setMenu(getWindowMenu());
    button->setIcon(getIcon());
  }
  return 1;
}

UiResult UiMDIChild::onUpdMenuButton(const UiMessage& message) {
  if (!isMaximized(true)) {
    answerShown(message, false);
    return 1;
  }
  // The close entry is enabled before it shows, the other two the other way round.
  const bool close = message.id() == ID_MDI_MENU_CLOSE;
  if (close) answerEnabled(message, true);
  answerShown(message, true);
  if (!close) answerEnabled(message, true);
  return 1;
}

void UiMDIChild::maximize(bool notify) {
  if (isMaximized(true)) return;
  // The place being left is saved under the state being left. Coming from an icon, normal_ stays
  // as it was, so a later restore() skips the icon and returns to the normal place.
  if (isMinimized()) {
    iconic_ = bounds();
  } else {
    normal_ = bounds();
  }
  options_ &= ~MDI_MINIMIZED;
  options_ |= hasOption(MDI_TOPLEVEL) ? MDI_MAXIMIZED_TOP : MDI_MAXIMIZED;
  const UiRectangle all = clientArea();
  UiComposite::position(all.x, all.y, all.w, all.h);
  updateButtons();
  recalc();
  if (notify) send(this, SEL_MAXIMIZE);
}

void UiMDIChild::minimize(bool notify) {
  if (!hasOption(DECOR_MINIMIZE) || isMinimized()) return;
  // The bounds of a maximized child are the client's area, not a place to come back to, so normal_
  // keeps its older value then.
  if (!isMaximized(true)) normal_ = bounds();
  options_ &= ~(MDI_MAXIMIZED | MDI_MAXIMIZED_TOP);
  options_ |= MDI_MINIMIZED;
  const UiRectangle at = minimizedRectangle();
  UiComposite::position(at.x, at.y, at.w, at.h);
  updateButtons();
  recalc();
  if (notify) send(this, SEL_MINIMIZE);
}

void UiMDIChild::restore(bool notify) {
  // Does nothing for a child already in its normal state, or for one whose decorations allow
  // neither minimizing nor maximizing.
  if (!hasOption(DECOR_MINIMIZE | DECOR_MAXIMIZE) || !hasOption(MDI_STATE_MASK)) return;
  if (isMinimized()) iconic_ = bounds();
  options_ &= ~MDI_STATE_MASK;
  // Sent with the state bits already cleared but the frame still at its old place; maximize() and
  // minimize() send their notices after the move.
  if (notify) send(this, SEL_RESTORE);
  UiComposite::position(normal_.x, normal_.y, normal_.w, normal_.h);
  updateButtons();
  recalc();
}

UiResult UiMDIChild::onCmdMaximize() {
  animate(bounds(), clientArea());
  maximize(true);
  return 1;
}

UiResult UiMDIChild::onCmdMinimize() {
  animate(bounds(), minimizedRectangle());
  minimize(true);
  return 1;
}

UiResult UiMDIChild::onCmdRestore() {
  animate(bounds(), normal_);
  restore(true);
  return 1;
}

// Asks first: SEL_CLOSE goes through onAskTarget(), and zero stops the closing. Otherwise
// ID_DELETE leads to onCmdDelete(), which sends SEL_MDI_NOTIFY. A sender of ID_DELETE itself skips
// the question.
UiResult UiMDIChild::onCmdClose(const UiMessage& message) {
  if (!send(this, SEL_CLOSE)) return 0;
  command(this, ID_DELETE, message.data);
  return 1;
}

UiResult UiMDIChild::onCmdDelete(const UiMessage& /*message*/) {
  const UiRectangle from = bounds();
  // Shrinks toward the center: a frame at (100, 100) of 300 by 200 ends at (250, 200) with no
  // size.
  animate(from, {from.x + from.w / 2, from.y + from.h / 2, 0, 0});
  // The handler may delete this object, so nothing after this line may use a member.
  send(this, SEL_MDI_NOTIFY);
  return 1;
}

UiResult UiMDIChild::onCmdSetStringValue(const UiMessage& message) {
  // The data has to point to a UiString; null is a programming error and ends in uifatal().
  if (!message.data) uifatal("%s::onCmdSetStringValue: NULL pointer.\n", getClassName());
  setTitle(*static_cast<const UiString*>(message.data));
  return 1;
}

UiResult UiMDIChild::onCmdWindowMenu() {
  command(window_button_, ID_POST);
  return 1;
}

// The stream carries no field names, so load() has to read the same fields in the same order; a
// field added here needs its partner at the same place there.
void UiMDIChild::save(UiStream& stream) const {
  UiComposite::save(stream);
  stream.save(title_, window_button_, minimize_button_, restore_button_, maximize_button_,
              close_button_, font_, base_, hilite_, shadow_, border_color_, title_color_,
              title_back_);
  // The rectangles whole, as the 32-bit numbers that they are.
  for (const UiRectangle* place : {&iconic_, &normal_}) {
    stream.save(place->x, place->y, place->w, place->h);
  }
  stream.save(mdi_next_, mdi_prev_);
}

void UiMDIChild::load(UiStream& stream) {
  UiComposite::load(stream);
  stream.load(title_, window_button_, minimize_button_, restore_button_, maximize_button_,
              close_button_, font_, base_, hilite_, shadow_, border_color_, title_color_,
              title_back_);
  for (UiRectangle* place : {&iconic_, &normal_})
    stream.load(place->x, place->y, place->w, place->h);
  stream.load(mdi_next_, mdi_prev_);
}

// Messages without a handler of their own go to the content, so commands sent to the frame reach
// the window inside. Without content the answer is 0, meaning not handled.
UiResult UiMDIChild::onDefault(const UiMessage& message) {
  UiWindow* content = contentWindow();
  return content && content->handle(message) ? 1 : 0;
}
