/*
 * Draws the widgets of the desktop from picture strips and lays out the frames of MDI children.
 * The strips are shared by all theme objects and counted; each holds several states of one part
 * stacked downwards, and a drawing method works out a state number, multiplies it by the frame
 * height and stretches that frame into place. The caption height, border width and button size
 * reported here also feed the child's layout and drawing, so they have to change together. The
 * drawing methods return true when they have painted, and false for the few forms they leave
 * undrawn. They use the strips without testing them, except for the logo.
 */
#include "gui/desktop/desktop_theme.h"

#include <algorithm>

#include "gui/desktop/mdi.h"
#include "gui/lists/header.h"
#include "gui/menus/menu_button.h"
#include "gui/menus/menu_title.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/themed_drawing.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/packer.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/slider.h"
#include "pictures/frames.h"

namespace {

constexpr int kButtonGap = 3;
constexpr UiColor kTitleShadow = 0xFFB42814;
constexpr int kButtonFrames = 8;  // normal, hot, pressed, disabled; then the same when inactive
constexpr UiColor kFieldFrame = 0xFFB99D7F;
// The drag corner's grip: the left half of its picture.
constexpr int kGripWidth = 16;
constexpr int kGripHeight = 17;
// A caption button that is flat, as on a menu bar, is as small as those of a small caption.
constexpr uint32_t kSmallButtonOption = 0x2000000;

// The shared pictures. Their buffers stay, so that they can be created again after a change of
// the screen's mode.
struct SharedStrips {
  std::unique_ptr<UiImage> images[UiThemeXP::kStripCount];
  int users = 0;
};
SharedStrips shared_strips;

}  // namespace

int UiThemeXP::sharedUsers() { return shared_strips.users; }

UiImage* UiThemeXP::sharedStrip(Strip which) { return shared_strips.images[which].get(); }

// Constructor and destructor pair loadBitmaps with releaseBitmaps, so each theme object counts as
// one user of the strips.
UiThemeXP::UiThemeXP(UiApp* app) : app_(app) { UiThemeXP::loadBitmaps(); }

UiThemeXP::~UiThemeXP() { UiThemeXP::releaseBitmaps(); }

void UiThemeXP::loadBitmaps() {
  // Only the first user builds the images; later ones just raise the count. The images are bound
  // to the application object of that first theme.
  if (shared_strips.users++ > 0) return;
  namespace frames = pictures::frames;
  constexpr uint32_t kAlpha = IMAGE_ALPHA;                // blends over what lies under it
  constexpr uint32_t kOver = IMAGE_ALPHA | IMAGE_OPAQUE;  // over the background colour
  constexpr uint32_t kSolid = IMAGE_OPAQUE;
  const struct {
    Strip which;
    UiPngData data;
    uint32_t options;
  } sources[] = {
      {kBorder, frames::kBorder, kOver},
      {kCaption, frames::kCaption, kOver},
      {kSquareCaption, frames::kSquareCaption, kOver},
      {kClose, frames::kClose, kSolid},
      {kMaximize, frames::kMaximize, kSolid},
      {kMinimize, frames::kMinimize, kSolid},
      {kRestore, frames::kRestore, kSolid},
      {kRadioMark, frames::kRadioMark, kOver},
      {kCheckMark, frames::kCheckMark, kOver},
      {kScrollArrows, frames::kScrollArrows, kAlpha},
      {kScrollButtons, frames::kScrollButtons, kOver},
      {kScrollTroughVertical, frames::kScrollTroughVertical, kOver},
      {kScrollTroughHorizontal, frames::kScrollTroughHorizontal, kOver},
      {kScrollThumbVertical, frames::kScrollThumbVertical, kOver},
      {kScrollThumbHorizontal, frames::kScrollThumbHorizontal, kOver},
      {kScrollGripVertical, frames::kScrollGripVertical, kAlpha},
      {kScrollGripHorizontal, frames::kScrollGripHorizontal, kAlpha},
      {kLogo, uiBranding.logo, kOver},
      {kProgressChunk, frames::kProgressChunk, kOver},
      {kProgressTrough, frames::kProgressTrough, kOver},
      {kHeaderItem, frames::kHeaderItem, 0},
      {kHeaderEnd, frames::kHeaderEnd, 0},
      {kSmallCaption, frames::kSmallCaption, kSolid},
      {kSmallClose, frames::kSmallClose, kOver},
      {kSmallMaximize, frames::kSmallMaximize, kSolid},
      {kSmallMinimize, frames::kSmallMinimize, kSolid},
      {kMenuButton, frames::kMenuButton, kOver},
      {kUnused28, frames::kSpare22x20, kAlpha},
      {kSliderGroove, frames::kSliderGroove, kOver},
      {kUnused30, frames::kSpare21x55, kOver},
      {kUnused31, frames::kSpare21x55, kOver},
      {kSliderHeadUp, frames::kSliderHeadUp, kOver},
      {kSliderHead, frames::kSliderHead, kOver},
  };
  for (const auto& [which, data, options] : sources) {
    // A picture without data leaves its slot null. create, destroy and drawRootBackground test for
    // that.
    if (data.empty()) continue;
    shared_strips.images[which] = std::make_unique<UiPNGImage>(app_, data, options | IMAGE_KEEP);
  }
  // This one is an icon, not a plain image, because drawDragCorner casts the slot to UiIcon.
  shared_strips.images[kDragCorner] =
      std::make_unique<UiPNGIcon>(app_, frames::kDragCorner, kUiBlack, IMAGE_KEEP);
}

// The last user frees the images, while earlier ones only lower the count.
void UiThemeXP::releaseBitmaps() {
  if (--shared_strips.users > 0) return;
  for (auto& image : shared_strips.images) image.reset();
}

// Acts on the shared images, thus for every theme object at once, as does destroy.
void UiThemeXP::create() {
  for (auto& image : shared_strips.images) {
    if (image) image->create();
  }
}

void UiThemeXP::destroy() {
  for (auto& image : shared_strips.images) {
    if (image) image->destroy();
  }
}

std::optional<UiColor> UiThemeXP::getColor(UiThemeColor which) const {
  switch (which) {
    case THEME_COLOR_BASE:
      return 0xFFE6F6F8;
    case THEME_COLOR_BORDER:
      return 0xFF743C00;
    case THEME_COLOR_HILITE:
      return 0xFFFFFFFF;
    case THEME_COLOR_FRAME:
      return kFieldFrame;
    default:
      // An empty result says that the theme has no colour of its own for this purpose.
      return {};
  }
}

bool UiThemeXP::drawTextFieldFrame(UiDC& dc, const UiRectangle& rectangle, UiWindow& /*field*/) {
  dc.setForeground(kFieldFrame);
  // An outline reaches one pixel beyond the width and height it is given, so both are reduced by
  // one: a field 100 wide is outlined from 0 to 99.
  dc.drawRectangle(rectangle.x, rectangle.y, rectangle.w - 1, rectangle.h - 1);
  return true;
}

bool UiThemeXP::drawComboFrame(UiDC& dc, UiPacker& combo) {
  UiWindow& window = combo;
  const bool enabled = window.isEnabled();
  dc.setForeground(enabled ? kFieldFrame : UiColor(app_->getShadowColor()));
  dc.drawRectangle(0, 0, window.getWidth() - 1, window.getHeight() - 1);
  // The outline takes the outermost pixels; the fill takes all that lies between them.
  dc.fillRectangle({1, 1, window.getWidth() - 2, window.getHeight() - 2},
                   enabled ? UiColor(window.getBackColor()) : UiColor(app_->getBaseColor()));
  return true;
}

// Without a caption this still reports 2 for a bordered child, so the drawing and layout below ask
// for DECOR_CAPTION themselves and take 0 instead.
std::optional<int> UiThemeXP::getMDICaptionHeight(UiMDIChild& child) const {
  if (!child.hasOption(DECOR_CAPTION)) return child.hasOption(DECOR_BORDER) ? 2 : 0;
  if (child.hasOption(MDI_NORMAL_FONT)) {
    const UiFont* font = child.getFont();
    // Half the strip is one caption, since the active and the inactive one are stacked. A larger
    // font wins: a half of 16 and a font height of 18 give 20.
    return std::max(strip(kSmallCaption)->getHeight() / 2,
                    font && font->isCreated() ? font->getFontHeight() + 2 : 0);
  }
  return strip(captionStrip(child))->getHeight() / 2;
}

std::optional<int> UiThemeXP::getMDIBorderWidth(UiMDIChild& child) const {
  return child.hasOption(DECOR_BORDER) ? 5 : 0;
}

std::optional<UiRegion> UiThemeXP::getMDIChildShape(UiMDIChild& child) const {
  const int w = child.getWidth();
  const int h = child.getHeight();
  // A minimised or maximised child, one with the small caption or one without a caption is a plain
  // rectangle; only the normal caption has round corners.
  if (!child.hasOption(DECOR_CAPTION) || child.hasOption(MDI_STATE_MASK | MDI_NORMAL_FONT)) {
    return UiRegion(child.area());
  }
  // Everything from row 5 down has the full width, and the rows above step inwards to round the
  // top corners. For a width of 100 the rows are 90, 94, 96 and twice 98 pixels wide.
  UiRegion shape(UiRectangle{0, 5, w, h - 5});
  for (const UiRectangle& row : {UiRectangle{5, 0, w - 10, 1}, UiRectangle{3, 1, w - 6, 1},
                                 UiRectangle{2, 2, w - 4, 1}, UiRectangle{1, 3, w - 2, 2}}) {
    shape = shape + UiRegion(row);
  }
  return shape;
}

bool UiThemeXP::drawMDIChildFrame(UiDC& dc, UiMDIChild& child) {
  if (child.isMaximized()) return true;
  const int w = child.getWidth();
  const int h = child.getHeight();
  // Without a caption the border starts at the top and the method ends before the title is drawn.
  const int c = child.hasOption(DECOR_CAPTION) ? *getMDICaptionHeight(child) : 0;
  const bool active = child.isActive();
  if (child.hasOption(DECOR_BORDER) && !child.isMinimized()) {
    const int half = strip(kBorder)->getHeight() / 2;
    // The frame starts 15 pixels above the caption's lower edge and has no top edge of its own.
    // The caption is painted later and covers that overlap, so the sides join it without a gap.
    // With a height of 200 and a caption of 30 the frame runs from 15 to 200.
    uiDrawThemedFrame(dc, {0, c - 15, w, h - c + 15}, strip(kBorder),
                      {0, active ? 0 : half, strip(kBorder)->getWidth(), half},
                      THEMED_LEFT | THEMED_RIGHT | THEMED_BOTTOM);
  }
  if (c == 0) return true;

  // The caption and its title are composed off screen and reach the window only with present() at
  // the end.
  UiOffScreen caption(dc, {0, 0, w, c});
  UiDC& out = caption.dc();
  UiImage* bar = strip(captionStrip(child));
  const int half = bar->getHeight() / 2;
  uiDrawThemedFrame(out, {0, 0, w, c}, bar, {0, active ? 0 : half, bar->getWidth(), half});
  const UiString& title = child.getTitle();
  UiFont* font = child.getFont();
  if (!title.empty() && font && font->isCreated()) {
    const int close_width = child.getCaptionButton(MDIBUTTON_CLOSE)->getDefaultWidth();
    const int x =
        child.hasOption(DECOR_MENU) ? 15 + child.getWindowButton()->getDefaultWidth() : 10;
    // The title gets what the buttons leave. With a width of 200, no menu and buttons 21 wide it
    // starts at 10 and has 185; the close button takes 24 of that and the other two 48, which
    // leaves 113. Both of those places are kept even if only one of the two buttons is there.
    int room = w - x - 5;
    if (child.hasOption(DECOR_CLOSE)) room -= close_width + kButtonGap;
    if (child.hasOption(DECOR_MINIMIZE | DECOR_MAXIMIZE)) room -= 2 * (close_width + kButtonGap);
    static const char16_t kDots[] = u"...";
    int length = title.length();
    bool cut = false;
    // A title that is too long loses characters from its end until it fits together with the dots.
    // At least one character stays, however narrow the caption is.
    if (font->getTextWidth(title) > room) {
      cut = true;
      const int dots = font->getTextWidth(kDots, 3);
      while (length > 1 && font->getTextWidth(title.text(), length) + dots > room) --length;
    }
    UiString shown = title.left(length);
    if (cut) shown += kDots;
    const int baseline = font->getFontAscent() + (c - font->getFontHeight()) / 2;
    out.setTextFont(font);
    // The shadow goes first, one pixel right and down, so that the title itself lies on top of it.
    out.setForeground(kTitleShadow);
    out.drawText(x + 1, baseline + 1, shown);
    out.setForeground(child.getTitleColor());
    out.drawText(x, baseline, shown);
  }
  caption.present();
  return true;
}

// Positions the caption buttons from right to left, then the content, according to the child's
// state. It sets positions only: whether a caption button is visible is not decided here.
bool UiThemeXP::layoutMDIChild(UiMDIChild& child) {
  const int w = child.getWidth();
  const int h = child.getHeight();
  const int c = child.hasOption(DECOR_CAPTION) ? *getMDICaptionHeight(child) : 0;
  UiWindow* close = child.getCaptionButton(MDIBUTTON_CLOSE);
  const int bw = *getMDIButtonWidth(*close);
  const int bh = *getMDIButtonHeight(*close);
  const int b = *getMDIBorderWidth(child);
  const int y = (c - bh) / 2;
  // With a width of 200, a border of 5 and buttons 21 wide the first one is put at 174 and the
  // next at 150 and 126. Without a border two pixels are kept free at the right edge.
  int x = w - b - bw - (b == 0 ? 2 : 0);
  const auto place = [&](UiMDIButtonKind kind, bool wanted) {
    // A button that is not wanted takes no place, so the next one moves up to the right. The order
    // of the calls below is therefore the order from the right edge.
    if (!wanted) return;
    child.getCaptionButton(kind)->position(x, y, bw, bh);
    x -= bw + kButtonGap;
  };
  UiWindow* menu = child.getWindowButton();
  if (child.hasOption(DECOR_MENU) && !child.isMaximized()) {
    const int menu_height = menu->getDefaultHeight(0);
    menu->position(b + 5, (c - menu_height) / 2, menu->getDefaultWidth(), menu_height);
  }
  UiWindow* content = child.contentWindow();
  const auto show_content = [&](const UiRectangle& at) {
    // A child may have no content window yet, in which case only its buttons are placed.
    if (!content) return;
    content->place(at);
    content->raise();
    content->show();
  };
  const bool can_minimize = child.hasOption(DECOR_MINIMIZE);
  const bool can_maximize = child.hasOption(DECOR_MAXIMIZE);
  const bool can_close = child.hasOption(DECOR_CLOSE);
  // Here the caption stays but the border goes: the content spans the full width under the
  // caption.
  if (child.isMaximizedTop()) {
    place(MDIBUTTON_CLOSE, can_close);
    place(MDIBUTTON_RESTORE, can_minimize || can_maximize);
    place(MDIBUTTON_MINIMIZE, can_minimize);
    show_content({0, c, w, h - c});
  } else if (child.isMaximized()) {
    // The content covers the whole child, so no caption button is placed.
    show_content({0, 0, w, h});
  } else if (child.isMinimized()) {
    place(MDIBUTTON_CLOSE, can_close);
    place(MDIBUTTON_MAXIMIZE, can_maximize);
    place(MDIBUTTON_RESTORE, can_minimize || can_maximize);
    if (content) {
      // A minimised child is only its caption; its content is shrunk to nothing and hidden until
      // another state shows it again.
      content->position(0, 0, 0, 0);
      content->hide();
    }
  } else {
    place(MDIBUTTON_CLOSE, can_close);
    place(MDIBUTTON_MAXIMIZE, can_maximize);
    place(MDIBUTTON_MINIMIZE, can_minimize);
    // A width of 200, a height of 150, a border of 5 and a caption of 30 leave the content 190 by
    // 115 at 5, 30.
    show_content({b, c, w - 2 * b, h - c - b});
  }
  return true;
}

// The small font decides first. The square strip serves the states that getMDIChildShape leaves
// rectangular, and the round one needs the corners cut there.
UiThemeXP::Strip UiThemeXP::captionStrip(const UiMDIChild& child) {
  if (child.hasOption(MDI_NORMAL_FONT)) return kSmallCaption;
  return child.hasOption(MDI_MINIMIZED | MDI_MAXIMIZED_TOP) ? kSquareCaption : kCaption;
}

bool UiThemeXP::isSmall(UiWindow& button) const {
  const UiWindow* owner = button.getParent();
  // The cast gives null if the parent is no MDI child, as with a button on a menu bar; then the
  // option alone decides.
  const auto* frame = dynamic_cast<const UiMDIChild*>(owner);
  return button.hasOption(kSmallButtonOption) || (frame && frame->hasOption(MDI_NORMAL_FONT));
}

// Square buttons.
std::optional<int> UiThemeXP::getMDIButtonWidth(UiWindow& button) const {
  return strip(isSmall(button) ? kSmallClose : kClose)->getWidth();
}

std::optional<int> UiThemeXP::getMDIButtonHeight(UiWindow& button) const {
  // The strip's width serves as height too, since the strip's own height covers eight frames.
  return getMDIButtonWidth(button);
}

// The first state that applies wins: pressed before disabled before under the pointer. The number
// must match the order of the frames in the strip.
bool UiThemeXP::drawMDIButton(UiDC& dc, UiButton& button, UiMDIButtonKind kind) {
  int state = 0;
  if (button.getState() == STATE_DOWN) {
    state = 2;
  } else if (!button.isEnabled()) {
    state = 3;
  } else if (app_->getCursorWindow() == &button) {
    state = 1;
  }
  // Small ones show their inactive set too, since they stand on the small caption's colours.
  const UiWindow* owner = button.getParent();
  // The inactive set follows the four active frames: a pressed button of an inactive owner shows
  // frame 6.
  if (owner && !owner->isActive()) state += 4;
  const bool small = isSmall(button);
  // The small restore button looks like the maximise one: it has no picture of its own.
  const Strip strips[] = {kClose, kMaximize, kMinimize, kRestore};
  const Strip small_strips[] = {kSmallClose, kSmallMaximize, kSmallMinimize, kSmallMaximize};
  // The kind is the index into both tables, so their entries have to stay in the order of
  // UiMDIButtonKind.
  UiImage* image = strip(small ? small_strips[kind] : strips[kind]);
  const int frame = image->getHeight() / kButtonFrames;
  const UiRectangle at{0, 0, button.getWidth(), button.getHeight()};
  if (button.isWindowless()) {
    dc.drawImageBlended(at, image, 0, state * frame, {1, 0, 0, 255});
  } else {
    dc.drawImage(at, image, 0, state * frame);
  }
  return true;
}

bool UiThemeXP::drawMDIWindowButton(UiDC& dc, UiLabel& button) {
  // The piece of the caption under the button, so that the icon stands on the caption's shading.
  const auto* owner = dynamic_cast<const UiMDIChild*>(button.getParent());
  const bool active = owner && owner->isActive();
  // Without an MDI child as parent the button gets the inactive half of the normal caption.
  UiImage* caption = strip(owner ? captionStrip(*owner) : kCaption);
  const int half = caption->getHeight() / 2;
  // The source is kept in the left half of the strip and inside the half for the state. With a
  // strip 100 wide, a button of 16 at x 40 takes its piece from 34. The lower half of the strip
  // holds the inactive caption.
  dc.drawImage({0, 0, button.getWidth(), button.getHeight()}, caption,
               std::min(button.getX(), caption->getWidth() / 2 - button.getWidth()),
               std::clamp(button.getY(), 0, half - button.getHeight()) + (active ? 0 : half));
  if (UiIcon* icon = button.getIcon()) {
    dc.drawIcon(icon, (button.getWidth() - icon->getWidth()) / 2,
                (button.getHeight() - icon->getHeight()) / 2);
    return true;
  }
  // A small window, in the caption's ink.
  const int x = (button.getWidth() - 14) / 2;
  const int y = (button.getHeight() - 12) / 2;
  dc.setForeground(app_->getSelforeColor());
  // The outline covers 14 by 12 pixels, which is why the centring above uses those numbers; the
  // filled three rows make its title bar.
  dc.drawRectangle(x, y, 13, 11);
  dc.fillRectangle(x, y, 14, 3);
  return true;
}

bool UiThemeXP::drawRootBackground(UiDC& dc, UiWindow& window) {
  const UiRectangle clip = dc.getClipRectangle();
  UiImage* logo = strip(kLogo);
  // The logo comes from the branding and may be missing; then the window is one plain colour.
  if (!logo) {
    dc.fillRectangle(clip, window.getBackColor());
    return true;
  }
  // The logo stands 10 pixels from the right and lower edges: 200 by 100 in a window of 800 by 600
  // is drawn at 590, 490.
  const UiRectangle at{window.getWidth() - logo->getWidth() - 10,
                       window.getHeight() - logo->getHeight() - 10, logo->getWidth(),
                       logo->getHeight()};
  dc.setBackground(window.getBackColor());
  dc.drawImage(logo, at.x, at.y);
  {
    // The fill leaves out the logo's rectangle, so the logo just drawn is not painted over and
    // does not flicker. The extra scope ends the clip before the method returns.
    const UiClipScope around(dc, UiRegion(clip) - at);
    dc.fillRectangle(clip, window.getBackColor());
  }
  return true;
}

int UiThemeXP::getScrollbarSize() const { return strip(kScrollButtons)->getWidth(); }

// Composes the bar off screen from the trough, the thumb, the end buttons and the arrows, in that
// order, because the later ones cover the edges of the earlier ones.
bool UiThemeXP::drawScrollbar(UiDC& dc, UiScrollbar& bar, uint8_t pressed_parts, int thumb_size,
                              int thumb_position) {
  const bool horizontal = bar.isHorizontal();
  const int length = horizontal ? bar.getWidth() : bar.getHeight();
  const int breadth = horizontal ? bar.getHeight() : bar.getWidth();
  // An end button is square unless the bar is too short for two of them; then each gets half. A
  // bar 20 long and 16 broad has buttons of 10.
  const int a = std::min(breadth, length / 2);
  const bool lit =
      app_->getCursorWindow() == &bar || (bar.getParent() && bar.getParent()->isActive());
  // Gives the frame for one part of the bar. Disabled comes first and pressed second; the whole
  // bar is lit while the pointer is on it or its parent is active.
  const auto state = [&](uint8_t part) {
    if (!bar.isEnabled()) return 3;
    if (pressed_parts & part) return 2;
    return lit ? 1 : 0;
  };
  // A span along the bar, across its whole breadth.
  const auto span = [&](int from, int size) {
    return horizontal ? UiRectangle{from, 0, size, breadth} : UiRectangle{0, from, breadth, size};
  };
  const auto stretch = [](UiDC& out, const UiRectangle& target, UiImage* image, int frames,
                          int frame) {
    const int height = image->getHeight() / frames;
    uiDrawThemedFrame(out, target, image, {0, frame * height, image->getWidth(), height});
  };

  UiOffScreen composed(dc, bar.area());
  UiDC& out = composed.dc();
  out.setForeground(bar.getBackColor());
  out.setBackground(bar.getBackColor());
  UiImage* trough = strip(horizontal ? kScrollTroughHorizontal : kScrollTroughVertical);
  // A thumb is drawn only if it can move between the end buttons; otherwise the trough fills the
  // bar.
  if (thumb_size < length - 2 * breadth) {
    // Each trough piece is one pixel longer than its gap and reaches under its neighbour. With a
    // length of 200, a breadth of 16 and a thumb of 40 at 50, this piece runs from 90 to 185
    // though the button starts at 184, and the piece before runs from 16 to 51.
    stretch(out,
            span(thumb_position + thumb_size, length - breadth - thumb_position - thumb_size + 1),
            trough, 4, state(SCROLLBAR_PART_PAGE_AFTER));
    stretch(out, span(breadth, thumb_position - breadth + 1), trough, 4,
            state(SCROLLBAR_PART_PAGE_BEFORE));
    const int thumb_state = state(SCROLLBAR_PART_THUMB);
    stretch(out, span(thumb_position, thumb_size),
            strip(horizontal ? kScrollThumbHorizontal : kScrollThumbVertical), 4, thumb_state);
    UiImage* grip = strip(horizontal ? kScrollGripHorizontal : kScrollGripVertical);
    // The grip shrinks with a short thumb: a thumb of 40 has the full 8, one of 10 only 5. For a
    // thumb of 40 at 50 it starts at 66.
    const int grip_length = std::min(8, thumb_size / 2);
    const int along = thumb_position + (thumb_size - grip_length) / 2;
    const int across = (breadth - 8) / 2;
    out.drawImage(horizontal ? UiRectangle{along, across, grip_length, 8}
                             : UiRectangle{across, along, 8, grip_length},
                  grip, 0, thumb_state * 8);
  } else {
    stretch(out, span(0, length + 1), trough, 4, state(SCROLLBAR_PART_PAGE_AFTER));
  }
  UiImage* buttons = strip(kScrollButtons);
  // The strip has 16 frames, of which the state picks one of the first four for either end; the
  // direction shows only in the arrow drawn on top.
  stretch(out, span(length - a, a), buttons, 16, state(SCROLLBAR_PART_INCREMENT));
  stretch(out, span(0, a), buttons, 16, state(SCROLLBAR_PART_DECREMENT));

  UiImage* arrows = strip(kScrollArrows);
  const int g = std::min(a, 10);
  const int centre = (breadth - 10) / 2;
  // The arrow strip has four states each for the vertical bar's start and end, then for the
  // horizontal bar's start and end. A pressed arrow at the end of a horizontal bar is frame 14,
  // found 140 pixels down.
  const int before_frame = (horizontal ? 8 : 0) + state(SCROLLBAR_PART_DECREMENT);
  const int after_frame = (horizontal ? 12 : 4) + state(SCROLLBAR_PART_INCREMENT);
  const int before_at = (a - g) / 2;
  const int after_at = length - a + (a - g) / 2;
  // When a button is shorter than the 10 pixels of an arrow, the arrow is cut and not squeezed.
  // Each keeps the side towards its own end of the bar, so the end arrow is read from an offset of
  // 10 - g.
  if (horizontal) {
    out.drawImage({before_at, centre, g, 10}, arrows, 0, before_frame * 10);
    out.drawImage({after_at, centre, g, 10}, arrows, 10 - g, after_frame * 10);
  } else {
    out.drawImage({centre, before_at, 10, g}, arrows, 0, before_frame * 10);
    out.drawImage({centre, after_at, 10, g}, arrows, 0, after_frame * 10 + 10 - g);
  }
  composed.present();
  return true;
}

std::optional<int> UiThemeXP::getMarkSize(UiMarkKind kind) const {
  // A frame is as high as it is wide, so the strip's width is the size of the mark.
  return strip(kind == MARK_RADIO ? kRadioMark : kCheckMark)->getWidth();
}

// The look of the pointer and the check state are added up: 0 to 3 are the unchecked frames, 4 to
// 7 the checked ones and 8 to 11 those of an undecided check box. A checked mark under the pointer
// is frame 5, in a strip 13 wide at y 65.
bool UiThemeXP::drawMark(UiDC& dc, UiLabel& button, UiMarkKind kind, uint8_t check) {
  int state = 0;
  if (button.hasFlag(FLAG_PRESSED)) {
    state = 2;
  } else if (!button.isEnabled()) {
    state = 3;
  } else if (app_->getCursorWindow() == &button) {
    state = 1;
  }
  // A check box that is neither shows the third set, which would otherwise go unused: drawn as
  // checked it could not be told from a checked one.
  if (check == CHECK_MAYBE && kind == MARK_CHECK) {
    state += 8;
  } else if (check != CHECK_OFF) {
    // A radio mark has no undecided set here, so it is drawn as checked in that case.
    state += 4;
  }
  const UiColor back = button.getBackColor();
  const UiRectangle clip = dc.getClipRectangle();
  // A windowless button keeps what its parent has painted behind it.
  if (!button.isWindowless()) dc.fillRectangle(clip, back);
  UiImage* marks = strip(kind == MARK_RADIO ? kRadioMark : kCheckMark);
  const int size = marks->getWidth();
  const UiRectangle box = button.getIconBox();
  dc.setBackground(back);
  dc.drawImage({box.x, box.y, size, size}, marks, 0, state * size);
  if (!button.getText().empty()) button.drawCaption(dc, clip, {1, 1});
  if (button.isEnabled() && button.hasFocus()) {
    // The focus rectangle goes around the text, or around the mark if there is none, and is
    // skipped when it lies wholly outside the clip.
    const UiRectangle around =
        button.getText().empty() ? box.grown(2) : button.getTextBox().grown(1);
    const UiRectangle overlap = around * clip;
    if (overlap.w > 0 && overlap.h > 0) button.drawFocusRectangle(dc, around);
  }
  button.drawFrame(dc, button.area());
  return true;
}

bool UiThemeXP::drawMenuButton(UiDC& dc, UiMenuButton& button) {
  int state = 0;
  // An open menu is tested first, so the button looks pressed for as long as the menu is up.
  if (button.getState()) {
    state = 2;
  } else if (!button.isEnabled()) {
    state = 3;
  } else if (app_->getCursorWindow() == &button) {
    state = 1;
  }
  UiImage* background = strip(kMenuButton);
  const int frame = background->getHeight() / 4;
  dc.setBackground(button.getBackColor());
  uiDrawThemedFrame(dc, button.area(), background,
                    {0, state * frame, background->getWidth(), frame});
  // Borrows the arrow at the lower end of a vertical scroll bar, whose four states start at frame
  // 4 and follow the same order as the states here. The added one rounds an odd remainder down the
  // button: at a height of 25 the arrow is at 8, not 7.
  dc.drawImage({(button.getWidth() - 10) / 2, (button.getHeight() - 10 + 1) / 2, 10, 10},
               strip(kScrollArrows), 0, (4 + state) * 10);
  return true;
}

bool UiThemeXP::drawMenuTitle(UiDC& dc, UiMenuTitle& title, const UiRectangle& clip) {
  constexpr UiColor kLit = 0xFFEED2C1;
  constexpr UiColor kLitEdge = 0xFFC56A31;
  const UiRectangle all = title.area();
  if (!title.isEnabled()) {
    dc.fillRectangle(all, title.getBackColor());
    title.drawLabelIcon(dc, /*shaded=*/true);
    title.drawCaption(dc, clip, {1, 1});
    return true;
  }
  const bool lit = title.isActive();
  if (lit) {
    // The fill leaves the outermost pixels to the outline that follows.
    dc.fillRectangle({1, 1, all.w - 2, all.h - 2}, kLit);
    dc.setForeground(kLitEdge);
    // An idle title without a window of its own is not filled, so its parent shows through.
    dc.drawRectangle(0, 0, all.w - 1, all.h - 1);
  } else if (!title.isWindowless()) {
    dc.fillRectangle(all, title.getBackColor());
  }
  title.drawLabelIcon(dc);
  dc.setForeground(lit ? UiColor(0xFF000000) : UiColor(title.getTextColor()));
  title.drawLabelText(dc, clip);
  return true;
}

bool UiThemeXP::drawSlider(UiDC& dc, const UiRectangle& clip, UiSlider& slider) {
  if (slider.hasOption(SLIDER_VERTICAL | SLIDER_INSIDE_BAR)) {
    return drawPlainSlider(dc, clip, slider);
  }
  // The qualified call draws only the frame's part. A virtual call could end in a slider's own
  // drawBackground, such as the one in CvSizer.
  slider.UiFrame::drawBackground(dc, clip);
  const UiRectangle track = slider.trackBox();
  const UiRectangle head = slider.headBox();
  UiRectangle body = track;
  // The pointed side of the head is left out, so that the groove lies across the middle of the
  // rest. With a track 24 high, a head of 20 and a point on top the body is 14 high from 10, and a
  // slot of 4 sits at 15.
  if (slider.hasOption(SLIDER_ARROW_UP)) body = body.shrunk({.top = head.h / 2});
  if (slider.hasOption(SLIDER_ARROW_DOWN)) body = body.shrunk({.bottom = head.h / 2});
  const int slot = std::max(slider.getSlotSize(), 4);
  dc.setBackground(slider.getBackColor());
  UiImage* groove = strip(kSliderGroove);
  uiDrawThemedFrame(dc, {body.x, body.y + (body.h - slot) / 2, body.w, slot}, groove,
                    groove->area());
  // A disabled slider whose head has no size ends with the groove, without tick marks.
  if (!slider.isEnabled() && slider.getHeadSize() == 0) return true;
  int state = 0;
  if (!slider.isEnabled()) {
    // Of the five frames the states use four: normal, under the pointer, focused and disabled. The
    // pointer wins over the focus.
    state = 3;
  } else if (app_->getCursorWindow() == &slider) {
    state = 1;
  } else if (slider.hasFocus()) {
    state = 2;
  }
  UiImage* heads = strip(slider.hasOption(SLIDER_ARROW_UP) ? kSliderHeadUp : kSliderHead);
  const int frame = heads->getHeight() / 5;
  uiDrawThemedFrame(dc, head, heads, {0, state * frame, heads->getWidth(), frame});
  slider.drawTickRows(dc);
  return true;
}

// Sliders that stand upright or run in a wide bar: a sunken slot in the slot's colour, and the
// slider's own head.
bool UiThemeXP::drawPlainSlider(UiDC& dc, const UiRectangle& clip, UiSlider& slider) {
  slider.UiFrame::drawBackground(dc, clip);
  const UiRectangle track = slider.trackBox();
  if (slider.hasOption(SLIDER_INSIDE_BAR)) {
    slider.drawDoubleSunkenRectangle(dc, track);
    dc.setStipple(STIPPLE_GRAY);
    // The slot is a mix of its own colour and the base colour. The fill style has to go back to
    // solid, or the head and the ticks drawn after it would be stippled too.
    dc.setFillStyle(FILL_OPAQUESTIPPLED);
    dc.setBackground(slider.getBaseColor());
    dc.fillRectangle(track.shrunk(2), slider.getSlotColor());
    dc.setFillStyle(FILL_SOLID);
  } else {
    // The slot lies across the middle of the head, not counting its point.
    const int slot = slider.getSlotSize();
    // The point of the head takes 6 pixels on its side. With a track 20 wide and a slot of 4 the
    // slot is at 8 without a point, at 11 with SLIDER_ARROW_UP and at 5 with SLIDER_ARROW_DOWN.
    int s = track.x + (track.w - slot) / 2;
    if (slider.hasOption(SLIDER_ARROW_UP)) s = track.x + 6 + (track.w - slot - 6) / 2;
    if (slider.hasOption(SLIDER_ARROW_DOWN)) s = track.x + (track.w - slot - 6) / 2;
    const UiRectangle groove{s, track.y, slot, track.h};
    slider.drawDoubleSunkenRectangle(dc, groove);
    dc.fillRectangle(groove.shrunk(2), slider.getSlotColor());
  }
  // The head is left out when the slider is disabled, while the ticks are drawn in either case.
  if (slider.isEnabled()) slider.drawHead(dc, slider.headBox());
  slider.drawTickRows(dc);
  return true;
}

bool UiThemeXP::drawHeader(UiDC& dc, UiHeader& header) {
  // Nothing has been painted when this returns false.
  if (header.isVertical()) return false;
  UiImage* items = strip(kHeaderItem);
  const int f = items->getHeight() / 5;
  const auto frame = [&](int index) { return UiRectangle{0, index * f, items->getWidth(), f}; };
  const int height = header.getHeight();
  const UiRectangle clip = dc.getClipRectangle();
  dc.setBackground(header.getBackColor());
  int x = header.getPadding().left;
  if (x > 0) uiDrawThemedFrame(dc, {0, 0, x, height}, items, frame(0));
  const int pressed = header.hasOption(HEADER_BUTTON) ? header.getPressedItem() : UiHeader::kNoItem;
  for (const auto& [index, box] : header.sections()) {
    // The right edge is noted before a section can be skipped, because the filler after the loop
    // starts where the last section ends.
    x = box.right();
    if (box.empty() || !box.overlaps(clip)) continue;
    // Each visible section is composed for itself, with its background first and the item on top,
    // and shown in one go.
    UiOffScreen composed(dc, box);
    UiDC& out = composed.dc();
    out.setBackground(header.getBackColor());
    // Frame 4 of the five is for a disabled header, 2 for the section held down and 0 for the
    // rest; a pressed section counts only if the header has HEADER_BUTTON.
    const int look = !header.isEnabled() ? 4 : index == pressed ? 2 : 0;
    uiDrawThemedFrame(out, box, items, frame(look));
    header.retrieveItem(index)->draw(header, out, box);
    composed.present();
  }
  if (x < header.getWidth()) {
    UiImage* end = strip(kHeaderEnd);
    uiDrawThemedFrame(dc, {x, 0, header.getWidth() - x, height}, end, end->area());
  }
  return true;
}

bool UiThemeXP::drawProgressBar(UiDC& dc, UiProgressBar& bar) {
  if (bar.hasOption(PROGRESSBAR_VERTICAL)) return false;
  UiImage* trough = strip(kProgressTrough);
  UiImage* chunk = strip(kProgressChunk);
  const int width = bar.getWidth();
  const int height = bar.getHeight();
  dc.setBackground(app_->getBaseColor());
  uiDrawThemedFrame(dc, bar.area(), trough, trough->area(),
                    bar.isWindowless() ? THEMED_ALL | THEMED_COPYSTRIPS : THEMED_ALL);
  // The bar is filled in whole chunks, and the leftover pixels are spread between them. With a
  // width of 210, a chunk 8 wide and a trough strip 12 wide the margin is 6 and the room 204,
  // which makes 25 slots.
  const int mx = std::min(chunk->getWidth(), trough->getWidth()) - 2;
  const int my = std::min(chunk->getHeight(), trough->getHeight()) - 4;
  const int room = width - mx;
  const uint32_t total = bar.getTotal();
  // Past this line there is at least one slot and a total above 0, so none of the divisions below
  // is by zero.
  if (total == 0 || chunk->getWidth() > room) return true;
  const int slots = room / chunk->getWidth();
  // The product is taken in 64 bits so that large totals do not overflow. With 25 slots, 50 of 100
  // fills 12; progress beyond the total is cut to the number of slots in the loop.
  const auto filled = static_cast<int>(static_cast<uint64_t>(slots) * bar.getProgress() / total);
  // Slot borders come from the whole room and not from the chunk's width: with 25 slots in 204
  // pixels they lie at 8, 16, 24, 32, 40, 48 and then 57, so a slot is 8 or 9 wide.
  const auto edge = [&](int i) { return i * room / slots; };
  for (int i = 1; i <= std::min(filled, slots); ++i) {
    uiDrawThemedFrame(dc, {mx / 2 + edge(i - 1), my / 2, edge(i) - edge(i - 1), height - my}, chunk,
                      chunk->area());
  }
  return true;
}

// Repaints only the slots that changed. The arithmetic repeats that of drawProgressBar, so a
// change to the margins or slots there has to be made here as well.
bool UiThemeXP::updateProgress(UiProgressBar& bar, uint32_t value, uint32_t old_value) {
  const int a =
      std::min(strip(kProgressTrough)->getWidth() / 2, strip(kProgressChunk)->getWidth() / 2);
  const int room = bar.getWidth() - 2 * (a - 1);
  const int slots = room / strip(kProgressChunk)->getWidth();
  if (slots < 1) return true;
  const uint32_t total = bar.getTotal();
  const auto count = [&](uint32_t of) {
    return total ? static_cast<int>(static_cast<uint64_t>(slots) * of / total) : 0;
  };
  const int now = std::min(count(value), slots);
  const int before = std::min(count(old_value), slots);
  // Small steps often fill no further slot: with 25 slots, 50 and 51 of 100 both give 12, and
  // nothing is repainted.
  if (now == before) return true;
  // A bar set back to 0 is repainted whole.
  if (value == 0) {
    bar.updateArea();
    return true;
  }
  const int x_now = room * now / slots;
  const int x_before = room * before / slots;
  // The strip lies between the old and the new edge, whichever way the bar moved. In a bar 210
  // wide with 25 slots in 204 pixels, going from 40 to 50 of 100 moves the edge from 81 to 97;
  // with a margin of 3 that is 16 pixels from x 84, where drawProgressBar puts slot 11.
  bar.updateArea(std::min(x_now, x_before) + a - 1, a - 2, std::abs(x_now - x_before),
                 bar.getHeight() - 2 * (a - 2));
  return true;
}

bool UiThemeXP::drawDragCorner(UiDC& dc, UiWindow& corner) {
  // The cast holds because loadBitmaps puts a UiPNGIcon into this slot.
  auto* grip = static_cast<UiIcon*>(strip(kDragCorner));
  const UiRectangle at{(corner.getWidth() - kGripWidth) / 2, (corner.getHeight() - kGripHeight) / 2,
                       kGripWidth, kGripHeight};
  // Over the back colour in a window of its own; over what the parent drew when windowless.
  const bool windowless = corner.isWindowless();
  // The icon is shared by corners of both kinds, so its option is checked at each drawing. It is
  // wrong exactly when opaque and windowless agree, and then one toggle sets it right.
  if (grip->hasOption(IMAGE_OPAQUE) == windowless) {
    grip->setOptions(grip->getOptions() ^ IMAGE_OPAQUE);
  }
  dc.setBackground(corner.getBackColor());
  {
    // The clip is what limits the icon to its left half, as the drawing itself does not cut it.
    const UiClipScope inside(dc, UiRegion(at));
    dc.drawIcon(at, grip, 0, 0);
  }
  if (!windowless) {
    // The grip's rectangle is left out of the fill, or it would be painted over.
    const UiClipScope around(dc, UiRegion(corner.area()) - at);
    dc.fillRectangle(corner.area(), corner.getBackColor());
  }
  return true;
}

// The caller owns the theme, and its lifetime counts towards the shared strips: destroying the
// last theme frees them.
std::unique_ptr<UiTheme> uiMakeDesktopTheme(UiApp* app) { return std::make_unique<UiThemeXP>(app); }
