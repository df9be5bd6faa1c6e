#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "gui/base/settings.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_filter.h"
#include "gui/browser/history_field.h"
#include "support/ui/test_ui.h"

namespace {

using testing::ElementsAre;

std::vector<std::string> Items(const UiComboBox& box) {
  std::vector<std::string> items;
  for (int index = 0; index < box.getNumItems(); ++index) {
    items.push_back(box.getItemText(index).toUtf8());
  }
  return items;
}

TEST(HistoryField, TheNewestEntryComesFirstAndAnEqualOneMoves) {
  support::TestUi ui;
  for (const auto& [options, expected] : std::vector<std::pair<uint32_t, std::vector<std::string>>>{
           {0, {"A", "b"}}, {HISTORYFIELD_CASE_SENSITIVE, {"A", "b", "a"}}}) {
    CvHistoryField field(ui.shell(), 10, nullptr, 0, options);
    for (const char16_t* text : {u"a", u"b", u"A", u""}) {
      field.setText(text);
      field.addToHistory();
    }
    EXPECT_EQ(Items(field), expected);
    EXPECT_TRUE(field.isHistoryChanged());
  }
}

TEST(HistoryField, KeepsItsEntriesUnderItsNameAndStopsAtAMissingKey) {
  support::TestUi ui;
  UiRegistry* registry = ui.app()->getRegistry();
  registry->writeStringEntry(u"Masks", u"0", u"*.tmp");
  registry->writeStringEntry(u"Masks", u"1", u"*.bak");
  registry->writeStringEntry(u"Masks", u"3", u"*.old");
  {
    auto* field = new CvHistoryField(ui.shell(), 10);
    field->setName(u"Masks");
    auto* unnamed = new CvHistoryField(ui.shell(), 10);
    ui.Show();
    EXPECT_THAT(Items(*field), ElementsAre("*.tmp", "*.bak"));
    EXPECT_TRUE(Items(*unnamed).empty());
    field->setText(u"*.log");
    field->addToHistory();
    unnamed->setText(u"*.log");
    unnamed->addToHistory();
    field->destroy();
    unnamed->destroy();
  }
  EXPECT_EQ(registry->readStringEntry(u"Masks", u"0").toUtf8(), "*.log");
  EXPECT_EQ(registry->readStringEntry(u"Masks", u"1").toUtf8(), "*.tmp");
  EXPECT_EQ(registry->readStringEntry(u"Masks", u"2").toUtf8(), "*.bak");
  EXPECT_EQ(registry->readStringEntry(u"Masks", u"3").toUtf8(), "*.old");
}

TEST(FileNameFilter, ListsTheBrowsersFiltersAndPicksOne) {
  support::TestUi ui;
  auto browser = CvFileBrowser::create(nullptr, ui.app());
  browser->addFilterText(u"Архивы (*.tib)\nОбразы (*.img;*.iso)\nВсе файлы (*)");
  browser->setCurrentFilter(1);
  auto* box = new CvFileNameFilter(ui.shell(), browser.get(), 0x101401);
  ui.Show();
  EXPECT_THAT(Items(*box), ElementsAre("Архивы (*.tib)", "Образы (*.img;*.iso)", "Все файлы (*)"));
  EXPECT_EQ(box->getCurrentItem(), 1);
  box->setCurrentItem(2);
  box->handle(box, uiSelector(SEL_COMMAND, 0), nullptr);
  EXPECT_EQ(browser->getCurrentFilterIndex(), 2u);
  browser->setCurrentFilter(0);
  // The box follows in the next update pass.
  ui.app()->refresh();
  ui.RunToIdle();
  EXPECT_EQ(box->getCurrentItem(), 0);
  box->destroy();
}

TEST(FileNameFilter, APickOfTheCurrentFilterStillTellsTheTarget) {
  support::TestUi ui;
  auto browser = CvFileBrowser::create(nullptr, ui.app());
  browser->addFilterText(u"All files (*)");
  support::MessageLog log;
  auto* box = new CvFileNameFilter(ui.shell(), browser.get(), 0x101401);
  box->setTarget(&log);
  ui.Show();
  EXPECT_THAT(Items(*box), ElementsAre("All files (*)"));
  EXPECT_EQ(box->getCurrentItem(), 0);
  log.Take();
  box->handle(box, uiSelector(SEL_COMMAND, 0), nullptr);
  EXPECT_EQ(browser->getCurrentFilterIndex(), 0u);
  EXPECT_THAT(log.TakeTypes({SEL_CHANGED, SEL_COMMAND}), ElementsAre(SEL_CHANGED, SEL_COMMAND));
  box->destroy();
}

}  // namespace
