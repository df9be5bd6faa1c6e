/*
 * Paints frames and separators in five known colours and reads pixels back, so that the look of a
 * style becomes a short string of letters. Colored sets the colours, Letter turns a pixel into its
 * letter, Rings samples the two outermost rings of a frame, and Across cuts through a separator.
 * Pixels are read after ui.Show(), and after a later change once ui.RunToIdle() has let the
 * repaint happen.
 */
#include "gui/widgets/frame.h"

#include <gmock/gmock.h>

#include <string>

#include "gui/widgets/separator.h"
#include "support/ui/test_ui.h"

namespace {

// The five values must differ: Letter uses them as case labels, where a duplicate does not
// compile.
constexpr UiColor kBase = 0xFF101010;
constexpr UiColor kHilite = 0xFFE0E0E0;
constexpr UiColor kShadow = 0xFF808080;
constexpr UiColor kBorder = 0xFF000040;
constexpr UiColor kBack = 0xFF00C000;

// One letter for each colour: base, hilite, shadow, border, and '.' for the back colour.
char Letter(UiColor color) {
  switch (color) {
    case kBase:
      return 'B';
    case kHilite:
      return 'H';
    case kShadow:
      return 'S';
    case kBorder:
      return 'K';
    case kBack:
      return '.';
  }
  // No expected string contains '?', so a colour from outside the five fails the comparison.
  return '?';
}

// Gives the widget back with its own type, so the call can wrap the "new" expression.
template <class Widget>
Widget* Colored(Widget* widget) {
  widget->setBaseColor(kBase);
  widget->setHiliteColor(kHilite);
  widget->setShadowColor(kShadow);
  widget->setBorderColor(kBorder);
  widget->setBackColor(kBack);
  return widget;
}

// The corners and the middles of the edges of the outer ring, then of the ring inside it.
std::string Rings(support::TestUi& ui, const UiWindow& window) {
  // A 21 x 15 frame is sampled at x 0, 10, 20 and y 0, 7, 14, then at x 1, 10, 19 and y 1, 7, 13.
  // The eight letters of each ring are followed by a space, and the pixel in the middle (10, 7)
  // comes last: 19 characters.
  const int w = window.getWidth(), h = window.getHeight();
  std::string rings;
  for (const int in : {0, 1}) {
    const int left = in, top = in, right = w - 1 - in, bottom = h - 1 - in;
    for (const UiPoint point : {UiPoint{left, top}, UiPoint{w / 2, top}, UiPoint{right, top},
                                UiPoint{left, h / 2}, UiPoint{right, h / 2}, UiPoint{left, bottom},
                                UiPoint{w / 2, bottom}, UiPoint{right, bottom}}) {
      rings += Letter(ui.ColorAt(window, point));
    }
    rings += ' ';
  }
  return rings + Letter(ui.ColorAt(window, {w / 2, h / 2}));
}

TEST(Frame, DrawsEachOfItsEightStylesWithItsOwnColours) {
  struct Case {
    uint32_t style;
    int border;
    const char* rings;  // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right
  };
  // Both one-pixel reliefs have light top-right and bottom-left corners: in the sunken one they go
  // with the right and bottom edges, in the raised one with the top and left. A groove is the
  // sunken ring around the raised one, but the outer ring of a ridge has these corners dark.
  const Case cases[] = {
      {FRAME_NONE, 0, "........ ........ ."},
      {FRAME_SUNKEN, 1, "SSHSHHHH ........ ."},
      {FRAME_RAISED, 1, "HHHHSHSS ........ ."},
      {FRAME_LINE, 1, "KKKKKKKK ........ ."},
      {FRAME_GROOVE, 2, "SSHSHHHH HHHHSHSS ."},
      {FRAME_NORMAL, 2, "SSHSHHHH KKBKBBBB ."},
      {FRAME_RAISED | FRAME_THICK, 2, "HHKHKKKK BBSBSSSS ."},
      {FRAME_RIDGE, 2, "HHSHSSSS SSHSHHHH ."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.style);
    support::TestUi ui;
    auto* frame = Colored(new UiFrame(ui.shell(), test.style, {10, 10, 21, 15}, {1, 2, 3, 4}));
    ui.Show();
    EXPECT_EQ(frame->getBorderWidth(), test.border);
    // An empty frame asks for its padding and borders: 1 + 2 across and 3 + 4 down, so
    // FRAME_NORMAL with its border of 2 wants 7 x 11.
    EXPECT_EQ(frame->getDefaultWidth(), 3 + 2 * test.border);
    EXPECT_EQ(frame->getDefaultHeight(0), 7 + 2 * test.border);
    EXPECT_EQ(Rings(ui, *frame), test.rings);
  }
}

TEST(Frame, ANewStyleKeepsTheOtherOptionsAndRelaysOutOnlyForANewBorderWidth) {
  support::TestUi ui;
  auto* frame = Colored(new UiFrame(ui.shell(), FRAME_LINE | LAYOUT_FIX_WIDTH, {10, 10, 21, 15}));
  ui.Show();
  // Only the frame bits of the argument count: LAYOUT_FILL_Y is dropped and the LAYOUT_FIX_WIDTH
  // given at construction stays.
  frame->setFrameStyle(FRAME_NORMAL | LAYOUT_FILL_Y);
  EXPECT_EQ(frame->getOptions(), FRAME_NORMAL | LAYOUT_FIX_WIDTH);
  EXPECT_EQ(frame->getBorderWidth(), 2);
  EXPECT_TRUE(frame->hasFlag(FLAG_DIRTY));
  ui.RunToIdle();
  EXPECT_EQ(Rings(ui, *frame), "SSHSHHHH KKBKBBBB .");

  // This changes the border from 2 back to 1, so the UI must run to idle to clear the dirty flag.
  // The next style also has a border of 1, and must repaint without setting the flag again.
  frame->setFrameStyle(FRAME_SUNKEN);
  ui.RunToIdle();
  frame->setFrameStyle(FRAME_RAISED);
  EXPECT_FALSE(frame->hasFlag(FLAG_DIRTY));
  ui.RunToIdle();
  EXPECT_EQ(Rings(ui, *frame), "HHHHSHSS ........ .");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// The rows (or columns) of a separator across its line, from the first to the last.
template <class Separator>
std::string Across(support::TestUi& ui, const Separator& separator) {
  const bool vertical = std::is_same_v<Separator, UiVerticalSeparator>;
  const int length = vertical ? separator.getWidth() : separator.getHeight();
  std::string across;
  for (int i = 0; i < length; ++i) {
    across += Letter(ui.ColorAt(separator, vertical ? UiPoint{i, 5} : UiPoint{5, i}));
  }
  return across;
}

TEST(Separator, DrawsItsLineThroughTheMiddleInTheColoursOfItsStyle) {
  struct Case {
    uint32_t style;
    int thickness;
    const char* across;
  };
  // In 9 pixels a line of 1 starts at (9 - 1) / 2 = 4 and one of 2 at (9 - 2) / 2 = 3. When styles
  // are combined, groove wins over ridge and ridge over line. SEPARATOR_NONE still asks for one
  // pixel but paints nothing.
  const Case cases[] = {
      {SEPARATOR_NONE, 1, "........."},
      {SEPARATOR_LINE, 1, "....K...."},
      {SEPARATOR_GROOVE, 2, "...SH...."},
      {SEPARATOR_RIDGE, 2, "...HS...."},
      {SEPARATOR_GROOVE | SEPARATOR_RIDGE, 2, "...SH...."},
      {SEPARATOR_LINE | SEPARATOR_RIDGE, 2, "...HS...."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.style);
    support::TestUi ui;
    auto* across = Colored(new UiHorizontalSeparator(ui.shell(), test.style, {10, 10, 30, 9}));
    auto* upright = Colored(new UiVerticalSeparator(ui.shell(), test.style, {50, 10, 9, 30}));
    ui.Show();
    EXPECT_EQ(across->getDefaultHeight(0), test.thickness);
    EXPECT_EQ(across->getDefaultWidth(), 0);
    EXPECT_EQ(upright->getDefaultWidth(), test.thickness);
    EXPECT_EQ(Across(ui, *across), test.across);
    EXPECT_EQ(Across(ui, *upright), test.across);
  }
}

TEST(Separator, APlainLineIsOnePixelInTheShadowColourInsideItsFrameAndPadding) {
  support::TestUi ui;
  auto* line = new UiHorizontalSeparator(ui.shell(), SEPARATOR_LINE);
  auto* framed = new UiHorizontalSeparator(ui.shell(), SEPARATOR_LINE | FRAME_SUNKEN,
                                           {10, 40, 40, 10}, {4, 6, 2, 1});
  ui.Show();
  EXPECT_EQ(line->getDefaultHeight(0), 1);
  const UiColor shadow = ui.app()->getShadowColor();
  // No colours were set here, so this is the border colour a separator starts with.
  EXPECT_EQ(UiColor{line->getBorderColor()}, shadow);
  // Inside the border and the padding, the room is 28 x 5 from (5, 3): the line is in its row 2.
  EXPECT_EQ(framed->getDefaultHeight(0), 1 + 3 + 2);
  // The line fills row 3 + 2 = 5 from column 5 to 5 + 28 - 1 = 32. The four checks of the back
  // colour below lie one pixel beyond each end and one row above and below.
  EXPECT_EQ(ui.ColorAt(*framed, {5, 5}), shadow);
  EXPECT_EQ(ui.ColorAt(*framed, {32, 5}), shadow);
  const UiColor back = framed->getBackColor();
  EXPECT_EQ(ui.ColorAt(*framed, {4, 5}), back);
  EXPECT_EQ(ui.ColorAt(*framed, {33, 5}), back);
  EXPECT_EQ(ui.ColorAt(*framed, {20, 4}), back);
  EXPECT_EQ(ui.ColorAt(*framed, {20, 6}), back);
}

}  // namespace
