/*
 * Shows single backup wizard pages in a test user interface, clicks and types in them, and checks
 * both the widgets and the variables the pages write to. Each page gets pointers to a test's
 * locals through its record, so these are declared before the interface and the shown page and
 * outlive both. Choices made with radio and check buttons are expected in the variables at once,
 * while the split size and the logon texts are expected there only after onNext.
 */
#include <gmock/gmock.h>

#include "app/wizards/backup_compress_page.h"
#include "app/wizards/backup_mode_page.h"
#include "app/wizards/backup_net_logon_page.h"
#include "app/wizards/backup_split_page.h"
#include "gui/lists/spinner.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/wizard_button.h"
#include "page_harness.h"
#include "wizard_test_fixture.h"

namespace {

using wizards_test::ShownPage;

using wizards_test::AllIn;

// A missing view gives an empty string, so a text expectation fails with a message instead of the
// test crashing on a null pointer.
std::string Text(CvTextView* view) {
  return view ? UiString(view->textLayout().wholeText()).toUtf8() : std::string();
}

// ---- Splitting.

struct SizeRow {
  const char16_t* typed;
  int64_t bytes;
};

class SplitSizes : public testing::TestWithParam<SizeRow> {};

// The page starts at 5 MB, a size that no row expects, so a row cannot pass merely because its
// text was ignored. The size is read from the combo box itself; onNext is not involved.
TEST_P(SplitSizes, AreReadFromWhatIsTypedOrChosen) {
  int64_t size = 5 << 20;
  support::CorvaneUi ui;
  ShownPage shown(ui, wizards_test::RecordOf<CvBackupSplitPage>(&size));
  auto* page = shown.page<CvBackupSplitPage>();
  ASSERT_NE(page, nullptr);
  page->comboBox()->setText(UiString(GetParam().typed));
  EXPECT_EQ(page->comboBox()->size(), GetParam().bytes);
}

// A number counts in the unit that follows it, or in megabytes without one: 650 × 1048576 =
// 681574400, and "3" gives 3 << 20. The ZIP-100 and DVD rows expect less than that product (100 ×
// 1048576 would be 104857600), so those labels carry sizes of their own. Text without a number
// gives 0, and the last row, far beyond 64 bits, is held at 1 << 60.
INSTANTIATE_TEST_SUITE_P(Texts, SplitSizes,
                         testing::Values(SizeRow{u"650 Мб – компакт-диск 650 Мб", 681574400},
                                         SizeRow{u"100 Мб - ZIP-100", 100431872},
                                         SizeRow{u"4,7 Гб - DVD-диск 4,7 Гб", 4660039516},
                                         SizeRow{u"2 Мб", 2 << 20}, SizeRow{u"3", 3 << 20},
                                         SizeRow{u"1 Кб", 1024}, SizeRow{u"0", 0},
                                         SizeRow{u"много", 0},
                                         SizeRow{u"9999999999999 Тб", int64_t(1) << 60}));

TEST(SplitPage, ShowsTheSizeGivenAndRefusesAZeroSize) {
  int64_t size = 700 << 20;
  support::CorvaneUi ui;
  ShownPage shown(ui, wizards_test::RecordOf<CvBackupSplitPage>(&size));
  auto* page = shown.page<CvBackupSplitPage>();
  ASSERT_NE(page, nullptr);
  ui.Screenshot("split_page_fixed");
  EXPECT_TRUE(page->comboBox()->isEnabled());
  EXPECT_EQ(page->comboBox()->size(), int64_t(700) << 20);
  EXPECT_THAT(Text(page->description()), testing::HasSubstr("явно указать размер"));
  page->comboBox()->setText(u"0");
  std::string refusal;
  // Queued before onNext, because the refusal box has to be seen and closed while that call is
  // still running. The callback notes whether a modal window is up, then presses Enter to dismiss
  // it.
  ui.WhenIdle([&] {
    refusal = ui.app()->getModalWindow() ? "box" : "none";
    ui.Press(platform::Key::kEnter);
  });
  EXPECT_FALSE(page->onNext());
  EXPECT_EQ(refusal, "box");
  // The refused zero never reached the caller's variable.
  EXPECT_EQ(size, int64_t(700) << 20);
  ui.RunToIdle();
}

TEST(SplitPage, TheAutomaticChoiceDisablesTheSizeAndKeepsItOnTheWizard) {
  int64_t size = CvBackupSplitPage::kAutomatic;
  support::CorvaneUi ui;
  ShownPage shown(ui, wizards_test::RecordOf<CvBackupSplitPage>(&size));
  auto* page = shown.page<CvBackupSplitPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->comboBox()->isEnabled());
  EXPECT_THAT(Text(page->description()), testing::HasSubstr("крайней необходимости"));
  // The fixed choice, then a preset.
  const auto radios = AllIn<UiRadioButton>(shown.wizard.get());
  // The indices below rely on the order in which AllIn returns the buttons: 0 is the automatic
  // choice, 1 the fixed size. The assertion stops the test before an index could run past the end.
  ASSERT_EQ(radios.size(), 2u);
  shown.Click(radios[1]);
  EXPECT_TRUE(page->comboBox()->isEnabled());
  page->comboBox()->setText(u"700 Мб – компакт-диск 700 Мб ");
  EXPECT_TRUE(page->onNext());
  // 700 × 1048576; the words and the trailing space after the number do not disturb the reading.
  EXPECT_EQ(size, 734003200);
  shown.Click(radios[0]);
  // The automatic choice is written by the click itself, before onNext is called.
  EXPECT_EQ(size, CvBackupSplitPage::kAutomatic);
  EXPECT_TRUE(page->onNext());
}

// ---- Compression.

struct DurationRow {
  uint64_t seconds;
  const char* text;
};

class Durations : public testing::TestWithParam<DurationRow> {};

TEST_P(Durations, KeepTheirLeadingDigits) {
  support::CorvaneUi ui;
  EXPECT_EQ(CvBackupCompressPage::durationText(GetParam().seconds).toUtf8(), GetParam().text);
}

// Smaller parts are cut, not rounded up: 75 s is 1 minute 15 seconds and shows 10 seconds, 330 s
// drops its 30 seconds, and 5000 s is 1 hour 23 minutes and shows 20 minutes. The edges are 59 s,
// still under a minute, and 86400 s, the last value given in hours.
INSTANTIATE_TEST_SUITE_P(
    Seconds, Durations,
    testing::Values(DurationRow{0, "меньше минуты"}, DurationRow{59, "меньше минуты"},
                    DurationRow{75, "1 минута 10 секунд"}, DurationRow{330, "5 минут"},
                    DurationRow{5000, "1 час 20 минут"}, DurationRow{7322, "2 часа"},
                    DurationRow{86400, "20 часов"}, DurationRow{86401, "более одного дня"}));

// The compression page without browsers, which give it nothing to estimate, at a level.
struct ShownCompressPage {
  explicit ShownCompressPage(int32_t chosen)
      : level(chosen),
        shown(ui, wizards_test::RecordOf<CvBackupCompressPage>(nullptr, nullptr, &level,
                                                               &no_estimate)) {}
  CvBackupCompressPage* page() { return shown.page<CvBackupCompressPage>(); }

  // The order of these members matters. They are initialized from top to bottom, and `shown` takes
  // the addresses of the two numbers and a reference to `ui`, so it comes last; it is also
  // destroyed first, while what it points to still exists.
  int32_t level;
  int32_t no_estimate = 0;
  support::CorvaneUi ui;
  ShownPage shown;
};

// The page opens with the focus on the button of its level, where the arrows move on from; a
// level of no button of its own takes the last.
TEST(CompressPage, GivesTheFocusToTheLevelChosen) {
  for (const auto& [level, button] : {std::pair{0, 0}, std::pair{2, 2}, std::pair{7, 3}}) {
    SCOPED_TRACE(level);
    ShownCompressPage compress(level);
    auto* page = compress.page();
    ASSERT_NE(page, nullptr);
    // Each window knows only which child has the focus, so the loop walks down from the wizard
    // until a window has no focused child.
    UiWindow* focus = compress.shown.wizard.get();
    while (focus->getFocus()) focus = focus->getFocus();
    EXPECT_EQ(focus, page->levelButton(button));
  }
}

TEST(CompressPage, WithoutBrowsersShowsTheLevelsOwnTextAndFollowsTheChoice) {
  ShownCompressPage compress(1);
  auto* page = compress.page();
  ASSERT_NE(page, nullptr);
  compress.ui.Screenshot("compress_page");
  // No browsers: no estimate, ever.
  EXPECT_EQ(compress.no_estimate, 1);
  EXPECT_THAT(Text(page->descriptionView()), testing::HasSubstr("65%"));
  compress.shown.Click(page->levelButton(3));
  // The level is stored on the click, without onNext.
  EXPECT_EQ(compress.level, 3);
  EXPECT_THAT(Text(page->descriptionView()), testing::HasSubstr("55%"));
  compress.shown.Click(page->levelButton(0));
  EXPECT_EQ(compress.level, 0);
  EXPECT_THAT(Text(page->descriptionView()), testing::HasSubstr("Данные не сжимаются"));
}

// Only one speed is really measured. The normal level is expected to be derived from the high one
// by a fixed factor, and level 0 gives the constant 1.0. Asking for level 2 again must return
// exactly the same double, which a second timing would hardly do; that is how the test sees that
// the measurement is kept.
TEST(CompressPage, MeasuresTheCompressorOnceAndNeverFasterAtAHigherLevel) {
  support::CorvaneUi ui;
  const double normal = CvBackupCompressPage::compressorSpeed(1, nullptr);
  const double high = CvBackupCompressPage::compressorSpeed(2, nullptr);
  const double maximum = CvBackupCompressPage::compressorSpeed(3, nullptr);
  EXPECT_GT(high, 0);
  EXPECT_LE(maximum, high);
  EXPECT_DOUBLE_EQ(normal, 2.21 * high);
  EXPECT_EQ(CvBackupCompressPage::compressorSpeed(2, nullptr), high);
  EXPECT_EQ(CvBackupCompressPage::compressorSpeed(0, nullptr), 1.0);
}

// ---- The policy.

TEST(PolicyPage, OffersALimitOnlyForItsModeAndKeepsTheOtherOne) {
  int32_t mode = 1;
  int32_t incremental = 0;
  bool incremental_on = false;
  int32_t differential = 0;
  bool differential_on = false;
  support::CorvaneUi ui;
  ShownPage shown(ui, wizards_test::RecordOf<CvSVBackupModePage>(
                          &mode, &incremental, &incremental_on, &differential, &differential_on));
  auto* page = shown.page<CvSVBackupModePage>();
  ASSERT_NE(page, nullptr);
  ui.Screenshot("policy_page");
  // Button n stands for mode n. The first tick belongs to mode 1 and the second to mode 2; mode 0
  // has no limit, so both are disabled there.
  const auto radios = AllIn<UiRadioButton>(shown.wizard.get());
  const auto checks = AllIn<UiCheckButton>(shown.wizard.get());
  ASSERT_EQ(radios.size(), 3u);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(radios[1]->getCheck(), CHECK_ON);
  EXPECT_TRUE(checks[0]->isEnabled());
  EXPECT_FALSE(checks[1]->isEnabled());
  // Counts the visible descriptions. A count of 1 together with a check of one particular
  // description proves that the other two are hidden.
  const auto shown_texts = [&] {
    int count = 0;
    for (int mode = 0; mode < 3; ++mode) count += page->description(mode)->shown() ? 1 : 0;
    return count;
  };
  EXPECT_EQ(shown_texts(), 1);
  EXPECT_TRUE(page->description(1)->shown());
  shown.Click(checks[0]);
  EXPECT_TRUE(incremental_on);
  // A number typed without Enter is the limit: Next goes on without one.
  const auto spinners = AllIn<UiSpinner>(shown.wizard.get());
  ASSERT_EQ(spinners.size(), 2u);
  shown.Click(spinners[0]->getField());
  // Emptied first, so that the typed 7 is the whole number and does not join digits already in the
  // field.
  spinners[0]->getField()->setText(UiString());
  ui.Type(u"7");
  ui.RunToIdle();
  EXPECT_EQ(incremental, 7);
  shown.Click(radios[2]);
  EXPECT_EQ(mode, 2);
  // The incremental tick stays, out of reach.
  EXPECT_TRUE(incremental_on);
  EXPECT_FALSE(checks[0]->isEnabled());
  EXPECT_TRUE(checks[1]->isEnabled());
  EXPECT_EQ(shown_texts(), 1);
  EXPECT_TRUE(page->description(2)->shown());
  shown.Click(radios[0]);
  EXPECT_EQ(mode, 0);
  EXPECT_FALSE(checks[0]->isEnabled());
  EXPECT_FALSE(checks[1]->isEnabled());
}

// All five pointers are null, and the page must neither read nor write through them. The loops
// hold no expectations of their own: they touch every radio button, tick and number field, and a
// null access in a handler would end the test there. Without a mode to read, no description may
// show, even after the clicks.
TEST(PolicyPage, WithoutItsPointersTakesClicksAndTypingAndShowsNoDescription) {
  support::CorvaneUi ui;
  ShownPage shown(
      ui, wizards_test::RecordOf<CvSVBackupModePage>(nullptr, nullptr, nullptr, nullptr, nullptr));
  auto* page = shown.page<CvSVBackupModePage>();
  ASSERT_NE(page, nullptr);
  for (UiRadioButton* radio : AllIn<UiRadioButton>(shown.wizard.get())) shown.Click(radio);
  for (UiCheckButton* check : AllIn<UiCheckButton>(shown.wizard.get())) shown.Click(check);
  for (UiSpinner* spinner : AllIn<UiSpinner>(shown.wizard.get())) {
    shown.Click(spinner->getField());
    ui.Type(u"3");
    ui.RunToIdle();
  }
  for (int mode = 0; mode < 3; ++mode) EXPECT_FALSE(page->description(mode)->shown());
}

// ---- The network logon.

TEST(LogonPage, KeepsTheTextsOfADisabledLogonAndShowsWhatWasStoredWhenEnteredAgain) {
  CvNetLogon logon{.given = 0, .userName = u"архив", .password = u"старый"};
  CvWizardPageRecord record;
  // The record is attached once and shown twice, so the second page can learn what the first one
  // did only through `logon`.
  CvBackupNetLogonPage::attachToItem(record, &logon);
  support::CorvaneUi ui;
  {
    // The inner scope destroys the first page and its wizard before the second is built.
    ShownPage shown(ui, record);
    auto* page = shown.page<CvBackupNetLogonPage>();
    ASSERT_NE(page, nullptr);
    ui.Screenshot("logon_page_none");
    const auto radios = AllIn<UiRadioButton>(shown.wizard.get());
    ASSERT_EQ(radios.size(), 2u);
    EXPECT_EQ(radios[0]->getCheck(), CHECK_ON);
    EXPECT_FALSE(page->userField()->isEnabled());
    EXPECT_FALSE(page->passwordField()->isEnabled());
    EXPECT_EQ(page->userField()->getText().toUtf8(), "архив");
    EXPECT_TRUE(page->passwordField()->hasOption(TEXTFIELD_PASSWORD));

    shown.Click(radios[1]);
    EXPECT_EQ(logon.given, 1u);
    EXPECT_TRUE(page->userField()->isEnabled());
    EXPECT_TRUE(page->passwordField()->isEnabled());
    page->userField()->setText(u"оператор");
    page->passwordField()->setText(u"новый-3");
    ui.Screenshot("logon_page_given");
    // The texts reach the record only when the user goes on.
    EXPECT_EQ(logon.userName.toUtf8(), "архив");
    EXPECT_TRUE(page->onNext());
    EXPECT_EQ(logon.userName.toUtf8(), "оператор");
    EXPECT_EQ(logon.password.toUtf8(), "новый-3");
  }
  ShownPage again(ui, record);
  auto* page = again.page<CvBackupNetLogonPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->userField()->getText().toUtf8(), "оператор");
  EXPECT_TRUE(page->userField()->isEnabled());
  const auto radios = AllIn<UiRadioButton>(again.wizard.get());
  ASSERT_EQ(radios.size(), 2u);
  EXPECT_EQ(radios[1]->getCheck(), CHECK_ON);
  // Turning the logon off again clears only `given`; the name stays in the disabled field, ready
  // for the next time it is enabled.
  again.Click(radios[0]);
  EXPECT_EQ(logon.given, 0u);
  EXPECT_FALSE(page->userField()->isEnabled());
  EXPECT_EQ(page->userField()->getText().toUtf8(), "оператор");
}

}  // namespace
