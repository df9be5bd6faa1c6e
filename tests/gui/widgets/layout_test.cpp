#include <gmock/gmock.h>

#include <vector>

#include "gui/toolkit/font.h"
#include "gui/widgets/button.h"
#include "gui/widgets/frame.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/matrix.h"
#include "gui/widgets/packer.h"
#include "support/ui/test_ui.h"

namespace {

using testing::ElementsAreArray;

// A child that asks for a fixed size.
class Box : public UiWindow {
 public:
  Box(UiComposite* parent, uint32_t options, int width, int height = 10)
      : UiWindow(parent, options), width_(width), height_(height) {
    setFlag(FLAG_SHOWN);
  }
  int getDefaultWidth() override { return width_; }
  int getDefaultHeight(int /*width*/) override { return height_; }

 private:
  int width_;
  int height_;
};

struct Child {
  uint32_t options;
  int size;
};

// x and width of each child of a 100 pixels wide horizontal frame; y and height of each child of a
// 100 pixels high vertical frame, the same children turned.
TEST(LineFrames, ShareWhatRigidChildrenLeaveAmongThoseThatStretch) {
  const struct {
    const char* name;
    int spacing;
    std::vector<Child> children;
    std::vector<int> starts, sizes;
  } cases[] = {
      {"in proportion",
       0,
       {{0, 20}, {LAYOUT_FILL_X, 10}, {LAYOUT_FILL_X, 30}},
       {0, 20, 40},
       {20, 20, 60}},
      {"equal when all are 0",
       0,
       {{0, 20}, {LAYOUT_FILL_X, 0}, {LAYOUT_FILL_X, 0}},
       {0, 20, 60},
       {20, 40, 40}},
      {"remainders",
       0,
       {{0, 20}, {LAYOUT_FILL_X, 0}, {LAYOUT_FILL_X, 0}, {LAYOUT_FILL_X, 0}},
       {0, 20, 46, 73},
       {20, 26, 27, 27}},
      {"spacing",
       5,
       {{0, 20}, {LAYOUT_FILL_X, 10}, {LAYOUT_FILL_X, 30}},
       {0, 25, 47},
       {20, 17, 53}},
      {"all rigid", 4, {{0, 20}, {0, 30}}, {0, 24}, {20, 30}},
      {"centred", 0, {{0, 20}, {LAYOUT_CENTER_X, 40}}, {0, 40}, {20, 40}},
      {"from the far end", 0, {{LAYOUT_RIGHT, 20}, {LAYOUT_FILL_X, 0}}, {80, 0}, {20, 80}},
      {"fixed position", 0, {{LAYOUT_FIX_X, 30}, {LAYOUT_FILL_X, 0}}, {7, 0}, {30, 100}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    support::TestUi ui;
    auto* row = new UiHorizontalFrame(ui.shell(), 0, {0, 0, 100, 40}, {}, test.spacing, 0);
    auto* column = new UiVerticalFrame(ui.shell(), 0, {150, 0, 40, 100}, {}, 0, test.spacing);
    for (const Child& child : test.children) {
      // The x alignment becomes the y alignment, two bits further up.
      const uint32_t turned =
          (child.options & 0xC) << 2 | (child.options & LAYOUT_FILL_X ? LAYOUT_FILL_Y : 0);
      (new Box(row, child.options, child.size))->move(7, 0);
      (new Box(column, turned, 10, child.size))->move(0, 7);
    }
    ui.Show();
    std::vector<int> xs, widths, ys, heights;
    for (UiWindow* child = row->getFirst(); child; child = child->getNext()) {
      xs.push_back(child->getX());
      widths.push_back(child->getWidth());
    }
    for (UiWindow* child = column->getFirst(); child; child = child->getNext()) {
      ys.push_back(child->getY());
      heights.push_back(child->getHeight());
    }
    EXPECT_THAT(xs, ElementsAreArray(test.starts));
    EXPECT_THAT(widths, ElementsAreArray(test.sizes));
    EXPECT_THAT(ys, ElementsAreArray(test.starts));
    EXPECT_THAT(heights, ElementsAreArray(test.sizes));
  }
}

// A child that asks for its whole text on one line but can wrap down to `narrowest`.
class Wrapping : public Box {
 public:
  Wrapping(UiComposite* parent, int width, int narrowest)
      : Box(parent, 0, width), narrowest_(narrowest) {}
  int getWidthForHeight(int /*height*/) override { return narrowest_; }

 private:
  int narrowest_;
};

// An icon that fills its room beside a text that would take the whole row: the text wraps so far
// as it can and the icon keeps its own width; a child that cannot narrow keeps the old sharing.
TEST(LineFrames, ARigidChildThatCanWrapLeavesTheStretchingOnesTheirWidths) {
  const struct {
    const char* name;
    int narrowest;
    std::vector<int> starts, sizes;
  } cases[] = {
      {"wraps", 40, {0, 20}, {16, 80}},
      {"wraps no narrower than it can", 90, {0, 10}, {6, 90}},
      {"cannot wrap", 300, {0, 0}, {0, 100}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    support::TestUi ui;
    auto* row = new UiHorizontalFrame(ui.shell(), 0, {0, 0, 100, 40}, {}, 4, 0);
    new Box(row, LAYOUT_FILL_X | LAYOUT_FILL_Y, 16);
    new Wrapping(row, 300, test.narrowest);
    ui.Show();
    std::vector<int> xs, widths;
    for (UiWindow* child = row->getFirst(); child; child = child->getNext()) {
      xs.push_back(child->getX());
      widths.push_back(child->getWidth());
    }
    EXPECT_THAT(xs, ElementsAreArray(test.starts));
    EXPECT_THAT(widths, ElementsAreArray(test.sizes));
  }
}

TEST(LineFrames, EmptyFramesAskForTheirInsetsOnly) {
  support::TestUi ui;
  auto* row = new UiHorizontalFrame(ui.shell(), 0, {}, {3, 4, 5, 6}, 2, 2);
  auto* column = new UiVerticalFrame(ui.shell(), 0, {}, {3, 4, 5, 6}, 2, 2);
  EXPECT_EQ(row->getDefaultWidth(), 7);
  EXPECT_EQ(row->getDefaultHeight(50), 0);
  EXPECT_EQ(column->getDefaultWidth(), 7);
  new Box(column, 0, 10, 10);
  EXPECT_EQ(column->getDefaultHeight(1), 0);
  EXPECT_EQ(column->getDefaultHeight(50), 21);
}

TEST(Packer, StacksFromTheSidesOfTheRoomThatIsLeft) {
  support::TestUi ui;
  auto* packer = new UiPacker(ui.shell(), 0, {0, 0, 100, 80}, {}, 3, 2);
  auto* top = new Box(packer, LAYOUT_SIDE_TOP | LAYOUT_FILL_X, 10, 10);
  auto* second = new Box(packer, LAYOUT_SIDE_TOP, 20, 10);
  auto* left = new Box(packer, LAYOUT_SIDE_LEFT | LAYOUT_FILL_Y, 30, 10);
  auto* right = new Box(packer, LAYOUT_SIDE_RIGHT | LAYOUT_IGNORE_WIDTH, 15, 10);
  auto* bottom = new Box(packer, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X, 10, 5);
  ui.Show();
  EXPECT_EQ(top->bounds(), (UiRectangle{0, 0, 100, 10}));
  EXPECT_EQ(second->bounds(), (UiRectangle{0, 12, 20, 10}));
  EXPECT_EQ(left->bounds(), (UiRectangle{0, 24, 30, 56}));
  EXPECT_EQ(right->bounds(), (UiRectangle{85, 24, 15, 10}));
  EXPECT_EQ(bottom->bounds(), (UiRectangle{33, 75, 49, 5}));
  // The ignored width counts for nothing, but the spacing after it does.
  EXPECT_EQ(packer->getDefaultWidth(), 30 + 3 + 3 + 10);
}

}  // namespace

namespace {

using support::Key;

TEST(Packer, TheArrowsMoveTheFocusByWhereTheChildrenStand) {
  support::TestUi ui;
  auto* row = new UiHorizontalFrame(ui.shell(), 0, {0, 0, 300, 30});
  auto* left = new UiButton(row, u"Назад");
  auto* grey = new UiButton(row, u"Пропуск");
  auto* right = new UiButton(row, u"Далее");
  grey->disable();
  auto* column = new UiVerticalFrame(ui.shell(), 0, {0, 50, 100, 200});
  auto* top = new UiButton(column, u"Верх");
  auto* bottom = new UiButton(column, u"Низ");
  ui.Show();
  left->setFocus();
  ui.Press(Key::kRight);  // past the disabled one
  EXPECT_TRUE(right->hasFocus());
  ui.Press(Key::kLeft);
  EXPECT_TRUE(left->hasFocus());
  top->setFocus();
  ui.Press(Key::kDown);
  EXPECT_TRUE(bottom->hasFocus());
  ui.Press(Key::kUp);
  EXPECT_TRUE(top->hasFocus());
}

}  // namespace

namespace {

using support::Key;

std::vector<UiRectangle> BoundsOfChildren(const UiComposite& parent) {
  std::vector<UiRectangle> bounds;
  for (UiWindow* child = parent.getFirst(); child; child = child->getNext()) {
    bounds.push_back(child->bounds());
  }
  return bounds;
}

// Two rows, so the children fill the columns one after another; the hidden third child keeps its
// cell, and the columns and rows are as large as what they hold.
TEST(Matrix, FillsItsCellsInTheOrderOfItsStyleAndAHiddenChildKeepsItsOwn) {
  support::TestUi ui;
  auto* matrix = new UiMatrix(ui.shell(), 2, MATRIX_BY_ROWS, {0, 0, 200, 100}, {}, 4, 2);
  new Box(matrix, 0, 10, 10);
  new Box(matrix, 0, 20, 12);
  auto* hidden = new Box(matrix, 0, 40, 40);
  auto* fourth = new Box(matrix, LAYOUT_RIGHT | LAYOUT_CENTER_Y, 30, 8);
  auto* fifth = new Box(matrix, 0, 12, 10);
  hidden->hide();
  ui.Show();
  EXPECT_THAT(
      BoundsOfChildren(*matrix),
      ElementsAreArray<UiRectangle>(
          {{0, 0, 10, 10}, {0, 12, 20, 12}, hidden->bounds(), {24, 14, 30, 8}, {58, 0, 12, 10}}));
  EXPECT_EQ(matrix->getDefaultWidth(), 20 + 4 + 30 + 4 + 12);
  EXPECT_EQ(matrix->getDefaultHeight(200), 10 + 2 + 12);
  // Counting only the shown children, two columns would do; the layout uses three.
  EXPECT_EQ(matrix->getNumRows(), 2);
  EXPECT_EQ(matrix->getNumColumns(), 2);
  EXPECT_EQ(matrix->childAtRowCol(0, 1), hidden);
  EXPECT_EQ(matrix->childAtRowCol(1, 1), fourth);
  EXPECT_EQ(matrix->childAtRowCol(0, 2), fifth);
  EXPECT_EQ(matrix->childAtRowCol(1, 2), nullptr);
  EXPECT_EQ(matrix->childAtRowCol(2, 0), nullptr);
  EXPECT_EQ(matrix->rowOfChild(fifth), 0);
  EXPECT_EQ(matrix->colOfChild(fifth), 2);

  // The count of the other style is not stored; the count of this one changes no place.
  matrix->setNumColumns(4);
  EXPECT_EQ(matrix->getNumRows(), 2);
  matrix->setNumRows(5);
  EXPECT_EQ(matrix->getNumRows(), 5);
  EXPECT_DEATH(matrix->setNumRows(UiMatrix::kMostLines),
               "UiMatrix::setNumRows: bad number of rows specified");
  EXPECT_DEATH(matrix->setNumColumns(0), "UiMatrix::setNumColumns: bad number of columns");
}

// One row of three columns 5 pixels apart, in a matrix of the given width: the first is 20 wide and
// never grows, the others are 10 and 30 wide and grow when their children say so.
TEST(Matrix, SharesTheSpareWidthAmongTheColumnsThatGrow) {
  constexpr uint32_t kGrows = LAYOUT_FILL_COLUMN | LAYOUT_FILL_X;
  const struct {
    const char* name;
    int width;
    uint32_t second, third;
    std::vector<int> xs, widths;
  } cases[] = {
      {"in proportion", 110, kGrows, kGrows, {0, 25, 50}, {20, 20, 60}},
      {"a pixel left over goes to the last", 111, kGrows, kGrows, {0, 25, 50}, {20, 20, 61}},
      {"one grows", 110, 0, kGrows, {0, 25, 40}, {20, 10, 70}},
      {"none grows, the rest stays empty", 110, LAYOUT_FILL_X, 0, {0, 25, 40}, {20, 10, 30}},
      {"a child that is only centred in its cell",
       110,
       LAYOUT_CENTER_X,
       kGrows,
       {0, 25, 40},
       {20, 10, 70}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    support::TestUi ui;
    auto* matrix = new UiMatrix(ui.shell(), 3, MATRIX_BY_COLUMNS, {0, 0, test.width, 20}, {}, 5, 0);
    new Box(matrix, 0, 20);
    new Box(matrix, test.second, 10);
    new Box(matrix, test.third, 30);
    ui.Show();
    std::vector<int> xs, widths;
    for (const UiRectangle& bounds : BoundsOfChildren(*matrix)) {
      xs.push_back(bounds.x);
      widths.push_back(bounds.w);
    }
    EXPECT_THAT(xs, ElementsAreArray(test.xs));
    EXPECT_THAT(widths, ElementsAreArray(test.widths));
  }
}

// A row grows only when every child in it asks to.
TEST(Matrix, ARowGrowsOnlyWhenAllItsChildrenAskIt) {
  support::TestUi ui;
  auto* matrix = new UiMatrix(ui.shell(), 2, MATRIX_BY_COLUMNS, {0, 0, 100, 100}, {3, 3, 3, 3});
  auto* fills = new Box(matrix, LAYOUT_FILL_ROW | LAYOUT_FILL_Y, 10, 10);
  auto* beside = new Box(matrix, LAYOUT_FILL_ROW | LAYOUT_BOTTOM, 10, 20);
  auto* below = new Box(matrix, LAYOUT_FILL_ROW, 10, 10);
  auto* rigid = new Box(matrix, 0, 10, 10);
  ui.Show();
  // 94 pixels inside the padding, of which the second row keeps its 10.
  EXPECT_EQ(fills->bounds(), (UiRectangle{3, 3, 10, 84}));
  EXPECT_EQ(beside->bounds(), (UiRectangle{13, 67, 10, 20}));
  EXPECT_EQ(below->bounds(), (UiRectangle{3, 87, 10, 10}));
  EXPECT_EQ(rigid->bounds(), (UiRectangle{13, 87, 10, 10}));
}

TEST(Matrix, TheArrowsMoveTheFocusFromCellToCell) {
  support::TestUi ui;
  auto* matrix = new UiMatrix(ui.shell(), 2, MATRIX_BY_COLUMNS, {0, 0, 300, 120});
  std::vector<UiButton*> buttons;
  for (const char16_t* text : {u"Один", u"Два", u"Три", u"Четыре", u"Пять", u"Шесть"}) {
    buttons.push_back(new UiButton(matrix, text));
  }
  buttons[2]->disable();
  ui.Show();
  buttons[0]->setFocus();
  ui.Press(Key::kDown);  // over the disabled one
  EXPECT_TRUE(buttons[4]->hasFocus());
  ui.Press(Key::kRight);
  EXPECT_TRUE(buttons[5]->hasFocus());
  ui.Press(Key::kUp);
  EXPECT_TRUE(buttons[3]->hasFocus());
  ui.Press(Key::kRight);  // nothing there
  EXPECT_TRUE(buttons[3]->hasFocus());
  ui.Press(Key::kLeft);  // only the disabled one
  EXPECT_TRUE(buttons[3]->hasFocus());
}

}  // namespace

namespace {

// The caption takes the place of the top border, and is cut into it 8 pixels from the edge.
TEST(GroupBox, PutsItsChildrenBelowTheCaptionThatCutsTheBorder) {
  support::TestUi ui;
  const UiString caption = u"Параметры сжатия";
  const UiFont& font = *ui.app()->getNormalFont();
  const int text_width = font.getTextWidth(caption);
  const int text_height = font.getFontHeight();
  auto* boxed = new UiGroupBox(ui.shell(), caption, FRAME_LINE | GROUPBOX_CAPTION_RIGHT,
                               {10, 10, 300, 100}, {3, 3, 3, 3});
  auto* inside = new Box(boxed, 0, 10, 10);
  auto* plain = new UiGroupBox(ui.shell(), u"", FRAME_LINE, {10, 150, 300, 100}, {3, 3, 3, 3});
  auto* below = new Box(plain, 0, 10, 10);
  ui.Show();

  // A line frame is two pixels wide in a group box.
  EXPECT_EQ(boxed->getBorderWidth(), 2);
  EXPECT_EQ(plain->getDefaultWidth(), 10 + 2 * 3 + 2 * 2);
  EXPECT_EQ(plain->getDefaultHeight(300), 10 + 2 * 3 + 2 * 2);
  EXPECT_EQ(below->bounds(), (UiRectangle{5, 5, 10, 10}));
  // The caption is wider than what it holds.
  EXPECT_EQ(boxed->getDefaultWidth(), text_width + 16);
  EXPECT_EQ(boxed->getDefaultHeight(300), 10 + 2 * 3 + 2 * 2 + text_height + 4);
  EXPECT_EQ(inside->bounds(), (UiRectangle{5, 3 + text_height + 4, 10, 10}));

  const int border_row = font.getFontAscent() / 2 + 2;
  const UiColor line = ui.app()->getShadowColor().value();
  const UiColor back = boxed->getBackColor();
  EXPECT_EQ(ui.ColorAt(*boxed, {300 - 5, border_row}), line);
  EXPECT_EQ(ui.ColorAt(*boxed, {300 - 9, border_row}), back);
  EXPECT_EQ(ui.ColorAt(*boxed, {300 - 16 - text_width, border_row}), back);
  EXPECT_EQ(ui.ColorAt(*boxed, {300 - 18 - text_width, border_row}), line);
  // The corners are cut off by the width of the border.
  EXPECT_EQ(ui.ColorAt(*plain, {0, 0}), back);
  EXPECT_EQ(ui.ColorAt(*plain, {2, 0}), line);
  EXPECT_EQ(ui.ColorAt(*plain, {1, 1}), line);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

namespace {

// A packer draws the frames' borders with its own copy of their drawing, the groove included.
TEST(Packer, DrawsTheBordersOfTheFrames) {
  for (const uint32_t style : {FRAME_NONE, FRAME_SUNKEN, FRAME_RAISED, FRAME_LINE, FRAME_GROOVE,
                               FRAME_NORMAL, FRAME_RAISED | FRAME_THICK, FRAME_RIDGE}) {
    SCOPED_TRACE(style);
    support::TestUi ui;
    auto* frame = new UiFrame(ui.shell(), style, {10, 10, 40, 20});
    auto* packer = new UiPacker(ui.shell(), style, {60, 10, 40, 20});
    const auto paint = [](auto& bordered) {
      bordered.setBackColor(uiRgb(10, 10, 10));
      bordered.setBaseColor(uiRgb(20, 20, 20));
      bordered.setHiliteColor(uiRgb(250, 250, 250));
      bordered.setShadowColor(uiRgb(120, 120, 120));
      bordered.setBorderColor(uiRgb(200, 0, 0));
    };
    paint(*frame);
    paint(*packer);
    ui.Show();
    EXPECT_EQ(packer->getBorderWidth(), frame->getBorderWidth());
    for (const UiPoint point :
         {UiPoint{0, 0}, UiPoint{20, 0}, UiPoint{20, 1}, UiPoint{39, 0}, UiPoint{0, 10},
          UiPoint{1, 10}, UiPoint{38, 10}, UiPoint{39, 10}, UiPoint{0, 19}, UiPoint{20, 18},
          UiPoint{20, 19}, UiPoint{39, 19}}) {
      EXPECT_EQ(ui.ColorAt(*packer, point), ui.ColorAt(*frame, point)) << point.x << "," << point.y;
    }
  }
}

}  // namespace
