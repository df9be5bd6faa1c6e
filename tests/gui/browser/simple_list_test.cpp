/*
 * Tests a simple list and the dialog that chooses its columns, by calling them directly and by
 * clicking in a shown window. SimpleListTest builds an empty list that reports to a message log;
 * ColumnChooserTest adds a set of columns and sends the header's messages to the same log. Tests
 * that run the dialog queue their steps with WhenIdle() before calling execute(), and look at the
 * header after it returns.
 */
#include "gui/browser/simple_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "gui/browser/choose_details_dialog.h"
#include "gui/browser/column_header.h"
#include "gui/browser/icon_group.h"
#include "gui/browser/icon_item.h"
#include "gui/toolkit/font.h"
#include "gui/widgets/button.h"

namespace browser_test {
namespace {

using support::Key;

class SimpleListTest : public ::testing::Test {
 protected:
  SimpleListTest() {
    // The list reports to the log under id 5, the id that the click test looks for.
    list = new CvSimpleList(ui.shell(), 0, &log, 5);
    list->position(0, 0, 300, 200);
  }
  // Reads the first cell. A missing row gives "(none)", so a failed lookup shows up as a text
  // mismatch instead of a null dereference.
  std::u16string Text(CvIconItem* row) {
    return row ? std::u16string(row->getCellText(0).view()) : u"(none)";
  }
  // Asks the browser for its current item and maps it back to a row, so it checks the browser's
  // idea of the current row, not the list's own currentNode().
  std::u16string CurrentText() {
    return Text(dynamic_cast<CvIconItem*>(list->nodeOfItem(list->browser().getCurrent())));
  }

  dialogs_test::DialogUi ui;
  support::MessageLog log;
  CvSimpleList* list = nullptr;
};

TEST_F(SimpleListTest, ColumnsTakeAutomaticIdsUnlessGiven) {
  EXPECT_EQ(list->addColumn(u"Первый", 0, 0), 0);
  EXPECT_EQ(list->addColumn(u"Второй", 0, 0), 1);
  // The result is the last automatic id, neither the column's place nor the id passed in: this
  // third column gets 1 back while the header stores 40.
  EXPECT_EQ(list->addColumn(u"Свой", 0, 40), 1);  // the counter stays
  CvHeader& header = *list->header();
  ASSERT_EQ(header.getNumItems(), 3);
  EXPECT_EQ(header.column(0).id, 0);
  EXPECT_EQ(header.column(1).id, 1);
  EXPECT_EQ(header.column(2).id, 40);
  EXPECT_EQ(list->viewStyle(), VIEW_STYLE_DETAILS);
}

TEST_F(SimpleListTest, TheFirstRowBecomesCurrent) {
  list->addColumn(u"Имя", 0x20, 0);
  // The refused row gives null and leaves the count at 0, so the rows below start from an empty
  // list.
  EXPECT_EQ(list->addItem(7, u"никуда"), nullptr);
  EXPECT_EQ(list->rowCount(), 0);
  CvIconItem* first = list->appendItem(u"один");
  list->appendItem(u"два");
  list->appendItem(u"три");
  EXPECT_EQ(list->rowCount(), 3);
  // Holds before the window is shown; the check after RunToIdle() makes sure that showing it does
  // not move the current row.
  EXPECT_EQ(CurrentText(), u"один");
  ui.Show();
  ui.RunToIdle();
  EXPECT_EQ(list->currentNode(), first);
  // The rows stay as added, and their texts survive the list's updates.
  std::vector<std::u16string> texts;
  // findNext() takes no row: the list remembers where the search stands, so findFirst() has to
  // come first.
  for (CvIconItem* row = list->findFirst(); row; row = list->findNext()) texts.push_back(Text(row));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"один", u"два", u"три"}));
  // Asked twice to show that a finished search stays finished and does not wrap round to the first
  // row.
  EXPECT_EQ(list->findNext(), nullptr);
  EXPECT_EQ(list->findNext(), nullptr);
  EXPECT_EQ(Text(list->findItemByText(u"два")), u"два");
  EXPECT_EQ(list->findItemByText(u"четыре"), nullptr);
}

TEST_F(SimpleListTest, RemovingARowMovesTheCurrentRow) {
  list->addColumn(u"Имя", 0x20, 0);
  for (const char16_t* text : {u"один", u"два", u"три"}) list->appendItem(text);
  ui.Show();
  // Nothing was chosen by hand, so "один" is current here. Removing "три" still moves the current
  // row, to the neighbour of the removed one.
  list->removeItemByText(u"три");
  ui.RunToIdle();
  EXPECT_EQ(CurrentText(), u"два");  // the last went: the one before it
  // This time a row before the current one goes, and "два" stays current.
  list->removeItemByText(u"один");
  ui.RunToIdle();
  EXPECT_EQ(CurrentText(), u"два");
  list->removeItemByText(u"два");
  ui.RunToIdle();
  EXPECT_EQ(list->browser().getCurrent(), nullptr);
  EXPECT_TRUE(list->isEmpty());
}

TEST_F(SimpleListTest, ChecksAndClicksReachTheOwner) {
  list->addColumn({}, 0x1b20, CvColumnInfo::kCheckColumn);
  list->addColumn(u"Имя", 0x1920, 0);
  // Added to the options already set, so that those are kept.
  list->setBrowserOptions(list->browserOptions() | CvBrowser::BROWSE_CHOOSE_CHECKED);
  CvIconItem* a = list->appendItem(u"alpha");
  CvIconItem* b = list->appendItem(u"beta");
  list->setItemEnabled(b, false, false);
  ui.Show();
  ui.RunToIdle();
  // Drops what building and showing the list has logged, so that the messages checked below come
  // from the click.
  log.Take();
  // A click in the check column ticks an enabled row and tells the owner.
  const int check_x = list->header()->getItemOffset(0) + 8;
  // Aims 8 units inside the check column and at half the row's height; toWindow() turns the row's
  // coordinates into the list's.
  ui.Click(*list, a->toWindow({check_x, a->getHeight() / 2}));
  ui.RunToIdle();
  EXPECT_TRUE(list->isItemChecked(a));
  const std::vector<UiMessage> told = log.Take({SEL_CHANGED});
  EXPECT_TRUE(std::ranges::any_of(told, [](const UiMessage& m) { return m.id() == 5; }));
  // A disabled row keeps its mark.
  ui.Click(*list, b->toWindow({check_x, b->getHeight() / 2}));
  ui.RunToIdle();
  EXPECT_FALSE(list->isItemChecked(b));
  ui.Screenshot("simple_list");
}

// The chooser over a header of four columns: the check column and one not offered are left out.
class ColumnChooserTest : public SimpleListTest {
 protected:
  // The automatic ids run 0 to 3 in the order of these calls, as the check column brings its own
  // id and does not use up a number.
  ColumnChooserTest() {
    list->addColumn({}, 0x1b24, CvColumnInfo::kCheckColumn);
    list->addColumn(u"Имя", 0x920, 0);               // fixed
    list->addColumn(u"Размер", 0x20, 0);             // id 1
    list->addColumn(u"Тип", 0x420, 0);               // id 2, hidden
    list->addColumn(u"Скрытый", 0x1000 | 0x400, 0);  // id 3, not offered
    // The chooser changes the header, so its messages must reach the log for the SEL_INSERTED
    // check.
    list->header()->setTarget(&log);
  }
  // Goes by place, not by id, so the result shows the order of the columns.
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int i = 0; i < list->header()->getNumItems(); ++i) {
      ids.push_back(list->header()->column(i).id);
    }
    return ids;
  }
};

TEST_F(ColumnChooserTest, ListsTheOfferedColumns) {
  ui.Show();
  CvChooseDetailsDialog dialog(ui.shell(), list->header());
  CvSimpleList& rows = *dialog.list();
  std::vector<std::u16string> texts;
  std::vector<bool> checked, enabled;
  for (CvIconItem* row = rows.findFirst(); row; row = rows.findNext()) {
    texts.push_back(Text(row));
    checked.push_back(rows.isItemChecked(row));
    enabled.push_back(rows.isItemEnabled(row));
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Имя", u"Размер", u"Тип"}));
  // The ticks mirror what the header shows: "Тип" is hidden and so unticked. In the next check the
  // fixed "Имя" is ticked but disabled, so it cannot be switched off.
  EXPECT_EQ(checked, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(dialog.getMinimumWidth(), 300);
  EXPECT_EQ(dialog.getMinHeight(), 350);
  ASSERT_NE(dialog.getControlHelp(CvChooseDetailsDialog::HELP_LIST), nullptr);
  EXPECT_EQ(dialog.getControlHelpWindow(CvChooseDetailsDialog::HELP_LIST), &rows);
}

// The row buttons' texts keep room on both sides within their buttons.
TEST_F(ColumnChooserTest, TheRowButtonsTextsDoNotFillTheirButtons) {
  ui.Show();
  CvChooseDetailsDialog dialog(ui.shell(), list->header());
  dialog.create();
  dialog.layout();
  std::vector<UiButton*> buttons;
  // Walks the whole window tree with a stack, since the buttons may sit at any depth inside the
  // dialog.
  std::vector<UiWindow*> open = {&dialog};
  while (!open.empty()) {
    UiWindow* window = open.back();
    open.pop_back();
    if (auto* button = dynamic_cast<UiButton*>(window)) buttons.push_back(button);
    for (UiWindow* child = window->getFirst(); child; child = child->getNext())
      open.push_back(child);
  }
  int checked = 0;
  for (UiButton* button : buttons) {
    std::u16string text(button->getText().view());
    // The ampersand marks the shortcut letter and is not drawn, so it must count neither in the
    // comparison nor in the measured width.
    std::erase(text, u'&');
    if (text != u"Вверх" && text != u"Вниз") continue;
    const int text_width = button->getFont()->getTextWidth(UiString(text));
    EXPECT_GE(button->getWidth(), text_width + 2 * 8) << button->getText().toUtf8();
    ++checked;
  }
  // Without this count, a renamed button would be skipped by the loop and the test would pass
  // having measured nothing.
  EXPECT_EQ(checked, 2);
}

TEST_F(ColumnChooserTest, MovedAndTickedRowsReachTheHeader) {
  ui.Show();
  auto* dialog = new CvChooseDetailsDialog(ui.shell(), list->header());
  CvSimpleList& rows = *dialog->list();
  // Queued before execute(), which does not return until the dialog closes. Each step is its own
  // idle call, so the dialog can handle a change of current row before the next command uses it.
  ui.WhenIdle([&] {
    ui.Screenshot("column_chooser");
    // "Тип" up above "Размер", and shown.
    CvIconItem* type = rows.findItemByText(u"Тип");
    rows.setCurrent(type, true);
    rows.setItemChecked(type, true, true);
  });
  ui.WhenIdle([&] {
    // Takes "Тип" from third to second place: "Имя", "Тип", "Размер".
    dialog->command(dialog, CvChooseDetailsDialog::ID_ROW_UP);
    // The first row cannot go further up.
    rows.setCurrent(rows.findFirst(), true);
  });
  ui.WhenIdle([&] {
    dialog->command(dialog, CvChooseDetailsDialog::ID_ROW_UP);
    EXPECT_EQ(Text(rows.findFirst()), u"Имя");
    dialog->command(dialog, CvChooseDetailsDialog::ID_APPLY);
  });
  // Applying ends the dialog with 1; cancelling gives 0, as the next test shows.
  EXPECT_EQ(dialog->execute(PLACEMENT_OWNER), 1);
  delete dialog;
  // The column that is not offered keeps its place; the listed ones fill the others in order.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{CvColumnInfo::kCheckColumn, 0, 2, 1, 3}));
  // Place 2 and id 2 are both "Тип" after the move. It began hidden, so the tick made in the
  // dialog is what shows it.
  EXPECT_TRUE(list->header()->isItemShown(2));
  EXPECT_FALSE(log.Take({SEL_INSERTED}).empty());
}

TEST_F(ColumnChooserTest, CancelChangesNothing) {
  ui.Show();
  CvChooseDetailsDialog dialog(ui.shell(), list->header());
  const std::vector<int32_t> before = Ids();
  ui.WhenIdle([&] { dialog.list()->setCurrent(dialog.list()->findItemByText(u"Тип"), true); });
  ui.WhenIdle([&] {
    // The row really moves in the dialog's list before the cancel, so the test proves that the
    // header is left alone until the changes are applied.
    dialog.command(&dialog, CvChooseDetailsDialog::ID_ROW_UP);
    dialog.command(&dialog, UiDialogBox::ID_CANCEL);
  });
  EXPECT_EQ(dialog.execute(PLACEMENT_OWNER), 0);
  EXPECT_EQ(Ids(), before);
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// Names read from ext2 and NTFS may be in any script: the fonts cover the usual ones.
TEST_F(SimpleListTest, NamesOfManyScriptsHaveTheirGlyphs) {
  list->addColumn(u"Имя", 0x20, 0);
  const std::vector<std::u16string> names = {u"Ελληνικά",    u"עברית",  u"ไทย",       u"العربية",
                                             u"Čeština Ærø", u"┌─┐│└┘", u"Tiếng Việt"};
  for (const auto& name : names) list->appendItem(name);
  ui.Show();
  ui.RunToIdle();
  ui.Screenshot("simple_list_scripts");
  const UiFont* font = list->currentStyle().font;
  ASSERT_NE(font, nullptr);
  for (const auto& name : names) {
    // As many question marks as the name has UTF-16 units. If the font drew a question mark for
    // each letter it lacks, a name without glyphs would be exactly this wide.
    const std::u16string unknown(name.size(), u'?');
    EXPECT_NE(font->getTextWidth(UiString(name)), font->getTextWidth(UiString(unknown)))
        << UiString(name).toUtf8();
  }
}

}  // namespace
}  // namespace browser_test
