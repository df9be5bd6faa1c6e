#include "app/wizards/check_wizard.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "app/disks/da_browser.h"
#include "app/wizards/backup_file_page.h"
#include "app/wizards/backup_file_preview.h"
#include "app/wizards/backup_place_browser.h"
#include "disks/mount/volume_mount_manager.h"
#include "framework/batch/batch_texts.h"
#include "gui/browser/file_name_field.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/text_field.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/switcher.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/password_page.h"
#include "gui/wizard/wizard_button.h"
#include "imaging/media/volume_format.h"
#include "operations/backup/helpers.h"
#include "operations/backup/keepvault_password.h"
#include "operations/model/regions.h"
#include "runtime/base/scope_exit.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/memory_directory.h"
#include "support/sample_disk.h"
#include "support/scratch.h"
#include "test_images.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using wizards_test::Bocu;
using wizards_test::WriteImage;

constexpr char kPassword[] = "ключ-7";

// The archives of the tests, as files of the first partition.
const support::FileTree& Archives() {
  static const support::FileTree kTree = [] {
    support::Medium medium;
    const auto root = support::OpenDirectory(medium);
    // Larger than the volumes' cache, so that a second check would read the disk again.
    WriteImage(*root, u"good.svb", {.comment = Bocu(u"Рабочий"), .data_bytes = 6 * kMiB});
    WriteImage(*root, u"locked.svb", {.comment = Bocu(u"Закрытый"), .password = kPassword});
    WriteImage(*root, u"bad.svb", {.comment = Bocu(u"Испорченный"), .data_bytes = 1 * kMiB});
    Bytes& bad = medium.files.at(u"bad.svb");
    bad[bad.size() / 2] ^= 0x40;
    medium.files[u"random.svb"] = support::RandomContent(64 * 1024, 5);
    support::FileTree tree;
    for (const auto& [name, bytes] : medium.files) {
      tree[UiString(name).toUtf8()] = bytes;
    }
    return tree;
  }();
  return kTree;
}

// The partitions of the test disk: C: with the archives, and after it what the test adds.
std::vector<support::PartitionContent> Partitions(std::vector<support::PartitionContent> more) {
  std::vector<support::PartitionContent> all = {
      {{2048, 98304, 0x06}, support::VolumeType::kFat16, Archives()}};
  for (auto& partition : more) all.push_back(std::move(partition));
  return all;
}

class CheckWizardTest : public wizards_test::WizardFixture<CvCheckImageWizard> {
 protected:
  // `prepare` runs on the machine before the program opens its disks.
  explicit CheckWizardTest(std::vector<support::PartitionContent> more = {},
                           const std::function<void(support::TestMachine&)>& prepare = {})
      : WizardFixture("check_wizard_") {
    disk_ = &machine_.AddDisk(64 * kMiB, Partitions(std::move(more)));
    if (prepare) prepare(machine_);
    OpenUi(true);
  }

  // The runs of the check, each of which traces its summary once.
  static int Checks() { return wizards_test::TraceRecorder::Count("<bold>Проверка архива</bold>"); }
  // From the welcome page to the summary of the archive at `path`.
  void ToSummary(std::u16string_view path) {
    Start();
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    Choose(path);
    Press(Key::kEnter);
  }
  // Proceed, and the closing message's text; the reads of the disk that the run made.
  std::string Proceed(uint64_t* reads = nullptr) {
    const uint64_t before = disk_->counters().reads;
    std::string closing = WizardFixture::Proceed();
    if (reads) *reads = disk_->counters().reads - before;
    return closing;
  }

  wizards_test::TraceRecorder traced_;
  support::TestMachine::Device* disk_ = nullptr;
};

TEST_F(CheckWizardTest, AGoodArchiveChecksOnceEvenAfterBackAndNextOverTheSummary) {
  Start();
  EXPECT_EQ(wizard_->getCurrent(), CvCheckSubwizard::kWelcomePage);
  Shot("welcome");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"C:\\good.svb");
  Shot("archive");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_THAT(wizard_->summaryText().toUtf8(), testing::HasSubstr("C:\\good.svb"));
  Shot("summary");
  // Back to the archive, and on again over the summary.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  // Turning the batch back to its mark before each pass leaves one check in it.
  EXPECT_EQ(wizard_->batchStatement()->CountStages(), 1u);
  uint64_t reads = 0;
  EXPECT_EQ(Proceed(&reads), "Проверка архива выполнена успешно.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  EXPECT_EQ(Checks(), 1) << wizards_test::TraceRecorder::text();

  // A wizard that goes straight through reads the disk as much: the archive was read once.
  CloseWizard();
  ToSummary(u"C:\\good.svb");
  uint64_t straight = 0;
  EXPECT_EQ(Proceed(&straight), "Проверка архива выполнена успешно.");
  EXPECT_EQ(Checks(), 2);
  EXPECT_GT(straight, 0u);
  EXPECT_LT(reads, straight + straight / 2) << reads << " reads against " << straight;
}

// Enter held on a name already looked up, its release coming once the field has done what it does
// meanwhile: Next stays on and takes the release.
TEST_F(CheckWizardTest, EnterHeldOnAnArchiveNameAlreadyLookedUpActsAsNext) {
  Start();
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  Choose(u"C:\\good.svb");
  ASSERT_TRUE(wizard_->nextButton()->isEnabled());
  auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  CvFileNameField* field = page->selector()->nameField();
  ASSERT_FALSE(field->isPending());
  TakeKeys();
  ui_->KeyDown(Key::kEnter);
  // The release comes only after both the look-up's delay and the one after which a text still
  // waiting gets a stand-in item.
  ui_->clock().Advance(std::chrono::milliseconds(CvFileNameField::kProvisionalDelay + 100));
  ui_->RunToIdle();
  ui_->KeyUp(Key::kEnter);
  Settle();
  EXPECT_EQ(wizard_->getCurrent(), kSummaryPage);
}

TEST_F(CheckWizardTest, AFlippedByteEndsWithTheDamageMessage) {
  // The run's messages come as the program's own boxes, through the messenger that the wizard's
  // work takes when it is made.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ToSummary(u"C:\\bad.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  std::vector<std::string> titles;
  const std::vector<std::string> boxes =
      EnterAnsweringBoxes(Key::kEnter, "damage_", nullptr, &titles);
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  // The box names the archive and where the damage lies, in the very words of the log's line,
  // which the script prints.
  const std::string& log = wizards_test::TraceRecorder::text();
  const size_t line = log.find("Архив C:\\bad.svb поврежден или неполон: ");
  ASSERT_NE(line, std::string::npos) << log;
  const std::string said = log.substr(line, log.find('\n', line) - line);
  EXPECT_THAT(said, testing::HasSubstr("в точке 1"));
  EXPECT_EQ(boxes[0], "Архив поврежден\n\n" + said + "\n");
  EXPECT_EQ(titles[0], "Ошибка");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  EXPECT_EQ(disk_->counters().writes, 0u);
}

// The disk stops giving its sectors in the middle of the check: nothing is offered to be passed
// over, which would check zeros, and the check fails; a read that fails once is made again.
TEST_F(CheckWizardTest, ADiskThatStopsReadingFailsTheCheckWithoutAQuestion) {
  for (const uint64_t times : {uint64_t{1}, support::TestMachine::Device::kForever}) {
    SCOPED_TRACE(times);
    CloseWizard();
    ToSummary(u"C:\\good.svb");
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
    disk_->FailTransfer(platform::memory::Transfers::kReads, 40, times);
    const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "unreadable_");
    disk_->Repair();
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    if (times == 1) {
      EXPECT_THAT(boxes[0], testing::HasSubstr("Проверка архива выполнена успешно."));
      EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
    } else {
      EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("успешно")));
      EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
    }
  }
}

// D:\z.svb, on a second disk, holds the image of a FAT16 disk made while the first sector of
// plan.txt failed: the check finds the archive sound and names the file whose bytes are zeros, as
// the backup named them.
class ZeroedCheckTest : public CheckWizardTest {
 protected:
  ZeroedCheckTest()
      : CheckWizardTest({}, [](support::TestMachine& machine) { AttachZeroedArchive(machine); }) {}

  static void AttachZeroedArchive(support::TestMachine& machine) {
    const support::Path folder = machine.scratch().path();
    const support::Path source = folder / "source.img";
    const support::Path archives = folder / "archives.img";
    support::MakeDisk(source, 17 * kMiB, 0x5EED3002,
                      {{{2048, 16 * kMiB / 512, 0x06},
                        support::VolumeType::kFat16,
                        {{"plan.txt", Bytes(4096, 0x5A)}}}});
    support::MakeDisk(archives, 40 * kMiB, 0x5EED3001,
                      {{{2048, 36 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}}});
    const support::CommandResult made = wizards_test::BackUpOverAFailingSector(archives, source);
    ASSERT_EQ(made.status, 1) << made.err;
    machine.Attach(archives, support::TestMachine::Access::kReadOnly);
  }
};

TEST_F(ZeroedCheckTest, TheClosingBoxNamesTheFileThatHoldsTheBackupsZeros) {
  ToSummary(u"D:\\z.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEscape, "zeroed_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::StartsWith("Проверка архива выполнена успешно.\n\n"
                                            "При создании копии 1 не удалось прочитать часть "
                                            "секторов: вместо их данных в ней нули в файлах:\n"))
      << boxes[0];
  EXPECT_THAT(boxes[0], testing::HasSubstr("'D:\\plan.txt': байты 0–511")) << boxes[0];
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
}

// D:\\c.svb, on a second disk, holds points of a FAT16 disk, each in a file of its own: two, the
// second file cut short, or three, the second file deleted. The closing box names the archive, the
// file and the points that it costs, as the script's check does.
struct SetDamage {
  const char* name;
  bool middle_deleted;
  std::vector<std::string> lines;
};

std::ostream& operator<<(std::ostream& stream, const SetDamage& damage) {
  return stream << damage.name;
}

class DamagedSetCheckTest : public CheckWizardTest, public testing::WithParamInterface<SetDamage> {
 protected:
  DamagedSetCheckTest()
      : CheckWizardTest({}, [](support::TestMachine& machine) { AttachDamagedSet(machine); }) {}

  static void AttachDamagedSet(support::TestMachine& machine) {
    const bool middle_deleted = GetParam().middle_deleted;
    const support::Path folder = machine.scratch().path();
    const support::Path source = folder / "source.img";
    const support::Path archives = folder / "archives.img";
    support::PartitionContent volume = {{2048, 16 * kMiB / 512, 0x06},
                                        support::VolumeType::kFat16,
                                        {{"plan.txt", support::RandomContent(300 * 1024, 4)}}};
    support::MakeDisk(source, 17 * kMiB, 0x5EED3002, {volume});
    support::MakeDisk(archives, 40 * kMiB, 0x5EED3001,
                      {{{2048, 36 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}}});
    for (int point = 0; point < (middle_deleted ? 3 : 2); ++point) {
      if (point > 0) {
        support::AddFilesToPartition(
            source, volume,
            {{"p" + std::to_string(point), support::RandomContent(100 * 1024, 5 + point)}});
      }
      const support::CommandResult made = wizards_test::RunScriptProgram(
          folder / "point.xml",
          std::string("<backup><archive><file>C:\\c.svb</file></archive><source disk='2'/>") +
              (point ? "<options incremental='true'/>" : "") + "</backup>",
          {"--disk", archives, "--disk-ro", source});
      ASSERT_EQ(made.status, 0) << made.err;
    }
    const std::string archive_volume = archives.string() + "@@1M";
    if (middle_deleted) {
      ASSERT_EQ(support::RunCommand({"mdel", "-i", archive_volume, "::c2.svb"}).status, 0);
    } else {
      const support::Path last = folder / "c2.svb";
      ASSERT_EQ(support::RunCommand({"mcopy", "-i", archive_volume, "::c2.svb", last}).status, 0);
      std::filesystem::resize_file(last, std::filesystem::file_size(last) / 2);
      ASSERT_EQ(support::RunCommand({"mcopy", "-o", "-i", archive_volume, last, "::c2.svb"}).status,
                0);
    }
    machine.Attach(archives, support::TestMachine::Access::kReadOnly);
  }
};

TEST_P(DamagedSetCheckTest, TheClosingBoxNamesTheFileAndThePointsThatItCosts) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ToSummary(u"D:\\c.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, GetParam().name);
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::StartsWith("Архив поврежден\n\n")) << boxes[0];
  for (const std::string& line : GetParam().lines) {
    EXPECT_THAT(boxes[0], testing::HasSubstr(line)) << boxes[0];
  }
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

INSTANTIATE_TEST_SUITE_P(
    , DamagedSetCheckTest,
    testing::Values(SetDamage{"cut_",
                              false,
                              {"Архив D:\\c.svb поврежден или неполон: копии, начиная с копии 2, "
                               "прочитать нельзя",
                               "Конец архива не найден в томе c2.svb"}},
                    SetDamage{"missing_",
                              true,
                              {"Архив D:\\c.svb поврежден или неполон: 0x40011 (Том архива c2.svb "
                               "не найден.)",
                               "\nКопию 2 архива D:\\c.svb восстановить нельзя: Том архива c2.svb "
                               "не найден."}}),
    [](const testing::TestParamInfo<SetDamage>& info) {
      return std::string(info.param.name).substr(0, std::string(info.param.name).size() - 1);
    });

TEST_F(CheckWizardTest, AFileOfRandomBytesIsRefusedOnTheArchivePage) {
  Start();
  Press(Key::kEnter);
  Choose(u"C:\\random.svb");
  std::string refusal;
  AnswerBox(&refusal);
  Press(Key::kEnter);
  EXPECT_EQ(refusal,
            "Выбранный файл либо не является архивом Corvane\u00A0Stelvarin\u00A0Davu, либо "
            "поврежден. Выберите другой файл.");
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_EQ(Checks(), 0);
}

TEST_F(CheckWizardTest, AProtectedArchiveAsksAndRefusesAPasswordWrongInItsLastCharacter) {
  ToSummary(u"C:\\locked.svb");
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  Shot("password");
  const std::u16string right = UiString::fromUtf8(kPassword).view().data();
  std::u16string wrong = right;
  wrong.back() = u'8';
  ui_->Type(wrong);
  Settle();
  std::string refusal;
  AnswerBox(&refusal);
  Press(Key::kEnter);
  EXPECT_EQ(refusal, "Пароль не совподает. Введите правильный пароль.");
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);

  page->passwordField()->setText(UiString());
  ui_->Type(right);
  Settle();
  EXPECT_EQ(NextAndProceed(), "Проверка архива выполнена успешно.");
}

TEST_F(CheckWizardTest, TheArchivePageOffersTheLastFileChosen) {
  ToSummary(u"C:\\good.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  CloseWizard();
  Start();
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  auto* page = dynamic_cast<CvBackupFilePage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  CvFileNameField* field = page->selector()->nameField();
  for (int turn = 0; turn < 2000 && (field->isPending() || field->isResolving()); ++turn) {
    ThreadSleep(1);
    ui_->RunToIdle();
  }
  Settle();
  EXPECT_EQ(wizard_->fileBrowser()->getCurrentPath().toUtf8(), "C:\\good.svb");
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
}

// A Keepvault behind C: that holds the volume files `tree`.
support::PartitionContent Keepvault(support::FileTree tree) {
  return {
      {100352, 30720, 0xBC}, support::VolumeType::kFat16, std::move(tree), {"-n", "CORVANE KV"}};
}

support::FileTree VaultOf(const std::string& archive, const Bytes* password = nullptr) {
  support::FileTree tree;
  if (!archive.empty()) tree["AAA.SVB"] = Archives().at(archive);
  if (password) tree[UiString(DaProcessor::KeepvaultPasswordFileName).toUtf8()] = *password;
  return tree;
}

class CheckKeepvaultTest : public CheckWizardTest {
 protected:
  explicit CheckKeepvaultTest(support::FileTree vault) : CheckWizardTest({Keepvault(vault)}) {}

  // The Keepvault as the archive page lists it beside the drives, made the browser's choice, and
  // Next.
  void ChooseKeepvault() {
    Start();
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    ChoosePlace();
    Shot("keepvault");
  }
};

class CheckGoodKeepvault : public CheckKeepvaultTest {
 protected:
  CheckGoodKeepvault() : CheckKeepvaultTest(VaultOf("good.svb")) {}
};

TEST_F(CheckGoodKeepvault, TheKeepvaultWithoutPasswordIsCheckedWithItsOwnMessage) {
  ChooseKeepvault();
  EXPECT_EQ(NextAndProceed(), "Проверка архива прошла успешно.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  EXPECT_EQ(Checks(), 1);
}

class CheckDamagedKeepvault : public CheckKeepvaultTest {
 protected:
  CheckDamagedKeepvault() : CheckKeepvaultTest(VaultOf("bad.svb")) {}
};

TEST_F(CheckDamagedKeepvault, ADamagedArchiveInTheKeepvaultEndsWithTheKeepvaultsFailure) {
  ChooseKeepvault();
  EXPECT_EQ(NextAndProceed(), "Не удалось открыть архив в Keepvault.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

class CheckEmptyKeepvault : public CheckKeepvaultTest {
 protected:
  CheckEmptyKeepvault() : CheckKeepvaultTest(VaultOf("")) {}
};

TEST_F(CheckEmptyKeepvault, AKeepvaultWithoutArchivesIsRefusedOnTheArchivePage) {
  ChooseKeepvault();
  std::string refusal;
  AnswerBox(&refusal);
  Press(Key::kEnter);
  EXPECT_EQ(refusal, "Keepvault не содержит архивных файлов.");
  EXPECT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_EQ(Checks(), 0);
}

class CheckProtectedKeepvault : public CheckKeepvaultTest {
 protected:
  CheckProtectedKeepvault() : CheckKeepvaultTest(VaultOf("good.svb", &password_)) {}
  inline static const Bytes password_ = wizards_test::KeepvaultPasswordFile(u"хранилище");
};

TEST_F(CheckProtectedKeepvault, TheProtectedKeepvaultAsksForItsPasswordOnItsOwnPage) {
  ChooseKeepvault();
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), CvCheckSubwizard::kKeepvaultPasswordPage);
  Shot("keepvault_password");
  auto* page = dynamic_cast<CvPasswordPage*>(wizard_->currentPage());
  ASSERT_NE(page, nullptr);
  // The letters go into the password field, not to the buttons' hot keys ("Н" is Back's).
  EXPECT_EQ(Focused(), page->passwordField());
  ui_->Type(u"хранилищ");
  Settle();
  std::string refusal;
  AnswerBox(&refusal);
  Press(Key::kEnter);
  EXPECT_EQ(refusal, "Пароль не совподает. Введите правильный пароль.");
  ASSERT_EQ(wizard_->getCurrent(), CvCheckSubwizard::kKeepvaultPasswordPage);
  page->passwordField()->setText(UiString());
  ui_->Type(u"хранилище");
  Settle();
  EXPECT_EQ(NextAndProceed(), "Проверка архива прошла успешно.");
}

// Archives that the script program backed up into a Keepvault from a second disk: each text is
// what a backup script holds besides the archive's place. `flipped` names the one of them, from 1,
// whose volume gets one byte changed before the disks are attached.
class ScriptedKeepvaultCheckTest : public wizards_test::WizardFixture<CvCheckImageWizard> {
 public:
  static constexpr char kOptions[] =
      "<options backup_corvane_svc='true' fast_incremental='false'/>";
  static constexpr char kImage[] = "<source disk='2'/>";
  static constexpr char kFiles[] = "<files><include>D:\\docs</include></files>";

 protected:
  ScriptedKeepvaultCheckTest(const std::vector<std::string>& backups, size_t flipped = 0,
                             const support::FileTree& vault_files = {})
      : WizardFixture("check_wizard_scripted_") {
    const support::Path archives = scratch_ / "archives.img";
    const support::Path source = scratch_ / "source.img";
    support::MakeDisk(archives, 97 * kMiB, 0x5EED2301,
                      {{{2048, 64 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}},
                       {{2048 + 64 * kMiB / 512, 32 * kMiB / 512, 0xBC},
                        support::VolumeType::kFat16,
                        vault_files,
                        {"-n", "CORVANE KV"}}});
    support::MakeDisk(
        source, 17 * kMiB, 0x5EED2302,
        {{{2048, 16 * kMiB / 512, 0x06},
          support::VolumeType::kFat16,
          // Bytes that do not repeat: a bit changed in their stored form changes what they
          // inflate to, where in a run of one byte a match from one place back reads as one
          // from two, and the check rightly finds the archive's bytes sound.
          {{"readme.txt", Bytes(1200, 0x41)},
           {"docs/plan.txt", support::RandomContent(70000, 0x5EED2303)}}}});
    const support::Path script = scratch_ / "backup.xml";
    for (const std::string& backup : backups) {
      support::WriteFile(script,
                         TextBytes("<backup><archive><place>0</place>" + backup + "</backup>"));
      const support::CommandResult made =
          support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives, "--disk-ro",
                               source, "run", script});
      EXPECT_EQ(made.status, 0) << made.err;
    }
    if (flipped) FlipAByteOf(archives, flipped - 1);
    machine_.Attach(archives);
    machine_.Attach(source);
    OpenUi(true);
  }

  // The Keepvault's volumes are named in the order of their archives.
  static void FlipAByteOf(const support::Path& disk, size_t archive) {
    const support::PartitionEntry partition = support::ReadPartitionTable(disk).at(1);
    const support::Path volume = disk.parent_path() / "vault.img";
    const support::Path file = disk.parent_path() / "volume.svb";
    support::ExtractPartition(disk, partition, volume);
    std::vector<std::string> names;
    std::istringstream listing(support::OutputOf({"mdir", "-b", "-i", volume, "::"}));
    for (std::string line; std::getline(listing, line);) {
      if (line.size() > 4 && line.ends_with(".SVB")) names.push_back(line.substr(3));
    }
    std::ranges::sort(names);
    ASSERT_LT(archive, names.size());
    support::OutputOf({"mcopy", "-n", "-i", volume, "::" + names[archive], file});
    Bytes bytes = support::ReadFile(file);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x40;
    support::WriteFile(file, bytes);
    support::OutputOf({"mcopy", "-o", "-i", volume, file, "::" + names[archive]});
    support::ReplacePartition(disk, partition, volume);
  }

  // From the welcome page, the Keepvault chosen, Next.
  void LeaveTheArchivePageWithTheKeepvault() {
    Start();
    Press(Key::kEnter);
    ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
    ChoosePlace();
    Press(Key::kEnter);
  }
  static int Checks() { return wizards_test::TraceRecorder::Count("<bold>Проверка архива</bold>"); }

  support::ScratchDir scratch_;
  wizards_test::TraceRecorder traced_;
};

std::string Protected(const std::string& password, const char* source) {
  return "<password>" + password + "</password></archive>" + ScriptedKeepvaultCheckTest::kOptions +
         source;
}

class ProtectedKeepvaultArchive : public ScriptedKeepvaultCheckTest {
 protected:
  explicit ProtectedKeepvaultArchive(size_t flipped = 0)
      : ScriptedKeepvaultCheckTest({Protected("тайна-7", kImage)}, flipped) {}
};

TEST_F(ProtectedKeepvaultArchive, ItsPasswordIsAskedAndItIsChecked) {
  LeaveTheArchivePageWithTheKeepvault();
  // The Keepvault that holds only an archive with a password of its own is no empty one.
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  Shot("protected_archive_password");
  for (const char16_t* wrong : {u"", u"тайна-8"}) {
    SetPassword(wrong);
    EXPECT_EQ(EnterWithBox("protected_archive_wrong"),
              "Пароль не совподает. Введите правильный пароль.");
    ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  }
  SetPassword(u"тайна-7");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("protected_archive_summary");
  EXPECT_EQ(wizard_->archive()->GetPassword(), Processor::String(u"тайна-7"));
  // Back to the password shows it; back to the archive forgets it.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  EXPECT_EQ(PasswordText(), "тайна-7");
  Back();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePage);
  EXPECT_EQ(wizard_->archive()->GetPassword(), Processor::String());
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  EXPECT_EQ(PasswordText(), "");
  SetPassword(u"тайна-7");
  EXPECT_EQ(NextAndProceed(), "Проверка архива прошла успешно.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(wizards_test::TraceRecorder::Count("защищен паролем и не будет проверен"), 0)
      << wizards_test::TraceRecorder::text();
}

class DamagedProtectedKeepvaultArchive : public ProtectedKeepvaultArchive {
 protected:
  DamagedProtectedKeepvaultArchive() : ProtectedKeepvaultArchive(1) {}
};

TEST_F(DamagedProtectedKeepvaultArchive, AFlippedByteFailsTheCheck) {
  LeaveTheArchivePageWithTheKeepvault();
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  SetPassword(u"тайна-7");
  EXPECT_EQ(NextAndProceed(), "Не удалось открыть архив в Keepvault.");
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

// The Keepvault's own password, then an image without one and one with a password of its own.
class ProtectedKeepvaultWithTwoArchives : public ScriptedKeepvaultCheckTest {
 protected:
  static constexpr char16_t kVaultSecret[] = u"сезам-5";
  ProtectedKeepvaultWithTwoArchives()
      : ScriptedKeepvaultCheckTest(
            {std::string("</archive>") + kOptions + kImage, Protected("тайна-7", kImage)}, 0,
            wizards_test::ProtectedKeepvaultFiles(kVaultSecret)) {}
};

TEST_F(ProtectedKeepvaultWithTwoArchives, EachPasswordPageKeepsItsOwnPassword) {
  LeaveTheArchivePageWithTheKeepvault();
  ASSERT_EQ(wizard_->getCurrent(), CvCheckSubwizard::kKeepvaultPasswordPage);
  SetPassword(kVaultSecret);
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  EXPECT_EQ(PasswordText(), "");
  // The Keepvault's password opens no archive of its own.
  SetPassword(kVaultSecret);
  EXPECT_EQ(EnterWithBox(), "Пароль не совподает. Введите правильный пароль.");
  SetPassword(u"тайна-7");
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Back();
  EXPECT_EQ(PasswordText(), "тайна-7");
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvCheckSubwizard::kKeepvaultPasswordPage);
  EXPECT_EQ(PasswordText(), UiString(kVaultSecret).toUtf8());
  Press(Key::kEnter);
  ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
  EXPECT_EQ(PasswordText(), "тайна-7");
  EXPECT_EQ(NextAndProceed(), "Проверка архива прошла успешно.");
  EXPECT_EQ(wizards_test::TraceRecorder::Count("защищен паролем и не будет проверен"), 0)
      << wizards_test::TraceRecorder::text();
}

// An image without a password and, made after it, two with passwords of their own.
class KeepvaultOfMixedArchives : public ScriptedKeepvaultCheckTest {
 protected:
  KeepvaultOfMixedArchives()
      : ScriptedKeepvaultCheckTest({std::string("</archive>") + kOptions + kImage,
                                    Protected("тайна-7", kImage), Protected("тайна-8", kImage)}) {}
};

// No password, or one that opens only some of the archives, is taken; but the check of what it
// leaves shut fails, and says which those are.
TEST_F(KeepvaultOfMixedArchives, TheArchivesThatThePasswordLeavesShutFailTheCheckByName) {
  struct Case {
    const char16_t* password;
    const char* closing;
  };
  for (const Case& test : {
           Case{u"",
                "Архивы, защищенные паролем, не проверены, так как пароль не указан: "
                "AAB.SVB, AAC.SVB."},
           Case{u"тайна-7",
                "Архивы, к которым не подходит указанный пароль, не проверены: AAC.SVB."},
       }) {
    SCOPED_TRACE(UiString(test.password).toUtf8());
    LeaveTheArchivePageWithTheKeepvault();
    ASSERT_EQ(wizard_->getCurrent(), kArchivePasswordPage);
    SetPassword(test.password);
    const std::string closing = NextAndProceed();
    EXPECT_THAT(closing, testing::StartsWith("Не удалось открыть архив в Keepvault."));
    EXPECT_THAT(closing, testing::HasSubstr(test.closing));
    EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  }
}

// An image and an archive of files side by side: both are checked, and a byte changed in either
// fails the check.
class KeepvaultOfBothKinds : public ScriptedKeepvaultCheckTest,
                             public testing::WithParamInterface<size_t> {
 protected:
  KeepvaultOfBothKinds()
      : ScriptedKeepvaultCheckTest({std::string("</archive>") + kOptions + kImage,
                                    std::string("</archive>") + kOptions + kFiles},
                                   GetParam()) {}
};

TEST_P(KeepvaultOfBothKinds, BothArchivesAreChecked) {
  LeaveTheArchivePageWithTheKeepvault();
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const std::string closing = Proceed();
  if (GetParam() == 0) {
    EXPECT_EQ(wizards_test::TraceRecorder::Count(
                  "Проверка файлового архива, расположенного в Keepvault Corvane, начата."),
              1)
        << wizards_test::TraceRecorder::text();
    EXPECT_EQ(closing, "Проверка архива прошла успешно.");
    EXPECT_EQ(wizard_->lastRunResult(), RUN_DONE);
  } else {
    EXPECT_EQ(closing, "Не удалось открыть архив в Keepvault.");
    EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
  }
}

// Sound, then the first volume of the Keepvault changed, then the second.
INSTANTIATE_TEST_SUITE_P(SoundOrOneFlipped, KeepvaultOfBothKinds, testing::Values(0, 1, 2));

// The page as a backup names its new archive, in a bare wizard over the drives.
TEST_F(CheckWizardTest, ANewNameWithoutExtensionGetsTheArchives) {
  ASSERT_TRUE(app().openLocalComputer(0));
  ui_->Show();
  std::unique_ptr<i_dir> letters =
      disks::mount_manager_root()->CreateObject(EntryKind::kNameSpaceRoot);
  const auto files = CvFileBrowser::create(std::move(letters), ui_->app());
  auto bare = std::make_unique<CvWizardDialog>(
      ui_->shell(), u"Мастер", nullptr, nullptr, nullptr, UiString(), UiString(), 0,
      WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL, UiRectangle{10, 10, 600, 460});
  CvWizardPageRecord record;
  record.id = 0;
  CvBackupFilePage::initRecord(record, files, SELECTOR_TYPE_FILTER | SELECTOR_PREVIEW);
  bare->addPage(record);
  CvWizardPageRecord last;
  last.id = 1;
  last.kind = PAGE_KIND_CLASS;
  last.pageClass = &CvWizardPage::metaClass;
  bare->addPage(last);
  bare->create();
  bare->show(PLACEMENT_SCREEN);
  bare->setFocus();
  Settle();
  auto* page = dynamic_cast<CvBackupFilePage*>(bare->currentPage());
  ASSERT_NE(page, nullptr);
  CvFileNameField* field = page->selector()->nameField();
  ui_->Click(*field->getField());
  wizards_test::TypeName(*ui_, *field, u"C:\\новый");
  Settle();
  ui_->Click(*bare->nextButton());
  Settle();
  EXPECT_EQ(bare->getCurrent(), 1);
  EXPECT_EQ(files->getCurrentPath().toUtf8(), "C:\\новый.svb");
  EXPECT_EQ(
      ui_->app()->getRegistry()->readStringEntry(u"SETTINGS", u"LastFile", UiString()).toUtf8(),
      "C:\\новый.svb");
  bare->destroy();
}

}  // namespace

namespace {

// The archive page alone in a bare wizard over the drive letters, as a backup wizard shows it,
// with a second partition D: beside C:.
class BareArchivePage : public CheckWizardTest {
 protected:
  BareArchivePage()
      : CheckWizardTest({{{100352, 30720, 0x06}, support::VolumeType::kFat16, Folders()}},
                        &AddSplitArchive) {}
  // With `d` for D: in place of the FAT folders.
  explicit BareArchivePage(support::PartitionContent d) : CheckWizardTest({std::move(d)}) {}
  ~BareArchivePage() override {
    if (bare_) bare_->destroy();
  }

  // On D:, a folder of one archive among things that are none, and a folder without archives.
  static support::FileTree Folders() {
    return {{"pick/ARCHIVE.SVB", Bytes(512, 1)},
            {"pick/note.txt", Bytes(16, 2)},
            {"pick/folder.svb/keep.txt", Bytes(4, 3)},
            {"empty/keep.txt", Bytes(4, 4)}};
  }
  // On D:, in split\\, the two volumes of one archive's set, set.svb and set2.svb; the second was
  // written last, as a split backup writes them.
  // The fixture is not made yet: only the machine is there.
  static void AddSplitArchive(support::TestMachine& machine) {
    const support::Path folder = machine.scratch().path() / "split";
    std::filesystem::create_directory(folder);
    for (const uint32_t number : {1u, 2u}) {
      const backupmedia::VolumeHeader header{
          .magic = backupmedia::VolumeHeader::kFormatA, .set_identifier = 0x5E7, .number = number};
      Bytes volume(4096, 0x33);
      std::memcpy(volume.data(), &header, sizeof header);
      const support::Path file = folder / (number == 1 ? "set.svb" : "set2.svb");
      support::WriteFile(file, volume);
      std::filesystem::last_write_time(
          file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(number));
    }
    const std::string volume = machine.Image(0).string() + "@@" + std::to_string(100352 * 512);
    support::OutputOf({"mmd", "-i", volume, "::/split"});
    support::OutputOf({"mcopy", "-m", "-i", volume, (folder / "set.svb").string(),
                       (folder / "set2.svb").string(), "::/split/"});
  }
  void Show(uint32_t options, CvDaBrowser* sources = nullptr) {
    ui_->Show();
    files_ = CvFileBrowser::create(
        disks::mount_manager_root()->CreateObject(EntryKind::kNameSpaceRoot), ui_->app());
    bare_ = std::make_unique<CvWizardDialog>(
        ui_->shell(), u"Мастер", nullptr, nullptr, nullptr, UiString(), UiString(), 0,
        WIZARD_BACK | WIZARD_NEXT | WIZARD_CANCEL, UiRectangle{10, 10, 600, 460});
    CvWizardPageRecord record;
    record.id = 0;
    CvBackupFilePage::initRecord(record, files_, SELECTOR_TYPE_FILTER | SELECTOR_PREVIEW | options,
                                 sources);
    bare_->addPage(record);
    CvWizardPageRecord last;
    last.id = 1;
    last.kind = PAGE_KIND_CLASS;
    last.pageClass = &CvWizardPage::metaClass;
    bare_->addPage(last);
    bare_->create();
    bare_->show(PLACEMENT_SCREEN);
    bare_->setFocus();
    Settle();
  }
  CvBackupFilePage* Page() { return dynamic_cast<CvBackupFilePage*>(bare_->currentPage()); }
  // Types the name into the page's field and waits until the field has found it.
  void Type(std::u16string_view name) {
    CvFileNameField* field = Page()->selector()->nameField();
    ui_->Click(*field->getField());
    wizards_test::TypeName(*ui_, *field, name);
    Settle();
  }
  // Next, answering a box that it may show; the box's text, or "no box".
  std::string Next() {
    std::string box = "no box";
    ui_->WhenIdle([this, &box] {
      if (auto* shown = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
        box = wizards_test::TextIn(shown);
        ui_->Press(Key::kEnter);
      }
    });
    ui_->Click(*bare_->nextButton());
    Settle();
    return box;
  }

  Processor::AutoRef<CvFileBrowser> files_;
  std::unique_ptr<CvWizardDialog> bare_;
};

TEST_F(BareArchivePage, AnArchiveOfTheFolderShownIsOfferedAndNothingElse) {
  // As a wizard's start does, which mounts the drives.
  ASSERT_TRUE(app().openLocalComputer(0));
  Settle();
  // The page looks in the folder that it shows first: the one of the last file, which is gone.
  ui_->app()->getRegistry()->writeStringEntry(u"SETTINGS", u"LastFile", u"D:\\pick\\gone.svb");
  Show(CvBackupFilePage::FIND_DEFAULT_FILE);
  // The extension in any case; neither the folder named like an archive nor the other file.
  EXPECT_EQ(files_->getCurrentPath().lower().toUtf8(), "d:\\pick\\archive.svb");
}

// The volume of a set that was written last is no archive to add to: the set's own name is
// offered, by which it opens.
TEST_F(BareArchivePage, ASplitArchiveIsOfferedByItsFirstVolumeNotByItsLast) {
  ASSERT_TRUE(app().openLocalComputer(0));
  Settle();
  ui_->app()->getRegistry()->writeStringEntry(u"SETTINGS", u"LastFile", u"D:\\split\\gone.svb");
  Show(CvBackupFilePage::FIND_DEFAULT_FILE);
  EXPECT_EQ(files_->getCurrentPath().lower().toUtf8(), "d:\\split\\set.svb");
}

// The last file chosen was a later volume of a set, which has grown since: the set's own name is
// offered again, and not the volume that is now one of its middle ones.
TEST_F(BareArchivePage, ALastFileThatIsALaterVolumeIsOfferedByItsSetsName) {
  ASSERT_TRUE(app().openLocalComputer(0));
  Settle();
  ui_->app()->getRegistry()->writeStringEntry(u"SETTINGS", u"LastFile", u"D:\\split\\set2.svb");
  Show(CvBackupFilePage::SELECT_LAST_FILE);
  EXPECT_EQ(files_->getCurrentPath().lower().toUtf8(), "d:\\split\\set.svb");
}

TEST_F(BareArchivePage, AFolderWithoutArchivesLeavesTheChoiceToTheUser) {
  ASSERT_TRUE(app().openLocalComputer(0));
  Settle();
  ui_->app()->getRegistry()->writeStringEntry(u"SETTINGS", u"LastFile", u"D:\\empty\\x.svb");
  Show(CvBackupFilePage::FIND_DEFAULT_FILE);
  ASSERT_NE(files_->getFolder(), nullptr);
  EXPECT_EQ(files_->getFolder()->getPath().lower().toUtf8(), "d:\\empty\\");
  // Nothing is chosen for the user.
  EXPECT_EQ(files_->getCurrent(), nullptr);
}

// Archives on an ext2 D: whose names and folders hold what only quotes can show, by the path that
// shows them.
struct ShownArchive {
  std::string raw;  // below D:
  std::u16string shown;
  std::u16string folder;  // as the page shows it
};
const ShownArchive kShownArchives[] = {
    {"a\\b.svb", u"D:\\\"a\\b.svb\"", u"D:\\"},
    {"say \"hi\".svb", u"D:\\\"say \"\"hi\"\".svb\"", u"D:\\"},
    {"tab\tdir/back\\slash.svb", u"D:\\\"tab^Idir\"\\\"back\\slash.svb\"", u"D:\\\"tab^Idir\"\\"}};

class ShownNamesArchivePage : public BareArchivePage {
 protected:
  ShownNamesArchivePage() : BareArchivePage(ExtDrive()) {}
  static support::PartitionContent ExtDrive() {
    support::FileTree tree;
    for (const ShownArchive& archive : kShownArchives) tree[archive.raw] = Bytes(512, 1);
    return {{100352, 30720, 0x83}, support::VolumeType::kExt2, tree};
  }
  void Close() {
    bare_->destroy();
    bare_.reset();
  }
  UiRegistry& Settings() { return *ui_->app()->getRegistry(); }
};

// The last file is kept as the page shows it, and read back so: a name holding a backslash was cut
// there, and the page offered a folder that does not exist.
TEST_F(ShownNamesArchivePage, TheLastFileChosenIsOfferedAgainThoughItsNameHoldsABackslash) {
  ASSERT_TRUE(app().openLocalComputer(0));
  Settle();
  for (const ShownArchive& archive : kShownArchives) {
    SCOPED_TRACE(archive.raw);
    Show(0);
    Type(archive.shown);
    EXPECT_EQ(Next(), "no box");
    EXPECT_EQ(bare_->getCurrent(), 1);
    EXPECT_EQ(Settings().readStringEntry(u"SETTINGS", u"LastFile", UiString()).view(),
              archive.shown);
    Close();

    Show(CvBackupFilePage::SELECT_LAST_FILE);
    Shot("shown_last_file");
    CvFileBrowserItem* file = files_->getCurrentFileItem();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getShownPath().view(), archive.shown);
    EXPECT_TRUE(file->exists() && file->isPlainFile());
    Close();

    // Gone since, the file leaves its folder shown.
    Settings().writeStringEntry(u"SETTINGS", u"LastFile", UiString(archive.folder + u"gone.svb"));
    Show(CvBackupFilePage::SELECT_LAST_FILE);
    ASSERT_NE(files_->getFolder(), nullptr);
    EXPECT_EQ(files_->getFolder()->getPath().view(), archive.folder);
    Close();
  }
}

TEST_F(BareArchivePage, AnArchiveIsNotWrittenOntoAPartitionThatIsImaged) {
  ASSERT_TRUE(app().openLocalComputer(0));
  const auto sources = CvDaBrowser::create(ui_->app());
  const std::unique_ptr<CvBrowserItem> c = wizards_test::PartitionItem(*sources, 'C');
  ASSERT_NE(c, nullptr);
  sources->checkItem(*c, 0, true, CvBrowser::CHECK_ON);
  Show(CvBackupFilePage::CHECK_AGAINST_SOURCES, sources.get());
  Type(u"C:\\на_себя.svb");
  EXPECT_EQ(Next(),
            "Невозможно создать файл архива на разделе, образ которого будет включен в архив.");
  EXPECT_EQ(bare_->getCurrent(), 0);
  // The other partition takes it.
  Type(u"D:\\рядом.svb");
  EXPECT_EQ(Next(), "no box");
  EXPECT_EQ(bare_->getCurrent(), 1);
}

}  // namespace

// The progress heads the stage that runs as the batch's description does: the check's own step says
// what is done, under no name that the program knows it by.
TEST_F(CheckWizardTest, TheStageHeadingShowsTheChecksOwnStepAndNoInternalName) {
  ToSummary(u"C:\\good.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_EQ(Proceed(), "Проверка архива выполнена успешно.");
  const std::string described = wizard_->batchStatement()->GetDescription().ToUtf8();
  const std::string heading =
      Processor::StageHeader(1, 1, {}).ToUtf8() + "<bold>Проверка архива</bold>";
  EXPECT_EQ(described.substr(0, heading.size()), heading) << described;
  EXPECT_THAT(described, testing::Not(testing::HasSubstr("CheckImage")));
}

// The location's label is wider than the summary's column in the page's font: the value still
// stands on the label's line, after it and inside the page.
TEST_F(CheckWizardTest, TheSummaryShowsTheLocationBesideItsLabel) {
  ToSummary(u"C:\\good.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  CvTextView* summary = nullptr;
  for (CvTextView* view : wizards_test::AllIn<CvTextView>(wizard_.get())) {
    if (UiString(view->textLayout().wholeText()).toUtf8().find("Место размещения архива") !=
        std::string::npos) {
      summary = view;
    }
  }
  ASSERT_NE(summary, nullptr);
  EXPECT_THAT(wizards_test::AllTextIn(wizard_.get()),
              testing::HasSubstr("Подготовка проверки архива завершена."));
  const CvTextLayout& layout = summary->textLayout();
  const std::u16string& text = layout.text();
  const size_t value = text.find(u"C:\\good.svb");
  const size_t tab = text.rfind(u'\t', value);
  ASSERT_NE(value, std::u16string::npos);
  ASSERT_NE(tab, std::u16string::npos);
  int label_end = 0, label_y = 0, value_x = 0, value_y = 0, last_x = 0, last_y = 0;
  layout.positionToPoint(static_cast<int>(tab) - 1, label_end, label_y, 1);
  layout.positionToPoint(static_cast<int>(value), value_x, value_y, 0);
  layout.positionToPoint(static_cast<int>(value + 10), last_x, last_y, 1);
  EXPECT_EQ(value_y, label_y);
  EXPECT_GT(value_x, label_end);
  EXPECT_EQ(last_y, label_y);
  EXPECT_LE(last_x, summary->getWidth());
  Shot("summary-location");
}

namespace {

// An archive split into volumes s1.svb to s4.svb, written by the script program from D:
// into C:\s.svb, whose middle volume is damaged.
class SplitArchiveCheck : public CheckWizardTest {
 protected:
  SplitArchiveCheck()
      : CheckWizardTest({{{100352, 30720, 0x06},
                          support::VolumeType::kFat16,
                          {{"DATA.BIN", support::RandomContent(3 * kMiB, 9)}}}},
                        &BackUpInVolumes) {}
  static void BackUpInVolumes(support::TestMachine& machine) {
    const support::Path disk = machine.Image(0);
    const support::Path script = machine.scratch().path() / "split.xml";
    support::WriteFile(script,
                       TextBytes("<backup><archive><file>C:\\s.svb</file></archive>"
                                 "<source letter='D'/><options split='1048576'/></backup>"));
    const support::CommandResult made =
        support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", disk, "run", script});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string c = disk.string() + "@@" + std::to_string(2048 * 512);
    ASSERT_THAT(
        support::OutputOf({"mdir", "-b", "-i", c, "::/"}),
        testing::AllOf(testing::HasSubstr("s4.svb"), testing::Not(testing::HasSubstr("s5"))));
    const support::Path middle = machine.scratch().path() / "s2.svb";
    support::OutputOf({"bash", "-c", "mtype -i \"$0\" ::/s2.svb > \"$1\"", c, middle});
    Bytes bytes = support::ReadFile(middle);
    for (size_t at = bytes.size() / 2; at < bytes.size() / 2 + 64; ++at) bytes[at] ^= 0x5A;
    support::WriteFile(middle, bytes);
    support::OutputOf({"mcopy", "-o", "-i", c, middle, "::/s2.svb"});
  }
};

// Opened from its first volume, the archive is named by it in the closing box, as in the log's
// line, and the damaged volume by its own name: never by the last volume, from which the reader
// takes the table of the volumes.
TEST_F(SplitArchiveCheck, TheBoxNamesTheArchiveByTheVolumeItWasOpenedFrom) {
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ToSummary(u"C:\\s1.svb");
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(Key::kEnter, "split_damage_");
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Архив C:\\s1.svb поврежден или неполон: "));
  EXPECT_THAT(boxes[0], testing::HasSubstr("в файле s2.svb"));
  EXPECT_THAT(boxes[0], testing::Not(testing::HasSubstr("s4.svb")));
  EXPECT_EQ(wizard_->lastRunResult(), RUN_FAILED);
}

}  // namespace
