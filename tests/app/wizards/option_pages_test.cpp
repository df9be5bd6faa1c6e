/*
 * Shows option pages of the backup and restore wizards one at a time and checks the option fields
 * that they edit. A test declares the options or a plain variable, passes its address to the page
 * class's attachToItem, and lets ShownPage put the resulting record into a bare wizard. The page
 * writes through that address, so after a click the test simply reads its own variable. The
 * variable therefore has to outlive the ShownPage, which is why it is declared first. Some steps
 * call handle directly, to choose the command data themselves.
 */
#include <gmock/gmock.h>

#include <cctype>
#include <string>

#include "app/wizards/other_options_page.h"
#include "app/wizards/restore_additional_options.h"
#include "app/wizards/restore_other_options_page.h"
#include "app/wizards/restore_overwrite_page.h"
#include "app/wizards/restore_security_page.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/mark_buttons.h"
#include "page_harness.h"
#include "texts/option_pages.h"

namespace {

using wizards_test::ShownPage;

// A null button counts as unchecked, so a box that the page leaves out can be passed without
// asking first whether it exists.
bool Checked(UiMarkButton* button) { return button && button->getCheck() == CHECK_ON; }

TEST(RestoreAdditionalOptions, ANewRecordSetsOnlyTheCurrentDate) {
  const Stelvarin::RestoreAdditionalOptions options;
  EXPECT_EQ(options.current_date, 1);
  EXPECT_EQ(options.second, 0);
  EXPECT_EQ(options.verify_before_restore, 0);
  EXPECT_EQ(options.current_date_governor, nullptr);
  EXPECT_EQ(options.second_word, nullptr);
}

// The backup options before, what the page shows, the record after a click on each box shown,
// and the page made again over that record.
struct BackupRow {
  const char* name;
  // The two bytes run in opposite senses: verify 1 means a checked box, but prompt 0 does. In
  // "new" both start at 0, so the verify box is clear and the prompt box is checked, and one click
  // on each makes both bytes 1.
  uint8_t verify, prompt;
  uint32_t flags;
  // In the rows, the prompt box is missing where bit 0 of flags is set (0x1, 0x3) and present
  // where it is clear (0x2).
  bool prompt_shown;
  bool verify_checked, prompt_checked;
  // Without a prompt box there is no click on it and its byte must survive as it was:
  // "not_offered" keeps its 2.
  uint8_t verify_after, prompt_after;
};

class BackupOptionsPage : public testing::TestWithParam<BackupRow> {};

TEST_P(BackupOptionsPage, EditsTheRecordInPlaceAndShowsItAgain) {
  const BackupRow& row = GetParam();
  Stelvarin::BackupAdditionalOptions options;
  options.verify_after_creation = row.verify;
  options.first_medium_prompt = row.prompt;
  options.flags = row.flags;
  CvWizardPageRecord record;
  CvWizardOtherOptionsPage::attachToItem(record, &options);
  support::CorvaneUi ui;
  {
    // The inner block ends the first wizard before the second is built, so the second page can
    // learn the new state from the options alone.
    ShownPage shown(ui, record);
    auto* page = shown.page<CvWizardOtherOptionsPage>();
    ASSERT_NE(page, nullptr);
    ui.Screenshot(std::string("backup_options_") + row.name);
    EXPECT_EQ(page->promptBox() != nullptr, row.prompt_shown);
    EXPECT_EQ(Checked(page->verifyBox()), row.verify_checked);
    EXPECT_EQ(Checked(page->promptBox()), row.prompt_checked);
    shown.Click(page->verifyBox());
    if (page->promptBox()) shown.Click(page->promptBox());
    EXPECT_EQ(options.verify_after_creation, row.verify_after);
    EXPECT_EQ(options.first_medium_prompt, row.prompt_after);
    // Neither box stands for these two fields, so they have to read 2 in every row, whatever was
    // clicked.
    EXPECT_EQ(options.second, 2);
    EXPECT_EQ(options.fourth, 2);
  }
  ShownPage again(ui, record);
  auto* page = again.page<CvWizardOtherOptionsPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Checked(page->verifyBox()), row.verify_after == 1);
  if (page->promptBox()) {
    // Inverted, as above: the byte 0 is the checked state.
    EXPECT_EQ(Checked(page->promptBox()), row.prompt_after == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, BackupOptionsPage,
    testing::Values(BackupRow{"new", 0, 0, 0x2, true, false, true, 1, 1},
                    BackupRow{"fixed_target", 0, 0, 0x1, false, false, false, 1, 0},
                    BackupRow{"not_offered", 1, 2, 0x3, false, true, false, 0, 2},
                    BackupRow{"no_prompt", 1, 1, 0x2, true, true, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestoreSecurityPage, TheBoxWritesTheByte) {
  uint8_t keep = 0;
  support::CorvaneUi ui;
  ShownPage shown(ui, wizards_test::RecordOf<CvRestoreSecurityPage>(&keep));
  auto* page = shown.page<CvRestoreSecurityPage>();
  ASSERT_NE(page, nullptr);
  ui.Screenshot("restore_security");
  EXPECT_FALSE(Checked(page->securityBox()));
  shown.Click(page->securityBox());
  EXPECT_EQ(keep, 1);
  EXPECT_TRUE(Checked(page->securityBox()));
  // Any data other than 0 stands for checked.
  page->handle(page->securityBox(), uiSelector(SEL_COMMAND, ID_OPTION_FIRST), nullptr);
  EXPECT_EQ(keep, 0);
  // The byte is normalized: the data 7 is stored as 1.
  page->handle(page->securityBox(), uiSelector(SEL_COMMAND, ID_OPTION_FIRST), uiToData(7));
  EXPECT_EQ(keep, 1);
}

TEST(RestoreOptionsPage, AGoverningWordHidesTheDateBoxAndTheVerifyBoxKeepsItsNumber) {
  // The options point at the loop variable, which lives until the end of the pass and so longer
  // than the page that reads it.
  for (const int32_t governor : {0, 3}) {
    SCOPED_TRACE(governor);
    Stelvarin::RestoreAdditionalOptions options;
    options.current_date_governor = &governor;
    CvWizardPageRecord record;
    CvWizardRestoreOtherOptionsPage::attachToItem(record, &options);
    support::CorvaneUi ui;
    ShownPage shown(ui, record);
    auto* page = shown.page<CvWizardRestoreOtherOptionsPage>();
    ASSERT_NE(page, nullptr);
    ui.Screenshot("restore_options_" + std::to_string(governor));
    EXPECT_EQ(page->currentDateBox() != nullptr, governor == 0);
    // With governor 3 there is no date box and Checked(nullptr) is false, so the second operand
    // lets that pass through.
    EXPECT_TRUE(Checked(page->currentDateBox()) || governor != 0);
    ASSERT_NE(page->verifyBox(), nullptr);
    // Key 2 has to lead to the verify text in both passes: hiding the date box must not renumber
    // the boxes after it.
    const UiString* help = shown.wizard->pageHelpText(page->helpKey(2));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(*help, UiString(texts::kVerifyBeforeRestoreHelp));
    shown.Click(page->verifyBox());
    EXPECT_EQ(options.verify_before_restore, 1);
    if (page->currentDateBox()) {
      shown.Click(page->currentDateBox());
      EXPECT_EQ(options.current_date, 0);
    } else {
      // The hidden box leaves the field at the 1 it has in a new record.
      EXPECT_EQ(options.current_date, 1);
    }
  }
}

// The description shown, without what the layout adds around it.
std::string Description(CvRestoreOverwritePage& page) {
  std::string text = page.descriptionView()->textLayout().wholeText().toUtf8();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}
std::string Text(TextId id) { return UiString(id).toUtf8(); }

TEST(RestoreOverwritePage, TheRadiosWriteTheWordAndTheDescriptionFollows) {
  // 5 matches no radio. The page then checks none of them and shows the same description as for 2.
  int32_t overwrite = 5;
  support::CorvaneUi ui;
  ShownPage shown(ui, wizards_test::RecordOf<CvRestoreOverwritePage>(&overwrite));
  auto* page = shown.page<CvRestoreOverwritePage>();
  ASSERT_NE(page, nullptr);
  for (int value = 0; value < 3; ++value) EXPECT_FALSE(Checked(page->radio(value)));
  EXPECT_EQ(Description(*page), Text(texts::kOverwriteNeverText));

  // Indexed by the value of the word: 0 always, 1 older, 2 never.
  const TextId texts[] = {texts::kOverwriteAlwaysText, texts::kOverwriteOlderText,
                          texts::kOverwriteNeverText};
  // Starting from 5, the order 1, 0, 2 makes each click change the word, and the first click also
  // changes the description.
  for (int value : {1, 0, 2}) {
    shown.Click(page->radio(value));
    EXPECT_EQ(overwrite, value);
    EXPECT_EQ(Description(*page), Text(texts[value]));
    for (int other = 0; other < 3; ++other) EXPECT_EQ(Checked(page->radio(other)), other == value);
  }
  shown.Click(page->radio(1));
  ui.Screenshot("restore_overwrite");
  // A command with zero data is no choice.
  page->handle(page->radio(2), uiSelector(SEL_COMMAND, ID_OPTION_THIRD), nullptr);
  EXPECT_EQ(overwrite, 1);
  EXPECT_EQ(Description(*page), Text(texts::kOverwriteOlderText));
}

TEST(OptionPages, APageWithoutItsFieldsIsNotMade) {
  support::CorvaneUi ui;
  ShownPage shown(ui, wizards_test::RecordOf<CvRestoreSecurityPage>(nullptr));
  // Asks the wizard itself, because page() would also give null for a page of another class.
  EXPECT_EQ(shown.wizard->currentPage(), nullptr);
}

}  // namespace
