// How a label measures, places and draws its text and its icon.
#include <algorithm>

#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/layout_axis.h"
#include "gui/widgets/text_fitting.h"

namespace {

// The options that place the icon and the text along one axis.
struct Arrangement {
  // With neither of these two bits the contents are centred.
  uint32_t at_start;
  uint32_t at_end;
  uint32_t icon_first;
  uint32_t text_first;
};
// arrange() runs once per axis, with kAcross for x and kDown for y.
constexpr Arrangement kAcross{JUSTIFY_LEFT, JUSTIFY_RIGHT, ICON_BEFORE_TEXT, ICON_AFTER_TEXT};
constexpr Arrangement kDown{JUSTIFY_TOP, JUSTIFY_BOTTOM, ICON_ABOVE_TEXT, ICON_BELOW_TEXT};

// Sets the starts of `icon` and `text`.
void arrange(uint32_t options, const Arrangement& bits, UiSpan room, int gap, UiSpan& icon,
             UiSpan& text) {
  const auto justified = [&](int size) {
    if (options & bits.at_start) return room.start;
    return options & bits.at_end ? room.end() - size : room.centered(size);
  };
  // No order is asked for on this axis, so each is justified by itself. An icon above its text,
  // for example, shares the text's columns.
  if (!(options & (bits.icon_first | bits.text_first))) {
    icon.start = justified(icon.size);
    text.start = justified(text.size);
    return;
  }
  UiSpan& first = options & bits.icon_first ? icon : text;
  UiSpan& second = options & bits.icon_first ? text : icon;
  // The pair is placed as one block. In a room from 0 to 100, an icon of 16, a gap of 4 and a text
  // of 40 start at 20 and 40 when centred, and at 40 and 60 at the end. With both bits the first
  // stays at 0 and the second goes to 60.
  first.start = justified(first.size + gap + second.size);
  second.start = options & bits.at_end ? room.end() - second.size : first.end() + gap;
}

int gapBetween(int icon_width, int text_width) {
  return icon_width != 0 && text_width != 0 ? UiLabel::kIconGap : 0;
}

UiWordLayout::Alignment lineAlignment(uint32_t options) {
  // Tested first, so the right wins for the lines when both bits are set.
  if (options & JUSTIFY_RIGHT) return UiWordLayout::Alignment::kRight;
  return options & JUSTIFY_LEFT ? UiWordLayout::Alignment::kLeft : UiWordLayout::Alignment::kCenter;
}

// Fills what `line` leaves of `row` with the device's background colour.
void fillAround(UiDC& dc, const UiRectangle& row, const UiRectangle& line) {
  // Regions are filled in the foreground colour. It is put back afterwards because the line's text
  // is drawn next.
  const UiColor ink = dc.getForeground();
  dc.setForeground(dc.getBackground());
  dc.fillRegion(UiRegion(row) - line);
  dc.setForeground(ink);
}

}  // namespace

bool UiLabel::wraps() const {
  // LABEL_PATH_ELLIPSIS by itself does not stop the wrapping.
  return !(label_style_ & (LABEL_SINGLE_LINE | LABEL_ELLIPSIS)) ||
         label_.find(u'\n') != UiString::kNotFound;
}

UiWordLayout& UiLabel::wordLayout() {
  // Keeps the font and text it was made with, so whoever changes either must reset word_layout_,
  // as setText() and setFont() do.
  if (!word_layout_) {
    word_layout_ = std::make_unique<UiWordLayout>(getApp(), font_);
    word_layout_->setText(label_);
  }
  return *word_layout_;
}

int UiLabel::getIconWidth() { return icon_ ? icon_->getWidth() : 0; }

// The qualified call bypasses overrides: a subclass that changes getIconWidth() keeps the same
// room unless it overrides this too.
int UiLabel::getIconSpaceWidth() { return UiLabel::getIconWidth(); }

int UiLabel::getIconSpaceHeight() { return icon_ ? icon_->getStateHeight() : 0; }

int UiLabel::getTextAvailableWidth(int width) {
  const int icon_width = iconIsBeside() ? getIconSpaceWidth() : 0;
  // A width of 120 with insets of 10 in all and an icon of 16 beside the text leaves 120 - 10 - 16
  // - 4 = 90. The result is negative when the label is narrower than its insets and icon.
  const int inner = (width < 0 ? width_ : width) - insets().horizontal();
  return icon_width == 0 ? inner : inner - icon_width - kIconGap;
}

// The reverse of getTextAvailableWidth(): a text of 90 leads back to 120. The subclass's maximum
// caps the result.
int UiLabel::widthAround(int text_width) {
  const int icon_width = getIconSpaceWidth();
  const int contents = iconIsBeside() ? text_width + gapBetween(icon_width, text_width) + icon_width
                                      : std::max(text_width, icon_width);
  return std::min(contents + insets().horizontal(), getMaxWidth());
}

int UiLabel::getDefaultWidth() {
  return widthAround(wraps() ? wordLayout().getNaturalWidth() : font_->getTextWidth(label_));
}

int UiLabel::getMinimumWidth() {
  // Wrapping can narrow a text down to its widest word. A single line asks for its full width,
  // although cutLine() could shorten it.
  return widthAround(wraps() ? wordLayout().getWidestWord() : font_->getTextWidth(label_));
}

int UiLabel::getDefaultHeight(int width) {
  int text_height = 0;
  if (!label_.empty()) {
    text_height = wraps() ? wordLayout().getHeightForWidth(getTextAvailableWidth(width))
                          : font_->getFontHeight();
  }
  const int icon_height = getIconSpaceHeight();
  const bool stacked = hasOption(ICON_ABOVE_TEXT | ICON_BELOW_TEXT);
  // A text of 13 and an icon of 16 with insets of 4 need 33 when stacked and 20 otherwise.
  // Stacking adds no gap, as in placeContents().
  return (stacked ? text_height + icon_height : std::max(text_height, icon_height)) +
         insets().vertical();
}

void UiLabel::cutLine(int room) {
  const auto too_wide = [&] { return font_->getTextWidth(shown_line_) > room; };
  // Must come first, as too_wide() measures the shown line.
  shown_line_ = label_;
  if (too_wide() && (label_style_ & LABEL_PATH_ELLIPSIS)) {
    shown_line_ = uiShortenPath(label_, *font_, room);
  }
  // Asked again, since a shortened path may still not fit. The ending's width is taken off the
  // room before the characters are counted.
  if (too_wide()) {
    const UiString ending = label_style_ & LABEL_ELLIPSIS ? kUiEllipsis : u"";
    const int count = uiCountFitting(shown_line_, *font_, room - font_->getTextWidth(ending));
    shown_line_ = shown_line_.left(count) + ending;
  }
  // The index of the first difference: "Settings" shown as "Sett..." gives 4, so a hot key at 5
  // gets no underline.
  intact_length_ = std::ranges::mismatch(label_, shown_line_).in1 - label_.begin();
}

void UiLabel::measureText(int width) {
  const int room = getTextAvailableWidth(width);
  if (wraps()) {
    UiWordLayout& words = wordLayout();
    words.layout(room);
    text_box_.w = words.getWidestLine();
    text_box_.h = words.getLayoutHeight();
    // Comes after the layout because the lines are aligned within the widest of them, not within
    // the room.
    words.justify(text_box_.w, lineAlignment(options_));
  } else {
    cutLine(room);
    text_box_.w = font_->getTextWidth(shown_line_);
    text_box_.h = font_->getFontHeight();
  }
}

void UiLabel::placeContents(int width) {
  if (width < 0) width = width_;
  // An empty label skips the measuring and must not keep the size of an earlier text.
  text_box_ = {};
  shown_line_.makeEmpty();
  if (!label_.empty()) measureText(width);

  const UiRectangle room = UiRectangle{0, 0, width, height_}.shrunk(insets());
  UiSpan icon_x{.size = getIconSpaceWidth()};
  UiSpan icon_y{.size = getIconSpaceHeight()};
  UiSpan text_x = uiColumns(text_box_);
  UiSpan text_y = uiRows(text_box_);
  // The sizes are final by now; arrange() sets only the starts.
  arrange(options_, kAcross, uiColumns(room), gapBetween(icon_x.size, text_x.size), icon_x, text_x);
  arrange(options_, kDown, uiRows(room), /*gap=*/0, icon_y, text_y);
  icon_box_ = uiRectangleOf(icon_x, icon_y);
  text_box_ = uiRectangleOf(text_x, text_y);
  // Lets ensurePlaced() skip the work until something sets the flag again.
  setFlag(FLAG_RECALC, false);
}

void UiLabel::ensurePlaced() {
  if (hasFlag(FLAG_RECALC)) placeContents(width_);
}

const UiRectangle& UiLabel::getTextBox() {
  ensurePlaced();
  return text_box_;
}

const UiRectangle& UiLabel::getIconBox() {
  ensurePlaced();
  return icon_box_;
}

UiString UiLabel::getShownText() {
  ensurePlaced();
  return wraps() ? label_ : shown_line_;
}

void UiLabel::resize(int width, int height) {
  // Compared before the base call, which takes over the new size.
  if (width != width_ || height != height_) setFlag(FLAG_RECALC);
  UiFrame::resize(width, height);
}

void UiLabel::position(int x, int y, int width, int height) {
  if (width != width_ || height != height_) setFlag(FLAG_RECALC);
  UiFrame::position(x, y, width, height);
}

void UiLabel::recalc() {
  UiFrame::recalc();
  setFlag(FLAG_RECALC);
}

void UiLabel::layout() {
  placeContents(width_);
  setFlag(FLAG_DIRTY, false);
}

// Where it can, the text brings its own background, so that it does not flicker.
void UiLabel::drawBackground(UiDC& dc, const UiRectangle& rectangle) {
  ensurePlaced();
  // Opaque text would wipe out what is under it: the parent's background in a windowless label,
  // the light copy of a disabled text, or an icon that shares its place.
  const bool opaque_text =
      !isWindowless() && hasFlag(FLAG_ENABLED) && !(icon_ && icon_box_.overlaps(text_box_));
  if (!isWindowless()) {
    dc.setForeground(back_color_);
    // The text's box is left out here because drawLabelText() fills it, so its pixels are painted
    // once.
    dc.fillRegion(opaque_text ? UiRegion(rectangle) - text_box_ : rectangle);
  }
  drawLabelIcon(dc);
  if (opaque_text) {
    dc.setForeground(text_color_);
    dc.setBackground(back_color_);
    drawLabelText(dc, rectangle, /*transparent=*/false);
  } else {
    drawCaption(dc, rectangle);
  }
  // Last, so that it covers contents that reach into the border.
  drawFrame(dc, area());
}

void UiLabel::drawLabelIcon(UiDC& dc, bool shaded) {
  if (!icon_) return;
  // Whatever lies under the icon has been painted by now.
  const uint32_t icon_options = icon_->getOptions();
  icon_->setOptions(icon_options & ~IMAGE_OPAQUE);
  dc.setBackground(back_color_);
  const UiPoint at = getIconBox().origin();
  if (!hasFlag(FLAG_ENABLED)) {
    dc.drawIconSunken(icon_, at.x, at.y);
  } else if (shaded) {
    dc.drawIconShaded(icon_, at.x, at.y);
  } else {
    dc.drawIcon(icon_, at.x, at.y);
  }
  // The icon belongs to the caller and may be in use elsewhere, so its options are put back.
  icon_->setOptions(icon_options);
}

void UiLabel::drawCaption(UiDC& dc, const UiRectangle& clip, UiPoint etch) {
  const bool enabled = hasFlag(FLAG_ENABLED);
  if (!enabled) {
    dc.setForeground(colors_.hilite);
    drawLabelText(dc, clip, /*transparent=*/true, etch);
  }
  dc.setForeground(enabled ? text_color_ : colors_.shadow);
  drawLabelText(dc, clip);
}

void UiLabel::drawLabelText(UiDC& dc, const UiRectangle& clip, bool transparent, UiPoint shift) {
  if (label_.empty()) return;
  const UiRectangle box = getTextBox().moved(shift);
  dc.setTextFont(font_);
  if (!wraps()) {
    // The offset counts in the full text and holds for the shown line only as far as the two
    // agree.
    return drawLine(dc, box.origin(), shown_line_, hotoff_ < intact_length_ ? hotoff_ : -1,
                    transparent);
  }

  UiRectangle row{box.x, box.y, box.w, font_->getFontHeight()};
  for (const UiWordLayout::Line& line : wordLayout().lines()) {
    // Rows only go down from here, so the first one below the clip ends the work.
    if (row.y >= clip.bottom()) break;
    const UiRectangle ink{row.x + line.x, row.y, line.width, row.h};
    if (!transparent) fillAround(dc, row, ink);
    int end = line.end;
    while (end > line.start && label_[end - 1] == u' ') --end;
    // The offset is made relative to the line: 12 becomes 2 in a line that starts at 10, and -8 in
    // one that starts at 20, where drawLine() ignores it.
    drawLine(dc, ink.origin(), label_.mid(line.start, end - line.start), hotoff_ - line.start,
             transparent);
    row.y += row.h;
  }
}

void UiLabel::drawLine(UiDC& dc, UiPoint origin, const UiString& line, int hot_offset,
                       bool transparent) {
  const int baseline = origin.y + font_->getFontAscent();
  transparent ? dc.drawText(origin.x, baseline, line) : dc.drawImageText(origin.x, baseline, line);

  const auto underline = [&](int from, int to) {
    // Both ends are measured from the line's start: widths of 20 and 27 give a stroke 7 wide at
    // 20.
    const int left = font_->getTextWidth(line.text(), from);
    dc.fillRectangle(origin.x + left, baseline + 1, font_->getTextWidth(line.text(), to) - left, 1);
  };
  if (underlined_) {
    underline(0, line.length());
  } else if (hot_offset >= 0 && hot_offset < line.length()) {
    underline(hot_offset, hot_offset + 1);
  }
}
