// A backup into the Keepvault of a disk that has none: the create-image wizard asks to make it, and
// its page 1003 hosts the Keepvault wizard's pages. The run makes the Keepvault first and writes
// the archive into it; Cancel leaves the disk as it was.
#include <gmock/gmock.h>

#include <fstream>

#include "app/disks/da_browser.h"
#include "app/wizards/create_image_wizard.h"
#include "app/wizards/manage_hidden_wizard.h"
#include "engine/core/da_api.h"
#include "gui/wizard/password_page.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/boot_recovery.h"
#include "operations/backup/keepvault_password.h"
#include "operations/model/regions.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using support::PartitionEntry;
using support::VolumeType;
using Keepvault = CvManageHiddenSubwizard;
using wizards_test::Contents;

constexpr uint64_t kDiskBytes = 192 * kMiB;
constexpr PartitionEntry kC{2048, 98304, 0x06};
constexpr PartitionEntry kD{100352, 61440, 0x06};
constexpr uint8_t kKeepvaultType = 0xBC;

support::FileTree Sources() {
  support::FileTree tree;
  tree["DOCS/REPORT.TXT"] = support::RandomContent(900 * 1024, 7);
  tree["NOTES.TXT"] = Bytes(5000, 'n');
  return tree;
}

// The maker's service partition, behind D:.
constexpr PartitionEntry kService{161792, 65536, 0x0C};

std::vector<support::PartitionContent> TwoVolumes() {
  return {{kC, VolumeType::kFat16, {}}, {kD, VolumeType::kFat16, Sources()}};
}

// The engine's plan as a journal.
std::string Journal() {
  std::string text;
  EXPECT_EQ(da_api_write_state(text, /*keep_plan=*/true), DaJournalResult::kDone);
  return text;
}

class KeepvaultOnTheWay : public wizards_test::WizardFixture<CvCreateImageWizard> {
 protected:
  explicit KeepvaultOnTheWay(std::vector<support::PartitionContent> partitions = TwoVolumes())
      : WizardFixture("keepvault_on_the_way_") {
    // As the program's start-up sets it.
    Stelvarin::SetActivateKeepvault(Stelvarin::ActivateBootRecovery);
    machine_.AddDisk(kDiskBytes, partitions);
    OpenUi(true);
    if (UiRegistry* settings = ui_->app()->getRegistry()) {
      settings->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
    }
    before_ = Contents(machine_.Image(0));
  }
  ~KeepvaultOnTheWay() override { Stelvarin::SetActivateKeepvault({}); }

  Keepvault* Hosted() { return wizard_->keepvaultWizard(); }

  // Ticks D: on the disk page.
  void TickD() { TickPartition(*wizard_, 'D'); }
  // The Keepvault's entry among the drives, which stands for it while it does not exist.
  void ChooseEntry() {
    Settle();
    ASSERT_TRUE(wizards_test::ChooseListed<CvBackupPlaceRoot>(*wizard_->fileBrowser()))
        << "no Keepvault entry listed";
    Settle();
    ASSERT_TRUE(wizard_->isPlaceSelected());
    ASSERT_EQ(wizard_->selectedPlace(), nullptr);
  }
  // Welcome, kind, disks, then the Keepvault on the archive page; Next brings the question.
  std::string ToQuestion(Key answer) {
    Start();
    Press(Key::kEnter);
    Press(Key::kEnter);
    EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kDisksPage);
    TickD();
    Press(Key::kEnter);
    EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
    ChooseEntry();
    Shot("archive");
    std::string question = "no box";
    AnswerBox(&question, "question", answer);
    Next();
    return question;
  }
  // The radio whose label holds the text.
  void Pick(const std::string& label) {
    for (UiRadioButton* radio : wizards_test::AllIn<UiRadioButton>(wizard_.get())) {
      if (radio->shown() && radio->getText().toUtf8().find(label) != std::string::npos) {
        ui_->Click(*radio);
        Settle();
        return;
      }
    }
    FAIL() << "no radio " << label;
  }
  // Through the hosted pages of one disk: partitions, size, password (`password` when not empty),
  // no activation; then out.
  std::vector<int> ThroughKeepvault(std::u16string_view password = {}) {
    std::vector<int> pages;
    for (int step = 0;
         step < 6 && wizard_->getCurrent() == CvBackupSubwizard::kKeepvaultCreationPage; ++step) {
      const int page = Hosted()->getCurrent();
      pages.push_back(page);
      Shot("hosted_" + std::to_string(page));
      if (page == Keepvault::kActivationPage) Pick("Не активировать");
      auto* protection = dynamic_cast<CvPasswordPage*>(Hosted()->currentPage());
      if (protection && !password.empty()) {
        ui_->Click(*protection->protectRadio());
        Settle();
        protection->passwordField()->setText(UiString(password));
        protection->confirmField()->setText(UiString(password));
      }
      Next();
    }
    return pages;
  }
  // From the page after the Keepvault's to the summary.
  std::vector<int> ToSummary() {
    std::vector<int> pages;
    for (int step = 0; step < 8 && wizard_->getCurrent() != kSummaryPage; ++step) {
      pages.push_back(wizard_->getCurrent());
      Shot("page_" + std::to_string(wizard_->getCurrent()));
      Next();
    }
    return pages;
  }
  // The archive in the Keepvault, checked by the program that runs scripts.
  support::CommandResult CheckByScript() {
    const support::Path script = machine_.scratch().path() / "check.xml";
    std::ofstream(script) << "<check><archive><place>0</place></archive></check>";
    return support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk-ro",
                                machine_.Image(0).string(), "run", script.string()});
  }

  std::string before_;
};

const std::vector<int> kHostedPages = {Keepvault::kCreatePartitionsPage, Keepvault::kSizePage,
                                       Keepvault::kNewPasswordPage, Keepvault::kActivationPage};
const std::vector<int> kAfterKeepvault = {CvBackupSubwizard::kKeepvaultModePage,
                                          CvBackupSubwizard::kOptionsPage,
                                          CvBackupSubwizard::kCommentPage};

TEST_F(KeepvaultOnTheWay, MakesTheKeepvaultAndBacksUpIntoItOnceAfterBackAndNextOverItsPages) {
  const std::string question = ToQuestion(Key::kEnter);
  EXPECT_THAT(question, testing::HasSubstr("Хотите создать Keepvault Corvane прямо сейчас?"));
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultCreationPage);
  EXPECT_TRUE(wizard_->keepvaultVisited());
  EXPECT_EQ(wizard_->getTitle().toUtf8(), "Мастер управления Keepvault Corvane");
  EXPECT_EQ(ThroughKeepvault(u"сезам-3"), kHostedPages);
  // Back in the backup's own pages, under its own title.
  EXPECT_EQ(wizard_->getTitle().toUtf8(), "Мастер резервного копирования");
  EXPECT_EQ(ToSummary(), kAfterKeepvault);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);

  // Back into the Keepvault's last page, and on again: its commands are there once.
  for (int back = 0; back < 4; ++back) Back();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultCreationPage);
  EXPECT_EQ(Hosted()->getCurrent(), Keepvault::kActivationPage);
  Next();
  EXPECT_EQ(ToSummary(), kAfterKeepvault);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("summary");
  const std::string summary = wizard_->summaryText().toUtf8();
  for (const char* part : {"Создание Keepvault Corvane", "Подготовить Keepvault Corvane"}) {
    size_t count = 0;
    for (size_t at = summary.find(part); at != std::string::npos; at = summary.find(part, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 1u) << part << "\n" << summary;
  }
  EXPECT_THAT(summary, testing::HasSubstr("2 из 2"));
  // Nothing was written before Proceed.
  EXPECT_EQ(Contents(machine_.Image(0)), before_);

  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  EXPECT_FALSE(wizard_->keepvaultVisited());
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 3u) << testing::PrintToString(table);
  EXPECT_EQ(table[0].start, kC.start);
  EXPECT_EQ(table[1].start, kD.start);
  EXPECT_EQ(table[1].size, kD.size);
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[1], VolumeType::kFat16, Sources()));
  EXPECT_EQ(table[2].type, kKeepvaultType);
  EXPECT_TRUE(FatIsClean(table[2]));
  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", machine_.Image(0)}),
              testing::HasSubstr("No errors detected"));
  // The password typed on the Keepvault's page guards it.
  const auto place = DaProcessor::FindKeepvaultPlace();
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(DaProcessor::GetKeepvaultLine(*place, DaProcessor::KeepvaultLine::kPassword),
            Processor::String(u"сезам-3"));
  CloseWizard();
  const support::CommandResult checked = CheckByScript();
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

TEST_F(KeepvaultOnTheWay, NoToTheQuestionStaysOnTheArchivePage) {
  EXPECT_THAT(ToQuestion(Key::kEscape), testing::HasSubstr("Keepvault Corvane недоступна"));
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_FALSE(wizard_->keepvaultVisited());
}

TEST_F(KeepvaultOnTheWay, BackOutOfTheKeepvaultPagesPlansNothingAndCancelWritesNothing) {
  ToQuestion(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultCreationPage);
  EXPECT_EQ(ThroughKeepvault(), kHostedPages);
  EXPECT_EQ(ToSummary(), kAfterKeepvault);
  // Back through every page of the Keepvault's, out to the archive page.
  for (int back = 0; back < 4 + 4; ++back) Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_FALSE(wizard_->keepvaultVisited());
  EXPECT_EQ(wizard_->getTitle().toUtf8(), "Мастер резервного копирования");
  EXPECT_FALSE(Hosted()->hasWork());
  // Into it again, to the summary, and Cancel there.
  std::string question;
  AnswerBox(&question);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultCreationPage);
  EXPECT_EQ(ThroughKeepvault(), kHostedPages);
  EXPECT_EQ(ToSummary(), kAfterKeepvault);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  PressButton(wizard_->cancelButton());
  CloseWizard();
  EXPECT_EQ(Contents(machine_.Image(0)), before_);
  EXPECT_EQ(DiskTable().size(), 2u);
}

TEST_F(KeepvaultOnTheWay, BackAndNextOverItsPagesPlanTheKeepvaultOnceAsTheStraightPathDid) {
  ToQuestion(Key::kEnter);
  ASSERT_EQ(ThroughKeepvault(), kHostedPages);
  ASSERT_EQ(ToSummary(), kAfterKeepvault);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const std::string straight = Journal();
  const std::string summary = wizard_->summaryText().toUtf8();
  EXPECT_THAT(straight, testing::HasSubstr("create"));

  // Into its last page and out again, then back to its size page and on: each time the engine
  // holds what the straight path planned, once.
  for (const int pages_back : {1, 3, 1}) {
    for (int back = 0; back < 3 + pages_back; ++back) Back();
    ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultCreationPage);
    EXPECT_EQ(Hosted()->getCurrent(), kHostedPages[kHostedPages.size() - pages_back]);
    ThroughKeepvault();
    EXPECT_EQ(ToSummary(), kAfterKeepvault);
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
    EXPECT_EQ(Journal(), straight) << "after going back over " << pages_back << " of its pages";
    EXPECT_EQ(wizard_->summaryText().toUtf8(), summary);
  }
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 3u) << testing::PrintToString(table);
  EXPECT_EQ(table[2].type, kKeepvaultType);
}

TEST_F(KeepvaultOnTheWay, APlanThatFailsOnItsLastPageSaysSoAndStaysThere) {
  ToQuestion(Key::kEnter);
  // Through the size page; then a size of nothing, which no partition can have.
  for (int step = 0; step < 2; ++step) Next();
  ASSERT_EQ(Hosted()->getCurrent(), Keepvault::kNewPasswordPage);
  Next();
  ASSERT_EQ(Hosted()->getCurrent(), Keepvault::kActivationPage);
  Pick("Не активировать");
  Hosted()->sizeOperation()->SetSize(0);
  std::string refusal = "no box";
  AnswerBox(&refusal, "refusal");
  Next();
  EXPECT_THAT(refusal, testing::HasSubstr("не может создать Keepvault Corvane"));
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultCreationPage);
  EXPECT_EQ(Hosted()->getCurrent(), Keepvault::kActivationPage);
  EXPECT_EQ(wizard_->getTitle().toUtf8(), "Мастер управления Keepvault Corvane");
  // Back to the size page, which sets the size again, and on: now it is planned.
  for (int back = 0; back < 2; ++back) Back();
  ASSERT_EQ(Hosted()->getCurrent(), Keepvault::kSizePage);
  EXPECT_EQ(ThroughKeepvault(), (std::vector<int>{Keepvault::kSizePage, Keepvault::kNewPasswordPage,
                                                  Keepvault::kActivationPage}));
  EXPECT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultModePage);
  PressButton(wizard_->cancelButton());
  CloseWizard();
  EXPECT_EQ(Contents(machine_.Image(0)), before_);
}

// Beside the maker's partition the Keepvault wizard would first offer to delete that; here it is
// there only to make the Keepvault, and goes straight to its partitions.
class KeepvaultOnTheWayBesideTheMakers : public KeepvaultOnTheWay {
 protected:
  KeepvaultOnTheWayBesideTheMakers()
      : KeepvaultOnTheWay({{kC, VolumeType::kFat16, {}},
                           {kD, VolumeType::kFat16, Sources()},
                           {kService, VolumeType::kFat32, {}, {"-n", "CORVANE SVC"}}}) {}
};

TEST_F(KeepvaultOnTheWayBesideTheMakers, OffersOnlyTheKeepvaultAndBacksUpIntoIt) {
  ToQuestion(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvBackupSubwizard::kKeepvaultCreationPage);
  EXPECT_EQ(ThroughKeepvault(), kHostedPages);
  EXPECT_EQ(Hosted()->action(), Keepvault::kCreate);
  EXPECT_EQ(ToSummary(), kAfterKeepvault);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("Создание Keepvault Corvane"));
  EXPECT_EQ(Proceed(), "Процесс создания архива успешно завершен.");
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 4u) << testing::PrintToString(table);
  EXPECT_EQ(table[2], kService);
  EXPECT_TRUE(FatIsClean(table[2]));
  EXPECT_EQ(table[3].type, kKeepvaultType);
  EXPECT_TRUE(FatIsClean(table[3]));
  CloseWizard();
  const support::CommandResult checked = CheckByScript();
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

}  // namespace
