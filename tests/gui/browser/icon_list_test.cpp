#include "gui/browser/icon_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/icon_list_edit_field.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/window_settings.h"
#include "path_browser.h"

namespace browser_test {
namespace {

using support::Key;

// A list of the columns of `Base` and one more, `kId`, that `describe` tells of.
template <class Base, int32_t kId, void (*describe)(CvColumnInfo&)>
class WithColumn : public Base {
 public:
  using Base::Base;
  bool describeColumn(CvColumnInfo& record) override {
    Base::describeColumn(record);
    if (record.id == kId) describe(record);
    return true;
  }
  void addDefaultColumns() override {
    Base::addDefaultColumns();
    this->addColumn(kId);
  }
};

void DescribeLength(CvColumnInfo& record) {
  record.name = u"LENGTH";
  record.text = u"Длина";
  record.width = 60;
  record.flags |=
      CvIconList::COLUMN_SORTABLE | CvIconList::COLUMN_NUMERIC | CvIconList::COLUMN_GROUPABLE;
}

// A second column with the length of each name, numeric and groupable.
class LengthList : public WithColumn<CvIconList, 1, DescribeLength> {
 public:
  static constexpr int32_t kLength = 1;
  using WithColumn::WithColumn;
  void refreshItem(CvBrowserViewItem& node) override {
    CvIconList::refreshItem(node);
    auto& item = static_cast<CvIconItem&>(node);
    item.setCellText(kLength, UiString::fromUtf8(std::to_string(node.item()->getName().length())));
  }
};

void DescribeSpare(CvColumnInfo& record) {
  record.name = u"SPARE";
  record.text = u"Запас";
  record.flags |= CvIconList::COLUMN_STRETCH | CvColumnInfo::kHidden;
}

// Beside the length, a column that may stretch but is hidden.
class SpareColumnList : public WithColumn<LengthList, 2, DescribeSpare> {
 public:
  static constexpr int32_t kSpare = 2;
  using WithColumn::WithColumn;
};

std::vector<std::u16string> Names(int count) {
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(u"файл " + std::u16string(UiString::fromUtf8(std::to_string(i)).view()));
  }
  return names;
}

class IconListTest : public ::testing::Test {
 protected:
  template <class List = LengthList>
  void Make(std::vector<std::u16string> names, uint32_t options = 0,
            int style = VIEW_STYLE_DETAILS) {
    browser = Processor::MakeRef<PathBrowser>(
        ui.app(), std::map<std::u16string, std::vector<std::u16string>>{{u"/", std::move(names)}});
    list = new List(ui.shell(), browser, options | CvIconList::ICONLIST_DEFAULT_COLUMNS);
    list->setTarget(&log);
    list->position(0, 0, 400, 300);
    for (int s : {VIEW_STYLE_DETAILS, VIEW_STYLE_LIST, VIEW_STYLE_ICONS, VIEW_STYLE_THUMBNAILS,
                  VIEW_STYLE_TILES, VIEW_STYLE_CATEGORY}) {
      list->addViewStyle(s);
    }
    list->setViewStyle(style, false);
    browser->setFolderItem(browser->getRoot(), true);
    ui.Show();
    list->setFocus();
    ui.RunToIdle();
  }
  std::vector<std::u16string> Order() {
    std::vector<std::u16string> names;
    for (auto at = list->firstItem(); !at.end; at = list->nextItem(at)) {
      names.emplace_back(list->itemObject(at)->item()->getName().view());
    }
    return names;
  }
  std::u16string Current() {
    const CvBrowserItem* item = browser->getCurrent();
    return item ? std::u16string(item->getName().view()) : u"";
  }
  CvIconItem* Node(const std::u16string& name) {
    PathItem item = browser->item(u"/" + name);
    return dynamic_cast<CvIconItem*>(list->nodeOfItem(&item));
  }

  dialogs_test::DialogUi ui;
  support::MessageLog log;
  Processor::AutoRef<PathBrowser> browser;
  LengthList* list = nullptr;
};

TEST_F(IconListTest, CellsFollowTheStyle) {
  Make({u"a", u"bb"});
  const UiFont* font = list->currentStyle().font;
  const int row = std::max(font->getFontHeight(), 20);
  EXPECT_EQ(list->cellHeight(), row);
  EXPECT_EQ(list->cellWidth(),
            std::max(400 - list->verticalScrollBarWidth(), list->header()->getDefaultWidth()));
  // Items stand below the header, one row each.
  EXPECT_EQ(list->groups().front()->getY(), list->header()->getDefaultHeight(0));
  list->setViewStyle(VIEW_STYLE_ICONS, false);
  ui.RunToIdle();
  EXPECT_EQ(list->cellWidth(), std::max(7 * font->getTextWidth(u"M"), 72));
  EXPECT_EQ(list->cellHeight(), 72);
  EXPECT_FALSE(list->header()->shown());
  list->setViewStyle(VIEW_STYLE_TILES, false);
  ui.RunToIdle();
  EXPECT_EQ(list->cellWidth(), 196);
  EXPECT_EQ(list->cellHeight(), 52);
  list->setViewStyle(VIEW_STYLE_THUMBNAILS, false);
  ui.RunToIdle();
  EXPECT_EQ(list->cellWidth(), 0);
  EXPECT_EQ(list->cellHeight(), 0);
  list->setViewStyle(VIEW_STYLE_LIST, false);
  ui.RunToIdle();
  EXPECT_EQ(list->cellWidth(), Node(u"bb")->getDefaultWidth());
}

TEST_F(IconListTest, StretchableColumnsShareTheFreeWidth) {
  Make({u"a", u"bb"});
  CvHeader& header = *list->header();
  const int available = 400 - list->verticalScrollbar()->getDefaultWidth();
  int sum = 0;
  for (int i = 0; i < header.getNumItems(); ++i) sum += header.shownItemSize(i);
  EXPECT_EQ(sum, available);
  EXPECT_EQ(list->fittedWidth(), available);
  // Every column is at least as wide as its content.
  for (int i = 0; i < header.getNumItems(); ++i) {
    EXPECT_GE(header.shownItemSize(i), header.column(i).contentWidth) << i;
  }
}

// Over a header whose left padding grows for the group check boxes after the columns took their
// header widths, and beside a hidden column that could stretch: each shown column holds its widest
// cell, and the shown columns fill the list. A name longer than twice its header text outgrows its
// header width; short names leave room that no stretch may take, for the last column to fill.
class IconListColumns : public IconListTest,
                        public ::testing::WithParamInterface<std::tuple<uint32_t, std::u16string>> {
};

TEST_P(IconListColumns, HoldTheirWidestCellAndFillTheList) {
  const auto& [options, other] = GetParam();
  Make<SpareColumnList>({u"a", other}, options);
  CvHeader& header = *list->header();
  const int spare = header.columnIndex(SpareColumnList::kSpare);
  ASSERT_GE(spare, 0);
  EXPECT_FALSE(header.isItemShown(spare));
  const int available = 400 - list->verticalScrollbar()->getDefaultWidth();
  int sum = 0;
  for (int i = 0; i < header.getNumItems(); ++i) {
    sum += header.shownItemSize(i);
    if (header.isItemShown(i)) {
      EXPECT_GE(header.shownItemSize(i), header.column(i).contentWidth) << i;
    }
  }
  EXPECT_EQ(sum, available);
  const int name = header.columnIndex(CvColumnInfo::kLabelColumn);
  EXPECT_GE(header.shownItemSize(name), Node(other)->naturalCellWidth(CvColumnInfo::kLabelColumn));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, IconListColumns,
    ::testing::Combine(::testing::Values(0u, uint32_t(CvIconList::ICONLIST_GROUP_CHECKS)),
                       ::testing::Values(u"очень длинное имя файла в списке", u"b")));

// An automatic column follows the items that the list shows now, unless the user sized it.
TEST_F(IconListTest, AutomaticColumnsFollowNewItemsUnlessSizedByTheUser) {
  Make({u"a", u"b"});
  CvHeader& header = *list->header();
  const int name = header.columnIndex(CvColumnInfo::kLabelColumn);
  const int narrow = header.shownItemSize(name);
  const std::u16string wide = u"очень длинное имя файла в списке, которое не помещается в ширину";
  const auto show = [&](std::vector<std::u16string> names) {
    browser->setChildren(u"/", std::move(names));
    browser->requestUpdate(CvBrowser::UPDATE_CHILDREN);
    ui.RunToIdle();
  };
  show({u"a", wide});
  ASSERT_NE(Node(wide), nullptr);
  EXPECT_GE(header.shownItemSize(name), Node(wide)->naturalCellWidth(CvColumnInfo::kLabelColumn));
  show({u"a", u"b"});
  EXPECT_EQ(header.shownItemSize(name), narrow);
  ui.Screenshot("icon_list_columns_narrow_again");
  // A width that the user gave stays.
  header.setItemSize(name, narrow + 30);
  show({u"a", wide});
  EXPECT_EQ(header.shownItemSize(name), narrow + 30);
}

TEST_F(IconListTest, KeysWalkTheItems) {
  Make(Names(40));
  EXPECT_EQ(Current(), u"");
  ui.Press(Key::kDown);
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"файл 1");  // the first item was current without being the browser's
  ui.Press(Key::kEnd);
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"файл 9");  // sorted by name: "файл 9" is the last
  // The last row is in view.
  CvTerminal* last = list->current();
  ASSERT_NE(last, nullptr);
  EXPECT_LE(last->toWindow({0, 0}).y + last->getHeight(), list->getHeight());
  ui.Press(Key::kHome);
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"файл 0");
  ui.Press(Key::kPageDown);
  ui.RunToIdle();
  const std::u16string paged = Current();
  EXPECT_NE(paged, u"файл 0");
  EXPECT_GE(list->current()->toWindow({0, 0}).y + list->current()->getHeight(),
            list->verticalScrollbar()->getPage());
  ui.Press(Key::kPageUp);
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"файл 0");
  ui.Press(Key::kUp);  // on the first item: scrolls to the top, keeps the item
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"файл 0");
  EXPECT_EQ(list->getPosition().y, 0);
}

TEST_F(IconListTest, HomeAndEndSkipDisabledItems) {
  Make({u"a", u"b", u"c"});
  for (const char16_t* name : {u"a", u"c"}) {
    PathItem item = browser->item(std::u16string(u"/") + name);
    browser->enableItem(item, false, true);
  }
  ui.RunToIdle();
  ui.Press(Key::kEnd);
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"b");
  ui.Press(Key::kHome);
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"b");
  PathItem b = browser->item(u"/b");
  browser->enableItem(b, false, true);
  ui.RunToIdle();
  ui.Press(Key::kEnd);  // none enabled: the first is asked for, and the browser refuses it
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"b");
}

TEST_F(IconListTest, NumericColumnsSortAsNumbersAndHeaderClicksFlip) {
  Make({u"ccc", u"a", u"bbbbbbbbbb", u"dd"});
  list->sortByColumnId(LengthList::kLength);
  EXPECT_EQ(Order(), (std::vector<std::u16string>{u"a", u"dd", u"ccc", u"bbbbbbbbbb"}));
  list->sortByColumnId(LengthList::kLength);
  EXPECT_EQ(list->sortDirection(), -1);
  EXPECT_EQ(Order(), (std::vector<std::u16string>{u"bbbbbbbbbb", u"ccc", u"dd", u"a"}));
  // A click on the name's header item sorts by name, ascending.
  CvHeader& header = *list->header();
  header.handle(&header, uiSelector(SEL_COMMAND, 0), nullptr);  // no-op for a foreign id
  list->handle(&header, uiSelector(SEL_COMMAND, CvIconList::ID_HEADER),
               uiToData(header.columnIndex(0)));
  EXPECT_EQ(list->sortColumn(), 0);
  EXPECT_EQ(list->sortDirection(), 1);
  EXPECT_EQ(Order(), (std::vector<std::u16string>{u"a", u"bbbbbbbbbb", u"ccc", u"dd"}));
}

TEST_F(IconListTest, GroupingHidesTheColumnAndKeepsEveryItem) {
  Make({u"a", u"b", u"cc", u"dd", u"eee"});
  list->setGroupingAllowed(true);
  CvHeader& header = *list->header();
  list->setGroupBy(LengthList::kLength);
  ui.RunToIdle();
  const int index = header.columnIndex(LengthList::kLength);
  EXPECT_FALSE(header.isItemShown(index));
  EXPECT_TRUE(header.column(index).flags & CvIconList::COLUMN_GROUP_HIDDEN);
  // Grouping is by the length column: groups of the lengths 1, 2 and 3.
  std::vector<size_t> sizes;
  size_t total = 0;
  for (CvBrowserViewGroup* group : list->groups()) {
    sizes.push_back(group->children().size());
    total += group->children().size();
  }
  EXPECT_EQ(total, 5u);
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));
  ui.Screenshot("icon_list_groups");
  // The group command of the group column ungroups and shows the column again.
  list->handle(list, uiSelector(SEL_COMMAND, CvIconList::ID_GROUP_FIRST + LengthList::kLength));
  ui.RunToIdle();
  EXPECT_TRUE(header.isItemShown(index));
  EXPECT_EQ(list->groups().size(), 1u);
  EXPECT_EQ(list->groups().front()->children().size(), 5u);
}

TEST_F(IconListTest, LabelEditingAcceptsOnlyWhatTheTargetTakes) {
  Make({u"a", u"b"});
  ASSERT_NE(Node(u"a"), nullptr);
  int answer = 0;
  log.answer = [&](const UiMessage& message) {
    return message.type() == SEL_CHANGED && message.data != nullptr ? answer : 0;
  };
  // Escape discards.
  list->editLabel(*Node(u"a")->item(), 0);
  ui.RunToIdle();
  ASSERT_TRUE(list->editor()->shown());
  ui.Screenshot("icon_list_edit");
  ui.Type(u"x");
  ui.Press(Key::kEscape);
  ui.RunToIdle();
  EXPECT_FALSE(list->isEditing());
  EXPECT_FALSE(list->editor()->shown());
  EXPECT_EQ(Node(u"a")->getCellText(0), UiString(u"a"));
  // A target that refuses puts the old text back.
  list->editLabel(*Node(u"a")->item(), 0);
  ui.RunToIdle();
  ui.Type(u"z");
  ui.Press(Key::kEnter);
  ui.RunToIdle();
  EXPECT_EQ(Node(u"a")->getCellText(0), UiString(u"a"));
  // One that accepts keeps it; Tab accepts too.
  answer = 1;
  list->editLabel(*Node(u"b")->item(), 0);
  ui.RunToIdle();
  ui.Type(u"q");
  ui.Press(Key::kTab);
  ui.RunToIdle();
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(Node(u"b")->getCellText(0), UiString(u"q"));
}

TEST_F(IconListTest, SettingsReadBackEqual) {
  Make({u"a", u"bb"});
  list->setName(u"files");
  list->setGroupingAllowed(true);
  list->setViewStyle(VIEW_STYLE_ICONS, false);
  list->sortByColumnId(LengthList::kLength);
  list->sortByColumnId(LengthList::kLength);
  CvHeader& header = *list->header();
  header.swapItems(0, 2, false);
  header.hideColumn(header.columnIndex(CvColumnInfo::kDetailsColumn), false);
  list->saveSettings();
  UiWindowSettings settings(*list);
  ASSERT_TRUE(settings.valid());
  EXPECT_EQ(settings.readString(u"ViewStyle"), UiString(u"ICONS"));
  EXPECT_EQ(settings.readString(u"SortColumnN"), UiString(u"LENGTH"));
  EXPECT_EQ(settings.readInt(u"SortOrder", 0), -1);
  EXPECT_EQ(settings.readString(u"ColOrd"), UiString(u"LENGTH,DETAILS,NAME,"));
  EXPECT_EQ(settings.readString(u"ColVis"), UiString(u"LENGTH,NAME,"));

  // A second list under the same name reads them.
  auto* again = new LengthList(ui.shell(), browser, CvIconList::ICONLIST_DEFAULT_COLUMNS);
  again->setName(u"files");
  for (int s : {VIEW_STYLE_DETAILS, VIEW_STYLE_ICONS}) again->addViewStyle(s);
  again->position(0, 0, 200, 100);
  again->create();
  EXPECT_EQ(again->viewStyle(), VIEW_STYLE_ICONS);
  EXPECT_EQ(again->sortColumn(), LengthList::kLength);
  EXPECT_EQ(again->sortDirection(), -1);
  CvHeader& read = *again->header();
  ASSERT_EQ(read.getNumItems(), 3);
  EXPECT_EQ(read.column(0).name, UiString(u"LENGTH"));
  EXPECT_EQ(read.column(1).name, UiString(u"DETAILS"));
  EXPECT_FALSE(read.isItemShown(1));
  EXPECT_TRUE(read.isItemShown(2));
}

// A column whose record is only constructed has no settings key: saving and loading leave it,
// and the order and visibility of the named columns, as they were.
TEST_F(IconListTest, AColumnWithoutAKeyKeepsNoSettings) {
  Make({u"a"});
  list->setName(u"keyless");
  const int sorted = list->sortColumn();
  list->appendColumn(CvColumnInfo{});
  CvHeader& header = *list->header();
  ASSERT_EQ(header.getNumItems(), 4);
  EXPECT_EQ(header.column(3).id, -1);
  EXPECT_TRUE(header.column(3).name.empty());
  header.swapItems(3, 0, false);  // the keyless column first
  header.hideColumn(header.columnIndex(CvColumnInfo::kDetailsColumn), false);
  list->saveSettings();
  UiWindowSettings settings(*list);
  EXPECT_EQ(settings.readString(u"ColOrd"), UiString(u"DETAILS,LENGTH,NAME,"));
  EXPECT_EQ(settings.readString(u"ColVis"), UiString(u"LENGTH,NAME,"));

  list->loadSettings();
  // The named columns take the saved order in front of it.
  EXPECT_EQ(header.column(0).id, CvColumnInfo::kDetailsColumn);
  EXPECT_EQ(header.column(3).id, -1);
  EXPECT_TRUE(header.isItemShown(3));
  EXPECT_FALSE(header.isItemShown(header.columnIndex(CvColumnInfo::kDetailsColumn)));
  EXPECT_TRUE(header.isItemShown(header.columnIndex(CvColumnInfo::kLabelColumn)));
  EXPECT_TRUE(header.isItemShown(header.columnIndex(LengthList::kLength)));
  EXPECT_EQ(list->sortColumn(), sorted);
}

TEST_F(IconListTest, LoadedColumnOrderAndVisibility) {
  Make({u"a"});
  list->setName(u"order");
  UiWindowSettings settings(*list);
  // The second column, then the first: the third stays last.
  settings.writeString(u"ColOrd", u"DETAILS,NAME,");
  settings.writeString(u"ColVis", u",");
  list->loadSettings();
  CvHeader& header = *list->header();
  EXPECT_EQ(header.column(0).name, UiString(u"DETAILS"));
  EXPECT_EQ(header.column(1).name, UiString(u"NAME"));
  EXPECT_EQ(header.column(2).name, UiString(u"LENGTH"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(header.isItemShown(i)) << i;
}

TEST_F(IconListTest, TheBackgroundMenuOffersStylesSortingAndColumns) {
  Make({u"a"});
  list->setGroupingAllowed(true);
  UiMenuPane menu(list);
  ASSERT_TRUE(list->fillPopupMenu(&menu, nullptr, 0x2));
  // View, a separator, group by, arrange by, choose columns, refresh.
  EXPECT_EQ(menu.numChildren(), 6);
  UiMenuPane single(list);
  list->clearViewStyles();
  list->addViewStyle(VIEW_STYLE_DETAILS);
  list->setGroupingAllowed(false);
  list->fillPopupMenu(&single, nullptr, 0x2);
  EXPECT_EQ(single.numChildren(), 3);  // arrange by, choose columns, refresh
}

TEST_F(IconListTest, SelectAllOverTenThousandRows) {
  Make(Names(10000));
  list->command(list, CvIconList::ID_SELECT_ALL);
  std::vector<std::unique_ptr<CvBrowserItem>> marked;
  browser->getMarked(CvBrowser::MARK_SELECTED, marked);
  EXPECT_EQ(marked.size(), 10000u);
  ui.Press(Key::kEnd);
  ui.RunToIdle();
  CvTerminal* last = list->current();
  ASSERT_NE(last, nullptr);
  const UiPoint at = last->toWindow({last->getWidth() / 2, last->getHeight() / 2});
  EXPECT_LT(at.y, list->getHeight());
  ui.Click(*list, at);
  ui.RunToIdle();
  EXPECT_EQ(Current(), u"файл 9999");
}

TEST_F(IconListTest, EveryStyleDraws) {
  Make({u"Документы", u"a.txt", u"&<b>", u"Очень длинное имя файла, что не влезает"});
  list->setStyleRecord(VIEW_STYLE_CATEGORY, list->currentStyle());
  for (auto [style, name] :
       std::vector<std::pair<int, const char*>>{{VIEW_STYLE_DETAILS, "icon_list_details"},
                                                {VIEW_STYLE_LIST, "icon_list_list"},
                                                {VIEW_STYLE_ICONS, "icon_list_icons"},
                                                {VIEW_STYLE_THUMBNAILS, "icon_list_thumbnails"},
                                                {VIEW_STYLE_TILES, "icon_list_tiles"},
                                                {VIEW_STYLE_CATEGORY, "icon_list_category"}}) {
    list->setViewStyle(style, false);
    ui.RunToIdle();
    EXPECT_TRUE(ui.ScreenIsUpToDate()) << name;
    ui.Screenshot(name);
  }
}

TEST_F(IconListTest, AnEmptyListSaysSoBelowTheHeader) {
  Make({});
  EXPECT_TRUE(list->isEmpty());
  EXPECT_TRUE(list->header()->shown());
  EXPECT_EQ(list->fittedWidth(), 0);  // an empty list fits nothing
  ui.Screenshot("icon_list_empty");
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconListTest, RichTextColumnsLayOutTheirMarkup) {
  Make({u"a", u"b"});
  list->setRichTextColumns(true);
  CvIconItem* item = Node(u"a");
  ASSERT_NE(item, nullptr);
  item->setCellText(0, u"<b>Жирный</b> и обычный");
  const CvIconItemText& renderer = *item->cell(0)->renderer;
  EXPECT_TRUE(renderer.isFormatted());
  // The markup stays the cell's text, for sorting and editing; the layout shows it.
  EXPECT_EQ(item->getCellText(0), UiString(u"<b>Жирный</b> и обычный"));
  EXPECT_FALSE(renderer.isEmpty());
  const UiFont* font = list->currentStyle().font;
  EXPECT_GE(renderer.heightForWidth(font, 300), font->getFontHeight());
  EXPECT_GT(renderer.width(font), font->getTextWidth(u"Жирный"));
  // Asked again, the cell is the same one.
  const CvIconItemText* before = item->cell(0)->renderer.get();
  item->setCellText(0, u"<i>курсив</i>");
  EXPECT_EQ(item->cell(0)->renderer.get(), before);
  list->recalc();
  ui.RunToIdle();
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("icon_list_rich_text");
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconListTest, TheWatermarkStandsInTheLowerRightCorner) {
  Make({u"a"});
  UiImage mark(ui.app(), 40, 30, IMAGE_KEEP | IMAGE_OWNED);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) mark.setPixel(x, y, uiRgb(200, 0, 0));
  }
  list->setWatermark(&mark);
  ui.RunToIdle();
  EXPECT_TRUE(list->paintsBackground());
  EXPECT_EQ(list->watermarkRect(), (UiRectangle{400 - 40, 300 - 30, 40, 30}));
  EXPECT_EQ(ui.ColorAt(*list, {400 - 20, 300 - 15}), uiRgb(200, 0, 0));
  EXPECT_EQ(ui.ColorAt(*list, {400 - 60, 300 - 15}), list->styleColor(0));
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  list->setWatermark(nullptr);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*list, {400 - 20, 300 - 15}), list->styleColor(0));
}

// The watermark shows under the items and the groups that cover it, around their texts; a
// selected row of the details keeps its own background.
TEST_F(IconListTest, TheWatermarkShowsUnderTheItemsThatCoverIt) {
  Make(Names(60));
  UiImage mark(ui.app(), 40, 30, IMAGE_KEEP | IMAGE_OWNED);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) mark.setPixel(x, y, uiRgb(200, 0, 0));
  }
  list->setWatermark(&mark);
  for (int style : {VIEW_STYLE_DETAILS, VIEW_STYLE_LIST, VIEW_STYLE_ICONS, VIEW_STYLE_TILES}) {
    list->setViewStyle(style, false);
    ui.RunToIdle();
    // Its upper left corner, away from the labels.
    const UiRectangle& under = list->watermarkRect();
    ASSERT_EQ(under.w, 40);
    const UiPoint corner{under.x + 3, under.y + 2};
    // The rows of the details reach the corner; in the other styles the group's space may.
    if (style == VIEW_STYLE_DETAILS) {
      ASSERT_NE(dynamic_cast<CvIconItem*>(list->nodeAtPoint(corner.x, corner.y)), nullptr);
    }
    EXPECT_EQ(ui.ColorAt(*list, corner), uiRgb(200, 0, 0)) << style;
    EXPECT_TRUE(ui.ScreenIsUpToDate()) << style;
    if (style == VIEW_STYLE_DETAILS) ui.Screenshot("icon_list_watermark_under_items");
  }
  list->setViewStyle(VIEW_STYLE_DETAILS, false);
  ui.RunToIdle();
  const UiPoint corner{list->watermarkRect().x + 3, list->watermarkRect().y + 2};
  auto* row = static_cast<CvIconItem*>(list->nodeAtPoint(corner.x, corner.y));
  browser->selectItem(*row->item(), 0, 0, true);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*list, corner), list->styleColor(3));
}

// The watermark shows through its translucent pixels what lies under it, which a change of the
// application's colours changes.
TEST_F(IconListTest, AColourChangeBlendsTheWatermarkAgain) {
  Make({u"a"});
  UiImage mark(ui.app(), 40, 30, IMAGE_KEEP | IMAGE_OWNED | IMAGE_ALPHA);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) mark.setPixel(x, y, uiRgb(200, 0, 0, 128));
  }
  list->setWatermark(&mark);
  ui.RunToIdle();
  const UiColor before = ui.ColorAt(*list, {400 - 20, 300 - 15});
  ui.app()->setStockColor(STOCK_BACK_COLOR, uiRgb(0, 0, 250));
  ui.RunToIdle();
  ASSERT_EQ(ui.ColorAt(*list, {400 - 60, 300 - 15}), uiRgb(0, 0, 250));
  const UiColor after = ui.ColorAt(*list, {400 - 20, 300 - 15});
  EXPECT_NE(after, before);
  EXPECT_GT(grBlue(after), 100);
  EXPECT_GT(grRed(after), 50);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Screenshot("icon_list_watermark_recoloured");
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(IconListTest, AnInsertedItemTakesItsSortedPlace) {
  Make({u"b", u"d", u"f"});
  for (const char16_t* name : {u"e", u"a", u"g"}) {
    PathItem item = browser->item(std::u16string(u"/") + name);
    browser->notifyViews(SEL_INSERTED, &item);
  }
  EXPECT_EQ(Order(), (std::vector<std::u16string>{u"a", u"b", u"d", u"e", u"f", u"g"}));
  list->sortByColumnId(0);  // descending now
  PathItem c = browser->item(u"/c");
  browser->notifyViews(SEL_INSERTED, &c);
  EXPECT_EQ(Order(), (std::vector<std::u16string>{u"g", u"f", u"e", u"d", u"c", u"b", u"a"}));
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// Groups of names by their length, each with a check box that stays true to its items.
class GroupChecksTest : public IconListTest {
 protected:
  void SetUp() override {
    Make({u"a", u"b", u"cc", u"dd"},
         CvIconList::ICONLIST_GROUP_CHECKS | CvIconList::ICONLIST_CONSISTENT_CHECKS);
    browser->setOptions(browser->getOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED);
    list->setGroupingAllowed(true);
    list->setGroupBy(LengthList::kLength);
    ui.RunToIdle();
    ASSERT_EQ(list->groups().size(), 2u);
  }
  CvIconGroup& Group(size_t index) { return *static_cast<CvIconGroup*>(list->groups().at(index)); }
  void Check(const char16_t* name, int state) {
    PathItem item = browser->item(std::u16string(u"/") + name);
    browser->checkItem(item, 0, true, state);
    ui.RunToIdle();
  }
};

TEST_F(GroupChecksTest, AGroupFollowsItsItems) {
  EXPECT_EQ(Group(0).getCheckState(), 0);
  Check(u"a", 1);
  EXPECT_EQ(Group(0).getCheckState(), 2);
  Check(u"b", 1);  // the last unchecked one
  EXPECT_EQ(Group(0).getCheckState(), 1);
  Check(u"a", 0);  // one of a fully checked group
  EXPECT_EQ(Group(0).getCheckState(), 2);
  EXPECT_EQ(Group(1).getCheckState(), 0);
}

TEST_F(GroupChecksTest, TheGroupsBoxChecksAllItsItems) {
  CvIconGroup& second = Group(1);
  list->command(list, CvBrowserView::ID_TOGGLE_GROUP_CHECK, &second);
  ui.RunToIdle();
  for (const char16_t* name : {u"cc", u"dd"}) {
    PathItem item = browser->item(std::u16string(u"/") + name);
    EXPECT_EQ(browser->getCheckState(item), 1) << UiString(name).toUtf8();
  }
  EXPECT_EQ(Group(1).getCheckState(), 1);
  list->command(list, CvBrowserView::ID_TOGGLE_GROUP_CHECK, &Group(1));
  ui.RunToIdle();
  EXPECT_EQ(Group(1).getCheckState(), 0);
  PathItem cc = browser->item(u"/cc");
  EXPECT_EQ(browser->getCheckState(cc), 0);
  ui.Screenshot("icon_list_group_checks");
}

// In a tree of check marks a folder with a checked file in it is partly checked, which is not
// checked.
TEST_F(IconListTest, AnItemIsCheckedOnlyWhenFullyChecked) {
  browser = Processor::MakeRef<PathBrowser>(
      ui.app(), std::map<std::u16string, std::vector<std::u16string>>{{u"/", {u"a", u"d", u"e"}},
                                                                      {u"/d", {u"x"}}});
  browser->setOptions(browser->getOptions() | CvBrowser::BROWSE_TRISTATE);
  list = new LengthList(ui.shell(), browser, CvIconList::ICONLIST_DEFAULT_COLUMNS);
  list->position(0, 0, 400, 300);
  browser->setFolderItem(browser->getRoot(), true);
  ui.Show();
  ui.RunToIdle();
  browser->checkItem(browser->item(u"/a"), 0, true, CvBrowser::CHECK_ON);
  browser->checkItem(browser->item(u"/d/x"), 0, true, CvBrowser::CHECK_ON);
  ui.RunToIdle();
  ASSERT_EQ(browser->getCheckState(browser->item(u"/d")), CvBrowser::CHECK_PARTIAL);
  EXPECT_TRUE(Node(u"a")->isChecked());
  EXPECT_FALSE(Node(u"d")->isChecked());
  EXPECT_FALSE(Node(u"e")->isChecked());
  CvIconItem loose;
  EXPECT_FALSE(loose.isChecked());
}

// A style record copied into another keeps its own colours apart from the copy's, and a colour
// that follows a cell follows it in the copy too.
TEST(IconListStyle, ACopyKeepsOwnColoursApartAndSharedOnesShared) {
  UiColor cell = uiRgb(1, 2, 3);
  CvIconListStyle style;
  style.cellsPerRow = 3;
  style.tileChars = 12;
  style.label = u"Плитка";
  style.colors[CvIconListStyle::COLOR_BACK] = UiColor(uiRgb(10, 20, 30));
  style.colors[CvIconListStyle::COLOR_TEXT] = UiColorRef::sharing(cell);
  CvIconListStyle copy;
  copy = style;
  style.colors[CvIconListStyle::COLOR_BACK] = UiColor(uiRgb(99, 99, 99));
  style.label = u"другое";
  cell = uiRgb(4, 5, 6);
  EXPECT_EQ(copy.colors[CvIconListStyle::COLOR_BACK].value(), uiRgb(10, 20, 30));
  EXPECT_EQ(copy.colors[CvIconListStyle::COLOR_TEXT].value(), uiRgb(4, 5, 6));
  EXPECT_EQ(copy.label, UiString(u"Плитка"));
  EXPECT_EQ(copy.cellsPerRow, 3);
  EXPECT_EQ(copy.tileChars, 12);
}

TEST_F(IconListTest, PagesStepOverDisabledItems) {
  Make(Names(60));
  // The first page's rows, and more, are disabled but one.
  const int rows = list->verticalScrollbar()->getPage() / list->cellHeight();
  std::vector<std::u16string> order = Order();
  for (int i = 1; i < rows + 5; ++i) {
    PathItem item = browser->item(u"/" + order[i]);
    browser->enableItem(item, false, true);
  }
  ui.RunToIdle();
  ui.Press(Key::kHome);
  ui.RunToIdle();
  EXPECT_EQ(Current(), order[0]);
  ui.Press(Key::kPageDown);
  ui.RunToIdle();
  EXPECT_EQ(Current(), order[rows + 5]);  // the first enabled row below the page
  ui.Press(Key::kPageUp);
  ui.RunToIdle();
  EXPECT_EQ(Current(), order[0]);
}

TEST_F(IconListTest, CategoryStyleTracksThePointerAndOpensOnOneClick) {
  Make({u"a", u"b"}, 0, VIEW_STYLE_CATEGORY);
  CvIconItem* a = Node(u"a");
  CvIconItem* b = Node(u"b");
  ASSERT_NE(a, nullptr);
  ui.MoveTo(*list, a->toWindow({a->getWidth() / 2, a->getHeight() / 2}));
  ui.RunToIdle();
  EXPECT_EQ(list->hotItem(), a);
  EXPECT_EQ(Current(), u"a");
  ui.MoveTo(*list, b->toWindow({b->getWidth() / 2, b->getHeight() / 2}));
  ui.RunToIdle();
  EXPECT_EQ(list->hotItem(), b);
  EXPECT_EQ(Current(), u"b");
  log.Take();
  ui.Click(*list, b->toWindow({b->getWidth() / 2, b->getHeight() / 2}));
  ui.RunToIdle();
  EXPECT_FALSE(log.Take({SEL_DOUBLECLICKED}).empty());
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// Answers the commands of Delete and Insert, and counts them.
class Commands : public UiObject {
 public:
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() == SEL_UPDATE) return message.id() == 66 ? 1 : 0;
    if (message.type() == SEL_COMMAND) ran.push_back(message.id());
    return 1;
  }
  std::vector<UiMessageId> ran;
};

TEST_F(IconListTest, EnterOpensDeleteAndInsertAskTheBrowsersHandler) {
  Make({u"a", u"b"});
  auto handler = std::make_unique<Commands>();
  Commands* commands = handler.get();
  browser->setCommandHandler(std::move(handler));
  ui.Press(Key::kHome);
  ui.RunToIdle();
  log.Take();
  ui.Press(Key::kEnter);
  ui.RunToIdle();
  EXPECT_FALSE(log.Take({SEL_DOUBLECLICKED}).empty());
  ui.Press(Key::kDelete);  // the handler offers it
  ui.Press(Key::kInsert);  // and not this one
  ui.RunToIdle();
  EXPECT_EQ(commands->ran, (std::vector<UiMessageId>{66}));
  // Space activates only in DETAILS style.
  list->setViewStyle(VIEW_STYLE_ICONS, false);
  ui.RunToIdle();
  UiEvent space;
  space.type = SEL_KEYPRESS;
  space.code = ' ';
  EXPECT_EQ(list->handle(list, uiSelector(SEL_KEYPRESS), &space), 0);
}

}  // namespace
}  // namespace browser_test
