#include "app/wizards/manage_hidden_wizard.h"

#include <gmock/gmock.h>

#include <functional>
#include <sstream>

#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/shell/quillon_app.h"
#include "app/shell/sv_shell_window.h"
#include "app/wizards/keepvault_size_items.h"
#include "app/wizards/manage_select_page.h"
#include "app/wizards/product_wizards.h"
#include "disks/holders/boot_record.h"
#include "engine/core/da_api.h"
#include "framework/script/protected_string.h"
#include "framework/text/trace_dispatcher.h"
#include "gui/controls/spinner.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/combo_box.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/label.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/widgets/matrix.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/wizard_button.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/boot_recovery.h"
#include "operations/backup/keepvault_activation.h"
#include "operations/backup/keepvault_password.h"
#include "platform/memory/memory_disk.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/sweep_stride.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using support::PartitionEntry;
using support::VolumeType;
using Wizard = CvManageHiddenSubwizard;
using wizards_test::AllIn;
using wizards_test::Contents;
using wizards_test::TextIn;
using wizards_test::TraceRecorder;

constexpr uint64_t kDiskBytes = 192 * kMiB;
constexpr uint8_t kKeepvaultType = 0xBC;
// A FAT16 volume of 48 MiB with files, and the rest of the disk free.
constexpr PartitionEntry kData{2048, 98304, 0x06};

support::FileTree DataFiles() {
  return {{"readme.txt", support::RandomContent(3000, 1)},
          {"docs/report.bin", support::RandomContent(200000, 2)}};
}

// What the traces said in the test.
std::string Traced() { return TraceRecorder::text(); }

// The wizard's own steps go by Enter and the arrow keys; the rest are every wizard's.
class KeepvaultWizardTest : public wizards_test::WizardFixture<Wizard> {
 protected:
  KeepvaultWizardTest() : WizardFixture("keepvault_") {
    // As the program's start-up sets it.
    Stelvarin::SetActivateKeepvault(Stelvarin::ActivateBootRecovery);
  }
  ~KeepvaultWizardTest() override { Stelvarin::SetActivateKeepvault({}); }

  // The data partition alone, or with a Keepvault of 64 MiB behind it.
  // `behind` follow the Keepvault.
  void MakeDisk(bool keepvault, support::FileTree keepvault_files = {},
                const std::vector<support::PartitionContent>& behind = {}) {
    std::vector<support::PartitionContent> partitions = {{kData, VolumeType::kFat16, DataFiles()}};
    if (keepvault) {
      partitions.push_back({{100352, 131072, kKeepvaultType},
                            VolumeType::kFat32,
                            std::move(keepvault_files),
                            {"-n", "CORVANE KV"}});
    }
    partitions.insert(partitions.end(), behind.begin(), behind.end());
    device_ = &machine_.AddDisk(kDiskBytes, partitions);
    MakeUi();
  }
  // The application over the disks made, its settings in memory.
  void MakeUi() { OpenUi(true); }

  void StartManager() { Start(std::make_unique<CvManageHiddenWizard>(ui_->shell())); }

  void Next() { Press(Key::kEnter); }
  // The activation wizard over the disks as they are: Next on its first page is refused for the
  // loader's missing files, and nothing is written.
  void ExpectActivationStopsAtTheMissingFiles() {
    const std::string before = Contents(machine_.Image(0));
    Start(std::make_unique<CvActivateF11Wizard>(ui_->shell()));
    EXPECT_THAT(NextWithBox(), testing::HasSubstr("Файлы, необходимые для активации"));
    EXPECT_EQ(wizard_->getCurrent(), Wizard::kWelcomePage);
    EXPECT_EQ(Contents(machine_.Image(0)), before);
  }
  // Next, answering the message box that it brings with Enter; its text, or "no box".
  std::string NextWithBox(int boxes = 1) {
    std::string text = "no box";
    for (int box = 0; box < boxes; ++box) {
      ui_->WhenIdle([this, &text, box] {
        UiWindow* shown = ui_->app()->getModalWindow();
        if (dynamic_cast<CvMessageBox*>(shown)) text = (box ? text + " | " : "") + TextIn(shown);
        ui_->Press(Key::kEnter);
      });
    }
    Next();
    return text;
  }
  // Proceed on the summary; the closing message.
  std::string Proceed() { return NextWithBox(); }
  // From the start of the management over a disk with a Keepvault to its change of password.
  void ToChangePasswordPage() {
    MakeDisk(true);
    StartManager();
    Next();
    ASSERT_TRUE(EnterThrough({Wizard::kResizePage}));
    Choose("Изменение пароля");
    ASSERT_TRUE(EnterThrough({Wizard::kChangePasswordPage}));
  }
  // Chooses protection on the password page shown and fills it in.
  void Protect(std::u16string_view password, std::u16string_view question,
               std::u16string_view answer) {
    auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    FocusOn(page->protectRadio());
    Press(Key::kSpace);
    page->passwordField()->setText(password);
    page->confirmField()->setText(password);
    page->questionBox()->setText(question);
    page->answerField()->setText(answer);
  }
  // Chooses the radio button of a choice page by its label, with the arrow keys.
  void Choose(const std::string& label) {
    const auto radios = AllIn<UiRadioButton>(wizard_.get());
    ASSERT_FALSE(radios.empty());
    FocusOn(radios.front());
    for (size_t turn = 0; turn < radios.size(); ++turn) {
      if (Focused() && dynamic_cast<UiRadioButton*>(Focused())->getText().toUtf8().find(label) !=
                           std::string::npos) {
        Press(Key::kSpace);
        return;
      }
      Press(Key::kDown);
    }
    FAIL() << "no radio " << label;
  }
  std::string LabelOf(const PartitionEntry& entry) {
    return support::OutputOf(
        {"mlabel", "-s", "-i",
         machine_.Image(0).string() + "@@" + std::to_string(entry.start * 512)});
  }
  // The Keepvault's password file, read as the program reads it.
  std::optional<Processor::String> StoredLine(DaProcessor::KeepvaultLine line) {
    const auto place = DaProcessor::FindKeepvaultPlace();
    return place ? DaProcessor::GetKeepvaultLine(*place, line) : std::nullopt;
  }

  TraceRecorder traces_;
  support::TestMachine::Device* device_ = nullptr;
};

TEST_F(KeepvaultWizardTest, CreatesAKeepvaultOfTheTypedSizeWithItsPasswordBehindTheData) {
  MakeDisk(false);
  const std::string before = Contents(machine_.Image(0));
  StartManager();
  Shot("welcome");
  Next();
  // One disk: straight to its partitions, with the free space as the room.
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
  auto* select = dynamic_cast<CvManageSelectPage*>(wizard_->currentPage());
  ASSERT_NE(select, nullptr);
  // The free space, less what does not make a whole cylinder.
  EXPECT_THAT(select->availableLabel()->getText().toUtf8(),
              testing::MatchesRegex("1[34][0-9].* Мб"));
  Shot("partitions");
  ASSERT_TRUE(EnterThrough({Wizard::kSizePage}));
  EXPECT_GT(wizard_->size(), 0);
  Shot("size");
  // The field shows the size that will be made: up to the next whole cylinder, without the track
  // in front of the partition.
  constexpr int64_t kCylinderBytes = 255 * 63 * 512;
  TypeSize(u"80 Mb");
  const int64_t made = wizard_->sizeSpinner()->spinner()->getValue();
  EXPECT_EQ(wizard_->size(), made);
  EXPECT_EQ((made + 63 * 512) % kCylinderBytes, 0);
  EXPECT_GE(made, 80 * kMiB);
  EXPECT_EQ(wizard_->sizeSlider()->value(),
            made / wizard_->sizeSlider()->scale() * wizard_->sizeSlider()->scale());
  ASSERT_TRUE(EnterThrough({Wizard::kNewPasswordPage}));
  ASSERT_NO_FATAL_FAILURE(Protect(u"сезам-9", u"Кличка кота?", u"Барсик"));
  Shot("password");
  ASSERT_TRUE(EnterThrough({Wizard::kActivationPage}));
  Shot("activation");
  // The loader's files are nowhere: the page stays.
  EXPECT_THAT(NextWithBox(), testing::HasSubstr("недоступны"));
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kActivationPage);
  Choose("Не активировать");
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("summary");
  const std::string summary = wizard_->summaryText().toUtf8();
  EXPECT_THAT(summary, testing::HasSubstr("Создание Keepvault Corvane"));
  EXPECT_THAT(summary, testing::HasSubstr("Подготовить Keepvault Corvane"));
  // Nothing was written before Proceed.
  EXPECT_EQ(Contents(machine_.Image(0)), before);

  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно создана.") << Traced();
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 2u) << testing::PrintToString(table);
  EXPECT_EQ(table[0].start, kData.start);
  EXPECT_EQ(table[0].size, kData.size);
  EXPECT_TRUE(
      support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, DataFiles()));
  EXPECT_EQ(table[1].type, kKeepvaultType);
  EXPECT_EQ(int64_t(table[1].size * 512), made);
  EXPECT_TRUE(FatIsClean(table[1]));
  EXPECT_THAT(LabelOf(table[1]), testing::HasSubstr("CORVANE KV"));
  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", machine_.Image(0)}),
              testing::HasSubstr("No errors detected"));
  EXPECT_EQ(StoredLine(DaProcessor::KeepvaultLine::kPassword), Processor::String(u"сезам-9"));
  EXPECT_EQ(StoredLine(DaProcessor::KeepvaultLine::kAnswer), Processor::String(u"Барсик"));
}

// The first sector of the disk and of the Keepvault.
std::string Sector(const std::string& image, uint64_t sector) {
  return image.substr(sector * 512, 512);
}

TEST_F(KeepvaultWizardTest, EnlargesTheKeepvaultIntoTheFreeSpaceBehindIt) {
  MakeDisk(true);
  StartManager();
  ASSERT_TRUE(EnterThrough({Wizard::kChangeOrDeletePage}));
  Shot("choice");
  ASSERT_TRUE(EnterThrough({Wizard::kResizePage}));
  Shot("resize");
  ASSERT_TRUE(EnterThrough({Wizard::kEnlargePartitionsPage}));
  Shot("enlarge_partitions");
  ASSERT_TRUE(EnterThrough({Wizard::kSizePage}));
  EXPECT_GT(wizard_->sizeSlider()->maximumSize(), int64_t{64 * kMiB});
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  // Back over the summary and on again: the plan is made once.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kSizePage);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("1 из 1"));
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("Увеличение Keepvault Corvane"));
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно увеличена.") << Traced();
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(
      support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, DataFiles()));
  EXPECT_EQ(table[1].type, kKeepvaultType);
  EXPECT_GT(table[1].size, 131072u);
  EXPECT_TRUE(FatIsClean(table[1]));
  EXPECT_THAT(LabelOf(table[1]), testing::HasSubstr("CORVANE KV"));
}

TEST_F(KeepvaultWizardTest, AKeepvaultUpToTheDisksEndCannotGrowAndTheSizePageIsNotReached) {
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()},
                                {{100352, kDiskBytes / 512 - 100352, kKeepvaultType},
                                 VolumeType::kFat32,
                                 {},
                                 {"-n", "CORVANE KV"}}});
  MakeUi();
  const std::string before = Contents(machine_.Image(0));
  StartManager();
  Next();
  Next();
  ASSERT_TRUE(EnterThrough({Wizard::kEnlargePartitionsPage}));
  EXPECT_EQ(NextWithBox(), "Текущий размер является максимально возможным");
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kEnlargePartitionsPage);
  EXPECT_EQ(Contents(machine_.Image(0)), before);
}

TEST_F(KeepvaultWizardTest, TheSliderAndTheSpinnerFollowEachOtherAndNoGrowthWithholdsNext) {
  MakeDisk(true);
  StartManager();
  for (int page = 0; page < 4; ++page) Next();
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kSizePage);
  CvWizardKPVSlider* slider = wizard_->sizeSlider();
  CvSizeSpinner* spinner = wizard_->sizeSpinner()->spinner();
  {
    // The slider's row stands right under the heading, at its own height; the spinner's row,
    // centred, 50 below it. A row is a child of the page's column that holds the window.
    const UiWindow* page = slider->control();
    while (!dynamic_cast<const UiMatrix*>(page)) page = page->getParent();
    const auto row_of = [page](const UiWindow* window) {
      while (window->getParent() != page) window = window->getParent();
      return window;
    };
    const UiWindow* slider_row = row_of(slider->control());
    const UiWindow* spin_row = row_of(spinner);
    UiWindow* heading = slider_row->getPrev();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->getHeight(), heading->getDefaultHeight(heading->getWidth()));
    EXPECT_EQ(slider_row->getY() - (heading->getY() + heading->getHeight()), 4);
    EXPECT_EQ(spin_row->getY() - (slider_row->getY() + slider_row->getHeight()), 4);
    const int spinner_top = spinner->translateTo({}, spin_row).y;
    EXPECT_GE(spinner_top, 50);
    EXPECT_LE(spinner_top, 52);
    const int spin_middle = spin_row->getX() + spin_row->getWidth() / 2;
    EXPECT_NEAR(spin_middle, page->getWidth() / 2, 2);
  }
  const int64_t least = slider->minimumSize();
  FocusOn(slider->control());
  for (int step = 0; step < 60; ++step) Press(Key::kLeft);
  // The Keepvault as large as it is: nothing to enlarge.
  EXPECT_EQ(wizard_->size(), least);
  EXPECT_EQ(spinner->getValue(), least);
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  Press(Key::kRight);
  EXPECT_GT(wizard_->size(), least);
  EXPECT_EQ(spinner->getValue(), wizard_->size());
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  // The Keepvault is placed on whole cylinders, as many as the typed size reaches into: that is
  // what the field shows and the slider stands for.
  TypeSize(u"100 Mb");
  constexpr int64_t kCylinderBytes = 255 * 63 * 512;
  const int64_t made = wizard_->size();
  EXPECT_EQ(spinner->getValue(), made);
  EXPECT_EQ(made % kCylinderBytes, 0);
  EXPECT_GE(made, 100 * kMiB);
  EXPECT_LT(made, 100 * kMiB + kCylinderBytes);
  EXPECT_EQ(slider->value(), made / slider->scale() * slider->scale());
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_THAT(
      wizard_->summaryText().toUtf8(),
      testing::HasSubstr("с 64 Мб до " + UiString(DaProcessor::FormatSize(double(made))).toUtf8()));
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно увеличена.") << Traced();
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(int64_t(table[1].size * 512), made);
  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", machine_.Image(0)}),
              testing::HasSubstr("No errors detected"));
}

TEST_F(KeepvaultWizardTest, TheRemovalDeletesTheKeepvaultAndLeavesTheDataAsItWas) {
  MakeDisk(true);
  // As "/delete_hidden" runs it: no welcome, no choice, straight to the partitions.
  Start(std::make_unique<Wizard>(ui_->shell(), Wizard::kNoChoice));
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kDeletePartitionsPage);
  Shot("delete_partitions");
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Back();
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("1 из 1"));
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("Удаление Keepvault Corvane"));
  // No partition was ticked to take the room: it stays one free region, which the summary names.
  EXPECT_THAT(wizard_->summaryText().toUtf8(),
              testing::ContainsRegex("Keepvault Corvane: удаляется, 64 Мб<endl/>"
                                     "Неразмеченное пространство: 1[34][0-9,]* Мб"));
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно удалена.") << Traced();
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 1u) << testing::PrintToString(table);
  EXPECT_EQ(table[0].start, kData.start);
  EXPECT_EQ(table[0].size, kData.size);
  EXPECT_TRUE(
      support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, DataFiles()));
  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", machine_.Image(0)}),
              testing::HasSubstr("No errors detected"));
}

TEST_F(KeepvaultWizardTest, AChoiceLeftOnTheWayBackPlansNothing) {
  ASSERT_NO_FATAL_FAILURE(ToChangePasswordPage());
  Back();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kChangeOrDeletePage);
  Choose("Удалить");
  ASSERT_TRUE(EnterThrough({Wizard::kDeletePartitionsPage, kSummaryPage}));
  const std::string summary = wizard_->summaryText().toUtf8();
  EXPECT_THAT(summary, testing::HasSubstr("Удаление Keepvault Corvane"));
  EXPECT_THAT(summary, testing::HasSubstr("1 из 1"));
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно удалена.") << Traced();
  EXPECT_EQ(DiskTable().size(), 1u);
}

TEST_F(KeepvaultWizardTest, ChangesThePasswordWhichThenGuardsTheWizard) {
  ASSERT_NO_FATAL_FAILURE(ToChangePasswordPage());
  Shot("change_password");
  ASSERT_NO_FATAL_FAILURE(Protect(u"тайна", u"Город?", u"Тверь"));
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  // Back over the summary and on again: the change is planned once.
  Back();
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  const std::string summary = wizard_->summaryText().toUtf8();
  EXPECT_THAT(summary, testing::HasSubstr("Изменить пароль для Keepvault Corvane"));
  EXPECT_THAT(summary, testing::HasSubstr("1 из 1"));
  EXPECT_EQ(Proceed(), "Пароль для Keepvault Corvane успешно изменен.") << Traced();
  EXPECT_EQ(StoredLine(DaProcessor::KeepvaultLine::kPassword), Processor::String(u"тайна"));
  EXPECT_EQ(StoredLine(DaProcessor::KeepvaultLine::kQuestion), Processor::String(u"Город?"));
  wizard_->destroy();

  // The next run asks for it first.
  const struct {
    const char16_t* password;
    const char16_t* answer;
    const char* box;
    int page;
  } cases[] = {
      {u"ложь", u"", "Пароль не совподает. Введите правильный пароль.", Wizard::kTypedPasswordPage},
      {u"ложь", u"Москва", "Неверный ответ на секретный вопрос. Повторите попытку.",
       Wizard::kTypedPasswordPage},
      {u"ложь", u"Тверь", "no box", Wizard::kChangeOrDeletePage},
      {u"тайна", u"", "no box", Wizard::kChangeOrDeletePage},
  };
  for (const auto& [password, answer, box, next] : cases) {
    StartManager();
    ASSERT_TRUE(EnterThrough({Wizard::kTypedPasswordPage}));
    auto* typed = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
    ASSERT_NE(typed, nullptr);
    typed->passwordField()->setText(password);
    if (typed->answerField()) typed->answerField()->setText(answer);
    Shot("typed_password");
    EXPECT_EQ(NextWithBox(), box) << UiString(password).toUtf8();
    EXPECT_EQ(wizard_->getCurrent(), next) << UiString(password).toUtf8();
    wizard_->destroy();
  }
}

support::FileTree LoaderFilesAndPassword(const std::u16string& password);

TEST_F(KeepvaultWizardTest, ActivationWithTheLoaderFilesChangesOnlyTheBootCode) {
  MakeDisk(true, LoaderFilesAndPassword(u""));
  const auto table = DiskTable();
  const std::string before = Contents(machine_.Image(0));
  Start(std::make_unique<CvActivateF11Wizard>(ui_->shell()));
  Shot("activate_welcome");
  ASSERT_TRUE(EnterThrough({Wizard::kActivationPage, kSummaryPage}));
  Shot("activate_summary");
  EXPECT_EQ(Contents(machine_.Image(0)), before);
  EXPECT_EQ(Proceed(), "Dawnlift успешно активизирован.") << Traced();

  const std::string after = Contents(machine_.Image(0));
  EXPECT_EQ(DiskTable(), table);
  const std::string mbr_before = Sector(before, 0), mbr_after = Sector(after, 0);
  EXPECT_NE(mbr_after.substr(0, 440), mbr_before.substr(0, 440)) << "the boot record's program";
  EXPECT_EQ(mbr_after.substr(440), mbr_before.substr(440)) << "the signature and the table";
  const std::string boot_before = Sector(before, table[1].start);
  const std::string boot_after = Sector(after, table[1].start);
  EXPECT_NE(boot_after, boot_before);
  // The program's own name replaces the formatter's; the FAT32 parameter block stays.
  EXPECT_EQ(boot_after.substr(3, 8), "REZERIV0");
  EXPECT_EQ(boot_after.substr(11, 79), boot_before.substr(11, 79));
  EXPECT_TRUE(FatIsClean(table[1]));
}

// The loader's files, and with a password a password file as the program writes it.
support::FileTree LoaderFilesAndPassword(const std::u16string& password) {
  support::FileTree files;
  for (const Stelvarin::BootFile& file : Stelvarin::kBootFiles) {
    std::string path = UiString(file.target).toUtf8();
    if (!file.folder.empty()) path = UiString(file.folder).toUtf8() + "/" + path;
    files[path] = support::RandomContent(1024, 7);
  }
  if (password.empty()) return files;
  std::u16string text;
  for (const std::u16string& line :
       {password, std::u16string(u"Город?"), std::u16string(u"Тверь")}) {
    Processor::String encoded;
    Processor::encode_protected_string(encoded, Processor::String(line));
    text += encoded.View();
    text += u'\n';
  }
  text.pop_back();
  Bytes bytes;
  for (const char16_t unit : text) {
    bytes.push_back(uint8_t(unit & 0xFF));
    bytes.push_back(uint8_t(unit >> 8));
  }
  files[UiString(DaProcessor::KeepvaultPasswordFileName).toUtf8()] = bytes;
  return files;
}

TEST_F(KeepvaultWizardTest, ActivationAsksForThePasswordFirstAndKeepsIt) {
  MakeDisk(true, LoaderFilesAndPassword(u"тайна"));
  Start(std::make_unique<CvActivateF11Wizard>(ui_->shell()));
  ASSERT_TRUE(EnterThrough({Wizard::kTypedPasswordPage}));
  auto* typed = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(typed, nullptr);
  typed->passwordField()->setText(u"тайна");
  ASSERT_TRUE(EnterThrough({Wizard::kActivationPage, kSummaryPage}));
  EXPECT_EQ(Proceed(), "Dawnlift успешно активизирован.") << Traced();
  EXPECT_EQ(StoredLine(DaProcessor::KeepvaultLine::kPassword), Processor::String(u"тайна"));
  EXPECT_EQ(StoredLine(DaProcessor::KeepvaultLine::kAnswer), Processor::String(u"Тверь"));
}

TEST_F(KeepvaultWizardTest, NotActivatingPreparesTheKeepvaultAndSaysSo) {
  MakeDisk(true, LoaderFilesAndPassword(u""));
  const std::string before = Contents(machine_.Image(0));
  Start(std::make_unique<CvActivateF11Wizard>(ui_->shell()));
  ASSERT_TRUE(EnterThrough({Wizard::kActivationPage}));
  Choose("Не активировать");
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("Подготовить Keepvault Corvane"));
  EXPECT_EQ(Proceed(), "Dawnlift успешно подготовлено.") << Traced();
  const std::string after = Contents(machine_.Image(0));
  EXPECT_EQ(Sector(after, 0), Sector(before, 0));
  EXPECT_EQ(Sector(after, DiskTable()[1].start), Sector(before, DiskTable()[1].start));
}

TEST_F(KeepvaultWizardTest, WithoutTheLoaderFilesActivationStopsAtOnceAndWritesNothing) {
  MakeDisk(true);
  ExpectActivationStopsAtTheMissingFiles();
}

// A computer without disks: the management says so, in the program's box of the computer check
// and in no second one, and stays on its first page.
TEST_F(KeepvaultWizardTest, WithoutDisksNoKeepvaultCanBeMadeAndTheFirstPageStays) {
  cvInstallDialogHooks();
  MakeUi();
  StartManager();
  const std::string said = NextWithBox(2);
  EXPECT_THAT(said, testing::HasSubstr("Не найдено ни одного жесткого диска"));
  EXPECT_THAT(said, testing::Not(testing::HasSubstr("|")));
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kWelcomePage);
}

class KeepvaultWizardCancel : public KeepvaultWizardTest,
                              public testing::WithParamInterface<bool> {};

// Creating on a disk without a Keepvault; enlarging one, as far as the summary.
TEST_P(KeepvaultWizardCancel, OnAnyPageLeavesTheDiskAsItWas) {
  MakeDisk(GetParam());
  const std::string before = Contents(machine_.Image(0));
  // The creation's activation page refuses Next while the loader's files are missing.
  const int last = GetParam() ? 6 : 5;
  for (int pages = 0; pages < last; ++pages) {
    StartManager();
    for (int page = 0; page < pages; ++page) Next();
    FocusOn(wizard_->cancelButton());
    Press(Key::kSpace);
    EXPECT_EQ(Contents(machine_.Image(0)), before) << "after " << pages << " pages";
    wizard_->destroy();
    wizard_.reset();
  }
}

// With a Keepvault on the disk or without one.
class KeepvaultWizardStart : public KeepvaultWizardTest,
                             public testing::WithParamInterface<bool> {};

// Without its welcome page the manager begins where Next on that page would lead.
TEST_P(KeepvaultWizardStart, WithoutTheWelcomeTheManagerBeginsWhereItsWelcomeLeads) {
  MakeDisk(GetParam());
  Start(std::make_unique<CvManageHiddenWizard>(ui_->shell(), Wizard::kNoWelcome));
  EXPECT_EQ(wizard_->getCurrent(),
            GetParam() ? Wizard::kChangeOrDeletePage : Wizard::kCreatePartitionsPage);
}

INSTANTIATE_TEST_SUITE_P(Routes, KeepvaultWizardCancel, testing::Bool());
INSTANTIATE_TEST_SUITE_P(Routes, KeepvaultWizardStart, testing::Bool());

TEST_F(KeepvaultWizardTest, TheMainWindowsVerbsHaveTheirWizards) {
  MakeDisk(false);
  for (const char* verb : {"manage_hidden", "activate_F11", "settings"}) {
    EXPECT_NE(CvSVShellWindow::findWizardFactory(verb), nullptr) << verb;
  }
}

TEST_F(KeepvaultWizardTest, DeletesTheMakersPartitionAndGivesItsRoomToTheLastPartition) {
  const PartitionEntry service{100352, 65536, 0x0C};
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()},
                                {service, VolumeType::kFat32, {}, {"-n", "CORVANE SVC"}}});
  MakeUi();
  StartManager();
  Next();
  // No Keepvault but the maker's partition: create, or delete that.
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kCreatePage);
  Shot("create_or_delete");
  Choose("Удаление Зоны");
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kCreatePage);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("1 из 1"));
  EXPECT_THAT(wizard_->summaryText().toUtf8(),
              testing::HasSubstr("Удаление Зоны восстановления начальной конфигурации"));
  EXPECT_EQ(Proceed(), "Зона восстановления начальной конфигурации успешно удалена.") << Traced();
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 1u) << testing::PrintToString(table);
  // Packed to the front of the disk, and grown by the room behind it.
  EXPECT_GT(table[0].size, kData.size + service.size / 2);
  EXPECT_TRUE(
      support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, DataFiles()));
}

TEST_F(KeepvaultWizardTest, WithoutAKeepvaultActivationStopsAtTheMissingFilesEvenBesideTheMakers) {
  // Where the loader's files would lie there is nothing, so the maker's partition is never reached.
  machine_.AddDisk(kDiskBytes,
                   {{kData, VolumeType::kFat16, DataFiles()},
                    {{100352, 65536, 0x0C}, VolumeType::kFat32, {}, {"-n", "CORVANE SVC"}}});
  MakeUi();
  ExpectActivationStopsAtTheMissingFiles();
}

TEST_F(KeepvaultWizardTest, WithTwoDisksTheDiskPageComesFirstWithADiskChosen) {
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()}});
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()}});
  MakeUi();
  StartManager();
  ASSERT_TRUE(EnterThrough({Wizard::kDiskPage}));
  Shot("disk");
  // The first disk is chosen, and shown so: its row is the one selected.
  const CvBrowserItem* current = wizard_->diskBrowser()->getCurrent();
  ASSERT_NE(current, nullptr);
  const auto disk = Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*current));
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->GetNumber(), 1);
  EXPECT_TRUE(wizard_->diskBrowser()->isSelected(*current));
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  // The disk is the row chosen: the list offers no box to tick, which the wizard would not read.
  const auto lists = wizards_test::AllIn<CvDaDiskList>(wizard_->currentPage()->getFrame());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->columnWidth(CvColumnInfo::kCheckColumn), 0);
  Next();
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
}

// The map under the list of disks has a line for every disk, a blank one too, whose free space
// this browser does not show: its header alone, marked where the disk is the one chosen.
TEST_F(KeepvaultWizardTest, TheDiskPageMapsEveryDiskABlankOneToo) {
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()}});
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()}});
  machine_.AddBlankDisk(kDiskBytes);
  MakeUi();
  StartManager();
  ASSERT_TRUE(EnterThrough({Wizard::kDiskPage}));
  const auto lists = wizards_test::AllIn<CvDaDiskList>(wizard_->currentPage()->getFrame());
  const auto maps = wizards_test::AllIn<CvDaGraphView>(wizard_->currentPage()->getFrame());
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(maps.size(), 1u);
  std::vector<int32_t> headers;
  for (const CvDaGraphViewItem* block : maps[0]->blocks()) {
    const auto disk = Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*block->item()));
    if (disk) headers.push_back(disk->GetNumber());
  }
  EXPECT_EQ(headers, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(maps[0]->groups().size(), 3u);
  FocusOn(lists[0]);
  Press(Key::kDown);
  Press(Key::kDown);
  Shot("blank_third_disk");
  const CvBrowserItem* current = maps[0]->currentItem();
  ASSERT_NE(current, nullptr);
  const auto chosen = Processor::Query<DaProcessor::Disk>(CvDaBrowser::holderOf(*current));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->GetNumber(), 3);
  Next();
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
}

// A disk that can only be read is refused when the room is planned, and the box says why.
TEST_F(KeepvaultWizardTest, OnADiskThatIsOnlyReadTheBoxSaysSoAndNothingIsWritten) {
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()}});
  machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()}},
                   support::TestMachine::Access::kReadOnly);
  MakeUi();
  const std::string before = Contents(machine_.Image(1));
  StartManager();
  ASSERT_TRUE(EnterThrough({Wizard::kDiskPage}));
  const auto lists = wizards_test::AllIn<CvDaDiskList>(wizard_->currentPage()->getFrame());
  ASSERT_EQ(lists.size(), 1u);
  FocusOn(lists[0]);
  Press(Key::kDown);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
  const std::string said = NextWithBox();
  Shot("read_only_disk");
  EXPECT_THAT(said, testing::HasSubstr("не может создать Keepvault Corvane на выбранном диске"));
  EXPECT_THAT(said, testing::HasSubstr("Диск 2 доступен только для чтения"));
  EXPECT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
  EXPECT_EQ(Contents(machine_.Image(1)), before);
}

}  // namespace

namespace {

// The data partition, chosen on the partitions page, takes the room that the Keepvault gives up.
TEST_F(KeepvaultWizardTest, ShrinksTheKeepvaultAndGivesTheRoomToTheChosenPartition) {
  MakeDisk(true, {{"archive.svb", support::RandomContent(300000, 5)}});
  StartManager();
  ASSERT_TRUE(EnterThrough({Wizard::kChangeOrDeletePage, Wizard::kResizePage}));
  Choose("меньшить");
  ASSERT_TRUE(EnterThrough({Wizard::kShrinkPartitionsPage}));
  for (int tab = 0; tab < 30 && !dynamic_cast<CvDaListView*>(Focused()); ++tab) Press(Key::kTab);
  ASSERT_NE(dynamic_cast<CvDaListView*>(Focused()), nullptr);
  Press(Key::kSpace);
  Shot("shrink_partitions");
  ASSERT_TRUE(EnterThrough({Wizard::kSizePage}));
  EXPECT_LT(wizard_->sizeSlider()->minimumSize(), int64_t{64 * kMiB});
  // The most is the Keepvault as it is, without the track of its table.
  EXPECT_EQ(wizard_->sizeSlider()->maximumSize(), int64_t{64 * kMiB});
  EXPECT_THAT(wizard_->maximumText()->text().toUtf8(), testing::HasSubstr("Максимум: 64 Мб"));
  TypeSize(u"44 Mb");
  Shot("shrink_size");
  // The field shows the size that will be made, and the summary says it.
  const int64_t made = wizard_->sizeSpinner()->spinner()->getValue();
  EXPECT_EQ(wizard_->size(), made);
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("Уменьшение Keepvault Corvane"));
  EXPECT_THAT(wizard_->summaryText().toUtf8(),
              testing::HasSubstr("уменьшится с 64 Мб до " +
                                 UiString(DaProcessor::FormatSize(double(made))).toUtf8()));
  EXPECT_THAT(Proceed(), testing::Eq("Keepvault Corvane успешно уменьшена.")) << Traced();
  const auto table = DiskTable();
  ASSERT_EQ(table.size(), 2u) << testing::PrintToString(table);
  EXPECT_GT(table[0].size, kData.size);
  EXPECT_TRUE(
      support::PartitionHolds(machine_.Image(0), table[0], VolumeType::kFat16, DataFiles()));
  EXPECT_EQ(table[1].type, kKeepvaultType);
  // The size typed, rounded up to whole cylinders.
  constexpr uint64_t kCylinderBytes = 255 * 63 * 512;
  EXPECT_GE(table[1].size * 512, 44 * kMiB);
  EXPECT_LT(table[1].size * 512, 44 * kMiB + kCylinderBytes);
  EXPECT_EQ(int64_t(table[1].size * 512), made);
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table[1], VolumeType::kFat32,
                                      {{"archive.svb", support::RandomContent(300000, 5)}}));
  EXPECT_THAT(LabelOf(table[1]), testing::HasSubstr("CORVANE KV"));
  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", machine_.Image(0)}),
              testing::HasSubstr("No errors detected"));
}

}  // namespace

namespace {

// A boot manager starts the machine: activation asks first, and No keeps the page.
TEST_F(KeepvaultWizardTest, ActivationBesideABootManagerAsksFirstAndKeepsItsBootRecord) {
  constexpr PartitionEntry kManager{233472, 16384, 0x06};
  MakeDisk(true, LoaderFilesAndPassword(u""),
           {{kManager, VolumeType::kFat12, {{"rezeriv.sys", {1}}, {"rezeriv/x.bin", {2}}}}});
  Start(std::make_unique<CvActivateF11Wizard>(ui_->shell()));
  ASSERT_TRUE(EnterThrough({Wizard::kActivationPage}));
  // The boot record starts the manager's partition, as the manager's set-up leaves it.
  da_api_set(DaId::disk_num, 1);
  ASSERT_TRUE(disks::WriteLoaderLocation(*da_api_current_disk(), {kManager.start, 0x80}));
  const std::string before = Contents(machine_.Image(0));
  std::string question;
  ui_->WhenIdle([&] {
    question = TextIn(ui_->app()->getModalWindow());
    Shot("boot_manager_question");
    ui_->Press(Key::kEscape);
  });
  Next();
  EXPECT_THAT(question, testing::HasSubstr("Corvane Bootwheel"));
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kActivationPage);
  EXPECT_THAT(NextWithBox(), testing::HasSubstr("Corvane Bootwheel"));
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Proceed(), "Dawnlift успешно активизирован.") << Traced();
  const std::string after = Contents(machine_.Image(0));
  EXPECT_EQ(Sector(after, 0), Sector(before, 0)) << "the manager's boot record stays";
  EXPECT_NE(Sector(after, 100352), Sector(before, 100352)) << "the Keepvault's boot program";
}

// The Keepvault's disk has no BIOS number: nothing started at boot could reach it.
TEST_F(KeepvaultWizardTest, ActivationOfAKeepvaultThatTheBiosCannotReachStopsAtOnce) {
  MakeDisk(true, LoaderFilesAndPassword(u""));
  const std::string before = Contents(machine_.Image(0));
  Start(std::make_unique<CvActivateF11Wizard>(ui_->shell()));
  ASSERT_TRUE(EnterThrough({Wizard::kActivationPage}));
  Back();
  // The firmware now numbers no disk of the machine.
  da_api_set(DaId::disk_num, 1);
  da_api_set(DaId::disk_bios_num_emu_active, true);
  ASSERT_FALSE(da_api_get(DaId::disk_has_bios_num).As<bool>());
  const int welcome = wizard_->getCurrent();
  EXPECT_THAT(NextWithBox(), testing::HasSubstr("недоступен во время загрузки"));
  EXPECT_EQ(wizard_->getCurrent(), welcome);
  EXPECT_EQ(Contents(machine_.Image(0)), before);
}

// A size typed and taken by Return shows, and is planned as, the same whole cylinders that Tab
// shows.
TEST_F(KeepvaultWizardTest, ASizeTakenByReturnIsPlannedAsTheSizeThatTabShows) {
  constexpr int64_t kCylinderBytes = 255 * 63 * 512;
  MakeDisk(true);
  StartManager();
  ASSERT_TRUE(EnterThrough({Wizard::kChangeOrDeletePage, Wizard::kResizePage}));
  Choose("меньшить");
  ASSERT_TRUE(EnterThrough({Wizard::kShrinkPartitionsPage, Wizard::kSizePage}));
  UiTextField* field = wizard_->sizeSpinner()->spinner()->getField();
  FocusOn(field);
  field->setText(UiString());
  TakeKeys();
  ui_->Type(u"44 Mb");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kSizePage);
  EXPECT_EQ(wizard_->size(), 6 * kCylinderBytes);
  EXPECT_EQ(wizard_->sizeSpinner()->spinner()->getValue(), 6 * kCylinderBytes);
  FocusOn(wizard_->nextButton());
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_EQ(wizard_->size(), 6 * kCylinderBytes);
  EXPECT_THAT(wizard_->summaryText().toUtf8(),
              testing::HasSubstr("уменьшится с 64 Мб до " +
                                 UiString(DaProcessor::FormatSize(6.0 * kCylinderBytes)).toUtf8()));
}

}  // namespace

namespace {

using platform::memory::DiskCounters;
using platform::memory::Transfers;

// The runs that change the Keepvault's partition, each walked to its summary.
enum class Route {
  kCreate,
  kEnlarge,
  kShrink,
  kShrinkMovingNext,
  kDelete,
  kPassword,
  kDeleteService
};

// A fault met on the way from Proceed to the closing message: the n-th read or write from Proceed
// on fails, and so does every one after it; or every flush fails.
struct RunFault {
  Route route;
  Transfers which;
  uint64_t n;
  bool flushes = false;
};

std::string RouteName(Route route) {
  switch (route) {
    case Route::kCreate:
      return "create";
    case Route::kEnlarge:
      return "enlarge";
    case Route::kShrink:
      return "shrink";
    case Route::kShrinkMovingNext:
      return "shrink_moving";
    case Route::kDelete:
      return "delete";
    case Route::kPassword:
      return "password";
    case Route::kDeleteService:
      return "delete_service";
  }
  return "?";
}

std::string FaultName(const testing::TestParamInfo<RunFault>& info) {
  const RunFault& fault = info.param;
  std::string name = RouteName(fault.route) + "_";
  if (fault.flushes) return name + "flushes";
  if (fault.n == 0) return name + "clean";
  return name + (fault.which == Transfers::kReads ? "read" : "write") + std::to_string(fault.n);
}

// A FAT16 volume with files behind the Keepvault, which a shrink that gives it the room moves.
constexpr PartitionEntry kBehind{233472, 65536, 0x0E};
// The maker's service partition behind the data.
constexpr PartitionEntry kService{100352, 65536, 0x0C};

support::FileTree BehindFiles() {
  return {{"photos/a.jpg", support::RandomContent(400000, 8)},
          {"notes.txt", support::RandomContent(9000, 9)}};
}

class KeepvaultRunFaults : public KeepvaultWizardTest,
                           public testing::WithParamInterface<RunFault> {
 protected:
  // The run's questions about failed sectors come as the program's own boxes, as its start-up
  // installs them: without them nobody is asked, and every failed sector ends the run.
  KeepvaultRunFaults() { cvInstallDialogHooks(); }
  ~KeepvaultRunFaults() override { uiSetCorvaneHooks({}); }
  // The data partition, the Keepvault holding a backup of it and, when asked, a partition behind
  // them.
  void MakeVaultDisk(bool behind) {
    std::vector<support::PartitionContent> partitions = {
        {kData, VolumeType::kFat16, DataFiles()},
        {{100352, 131072, kKeepvaultType}, VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}};
    if (behind) partitions.push_back({kBehind, VolumeType::kFat16, BehindFiles()});
    const support::Path image = machine_.scratch().path() / "vault_disk.img";
    support::MakeDisk(image, kDiskBytes, support::TestMachine::kFirstSignature, partitions);
    const support::Path script = machine_.scratch().path() / "vault_backup.xml";
    support::WriteFile(script, TextBytes("<backup><archive><place>0</place></archive>"
                                         "<source letter='C'/></backup>"));
    const support::CommandResult made = support::RunCommand(
        {PROGRAM_FOLDER "/stelvarin-script", "--disk", image.string(), "run", script.string()});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    device_ = &machine_.Attach(image);
    MakeUi();
  }
  // Whether the program that runs scripts checks every archive of the Keepvault.
  testing::AssertionResult ArchivesCheck() {
    const support::Path script = machine_.scratch().path() / "check.xml";
    support::WriteFile(script, TextBytes("<check><archive><place>0</place></archive></check>"));
    const support::CommandResult checked =
        support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk-ro",
                             machine_.Image(0).string(), "run", script.string()});
    if (checked.status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << checked.out << checked.err;
  }
  // The disk and the wizard of the route, on its summary; the text of its success.
  std::string ToSummary(Route route) {
    if (route == Route::kCreate) {
      MakeDisk(false);
      StartManager();
      Next();
      EXPECT_TRUE(EnterThrough({Wizard::kSizePage}));
      TypeSize(u"60 Mb");
      EXPECT_TRUE(EnterThrough({Wizard::kNewPasswordPage}));
      Protect(u"тайна", u"Город?", u"Тверь");
      EXPECT_TRUE(EnterThrough({Wizard::kActivationPage}));
      Choose("Не активировать");
      EXPECT_TRUE(EnterThrough({kSummaryPage}));
      return "Keepvault Corvane успешно создана.";
    }
    if (route == Route::kDeleteService) {
      device_ = &machine_.AddDisk(kDiskBytes,
                                  {{kData, VolumeType::kFat16, DataFiles()},
                                   {kService, VolumeType::kFat32, {}, {"-n", "CORVANE SVC"}}});
      MakeUi();
      StartManager();
      Next();
      EXPECT_EQ(wizard_->getCurrent(), Wizard::kCreatePage);
      Choose("Удаление Зоны");
      EXPECT_TRUE(EnterThrough({kSummaryPage}));
      return "Зона восстановления начальной конфигурации успешно удалена.";
    }
    MakeVaultDisk(route == Route::kShrinkMovingNext);
    if (route == Route::kPassword) {
      StartManager();
      Next();
      EXPECT_TRUE(EnterThrough({Wizard::kResizePage}));
      Choose("Изменение пароля");
      EXPECT_TRUE(EnterThrough({Wizard::kChangePasswordPage}));
      Protect(u"тайна", u"Город?", u"Тверь");
      EXPECT_TRUE(EnterThrough({kSummaryPage}));
      return "Пароль для Keepvault Corvane успешно изменен.";
    }
    if (route == Route::kDelete) {
      Start(std::make_unique<Wizard>(ui_->shell(), Wizard::kNoChoice));
      EXPECT_TRUE(EnterThrough({kSummaryPage}));
      return "Keepvault Corvane успешно удалена.";
    }
    StartManager();
    EXPECT_TRUE(EnterThrough({Wizard::kChangeOrDeletePage, Wizard::kResizePage}));
    if (route == Route::kEnlarge) {
      EXPECT_TRUE(EnterThrough({Wizard::kEnlargePartitionsPage, Wizard::kSizePage, kSummaryPage}));
      return "Keepvault Corvane успешно увеличена.";
    }
    Choose("меньшить");
    EXPECT_TRUE(EnterThrough({Wizard::kShrinkPartitionsPage}));
    for (int tab = 0; tab < 30 && !dynamic_cast<CvDaListView*>(Focused()); ++tab) {
      Press(Key::kTab);
    }
    if (route == Route::kShrinkMovingNext) Press(Key::kDown);
    Press(Key::kSpace);
    EXPECT_TRUE(EnterThrough({Wizard::kSizePage}));
    TypeSize(u"44 Mb");
    EXPECT_TRUE(EnterThrough({kSummaryPage}));
    return "Keepvault Corvane успешно уменьшена.";
  }
  // Proceed, answering each message box with Escape, which a question about a failed transfer
  // takes as Cancel, or such a question with "skip all" where `skip`; their texts, the closing
  // message last. Where `mend`, the disk is mended while each box is shown.
  std::vector<std::string> ProceedThroughBoxes(bool skip = false, bool mend = false) {
    auto texts = std::make_shared<std::vector<std::string>>();
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, skip, mend, texts, weak = std::weak_ptr(step)] {
      UiWindow* shown = ui_->app()->getModalWindow();
      if (!dynamic_cast<CvMessageBox*>(shown)) return;
      if (mend) device_->Repair();
      texts->push_back(TextIn(shown));
      if (texts->size() == 1) Shot("run_first_box");
      if (const auto again = weak.lock()) ui_->WhenIdle(*again);
      for (UiButton* button : AllIn<UiButton>(shown)) {
        if (skip && button->getText().toUtf8() == "Пропустить все") {
          ui_->Click(*button);
          return;
        }
      }
      ui_->Press(Key::kEscape);
    };
    ui_->WhenIdle(*step);
    Next();
    return *texts;
  }
  // A run that was to make the Keepvault says that it made it exactly where the Keepvault stands
  // now, and then what the Keepvault keeps of its password.
  void ExpectCreationToldAsItStands(const std::string& message, const std::string& success) {
    const auto table = DiskTable();
    const bool stands =
        std::ranges::find(table, kKeepvaultType, &PartitionEntry::type) != table.end();
    const bool told_made = message == success || message.starts_with("Keepvault Corvane создана,");
    EXPECT_EQ(stands, told_made) << message << Traced();
    if (!stands) return;
    const auto stored = StoredLine(DaProcessor::KeepvaultLine::kPassword);
    if (stored != Processor::String(u"тайна")) {
      EXPECT_THAT(message, testing::HasSubstr("сохранить пароль")) << message;
    }
    if (message.find("не защищена паролем") != std::string::npos) {
      EXPECT_TRUE(stored && stored->isEmpty()) << message;
    }
  }
};

// The most writes and reads that each route makes from Proceed on when nothing fails; the run
// without faults holds it to them, so that the sweep reaches its every write. Each reading of a
// FAT32 volume's boot sector by the image reads its copy too, to tell a table size that is wrong.
struct RouteTransfers {
  Route route;
  uint64_t writes, reads;
};
constexpr RouteTransfers kRouteTransfers[] = {
    {Route::kCreate, 47, 255},           {Route::kEnlarge, 35, 228}, {Route::kShrink, 43, 235},
    {Route::kShrinkMovingNext, 43, 236}, {Route::kDelete, 1, 136},   {Route::kPassword, 11, 34},
    {Route::kDeleteService, 13, 151},
};
// Every second write and every fifteenth read takes its turn, the last write always; under the
// sanitizers fewer.
constexpr uint64_t kWriteStride = 2 * support::SweepStride(2);
constexpr uint64_t kReadStride = 15 * support::SweepStride(2);

const RouteTransfers& TransfersOf(Route route) {
  return *std::ranges::find(kRouteTransfers, route, &RouteTransfers::route);
}

// fsck.fat -n over a partition of the first disk. Where `cut_allowed`, a volume that is sound but
// for the marks that writes ended midway leave passes too: the dirty bit, the second table behind
// the first, a cluster taken before the entry that was to own it, a free count not brought up to
// date.
testing::AssertionResult FatChecks(const support::TestMachine& machine, const PartitionEntry& entry,
                                   bool cut_allowed) {
  const support::Path volume = machine.scratch().path() / "volume.img";
  support::ExtractPartition(machine.Image(0), entry, volume);
  const support::CommandResult checked = support::RunCommand({"fsck.fat", "-n", volume.string()});
  if (checked.status == 0) return testing::AssertionSuccess();
  std::string complaints;
  std::istringstream lines(checked.out + checked.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("fsck.fat ") || line.starts_with(volume.string()) ||
        line.find("Dirty bit is set") != std::string::npos ||
        line.find("Automatically removing dirty bit") != std::string::npos ||
        line.find("Leaving filesystem unchanged") != std::string::npos ||
        line.find("FATs differ but appear to be intact") != std::string::npos ||
        line.find("Using first FAT") != std::string::npos ||
        (line.starts_with("Reclaimed ") && line.find(" unused cluster") != std::string::npos) ||
        line.starts_with("Free cluster summary wrong") ||
        line.find("Auto-correcting") != std::string::npos || line.empty()) {
      continue;
    }
    complaints += line + '\n';
  }
  if (cut_allowed && checked.status == 1 && complaints.empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << checked.out << checked.err;
}

// Whatever transfer fails from Proceed on, and for ever after, as a disk that breaks down: a failed
// write is told as a failure, a failed read that the run could not do without too; every partition
// left on the disk passes its checker and keeps its files, and the archives of a Keepvault that is
// still there stay readable. A run told as done did what it was asked.
TEST_P(KeepvaultRunFaults, AFailedTransferIsAFailureAndEveryPartitionKeepsItsFiles) {
  const RunFault fault = GetParam();
  const std::string success = ToSummary(fault.route);
  ASSERT_FALSE(HasFailure());
  const DiskCounters start = device_->counters();
  if (fault.flushes) {
    device_->FailFlushes();
  } else if (fault.n > 0) {
    device_->FailTransfer(fault.which, fault.n);
  }
  const std::vector<std::string> boxes = ProceedThroughBoxes();
  const std::string message = boxes.empty() ? "no box" : boxes.back();
  // The question about a failed sector says what failed where.
  for (const std::string& box : boxes) EXPECT_NE(box, "") << testing::PrintToString(boxes);
  device_->Repair();
  const DiskCounters& end = device_->counters();
  const uint64_t writes = end.writes - start.writes;
  const bool write_failed =
      fault.flushes ? end.flushes > start.flushes
                    : fault.which == Transfers::kWrites && fault.n > 0 && writes >= fault.n;
  if (write_failed) {
    EXPECT_THAT(message, testing::Not(testing::HasSubstr(success))) << Traced();
  }
  if (fault.n == 0 && !fault.flushes) {
    EXPECT_EQ(message, success) << Traced();
    EXPECT_LE(writes, TransfersOf(fault.route).writes);
    EXPECT_LE(end.reads - start.reads, TransfersOf(fault.route).reads);
  }
  const bool done = message == success;
  ui_->RunToIdle();
  if (fault.route == Route::kCreate) ExpectCreationToldAsItStands(message, success);
  EXPECT_TRUE(support::SfdiskIsClean(machine_.Image(0)));
  const auto table = DiskTable();
  const auto vault = std::ranges::find(table, kKeepvaultType, &PartitionEntry::type);
  for (const PartitionEntry& entry : table) {
    SCOPED_TRACE(testing::Message()
                 << "partition at " << entry.start << " type " << int(entry.type));
    // Grown into the disk's tail, past what CHS can name, the data partition takes the LBA type.
    if (entry.type == kData.type || (fault.route == Route::kDeleteService && entry.type != 0x0C)) {
      EXPECT_TRUE(
          support::PartitionHolds(machine_.Image(0), entry, VolumeType::kFat16, DataFiles()));
    } else if (entry.type == kBehind.type) {
      EXPECT_TRUE(
          support::PartitionHolds(machine_.Image(0), entry, VolumeType::kFat16, BehindFiles()));
    } else {
      // A Keepvault whose files a run that failed was writing may keep the marks of that.
      const bool written = fault.route == Route::kCreate || fault.route == Route::kPassword;
      EXPECT_TRUE(FatChecks(machine_, entry, written && !done)) << testing::PrintToString(boxes);
    }
  }
  if (fault.route != Route::kCreate && vault != table.end()) {
    EXPECT_TRUE(ArchivesCheck());
  }
  if (!done && fault.route == Route::kPassword) {
    // The old password, which there was none of, or the new one: never a file that opens nothing.
    const auto stored = StoredLine(DaProcessor::KeepvaultLine::kPassword);
    EXPECT_TRUE(!stored || stored->View().empty() || *stored == Processor::String(u"тайна"))
        << (stored ? stored->ToUtf8() : "none");
  }
  if (!done) return;
  switch (fault.route) {
    case Route::kCreate:
    case Route::kEnlarge:
      ASSERT_NE(vault, table.end());
      if (fault.route == Route::kEnlarge) {
        EXPECT_GT(vault->size, 131072u);
      }
      break;
    case Route::kShrink:
    case Route::kShrinkMovingNext:
      ASSERT_NE(vault, table.end());
      EXPECT_LT(vault->size, 131072u);
      if (fault.route == Route::kShrinkMovingNext) {
        EXPECT_LT(table.back().start, kBehind.start) << "the partition behind moved up";
      }
      break;
    case Route::kDelete:
      EXPECT_EQ(vault, table.end());
      break;
    case Route::kPassword:
      EXPECT_EQ(StoredLine(DaProcessor::KeepvaultLine::kPassword), Processor::String(u"тайна"));
      break;
    case Route::kDeleteService:
      ASSERT_EQ(table.size(), 1u);
      EXPECT_GT(table[0].size, kData.size);
      break;
  }
}

// A transfer that fails for ever from the n-th on, whose question is answered with "skip all": the
// run goes on over what it could not read or write, and does not say that it did what it was asked.
class KeepvaultRunSkips : public KeepvaultRunFaults {};

TEST_P(KeepvaultRunSkips, ARunThatPassedOverASectorIsNoSuccess) {
  const RunFault fault = GetParam();
  const std::string success = ToSummary(fault.route);
  ASSERT_FALSE(HasFailure());
  device_->FailTransfer(fault.which, fault.n);
  const std::vector<std::string> boxes = ProceedThroughBoxes(true);
  device_->Repair();
  const bool skipped = std::ranges::any_of(
      boxes, [](const std::string& box) { return box.find(" сектора ") != std::string::npos; });
  if (skipped) {
    EXPECT_NE(boxes.back(), success) << testing::PrintToString(boxes);
    // What was passed over, in the closing message.
    EXPECT_THAT(boxes.back(), testing::HasSubstr("Пропущены секторы"))
        << testing::PrintToString(boxes);
  }
  if (fault.route == Route::kCreate) ExpectCreationToldAsItStands(boxes.back(), success);
  EXPECT_TRUE(support::SfdiskIsClean(machine_.Image(0)));
}

// The disk fails from a transfer on, and reads and writes well again by the time that the user
// cancels at its question, as after a loose cable was pushed back: the closing message tells
// exactly what the Keepvault keeps of its password, never that it may not have been stored.
class KeepvaultCreationMended : public KeepvaultRunFaults {};

TEST_P(KeepvaultCreationMended, TellsExactlyWhatThePasswordFileHolds) {
  const RunFault fault = GetParam();
  const std::string success = ToSummary(fault.route);
  ASSERT_FALSE(HasFailure());
  device_->FailTransfer(fault.which, fault.n);
  const std::vector<std::string> boxes = ProceedThroughBoxes(false, true);
  device_->Repair();
  ASSERT_FALSE(boxes.empty());
  ExpectCreationToldAsItStands(boxes.back(), success);
  EXPECT_THAT(boxes.back(), testing::Not(testing::HasSubstr("возможно"))) << Traced();
}

std::vector<RunFault> RunFaults() {
  std::vector<RunFault> faults;
  for (const auto& [route, writes, reads] : kRouteTransfers) {
    faults.push_back({route, Transfers::kWrites, 0});
    faults.push_back({route, Transfers::kWrites, 0, true});
    for (uint64_t n = 1; n < writes; n += kWriteStride)
      faults.push_back({route, Transfers::kWrites, n});
    faults.push_back({route, Transfers::kWrites, writes});
    for (uint64_t n = 1; n <= reads; n += kReadStride)
      faults.push_back({route, Transfers::kReads, n});
  }
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Runs, KeepvaultRunFaults, testing::ValuesIn(RunFaults()), FaultName);

// Every sixth write and every fifteenth read.
std::vector<RunFault> SkippedFaults() {
  std::vector<RunFault> faults;
  for (const auto& [route, writes, reads] : kRouteTransfers) {
    for (uint64_t n = 1; n <= writes; n += 3 * kWriteStride) {
      faults.push_back({route, Transfers::kWrites, n});
    }
    for (uint64_t n = 1; n <= reads; n += kReadStride) {
      faults.push_back({route, Transfers::kReads, n});
    }
  }
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Runs, KeepvaultRunSkips, testing::ValuesIn(SkippedFaults()), FaultName);

// The creation's every sixth write and every fifteenth read.
std::vector<RunFault> CreationFaults() {
  std::vector<RunFault> faults = SkippedFaults();
  std::erase_if(faults, [](const RunFault& fault) { return fault.route != Route::kCreate; });
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Runs, KeepvaultCreationMended, testing::ValuesIn(CreationFaults()),
                         FaultName);

}  // namespace

namespace {

// A disk whose extended partition's first table links back to itself, with the data partition
// before it and one logical volume in it; the disk's last half is free.
constexpr PartitionEntry kExtended{100352, 40960, 0x05};
constexpr PartitionEntry kLogical{102400, 32768, 0x06};
constexpr uint64_t kEbr = kExtended.start;

class KeepvaultBesideALoopedChain : public KeepvaultWizardTest {
 protected:
  KeepvaultBesideALoopedChain() {
    machine_.AddDisk(kDiskBytes, {{kData, VolumeType::kFat16, DataFiles()},
                                  {kExtended},
                                  {kLogical, VolumeType::kFat16, {}}});
    const Bytes self_link{0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    support::WriteFileRange(machine_.Image(0), kEbr * 512 + 446 + 16, self_link);
    before_ = Contents(machine_.Image(0));
    MakeUi();
  }

  std::string before_;
};

// The Keepvault goes into the free space behind the extended partition: the data keep their files,
// and the broken table is left as it was, loop and all.
TEST_F(KeepvaultBesideALoopedChain, IsMadeInTheFreeSpaceAndTheChainIsLeftAsItWas) {
  StartManager();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), Wizard::kCreatePartitionsPage);
  Shot("looped_partitions");
  ASSERT_TRUE(EnterThrough({Wizard::kSizePage}));
  Shot("looped_size");
  ASSERT_TRUE(EnterThrough({Wizard::kNewPasswordPage, Wizard::kActivationPage}));
  Choose("Не активировать");
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  Shot("looped_summary");
  EXPECT_EQ(Contents(machine_.Image(0)), before_);
  EXPECT_EQ(Proceed(), "Keepvault Corvane успешно создана.") << Traced();
  const std::string after = Contents(machine_.Image(0));
  EXPECT_EQ(Sector(after, kEbr), Sector(before_, kEbr));
  // The primary entries of the master boot record, read here: a checker would follow the loop.
  std::vector<PartitionEntry> primaries;
  for (size_t slot = 0; slot < 4; ++slot) {
    const auto* entry = reinterpret_cast<const uint8_t*>(after.data()) + 446 + 16 * slot;
    const auto le32 = [](const uint8_t* bytes) {
      return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
             uint32_t{bytes[3]} << 24;
    };
    primaries.push_back({le32(entry + 8), le32(entry + 12), entry[4]});
  }
  const auto keepvault = std::ranges::find(primaries, kKeepvaultType, &PartitionEntry::type);
  ASSERT_NE(keepvault, primaries.end()) << testing::PrintToString(primaries);
  EXPECT_GE(keepvault->start, kExtended.start + kExtended.size);
  EXPECT_TRUE(FatIsClean(*keepvault));
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), kData, VolumeType::kFat16, DataFiles()));
}

}  // namespace
