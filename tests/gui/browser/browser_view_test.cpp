/*
 * Drives a browser view through a small subclass that lays its items out in rows of 20 pixels, and
 * checks the outcome both in the view's state and in the pixels on screen. The fixture fills the
 * view from an in-memory tree of paths. State then changes through notices and calls on the
 * browser or through clicks on the view, and running the UI to idle lets deferred work finish
 * before the checks. The last tests need no browser: they compare hit tests and painting with a
 * list of rectangles, check the edge rules of ranges and nodes, and create classes by name.
 */
#include "gui/browser/browser_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "gui/toolkit/dc.h"
#include "path_browser.h"

namespace browser_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kRow = 20;
constexpr UiColor kPlain = uiRgb(255, 255, 255);
constexpr UiColor kSelected = uiRgb(0, 0, 160);
constexpr UiColor kCurrentEdge = uiRgb(200, 0, 0);

class RowItem : public CvBrowserViewItem {
 public:
  RowItem(CvContainer* group, std::unique_ptr<CvBrowserItem> item, CvBrowserView& view)
      : CvBrowserViewItem(group, std::move(item)), view_(view) {}
  // Selection and current state are asked of the view at paint time, so the item keeps no copy
  // that could go stale. The fill follows the rectangle passed in, while the edge is drawn around
  // the whole item in its own coordinates.
  void paint(UiDC& dc, const UiRectangle& rect, UiRegion&) override {
    dc.setForeground(view_.isSelected(*this) ? kSelected : kPlain);
    dc.fillRectangle(rect);
    if (view_.current() == this) {
      dc.setForeground(kCurrentEdge);
      dc.drawRectangle(0, 0, getWidth() - 1, getHeight() - 1);
    }
  }

 private:
  CvBrowserView& view_;
};

// Items in rows of 20 pixels, sorted by name, in one group a first letter when asked.
class RowView : public CvBrowserView {
 public:
  RowView(UiComposite* parent, Processor::AutoRef<CvBrowser> browser, bool by_letter = false)
      : CvBrowserView(parent, std::move(browser), 0), by_letter_(by_letter) {}
  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override {
    return new RowItem(group, std::move(item), *this);
  }
  // The code of the first letter is the key, so "a1" and "a2" share the group 97 and "b2" gets 98.
  // Without by_letter_ all items give kNoGroup. A name must not be empty when grouping by letter.
  uint32_t groupKey(const CvBrowserItem& item) override {
    return by_letter_ ? item.getName()[0] : kNoGroup;
  }
  bool isSorted() override { return true; }
  int compareItems(const CvBrowserViewItem& a, const CvBrowserViewItem& b, int) override {
    return UiString::compare(a.item()->getName(), b.item()->getName()) * 7;  // not just -1 or 1
  }
  // The keys are cast before the subtraction so that a smaller first key gives a negative result:
  // a against c is 97 - 99 = -2, where unsigned arithmetic would wrap.
  int compareGroups(const CvBrowserViewGroup& a, const CvBrowserViewGroup& b) override {
    return static_cast<int>(a.key()) - static_cast<int>(b.key());
  }
  // Counts the rows of the last layout, so the answer is out of date between an insert and the
  // layout that follows it.
  int getContentHeight() override { return rows_ * kRow; }
  // Items are placed relative to their group and groups relative to the content. With groups of
  // two, one and one items, the groups start at 0, 40 and 60, and the first item of each is at 0
  // inside its group. A group without items gets the height 0 and takes no space.
  void layout() override {
    CvContainerWindow::layout();
    int y = 0;
    rows_ = 0;
    for (CvBrowserViewGroup* group : groups()) {
      const int top = y;
      int row = 0;
      for (CvTerminal* item : group->children()) item->position(0, kRow * row++, getWidth(), kRow);
      group->position(0, top, getWidth(), row * kRow);
      y += row * kRow;
      rows_ += row;
    }
    size_changed_ = false;
    if (scroll_to_current_) {
      // Cleared before the call, so that a layout started from within makeVisible would not scroll
      // a second time.
      scroll_to_current_ = false;
      makeVisible(current());
    }
    // Comes last because rows_ is complete by now: a content height asked for during this call
    // covers all groups.
    UiScrollArea::layout();
  }
  // Steps from position to position instead of looping over the groups' children, so the tests
  // that use it also check firstItem and nextItem across group borders.
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (Position at = firstItem(); !at.end; at = nextItem(at)) {
      names.push_back(itemObject(at)->item()->getName().toUtf8());
    }
    return names;
  }

 private:
  bool by_letter_;
  int rows_ = 0;
};

// Names are padded to five digits, 42 becoming "f00042", so that their order as text is their
// order as numbers. The count may be at most 100000: an index of six digits would make the
// unsigned subtraction 5 - 6 wrap around.
std::map<std::u16string, std::vector<std::u16string>> Tree(int count) {
  std::vector<std::u16string> names;
  for (int index = 0; index < count; ++index) {
    const std::string name =
        "f" + std::string(5 - std::to_string(index).size(), '0') + std::to_string(index);
    // Copies char by char into 16-bit units, which is right because the names are plain ASCII.
    names.push_back(std::u16string(name.begin(), name.end()));
  }
  // Shuffled so that a sorted result has to come from the view. The fixed seed keeps a failure
  // repeatable.
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  return {{u"/", names}};
}

class BrowserViewTest : public ::testing::Test {
 protected:
  // The view gets its place, 100 pixels high and so five rows, before the folder is set and the
  // window shown. Running to idle at the end means that a test starts with a filled and painted
  // view.
  void Open(std::map<std::u16string, std::vector<std::u16string>> tree, bool by_letter = false) {
    browser = Processor::MakeRef<PathBrowser>(ui.app(), std::move(tree));
    view = new RowView(ui.shell(), browser, by_letter);
    view->position(0, 0, 200, 100);
    browser->setFolderItem(browser->getRoot(), true);
    ui.Show();
    ui.RunToIdle();
  }
  // The middle of a row in view coordinates: row 1 gives {10, 30}. It fits the rows just as long
  // as the view has not been scrolled.
  UiPoint RowPoint(int row) { return {10, row * kRow + kRow / 2}; }
  // Away from the pointer, which stays where it clicked.
  UiPoint FarPoint(int row) { return {150, row * kRow + kRow / 2}; }

  dialogs_test::DialogUi ui;
  Processor::AutoRef<PathBrowser> browser;
  RowView* view = nullptr;
};

TEST_F(BrowserViewTest, FillsSortedAndClicksSelect) {
  Open({{u"/", {u"c", u"a", u"b"}}});
  EXPECT_THAT(view->Shown(), ElementsAre("a", "b", "c"));
  ASSERT_NE(view->currentItem(), nullptr);
  // The first item in sorted order is the current one after filling, although the folder lists c
  // first.
  EXPECT_EQ(view->currentItem()->getName().toUtf8(), "a");

  ui.Click(*view, RowPoint(1));
  ASSERT_NE(browser->getCurrent(), nullptr);
  EXPECT_EQ(browser->getCurrent()->getName().toUtf8(), "b");
  EXPECT_TRUE(browser->isSelected(browser->item(u"/b")));
  EXPECT_EQ(view->currentItem()->getName().toUtf8(), "b");
  // The colour is read at x 150, well away from the click at x 10, so the pointer does not cover
  // the pixel.
  EXPECT_EQ(ui.ColorAt(*view, FarPoint(1)), kSelected);
  EXPECT_EQ(ui.ColorAt(*view, FarPoint(0)), kPlain);
  ui.Screenshot("browser_view_rows");

  // A press on empty space deselects, and the current node stays.
  ui.Click(*view, {10, 90});
  // Three rows end at y 60, so the press at y 90 met no item.
  EXPECT_FALSE(browser->isSelected(browser->item(u"/b")));
  EXPECT_EQ(view->currentItem()->getName().toUtf8(), "b");
  EXPECT_EQ(ui.ColorAt(*view, FarPoint(1)), kPlain);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(BrowserViewTest, FollowsInsertsAndDeletes) {
  Open({{u"/", {u"b", u"d"}}});
  // The tree holds just b and d. The item c is made from its path, so the view learns of it from
  // the notice.
  const PathItem c = browser->item(u"/c");
  browser->notifyViews(SEL_INSERTED, const_cast<PathItem*>(&c));
  browser->notifyViews(SEL_INSERTED, const_cast<PathItem*>(&c));  // already shown
  EXPECT_THAT(view->Shown(), ElementsAre("b", "c", "d"));
  browser->setCurrentItem(&c, true);
  ui.RunToIdle();
  EXPECT_EQ(view->currentItem()->getName().toUtf8(), "c");
  browser->itemRemoved(c, true);
  EXPECT_THAT(view->Shown(), ElementsAre("b", "d"));
  // No neighbour takes over when the current item is removed: the view is left without a current
  // node.
  EXPECT_EQ(view->current(), nullptr);
  // Deleting the folder empties the view at the next update pass.
  browser->itemRemoved(*browser->getRoot(), true);
  ui.RunToIdle();
  EXPECT_THAT(view->Shown(), IsEmpty());
}

TEST_F(BrowserViewTest, TheWalkStepsOverEmptyGroups) {
  Open({{u"/", {u"b2", u"a1", u"c3", u"a2"}}}, true);
  EXPECT_THAT(view->Shown(), ElementsAre("a1", "a2", "b2", "c3"));
  const PathItem b2 = browser->item(u"/b2");
  browser->setCurrentItem(&b2, true);
  ui.RunToIdle();
  // The group of b loses its only item: the walk steps over the empty group both ways.
  browser->itemRemoved(b2, true);
  // The group of b is kept after losing its item, so there are still three groups, and
  // compareGroups puts it in the middle.
  const auto groups = view->groups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(groups[1]->children().empty());
  const PathItem a2_item = browser->item(u"/a2");
  const PathItem c3_item = browser->item(u"/c3");
  // Positions are looked up after the removal and not carried across it.
  const auto from = view->positionOfItem(&a2_item);
  EXPECT_EQ(view->itemObject(view->nextItem(from))->item()->getName().toUtf8(), "c3");
  EXPECT_EQ(
      view->itemObject(view->prevItem(view->positionOfItem(&c3_item)))->item()->getName().toUtf8(),
      "a2");
}

TEST_F(BrowserViewTest, TenThousandRows) {
  Open(Tree(10000));
  EXPECT_EQ(view->Shown().size(), 10000u);
  EXPECT_EQ(view->Shown().front(), "f00000");
  EXPECT_EQ(view->Shown().back(), "f09999");
  // The last row, brought into view, takes a click there.
  const PathItem last = browser->item(u"/f09999");
  // The item made current lies far outside the viewport: row 9999 starts at 9999 * 20 = 199980 in
  // the content.
  browser->setCurrentItem(&last, true);
  ui.RunToIdle();
  view->makeVisible(view->current());
  ui.RunToIdle();
  // Converts from the node's coordinates to the window's. A y between 0 and 100 shows that the
  // scroll offset is part of the conversion, since the row's place in the content is near 200000.
  const UiPoint at = view->current()->toWindow({10, kRow / 2});
  EXPECT_GT(at.y, 0);
  EXPECT_LT(at.y, 100);
  ui.Click(*view, at);
  EXPECT_TRUE(browser->isSelected(last));
  EXPECT_EQ(ui.ColorAt(*view, {150, at.y}), kSelected);
}

// A model of the nodes as rectangles: the first one in list order that holds the point.
TEST(ViewTree, HitsWhatARectangleModelSaysAndPaintsInTilesAsInOne) {
  dialogs_test::DialogUi ui;
  auto* window = new CvContainerWindow(ui.shell(), 0);
  window->position(0, 0, 120, 90);
  struct Box {
    UiRectangle rect;
    UiColor color;
  };
  // Boxes 0 and 1 overlap at x 30 to 49 and y 20 to 39, boxes 1 and 2 at x 30 to 79 and y 50 to
  // 59. The order of this list matters: at {33, 21} both of the first two hold the point, and box
  // 0 has to win.
  const std::vector<Box> boxes = {{{10, 10, 40, 30}, uiRgb(200, 0, 0)},
                                  {{30, 20, 50, 40}, uiRgb(0, 150, 0)},
                                  {{0, 50, 120, 20}, uiRgb(0, 0, 200)}};
  class Solid : public CvTerminal {
   public:
    Solid(CvContainerWindow* host, UiColor color) : CvTerminal(host), color_(color) {}
    void paint(UiDC& dc, const UiRectangle& rect, UiRegion&) override {
      dc.setForeground(color_);
      dc.fillRectangle(rect);
    }

   private:
    UiColor color_;
  };
  // Filled in the order of boxes, so an index from the model names the matching node.
  std::vector<CvTerminal*> nodes;
  for (const Box& box : boxes) {
    nodes.push_back(new Solid(window, box.color));
    nodes.back()->position(box.rect.x, box.rect.y, box.rect.w, box.rect.h);
  }
  ui.Show();
  const auto model = [&](int x, int y) -> int {
    for (size_t index = 0; index < boxes.size(); ++index) {
      if (boxes[index].rect.contains({x, y})) return static_cast<int>(index);
    }
    return -1;
  };
  // Steps of 3 pixels give 30 * 40 = 1200 sample points, which include overlaps, single boxes and
  // bare background.
  for (int y = 0; y < 90; y += 3) {
    for (int x = 0; x < 120; x += 3) {
      const int expected = model(x, y);
      CvTerminal* hit = window->nodeAtPoint(x, y);
      EXPECT_EQ(hit, expected < 0 ? nullptr : nodes[expected]) << x << "," << y;
      const UiColor color = expected < 0 ? UiColor(window->getBackColor()) : boxes[expected].color;
      // The same expected index serves for hit and colour, so the node that takes a click has to
      // be the one seen on top.
      EXPECT_EQ(ui.ColorAt(*window, {x, y}), color) << x << "," << y;
    }
  }
  // Repainting in tiles gives the pixels of one paint.
  for (int y = 0; y < 90; y += 13) {
    // Tiles of 17 by 13 do not line up with the boxes, so many cut through one. The last column
    // starts at 119 and the last row at 78, and both reach past the window of 120 by 90.
    for (int x = 0; x < 120; x += 17) window->updateArea(x, y, 17, 13);
  }
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// Edges: a range or a rectangle ends before its end, so neighbours that only touch do not meet,
// and of two nodes one is before the other unless they are one.
TEST(ViewTree, NeighboursThatTouchDoNotOverlap) {
  // Each case tests the range from a up to b against the one from c up to d. 0 to 10 and 9 to 20
  // share the 9, while the empty range 5 to 5 overlaps nothing even though it lies inside 0 to 10.
  const struct {
    int a, b, c, d;
    bool overlap;
  } ranges[] = {
      {0, 10, 10, 20, false}, {10, 20, 0, 10, false}, {0, 10, 9, 20, true}, {0, 10, 2, 3, true},
      {5, 5, 0, 10, false},   {0, 10, 0, 10, true},   {-5, 0, -1, 3, true},
  };
  for (const auto& r : ranges) {
    EXPECT_EQ(cvRangesOverlap(r.a, r.b, r.c, r.d), r.overlap)
        << r.a << " " << r.b << " " << r.c << " " << r.d;
  }
  CvTerminal first;
  CvTerminal second;
  // Covers x 10 to 39 and y 20 to 59, so {39, 59} is the last point inside, and x 40 or y 60 is
  // already outside.
  first.position(10, 20, 30, 40);
  EXPECT_TRUE(first.contains(10, 20));
  EXPECT_TRUE(first.contains(39, 59));
  EXPECT_FALSE(first.contains(40, 30));
  EXPECT_FALSE(first.contains(20, 60));
  EXPECT_FALSE(first.contains(9, 30));
  // The two nodes are made without a container, so the test does not fix which comes first, just
  // that exactly one of them does.
  EXPECT_NE(first.isBefore(second), second.isBefore(first));
  EXPECT_EQ(first.isBefore(second), second.isAfter(first));
  EXPECT_FALSE(first.isBefore(first));
  EXPECT_FALSE(first.isAfter(first));
}

// A window stream names its classes: each of these is made from its name alone, as a node or a
// window without a parent.
TEST(ViewTree, TheClassesOfTheFamilyAreMadeByName) {
  dialogs_test::DialogUi ui;
  for (const char* name :
       {"CvTerminal", "CvContainer", "CvBrowserViewItem", "CvBrowserViewGroup", "CvIconItem",
        "CvIconGroup", "CvContainerWindow", "CvBrowserView", "CvIconList", "CvSimpleList",
        "CvHeader", "CvHeaderItem", "CvChooseDetailsDialog", "CvIconListEditFiled", "CvDocument",
        "CvSimpleBrowserItem"}) {
    const UiMetaClass* record = UiMetaClass::getMetaClassFromName(name);
    ASSERT_NE(record, nullptr) << name;
    std::unique_ptr<UiObject> made(record->makeInstance());
    ASSERT_NE(made, nullptr) << name;
    // Compares addresses, so an object that answers with the record of its base class fails here.
    EXPECT_EQ(&made->getMetaClass(), record) << name;
    if (auto* node = dynamic_cast<CvTerminal*>(made.get())) {
      // The flags have to equal this one value: a new node waits for its layout and has no other
      // flag set.
      EXPECT_EQ(node->getFlags(), CvTerminal::NODE_LAYOUT) << name;
      EXPECT_EQ(node->bounds(), UiRectangle{}) << name;
    }
    if (auto* container = dynamic_cast<CvContainer*>(made.get())) {
      EXPECT_TRUE(container->children().empty()) << name;
    }
  }
}

}  // namespace
}  // namespace browser_test
