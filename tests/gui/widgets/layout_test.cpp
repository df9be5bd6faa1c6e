#include <gmock/gmock.h>

#include <vector>

#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"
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
