/*
 * Clicks and types into a combo box in a test window and compares its text, its items, the place
 * of its drop-down pane and the messages it sends. The fixture gives a test a shown, focused box
 * with four file system names and an emptied message log, so the test reads just what its own
 * actions caused. The confirm policies are tested in a fresh window for each case, since
 * confirming a text can change the items.
 */
#include "gui/lists/combo_box.h"

#include <gmock/gmock.h>

#include "gui/lists/list.h"
#include "gui/lists/text_field.h"
#include "gui/lists/widget_support.h"
#include "gui/menus/menu_button.h"
#include "gui/toolkit/popup.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;
using testing::IsEmpty;

using Report = std::pair<UiMessageType, UiString>;

class ComboBox : public testing::Test {
 protected:
  // The options are or-ed into the frame style, so a test can ask for a static box here. The field
  // gets the focus because some tests press keys without clicking first.
  UiComboBox& Add(uint32_t options = 0) {
    auto* combo = new UiComboBox(ui.shell(), 10, 5, &log, 1, FRAME_SUNKEN | FRAME_THICK | options,
                                 {10, 10, 160, 0});
    for (const char16_t* name : {u"FAT32", u"NTFS", u"ext2", u"ext3"}) combo->appendItem(name);
    ui.Show();
    combo->getField()->setFocus();
    ui.RunToIdle();
    log.Take();
    return *combo;
  }

  // Taking the messages also empties the log, so a second call returns only what came after the
  // first.
  std::vector<Report> Reports() {
    std::vector<Report> reports;
    for (const UiMessage& message : log.Take({SEL_CHANGED, SEL_COMMAND})) {
      reports.emplace_back(message.type(), uiTextFromData(message.data));
    }
    return reports;
  }

  // Declared before the UI and so destroyed after it: the box is given a pointer to this log.
  support::MessageLog log;
  support::TestUi ui;
};

TEST_F(ComboBox, ChoosesAnItemFromItsList) {
  UiComboBox& combo = Add();
  EXPECT_EQ(combo.getCurrentItem(), UiList::kNoItem);
  EXPECT_EQ(combo.getText(), u"");
  ui.Click(*combo.getButton());
  ASSERT_TRUE(combo.isPaneShown());
  EXPECT_EQ(combo.getPane()->getY(), combo.translateToRoot({0, combo.getHeight()}).y);
  ui.Screenshot("combo_box_open");
  UiList& list = *combo.getList();
  // Five pixels into the third row, index 2, which is ext2.
  ui.Click(list, {10, 2 * list.getItemHeight() + 5});
  EXPECT_FALSE(combo.isPaneShown());
  EXPECT_EQ(combo.getText(), u"ext2");
  EXPECT_THAT(Reports(), ElementsAre(Report{SEL_CHANGED, u"ext2"}, Report{SEL_COMMAND, u"ext2"}));
  EXPECT_EQ(combo.getField()->getCursor(), 4);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// The list is as wide as the combo box and starts at its left edge, below it or, where the screen
// ends, above it.
TEST_F(ComboBox, OpensItsListBelowItselfOrAboveWhereTheScreenEnds) {
  UiComboBox& combo = Add();
  // 560 leaves too little room below, so there the pane's bottom edge must meet the box's top
  // edge.
  for (const int shell_y : {80, 560}) {
    ui.shell()->move(100, shell_y);
    ui.RunToIdle();
    ui.Click(*combo.getButton());
    ASSERT_TRUE(combo.isPaneShown());
    const UiPoint top_left = combo.translateToRoot({0, 0});
    const UiRectangle pane = combo.getPane()->bounds();
    EXPECT_EQ(pane.x, top_left.x);
    EXPECT_EQ(pane.w, combo.getWidth());
    if (shell_y == 80) {
      EXPECT_EQ(pane.y, top_left.y + combo.getHeight());
    } else {
      EXPECT_EQ(pane.bottom(), top_left.y);
    }
    ui.Press(Key::kEscape);
    EXPECT_FALSE(combo.isPaneShown());
  }
}

// With no current item, Up starts at the last one. Down neither wraps nor moves from there, yet
// still reports, so three presses give six messages.
TEST_F(ComboBox, StepsThroughTheItemsWithTheArrowKeys) {
  UiComboBox& combo = Add();
  ui.Press(Key::kUp);
  EXPECT_EQ(combo.getText(), u"ext3");
  ui.Press(Key::kDown);
  EXPECT_EQ(combo.getText(), u"ext3");
  ui.Press(Key::kUp);
  EXPECT_THAT(Reports(), ElementsAre(Report{SEL_CHANGED, u"ext3"}, Report{SEL_COMMAND, u"ext3"},
                                     Report{SEL_CHANGED, u"ext3"}, Report{SEL_COMMAND, u"ext3"},
                                     Report{SEL_CHANGED, u"ext2"}, Report{SEL_COMMAND, u"ext2"}));
  EXPECT_FALSE(combo.isPaneShown());
  ui.Press({Key::kLeftAlt, Key::kDown});
  EXPECT_TRUE(combo.isPaneShown());
  ui.Press(Key::kEscape);
  EXPECT_FALSE(combo.isPaneShown());
}

TEST(ComboBoxPolicy, PutsAConfirmedTextWhereThePolicySays) {
  const struct {
    uint32_t policy;
    // The index made current before typing, or -1 for none; replacing then has no target and
    // leaves the items alone.
    int current;
    std::vector<UiString> items;
  } cases[] = {
      {COMBOBOX_NO_REPLACE, 1, {u"FAT32", u"NTFS", u"ext2", u"ext3"}},
      {COMBOBOX_REPLACE, 1, {u"FAT32", u"btrfs", u"ext2", u"ext3"}},
      {COMBOBOX_REPLACE, -1, {u"FAT32", u"NTFS", u"ext2", u"ext3"}},
      {COMBOBOX_INSERT_BEFORE, 1, {u"FAT32", u"btrfs", u"NTFS", u"ext2", u"ext3"}},
      {COMBOBOX_INSERT_AFTER, 1, {u"FAT32", u"NTFS", u"btrfs", u"ext2", u"ext3"}},
      {COMBOBOX_INSERT_FIRST, -1, {u"btrfs", u"FAT32", u"NTFS", u"ext2", u"ext3"}},
      {COMBOBOX_INSERT_LAST, -1, {u"FAT32", u"NTFS", u"ext2", u"ext3", u"btrfs"}},
  };
  for (const auto& test : cases) {
    support::TestUi each;
    support::MessageLog reports;
    auto* combo = new UiComboBox(each.shell(), 10, 5, &reports, 1, FRAME_SUNKEN | test.policy,
                                 {10, 10, 160, 0});
    for (const char16_t* name : {u"FAT32", u"NTFS", u"ext2", u"ext3"}) combo->appendItem(name);
    each.Show();
    combo->setCurrentItem(test.current);
    combo->getField()->setFocus();
    // Making an item current put its text into the field, so without this NTFS would still be
    // there when btrfs is typed. The item itself stays current, which the insert-before case
    // relies on.
    combo->setText({});
    each.Type(u"btrfs");
    reports.Take();
    each.Press(Key::kEnter);
    std::vector<UiString> items;
    for (int i = 0; i < combo->getNumItems(); ++i) items.push_back(combo->getItemText(i));
    EXPECT_EQ(items, test.items) << std::hex << test.policy;
    EXPECT_THAT(reports.TakeTypes({SEL_CHANGED, SEL_COMMAND}),
                ElementsAre(SEL_CHANGED, SEL_COMMAND));
  }
}

TEST_F(ComboBox, KeepsItsTextInStepWithTheCurrentItem) {
  UiComboBox& combo = Add();
  combo.setText(u"свой");
  // An editable box keeps free text when no item is current.
  combo.setCurrentItem(-1);
  EXPECT_EQ(combo.getText(), u"свой");
  combo.setCurrentItem(3);
  EXPECT_EQ(combo.getText(), u"ext3");
  // Index 3 was last and current, so index 2 takes over and its text shows.
  combo.removeItem(3);
  EXPECT_EQ(combo.getText(), u"ext2");
  combo.setItemText(2, u"ext4");
  EXPECT_EQ(combo.getText(), u"ext4");
  combo.clearItems();
  EXPECT_EQ(combo.getText(), u"");
  // Changes made by the program are not reported.
  EXPECT_THAT(Reports(), IsEmpty());

  combo.setComboStyle(COMBOBOX_STATIC);
  combo.appendItem(u"FAT16");
  combo.setCurrentItem(0);
  combo.setCurrentItem(-1);
  EXPECT_EQ(combo.getText(), u"");
}

TEST_F(ComboBox, AStaticOneOpensAndClosesWithAClickOnItsText) {
  UiComboBox& combo = Add(COMBOBOX_STATIC);
  combo.setCurrentItem(1);
  EXPECT_FALSE(combo.isEditable());
  ui.Click(*combo.getField());
  EXPECT_TRUE(combo.isPaneShown());
  EXPECT_EQ(combo.getList()->getCurrentItem(), 1);
  ui.Click(*combo.getField());
  EXPECT_FALSE(combo.isPaneShown());
  // Down opens the pane of a static box, where an editable one would step to the next item.
  ui.Press(Key::kDown);
  EXPECT_TRUE(combo.isPaneShown());
  ui.Press(Key::kEscape);
  EXPECT_EQ(combo.getText(), u"NTFS");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace
