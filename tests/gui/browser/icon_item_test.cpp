#include "gui/browser/icon_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_list.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "path_browser.h"

namespace browser_test {
namespace {

// Items in rows of 20 pixels as wide as the window, their label the item's name.
class RowList : public CvIconList {
 public:
  using CvIconList::CvIconList;
  CvBrowserViewItem* createItem(CvBrowserViewGroup* group,
                                std::unique_ptr<CvBrowserItem> item) override {
    auto* node = new CvIconItem(group, std::move(item));
    node->setCellText(CvIconItem::kLabelKey, node->item()->getName());
    return node;
  }
  void layout() override {
    CvContainerWindow::layout();
    cell_width_ = getWidth();
    cell_height_ = 20;
    int y = 0;
    for (CvBrowserViewGroup* group : groups()) {
      int top = y;
      for (CvTerminal* item : group->children()) {
        item->position(0, y - top, getWidth(), 20);
        y += 20;
      }
      group->position(0, top, getWidth(), y - top);
    }
    size_changed_ = false;
    UiScrollArea::layout();
  }
};

CvColumnInfo Column(int32_t id, int width, uint32_t flags = 0) {
  CvColumnInfo record;
  record.id = id;
  record.width = width;
  record.flags = flags;
  return record;
}

class IconItemTest : public ::testing::Test {
 protected:
  IconItemTest() {
    browser = Processor::MakeRef<PathBrowser>(
        ui.app(),
        std::map<std::u16string, std::vector<std::u16string>>{{u"/", {u"a", u"Новая папка"}}});
    list = new RowList(ui.shell(), browser, 0);
    list->position(0, 0, 300, 100);
    list->header()->appendColumn(Column(0, 120), false);
    list->header()->appendColumn(Column(1, 100, CvIconItem::kCentred), false);
    list->header()->appendColumn(Column(2, 80, CvIconItem::kProgress), false);
    list->addViewStyle(VIEW_STYLE_DETAILS);
    browser->setFolderItem(browser->getRoot(), true);
    ui.Show();
    ui.RunToIdle();
  }
  CvIconItem& Item(size_t index) {
    return *static_cast<CvIconItem*>(list->groups().front()->children().at(index));
  }
  int Width(const char16_t* text) { return list->currentStyle().font->getTextWidth(text); }

  dialogs_test::DialogUi ui;
  Processor::AutoRef<PathBrowser> browser;
  RowList* list = nullptr;
};

TEST_F(IconItemTest, StylesNameTheirIconSizesAndRecords) {
  const std::vector<std::pair<int, std::pair<const char16_t*, int>>> table = {
      {0, {u"", 0}},           {1, {u"LIST", 0}},  {2, {u"DETAILS", 0}},  {3, {u"ICONS", 1}},
      {4, {u"THUMBNAILS", 2}}, {5, {u"TILES", 2}}, {6, {u"CATEGORY", 2}}, {7, {u"", 0}}};
  for (const auto& [style, expected] : table) {
    EXPECT_EQ(CvIconList::viewStyleName(style), UiString(expected.first)) << style;
    EXPECT_EQ(CvIconList::iconSizeForStyle(style), expected.second) << style;
  }
  EXPECT_EQ(list->viewStyle(), VIEW_STYLE_DETAILS);
  UiColor plain = list->styleColor(0);
  list->setViewStyle(VIEW_STYLE_CATEGORY, false);
  EXPECT_EQ(list->styleColor(0), UiColor(0xffd67563));
  EXPECT_EQ(list->currentStyle().font, list->defaultStyle().secondFont);
  list->setViewStyle(VIEW_STYLE_DETAILS, false);
  EXPECT_EQ(list->styleColor(0), plain);
  EXPECT_EQ(list->styleColor(7), UiColor(0xff606060));
  list->setStyleColor(1, uiRgb(1, 2, 3));
  list->setViewStyle(VIEW_STYLE_LIST, false);
  EXPECT_EQ(list->styleColor(1), uiRgb(1, 2, 3));  // the default record took it
}

TEST_F(IconItemTest, CellsMeasureAndKeepTheirRenderers) {
  CvIconItem& item = Item(0);
  EXPECT_EQ(item.getCellText(0), UiString(u"a"));
  EXPECT_EQ(item.naturalCellWidth(5), 9);
  EXPECT_EQ(item.naturalCellWidth(0), 9 + Width(u"a"));
  EXPECT_EQ(item.naturalCellWidth(CvIconItem::kCheckKey), 16 + 4);
  item.setCellText(2, u"40");
  EXPECT_NE(dynamic_cast<const CvIconItemProgress*>(item.cell(2)->renderer.get()), nullptr);
  EXPECT_EQ(item.getCellText(7), UiString());
  EXPECT_EQ(item.cellIcon(0), nullptr);

  // The same text again neither repaints nor lays out again.
  ui.RunToIdle();
  ASSERT_FALSE(item.hasFlag(CvTerminal::NODE_LAYOUT));
  item.setCellText(0, u"a");
  EXPECT_FALSE(item.hasFlag(CvTerminal::NODE_LAYOUT));
  item.setCellText(0, u"b");
  EXPECT_TRUE(item.hasFlag(CvTerminal::NODE_LAYOUT));
}

TEST_F(IconItemTest, IconSetsGrowAndIconsAreCleared) {
  CvIconItem& item = Item(0);
  UiIcon icon(ui.app(), {}, 0, 0, 16, 16);
  item.setCellIcon(1, 3, &icon, 2);
  ASSERT_EQ(item.cell(1)->iconSets.size(), 4u);
  for (int set = 0; set < 3; ++set) {
    EXPECT_EQ(item.cell(1)->iconSets[set], (std::array<UiIcon*, 3>{}));
  }
  EXPECT_EQ(item.cell(1)->iconSets[3][2], &icon);
  item.setCellIcon(1, 3, nullptr, 2);
  EXPECT_EQ(item.cell(1)->iconSets[3][2], nullptr);
  item.setCellIcon(1, 9, nullptr, 0);  // nothing to clear
  EXPECT_EQ(item.cell(1)->iconSets.size(), 4u);
  // Rich-text columns keep their cells, and so their icons.
  list->setRichTextColumns(true);
  item.setCellIcon(1, 0, &icon, 0);
  item.setCellText(1, u"x");
  EXPECT_EQ(item.cell(1)->iconSets.at(0)[0], &icon);
}

TEST_F(IconItemTest, DetailsPlaceEachCellInItsColumn) {
  CvIconItem& item = Item(0);
  item.setCellText(1, u"12");
  ui.RunToIdle();
  const UiRectangle label = item.cell(0)->label;
  EXPECT_EQ(label.x, 2);
  EXPECT_EQ(label.w, Width(u"a"));
  // The centred column puts its short text in its middle.
  const UiRectangle centred = item.cell(1)->label;
  int inner = 100 - 4;
  EXPECT_EQ(centred.x, 120 + 2 + (inner - Width(u"12")) / 2);
  EXPECT_EQ(centred.w, Width(u"12"));
  int font_height = list->currentStyle().font->getFontHeight();
  EXPECT_EQ(centred.y, (20 - font_height) / 2);
  // A label too long for its column is cut with "...".
  item.setCellText(1, u"очень длинный текст колонки");
  ui.RunToIdle();
  EXPECT_LE(item.cell(1)->label.w, inner);
  EXPECT_EQ(item.cell(1)->renderer->lineCount(), 1);
  EXPECT_EQ(item.labelRect(0), (UiRectangle{2, (20 - font_height) / 2, 296, font_height}));
}

TEST_F(IconItemTest, IconsStyleBreaksTheLabelInTwoLines) {
  list->setViewStyle(VIEW_STYLE_ICONS, true);
  CvIconItem& item = Item(1);
  int width = Width(u"Новая") + 8;
  item.position(0, 0, width, 60);
  item.layout();
  int font_height = list->currentStyle().font->getFontHeight();
  EXPECT_EQ(item.cell(0)->renderer->lineCount(), 2);
  EXPECT_EQ(item.cell(0)->label.h, 2 * font_height);
  EXPECT_EQ(item.getDefaultHeight(width), 2 * font_height + 4 + 2);
  EXPECT_TRUE(item.isLargeStyle(nullptr));
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconItemTest, PaintsTheSelectionInTheListsColours) {
  Item(0).setCellText(1, u"12");
  Item(1).setCellText(1, u"3456");
  Item(1).setCellText(2, u"40");
  ui.RunToIdle();
  ui.Click(*list, {250, 30});
  ui.RunToIdle();
  ASSERT_TRUE(list->hasFocus());
  ASSERT_TRUE(browser->isSelected(browser->item(u"/Новая папка")));
  EXPECT_EQ(ui.ColorAt(*list, {118, 30}), list->styleColor(3));
  EXPECT_EQ(ui.ColorAt(*list, {118, 10}), list->styleColor(0));
  ui.Screenshot("icon_item_details");
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// Groups by first letter, their layout the group's own.
class GroupList : public CvIconList {
 public:
  using CvIconList::CvIconList;
  uint32_t groupKey(const CvBrowserItem& item) override { return item.getName()[0]; }
  void setCell(int width, int height) {
    cell_width_ = width;
    cell_height_ = height;
  }
  // The cells stay as the test sets them.
  void layoutItems() override { size_changed_ = false; }
  void layout() override {
    CvContainerWindow::layout();
    int y = 0;
    for (CvBrowserViewGroup* group : groups()) {
      auto* icon_group = static_cast<CvIconGroup*>(group);
      int h = icon_group->getDefaultHeight(getWidth());
      group->position(0, y, getWidth(), h);
      group->layout();
      y += h;
    }
    size_changed_ = false;
    UiScrollArea::layout();
  }
};

class IconGroupTest : public ::testing::Test {
 protected:
  IconGroupTest() {
    browser = Processor::MakeRef<PathBrowser>(
        ui.app(), std::map<std::u16string, std::vector<std::u16string>>{
                      {u"/", {u"a1", u"a2", u"a3", u"a4", u"a5", u"b1"}}});
    list = new GroupList(ui.shell(), browser, 0);
    list->position(0, 0, 404, 300);
    list->setCell(84, 40);
    list->addViewStyle(VIEW_STYLE_ICONS);
    browser->setFolderItem(browser->getRoot(), true);
    ui.Show();
    ui.RunToIdle();
  }
  CvIconGroup& Group(size_t index) { return *static_cast<CvIconGroup*>(list->groups().at(index)); }

  dialogs_test::DialogUi ui;
  Processor::AutoRef<PathBrowser> browser;
  GroupList* list = nullptr;
};

TEST_F(IconGroupTest, ABareGroupHasNoHeaderAndFourIconsARow) {
  CvIconGroup& group = Group(0);
  ASSERT_EQ(group.children().size(), 5u);
  EXPECT_EQ(group.headerHeight(), 0);
  EXPECT_EQ(group.hitPart({30, 5}), CvIconGroup::PART_NONE);
  // 404 pixels hold four cells of 84 + 16: two rows for five items.
  EXPECT_EQ(group.getDefaultHeight(404), 2 * (40 + 16) + 4);
  std::vector<UiPoint> corners;
  for (CvTerminal* child : group.children()) corners.push_back({child->getX(), child->getY()});
  EXPECT_EQ(corners, (std::vector<UiPoint>{{20, 0}, {120, 0}, {220, 0}, {320, 0}, {20, 56}}));
}

TEST_F(IconGroupTest, ATitledGroupCollapsesToItsHeader) {
  CvIconGroup& group = Group(0);
  group.setTitle(u"Буква a");
  int title = list->currentStyle().secondFont->getFontHeight();
  EXPECT_EQ(group.headerHeight(), title + 10);
  group.setCollapseState(1, false);
  EXPECT_TRUE(group.isCollapsed());
  EXPECT_EQ(group.getDefaultHeight(404), title + 10 + 4);
  group.setCollapseState(0, false);
  EXPECT_EQ(group.getCollapseState(), 0);
  group.setCollapseState(2, false);
  EXPECT_EQ(group.getCollapseState(), 2);
  ui.RunToIdle();
  EXPECT_EQ(group.hitPart({30, 6}), CvIconGroup::PART_HEADER);
  // No check box: a press where it would be is on the header.
  EXPECT_EQ(group.hitPart({6, 6}), CvIconGroup::PART_HEADER);
  EXPECT_GE(group.children().front()->getY(), title + 4);
  for (auto [state, answer] : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {1, 1}, {7, 1}}) {
    group.setCheckState(state);
    EXPECT_EQ(group.getCheckState(), answer) << state;
  }
}

TEST_F(IconGroupTest, TheRuleUnderTheTitleFadesAndStaysOutOfCategories) {
  for (size_t index = 0; index < 2; ++index) {
    Group(index).setTitle(u"Группа");
    Group(index).recalc();
  }
  ui.RunToIdle();
  CvIconGroup& group = Group(0);
  int y = group.getY() + group.headerRect().h - 1;
  EXPECT_EQ(ui.ColorAt(*list, {0, y}), uiRgb(0, 0, 200));
  EXPECT_EQ(ui.ColorAt(*list, {350, y}), list->styleColor(0));
  ui.Screenshot("icon_groups_icons");
  list->setViewStyle(VIEW_STYLE_CATEGORY, false);
  Group(0).recalc();
  ui.RunToIdle();
  y = Group(0).getY() + Group(0).headerRect().h - 1;
  EXPECT_EQ(ui.ColorAt(*list, {0, y}), list->styleColor(0));
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconItemTest, ColumnsCompareBySignAndNumbersBeforeOtherTexts) {
  list->header()->appendColumn(Column(3, 60, 0x4000), false);
  list->header()->appendColumn(Column(4, 60, 0x8000), false);
  CvIconItem& a = Item(0);
  CvIconItem& b = Item(1);
  struct Case {
    int32_t column;
    const char16_t* text_a;
    const char16_t* text_b;
    int answer;
  };
  for (const Case& c : std::vector<Case>{{3, u"9", u"10", -1},
                                         {3, u"10", u"9", 1},
                                         {3, u" 2.5 ", u"2.5", 0},
                                         {3, u"abc", u"10", 1},
                                         {3, u"10", u"", -1},
                                         {3, u"abc", u"ABD", -1},
                                         {3, u"1x", u"2", 1},
                                         {1, u"10", u"9", -1},
                                         {1, u"Abc", u"abc", 0}}) {
    a.setCellText(c.column, c.text_a);
    b.setCellText(c.column, c.text_b);
    EXPECT_EQ(list->compareItems(a, b, c.column), c.answer)
        << c.column << " " << UiString(c.text_a).toUtf8() << " " << UiString(c.text_b).toUtf8();
    EXPECT_EQ(list->compareItems(b, a, c.column), -c.answer);
  }
  a.item()->setData(-5);
  b.item()->setData(7);
  EXPECT_EQ(list->compareItems(a, b, 4), -1);
  EXPECT_EQ(list->compareItems(b, a, 4), 1);
  // Checked against unchecked is one step, whatever the states' numbers.
  browser->checkItem(browser->item(u"/a"), 0, false, CvBrowser::CHECK_ON);
  EXPECT_EQ(list->compareItems(a, b, CvColumnInfo::kCheckColumn), 1);
  EXPECT_EQ(list->compareItems(b, a, CvColumnInfo::kCheckColumn), -1);
}

TEST_F(IconGroupTest, ItemsTakeTheirLabelsFromTheBrowser) {
  std::vector<std::string> labels;
  for (CvTerminal* child : Group(0).children()) {
    labels.push_back(static_cast<CvIconItem*>(child)->getCellText(0).toUtf8());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"a1", "a2", "a3", "a4", "a5"}));
  EXPECT_EQ(Group(0).groupItem(), nullptr);
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconGroupTest, CollapsingSlidesTheItemsAwayAndBack) {
  CvIconGroup& group = Group(0);
  group.setTitle(u"Буква a");
  group.setCollapseState(0, false);
  group.recalc();
  ui.RunToIdle();
  const int full = group.getHeight();
  const int hh = group.headerHeight();
  const int first_y = group.children().front()->getY();
  ASSERT_GT(full, hh);

  group.setCollapseState(1, true);
  EXPECT_EQ(group.getHeight(), hh);
  EXPECT_FALSE(group.hasFlag(CvTerminal::NODE_STATE));
  ui.RunToIdle();
  EXPECT_EQ(group.getDefaultHeight(404), hh + 4);

  group.setCollapseState(0, true);
  EXPECT_EQ(group.getHeight(), full);
  EXPECT_EQ(group.children().front()->getY(), first_y);
  ui.RunToIdle();
  EXPECT_EQ(group.getHeight(), full);
}

TEST_F(IconGroupTest, AGroupWithNothingToHideChangesAtOnce) {
  CvIconGroup& group = Group(1);
  group.setTitle(u"Буква b");
  group.setCollapseState(1, false);
  group.recalc();
  ui.RunToIdle();
  // Already as high as its header: nothing to animate.
  group.setCollapseState(0, false);
  group.setCollapseState(1, true);
  EXPECT_TRUE(group.isCollapsed());
  EXPECT_FALSE(group.hasFlag(CvTerminal::NODE_STATE));
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconGroupTest, HeadersDrawTheirCheckBoxAndGlyph) {
  CvIconGroup& group = Group(0);
  group.setTitle(u"Буква a");
  group.setCheckState(1);
  group.recalc();
  Group(1).setTitle(u"Буква b");
  Group(1).setCollapseState(0, false);
  Group(1).recalc();
  ui.RunToIdle();
  EXPECT_EQ(group.checkRect(), (UiRectangle{4, 4, 16, 16}));
  EXPECT_EQ(group.hitPart({10, 10}), CvIconGroup::PART_CHECK);
  EXPECT_EQ(Group(1).hitPart(Group(1).collapseRect().origin()), CvIconGroup::PART_COLLAPSE);
  // The tick's dark stroke inside the box.
  int dark = 0;
  for (int y = 7; y < 17; ++y) {
    for (int x = 7; x < 17; ++x) dark += grRed(ui.ColorAt(*list, {x, y})) < 0x80;
  }
  EXPECT_GT(dark, 5);
  ui.Screenshot("icon_group_headers");
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconGroupTest, ChangingHowItGroupsFillsTheListAgain) {
  list->setGroupsByParent(true);
  list->setGroupingAllowed(true);
  ui.RunToIdle();
  EXPECT_TRUE(list->groupsByParent());
  size_t items = 0;
  for (CvBrowserViewGroup* group : list->groups()) items += group->children().size();
  EXPECT_EQ(items, 6u);
}

}  // namespace
}  // namespace browser_test
