/*
 * Checks a column header whose four columns differ in their flags: what it answers about shown and
 * hidden columns, which notices reach its target, and what the menu opened by a right click
 * offers. A message log is the target, and the fixture turns its messages into short texts such as
 * "hidden 1". A second header, with no target and nothing to offer, shows when no menu appears.
 */
#include "gui/browser/column_header.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../dialogs/dialog_ui.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/toolkit/font.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The text also serves as the name, so a lookup by name can use the visible title. The width of 60
// is what a shown column reports as its size.
CvColumnInfo Column(int32_t id, const char16_t* text, uint32_t flags = 0) {
  CvColumnInfo record;
  record.id = id;
  record.text = text;
  record.name = text;
  record.flags = flags;
  record.width = 60;
  return record;
}

struct HeaderFixture : ::testing::Test {
  HeaderFixture() {
    header = new CvHeader(ui.shell(), &log, 70, HEADER_BUTTON | HEADER_TRACKING, {0, 0, 300, 20});
    header->appendColumn(Column(0, u"Имя", CvColumnInfo::kAlwaysShown), false);
    header->appendColumn(Column(1, u"Размер"), false);
    header->appendColumn(Column(2, u"Тип", CvColumnInfo::kHidden), false);
    header->appendColumn(Column(3, u"", CvColumnInfo::kNotInMenu), false);
    ui.Show();
  }
  // Any type other than SEL_INSERTED comes out as "hidden", which holds because just the two types
  // are asked of the log.
  std::vector<std::string> Notices() {
    std::vector<std::string> notices;
    for (const UiMessage& message : log.Take({SEL_INSERTED, SEL_DELETED})) {
      notices.push_back((message.type() == SEL_INSERTED ? "shown " : "hidden ") +
                        std::to_string(message.integer()));
    }
    return notices;
  }
  dialogs_test::DialogUi ui;
  support::MessageLog log;
  CvHeader* header = nullptr;
};

TEST_F(HeaderFixture, HiddenColumnsKeepTheirPlaceAndTellTheTarget) {
  // A hidden column still counts in the order, so its index stays 2 while its shown size is 0. An
  // id that no column has gives -1.
  EXPECT_EQ(header->columnIndex(2), 2);
  EXPECT_EQ(header->columnIndexByName(u"Размер"), 1);
  EXPECT_EQ(header->columnIndex(9), -1);
  EXPECT_FALSE(header->isItemShown(2));
  EXPECT_EQ(header->shownItemSize(2), 0);
  EXPECT_EQ(header->shownItemSize(1), 60);
  header->hideColumn(2, true);
  // Column 2 was hidden from the start, so hiding it again changes nothing and the target hears
  // nothing.
  EXPECT_THAT(Notices(), IsEmpty());
  header->showColumn(2, true);
  header->hideColumn(1, true);
  EXPECT_THAT(Notices(), ElementsAre("shown 2", "hidden 1"));
  // An empty column measures its padding and border only.
  EXPECT_EQ(header->itemContentWidth(3),
            header->getPadLeft() + header->getPadRight() + 2 * header->getBorderWidth());
  EXPECT_GT(header->itemContentWidth(1), header->itemContentWidth(3));
  // An unknown id measures 0, without even the padding that an empty column has.
  EXPECT_EQ(header->itemContentWidth(7), 0);
}

TEST_F(HeaderFixture, TheColumnMenuChecksWhatIsShown) {
  ui.Click(*header, {20, 10}, platform::MouseButton::kRight);
  UiMenuPane* menu = header->popup();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> entries;
  for (UiWindow* child : menu->children()) {
    auto* entry = dynamic_cast<UiMenuCommand*>(child);
    ASSERT_NE(entry, nullptr);
    entries.push_back(entry->getText().toUtf8() + (entry->isChecked() ? " +" : " -") +
                      (entry->isEnabled() ? "" : " disabled"));
  }
  // Three entries for four columns: the one flagged kNotInMenu is left out, and the one flagged
  // kAlwaysShown is listed but cannot be switched off.
  EXPECT_THAT(entries, ElementsAre("Имя + disabled", "Размер +", "Тип -"));
  ui.Screenshot("column_menu");
  // Choosing an entry toggles its column.
  header->handle(nullptr, uiSelector(SEL_COMMAND, CvHeader::ID_COLUMN_FIRST + 2));
  EXPECT_TRUE(header->isItemShown(2));
  EXPECT_THAT(Notices(), ElementsAre("shown 2"));
}

TEST(ColumnHeader, NoMenuWithoutEntries) {
  dialogs_test::DialogUi ui;
  auto* header = new CvHeader(ui.shell(), nullptr, 0, HEADER_BUTTON, {0, 0, 200, 20});
  header->appendColumn(Column(0, u"Имя", CvColumnInfo::kNotInMenu), false);
  ui.Show();
  ui.Click(*header, {20, 10}, platform::MouseButton::kRight);
  // The only column is kept out of the menu, so no pane is made at all instead of an empty one.
  EXPECT_EQ(header->popup(), nullptr);
}

}  // namespace
