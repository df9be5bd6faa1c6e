// The restore wizard over an archive of a disk that holds a Windows XP: the archive lies on the
// first disk with a package of drivers and a driver storage beside it, the second disk is the one
// that was imaged, and the third, blank, is where it goes back. The restore offers to adapt the
// system to this machine; what the driver pages chose reaches the restored system, which hivexget
// and the NTFS tools judge.
#include <gmock/gmock.h>

#include <fstream>

#include "app/wizards/driver_file_dialog.h"
#include "app/wizards/driver_injection_page.h"
#include "app/wizards/driver_sources_page.h"
#include "app/wizards/drivers_list_packer.h"
#include "app/wizards/merged_file_page.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/restore_letter_box.h"
#include "app/wizards/restore_wizard.h"
#include "app/wizards/share_link_dialog.h"
#include "app/wizards/shares_list_packer.h"
#include "disks/mount/volume_mount_manager.h"
#include "driver_tree.h"
#include "engine/core/da_api.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_selector.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/combo_box.h"
#include "gui/lists/list.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/property_subwizard.h"
#include "gui/wizard/wizard_button.h"
#include "page_harness.h"
#include "platform/firmware.h"
#include "runtime/base/scope_exit.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "support/scratch.h"
#include "support/volumes.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;
using support::Text;
using wizards_test::DiskItem;
using wizards_test::DriverTree;
using wizards_test::FindIn;
using wizards_test::FirstUnder;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr support::PartitionEntry kWindowsPartition{2048, 40960, 0x07, true};

// Where the window lies on the screen.
UiRectangle OnScreen(const UiWindow& window) {
  const UiPoint at = window.translateToRoot({});
  return {at.x, at.y, window.getWidth(), window.getHeight()};
}

// Each button shows its whole caption, and none lies over another.
void ExpectWholeAndApart(const std::vector<UiWindow*>& buttons) {
  for (size_t index = 0; index < buttons.size(); ++index) {
    UiWindow* button = buttons[index];
    SCOPED_TRACE(index);
    EXPECT_TRUE(button->shown());
    EXPECT_GE(button->getWidth(), button->getDefaultWidth());
    EXPECT_GE(button->getHeight(), button->getDefaultHeight(button->getWidth()));
    for (size_t other = index + 1; other < buttons.size(); ++other) {
      const UiRectangle a = OnScreen(*button);
      const UiRectangle b = OnScreen(*buttons[other]);
      const bool apart =
          a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
      EXPECT_TRUE(apart) << "with " << other;
    }
  }
}

// Writes the mark of the NT loader into the boot sector of the imaged volume and into its copy at
// the volume's end, as a system that was set up leaves them.
void MarkNtLoader(const support::Path& image) {
  std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
  const std::string mark = "NTLDR is missing";
  for (const uint64_t sector :
       {kWindowsPartition.start, kWindowsPartition.start + kWindowsPartition.size - 1}) {
    disk.seekp(std::streamoff(sector * 512 + 0x180));
    disk.write(mark.data(), std::streamsize(mark.size()));
  }
}

// The XP, under another name in its boot.ini.
support::FileTree SystemTree(const std::string& name) {
  support::FileTree tree = support::RestoredXpTree();
  std::string boot_ini(tree.at("boot.ini").begin(), tree.at("boot.ini").end());
  const std::string old_name = "Restored XP";
  boot_ini.replace(boot_ini.find(old_name), old_name.size(), name);
  tree["boot.ini"] = Text(boot_ini);
  return tree;
}

class RestoreWindowsTest : public wizards_test::WizardFixture<CvRestoreImageWizard> {
 protected:
  // With `in_keepvault`, the archive is made in a Keepvault behind C: instead.
  explicit RestoreWindowsTest(uint32_t options = CvRestoreImageWizard::kShellOptions,
                              const std::string& system_name = "Restored XP",
                              const support::FileTree& imaged_beside = {},
                              bool in_keepvault = false,
                              const support::FileTree& drivers = DriverTree())
      : WizardFixture("restore_windows_"), options_(options), in_keepvault_(in_keepvault) {
    archives_ = scratch_ / "archives.img";
    source_ = scratch_ / "source.img";
    target_ = scratch_ / "target.img";
    std::vector<support::PartitionContent> archive_volumes = {
        {{2048, 38 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, drivers}};
    if (in_keepvault) {
      archive_volumes.push_back({{2048 + 38 * kMiB / 512, 32 * kMiB / 512, 0xBC},
                                 support::VolumeType::kFat16,
                                 {},
                                 {"-n", "CORVANE KV"}});
    }
    support::MakeDisk(archives_, (in_keepvault ? 72 : 40) * kMiB, 0x5EED3001, archive_volumes);
    support::FileTree imaged = SystemTree(system_name);
    imaged.insert(imaged_beside.begin(), imaged_beside.end());
    support::MakeDisk(source_, 21 * kMiB, 0x5EED3002,
                      {{kWindowsPartition, support::VolumeType::kNtfs, imaged}});
    MarkNtLoader(source_);
    support::MakeDisk(target_, 30 * kMiB, 0x5EED3003, {});
    const support::CommandResult made = wizards_test::RunScriptProgram(
        scratch_ / "backup.xml",
        in_keepvault
            ? "<backup><archive><place>0</place></archive><source disk='2'/>"
              "<options backup_corvane_svc='true' fast_incremental='false'/></backup>"
            : "<backup><archive><file>C:\\xp.svb</file></archive><source disk='2'/></backup>",
        {"--disk", archives_, "--disk-ro", source_});
    EXPECT_EQ(made.status, 0) << made.err;
    // The machine that the system is to start on.
    support::WriteDriverMachine(sysfs_.path());
    previous_ = platform::InstallFirmware(platform::host::CreateHostFirmware(sysfs_.path()));
    machine_.Attach(archives_);
    machine_.Attach(source_);
    machine_.Attach(target_);
    source_hash_ = Hash(source_);
    target_hash_ = Hash(target_);
    OpenUi();
  }
  ~RestoreWindowsTest() override {
    // The path boxes of the dialogs look their text up on workers, which hold the dialogs' file
    // browsers until they end.
    for (int turn = 0; turn < 300; ++turn) {
      ThreadSleep(1);
      ui_->RunToIdle();
    }
    CloseWizard();
    app().destroy();
    ui_.reset();
    platform::InstallFirmware(std::move(previous_));
  }

  static std::string Hash(const support::Path& image) {
    return support::OutputOf({"sha256sum", image}).substr(0, 64);
  }
  void Click(UiWindow* window) {
    ui_->Click(*window);
    Settle();
  }
  // Clicks the page's radio button of that place.
  void ClickRadio(size_t place) {
    const auto radios = wizards_test::AllIn<UiRadioButton>(wizard_.get());
    ASSERT_GT(radios.size(), place);
    Click(radios[place]);
  }
  // Types into the focused field of the modal window, then presses Enter there.
  void AnswerWithPath(const std::u16string& path, const std::string& shot) {
    ui_->WhenIdle([this, path, shot] {
      Shot(shot);
      // The storage dialog's tree has the focus at first; its path box is a click away.
      if (auto* storage = dynamic_cast<CvSVShareLinkDialog*>(ui_->app()->getModalWindow())) {
        ui_->Click(*storage->selector()->nameField());
      }
      ui_->Type(path);
      ui_->Wait(150);
      ui_->RunToIdle();
      Shot(shot + "_typed");
      ui_->Press(Key::kEnter);
    });
  }
  // Proceed: every driver question, shown to `asked` first when given, is answered with Skip all,
  // and the closing message is read.
  std::string ProceedSkippingDrivers(
      const std::function<void(CvSVDriverFileDialog&)>& asked = nullptr) {
    std::string closing;
    std::function<void()> answer = [&] {
      UiWindow* modal = ui_->app()->getModalWindow();
      if (auto* dialog = dynamic_cast<CvSVDriverFileDialog*>(modal)) {
        if (asked) asked(*dialog);
        ui_->Click(*dialog->skipAllButton());
        ui_->WhenIdle(answer);
        return;
      }
      closing = dynamic_cast<CvMessageBox*>(modal) ? wizards_test::TextIn(modal) : "no box";
      Shot("closing");
      ui_->Press(Key::kEnter);
    };
    ui_->WhenIdle(answer);
    Press(Key::kEnter);
    Settle();
    return closing;
  }
  void Mark(CvBrowser& view, const CvBrowserItem& item) {
    view.setCurrentItem(&item, true);
    view.mark(CvBrowser::MARK_SELECTED, item, true, true);
    Settle();
  }

  // From the welcome page to the source page, over xp.svb.
  void ToSourcePage() {
    Start(std::make_unique<CvRestoreImageWizard>(ui_->shell(), options_));
    Press(Key::kEnter);
    if (in_keepvault_) {
      ChoosePlace();
    } else {
      Choose(u"C:\\xp.svb");
    }
    Shot("archive");
    ASSERT_TRUE(
        EnterThrough({CvRestoreSubwizard::kRestoreTypePage, CvRestoreSubwizard::kSourcePage}));
  }

  // The archive's disk checked on the source page, the blank disk chosen as its target.
  void ToAnotherItemPage() {
    ToSourcePage();
    CvDaRestoreBrowser* sources = wizard_->sourceView();
    sources->checkItem(*DiskItem(*sources, 0), 0, true, CvBrowser::CHECK_ON);
    Settle();
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kDiskTargetPage}));
    Mark(*wizard_->targetView(), *DiskItem(*wizard_->targetView(), 2));
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  }
  // On to the page that offers to adapt the system.
  void ToTransplantPage() {
    ASSERT_NO_FATAL_FAILURE(ToAnotherItemPage());
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kTransplantPage}));
  }
  // Adapting the system chosen, on to the page of the drivers to force.
  void ToStorageDriversPage() {
    ASSERT_NO_FATAL_FAILURE(ToTransplantPage());
    ClickRadio(1);
    ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kStorageDriversPage}));
  }

  // A value under the key of the restored system's hive of that name.
  std::string HiveValue(const support::FileTree& files, const std::string& hive,
                        const std::string& key, const std::string& value) {
    const support::Path copy = scratch_ / hive;
    support::WriteFile(copy, files.at("WINDOWS/system32/config/" + hive));
    return support::OutputOf({"hivexget", copy.string(), key, value});
  }

  // The restored volume, judged clean by the NTFS tools, and its files.
  support::FileTree RestoredSystem(const support::Path& out) {
    const support::CommandResult table = support::RunCommand({"sfdisk", "-V", target_});
    EXPECT_EQ(table.status, 0) << table.out << table.err;
    const auto partitions = support::ReadPartitionTable(target_);
    EXPECT_EQ(partitions.size(), 1u);
    if (partitions.empty()) return {};
    support::ExtractPartition(target_, partitions[0], out);
    EXPECT_TRUE(support::VolumeIsClean(out, support::VolumeType::kNtfs));
    return support::ExtractTree(out, support::VolumeType::kNtfs);
  }

  support::ScratchDir scratch_;
  support::ScratchDir sysfs_;
  std::unique_ptr<platform::Firmware> previous_;
  uint32_t options_;
  bool in_keepvault_;
  support::Path archives_, source_, target_;
  std::string source_hash_, target_hash_;
};

TEST_F(RestoreWindowsTest, TheRestoredWindowsGetsTheForcedDriverAndThoseOfTheStorage) {
  // The archive's disk holds an XP: the wizard offers to adapt it.
  ASSERT_NO_FATAL_FAILURE(ToTransplantPage());
  EXPECT_THAT(wizard_->windowsList(), testing::ElementsAre(1));
  Shot("transplant");
  // Each choice tells in its tooltip what it does.
  const auto radios = wizards_test::AllIn<UiRadioButton>(wizard_.get());
  ASSERT_EQ(radios.size(), 2u);
  EXPECT_EQ(radios[0]->getTipText().toUtf8(),
            "Восстановить систему в том виде, в котором она сохранена в архиве");
  EXPECT_EQ(radios[1]->getTipText().toUtf8(),
            "Установить в восстановленную систему драйверы устройств этого компьютера");
  // Below them, what the chosen one does.
  EXPECT_THAT(wizards_test::AllTextIn(wizard_.get()),
              testing::HasSubstr("Выберите этот вариант, если она восстанавливается на тот же"));
  ui_->MoveTo(*radios[1]);
  ui_->Wait(1500);
  ui_->RunToIdle();
  Shot("transplant_tip");
  // Back over the item's completion, and Next again, keep one flag for the one item.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kAnotherItemPage);
  EXPECT_THAT(wizard_->windowsList(), testing::ElementsAre(1));
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kDiskTargetPage);
  EXPECT_TRUE(wizard_->windowsList().empty());
  Press(Key::kEnter);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kTransplantPage}));
  EXPECT_THAT(wizard_->windowsList(), testing::ElementsAre(1));
  ClickRadio(1);
  ASSERT_EQ(wizard_->transplantChoice, 1);
  Shot("transplant_chosen");
  Press(Key::kEnter);

  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kStorageDriversPage);
  auto* forced = dynamic_cast<CvWizardZazedadOzudedurPage*>(wizard_->currentPage());
  ASSERT_NE(forced, nullptr);
  Click(forced->forceButton());
  AnswerWithPath(u"C:\\forced\\fastide.inf", "open_inf");
  Click(forced->packer()->addButton());
  ASSERT_EQ(forced->packer()->list()->getNumItems(), 2);
  Shot("forced_drivers");
  // Add keeps the focus, so Next is clicked.
  Click(wizard_->nextButton());

  // The options sheet offers where to look for drivers, and no file security in a disk restore.
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOptionsPage);
  Shot("options_entered");
  EXPECT_FALSE(wizard_->securityEntry()->isVisible());
  ASSERT_TRUE(wizard_->driverSourcesEntry()->isVisible());
  CvPropertySubwizard* entry = wizard_->driverSourcesEntry()->subwizard();
  ASSERT_NE(entry, nullptr) << "the first entry's page is shown";
  auto* sources_page = dynamic_cast<CvWizardZazedadOzudedurSharesPage*>(entry->currentPage());
  ASSERT_NE(sources_page, nullptr);
  Click(sources_page->storagesBox());
  AnswerWithPath(u"C:\\drivers", "storage_dialog");
  Click(sources_page->packer()->addButton());
  ASSERT_EQ(wizard_->driverSources().storages.size(), 1u);
  Shot("options");
  CvSVSharesListPacker* packer = sources_page->packer();
  ExpectWholeAndApart({packer->addButton(), packer->editButton(), packer->removeButton(),
                       packer->removeAllButton()});
  // All of them above the wizard's own buttons.
  const UiRectangle last = OnScreen(*packer->removeAllButton());
  EXPECT_LT(last.y + last.h, OnScreen(*wizard_->backButton()).y);
  Click(wizard_->nextButton());

  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  Shot("summary");
  EXPECT_EQ(Hash(target_), target_hash_) << "nothing is written before Proceed";
  EXPECT_TRUE(wizard_->wizardOperation()->IsTransplantRestore());
  // The restore numbers its own steps; the injection after them takes no number of its own.
  const std::string summary = wizard_->summaryText().toUtf8();
  EXPECT_THAT(summary, testing::HasSubstr("Операция 2 из 2"));
  EXPECT_EQ(summary.find("Операция 1 из"), summary.rfind("Операция 1 из")) << summary;
  EXPECT_THAT(summary, testing::HasSubstr("Corvane Transplant Restore"));
  ASSERT_NE(wizard_->driversOperation(), nullptr);
  ASSERT_NE(wizard_->driversOperation()->GetDrivers(), nullptr);
  EXPECT_EQ(wizard_->driversOperation()->GetDrivers()->GetCount(), 2u);
  // Back to the drivers page, forcing given up and taken again: the summary follows each time.
  for (const bool force : {false, true}) {
    Click(wizard_->backButton());
    Click(wizard_->backButton());
    ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kStorageDriversPage);
    auto* page = dynamic_cast<CvWizardZazedadOzudedurPage*>(wizard_->currentPage());
    ASSERT_NE(page, nullptr);
    Click(force ? page->forceButton() : page->noForceButton());
    Click(wizard_->nextButton());
    Click(wizard_->nextButton());
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
    const auto drivers = wizard_->driversOperation()->GetDrivers();
    EXPECT_EQ(drivers ? drivers->GetCount() : 0u, force ? 2u : 0u);
  }

  // The one device that no place has a driver for is asked about, and skipped; then the closing
  // message.
  std::string asked;
  const std::string closing = ProceedSkippingDrivers([&](CvSVDriverFileDialog& dialog) {
    asked = dialog.getTitle().toUtf8();
    Shot("driver_question");
    ASSERT_NE(dialog.helpButton(), nullptr);
    ExpectWholeAndApart(
        {dialog.helpButton(), dialog.skipButton(), dialog.acceptButton(), dialog.skipAllButton()});
  });
  EXPECT_THAT(closing, testing::HasSubstr("Данные восстановлены успешно"));
  EXPECT_EQ(asked, "Драйвер не найден");
  EXPECT_EQ(wizard_->driversOperation()->GetResultCode(), 0u);
  EXPECT_EQ(Hash(source_), source_hash_);

  const support::FileTree files = RestoredSystem(scratch_ / "volume.img");
  EXPECT_EQ(files.at("WINDOWS/system32/ntdll.dll"),
            support::RestoredXpTree().at("WINDOWS/system32/ntdll.dll"));
  wizards_test::ExpectDriverTreeInstalled(files, scratch_ / "system");
}

// The storage's network driver names a file whose name would lead out of its folder: the run asks
// about it, Skip leaves it out, and the closing message says that drivers lack files.
class RestorePathNamingDriverTest : public RestoreWindowsTest {
 protected:
  RestorePathNamingDriverTest()
      : RestoreWindowsTest(CvRestoreImageWizard::kShellOptions, "Restored XP", {}, false,
                           wizards_test::DriverTreeWithPathName()) {}
};

TEST_F(RestorePathNamingDriverTest, TheClosingMessageSaysThatDriverFilesWereLeftOut) {
  // The run's questions come as the program's own boxes.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ASSERT_NO_FATAL_FAILURE(ToStorageDriversPage());
  Click(wizard_->nextButton());
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOptionsPage);
  CvPropertySubwizard* entry = wizard_->driverSourcesEntry()->subwizard();
  ASSERT_NE(entry, nullptr);
  auto* sources_page = dynamic_cast<CvWizardZazedadOzudedurSharesPage*>(entry->currentPage());
  ASSERT_NE(sources_page, nullptr);
  Click(sources_page->storagesBox());
  AnswerWithPath(u"C:\\drivers", "left_out_storage");
  Click(sources_page->packer()->addButton());
  ASSERT_EQ(wizard_->driverSources().storages.size(), 1u);
  Click(wizard_->nextButton());
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);

  // Driver questions are skipped for all devices, the file left out with Skip.
  std::vector<std::string> boxes;
  std::function<void()> answer = [&] {
    UiWindow* modal = ui_->app()->getModalWindow();
    if (auto* dialog = dynamic_cast<CvSVDriverFileDialog*>(modal)) {
      ui_->Click(*dialog->skipAllButton());
    } else if (auto* box = dynamic_cast<CvMessageBoxImpl*>(modal)) {
      boxes.push_back(wizards_test::AllTextIn(box));
      Shot("left_out_" + std::to_string(boxes.size()));
      if (UiWindow* skip = box->buttonOf(MessageBoxRequest::kSkip)) {
        ui_->Click(*skip);
      } else {
        ui_->Press(Key::kEnter);
        return;
      }
    }
    if (boxes.size() < 4) ui_->WhenIdle(answer);
  };
  ui_->WhenIdle(answer);
  Press(Key::kEnter);
  Settle();
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("c.sys"));
  EXPECT_THAT(boxes[1], testing::HasSubstr("Данные восстановлены успешно"));
  EXPECT_THAT(boxes[1], testing::HasSubstr("Некоторые файлы драйверов не установлены"));
  EXPECT_TRUE(wizard_->driversOperation()->LeftOutFiles());
  const support::FileTree files = RestoredSystem(scratch_ / "volume.img");
  for (const auto& [name, data] : files) EXPECT_FALSE(name.ends_with("c.sys")) << name;
}

TEST_F(RestoreWindowsTest, WithoutTransplantRestoreTheSystemStaysAsTheArchiveHasIt) {
  // Chosen and given up again: no driver page, no storages on the sheet.
  ASSERT_NO_FATAL_FAILURE(ToStorageDriversPage());
  Click(wizard_->nextButton());
  Click(wizard_->nextButton());
  ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  EXPECT_TRUE(wizard_->wizardOperation()->IsTransplantRestore());
  for (int page = 0; page < 3; ++page) Click(wizard_->backButton());
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kTransplantPage);
  ClickRadio(0);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kOptionsPage}));
  EXPECT_FALSE(wizard_->driverSourcesEntry()->isVisible());
  ASSERT_TRUE(EnterThrough({kSummaryPage}));
  EXPECT_FALSE(wizard_->wizardOperation()->IsTransplantRestore());
  EXPECT_THAT(Proceed(), testing::HasSubstr("Данные восстановлены успешно"));
  const support::FileTree files = RestoredSystem(scratch_ / "volume.img");
  EXPECT_FALSE(files.contains("WINDOWS/system32/drivers/lsi_new.sys"));
  EXPECT_EQ(files.at("WINDOWS/system32/config/system"),
            support::RestoredXpTree().at("WINDOWS/system32/config/system"));
}

// The imaged disk holds, beside its system, the package of the SCSI controller's driver.
class RestoreArchivedDriversTest : public RestoreWindowsTest {
 protected:
  explicit RestoreArchivedDriversTest(bool in_keepvault = false)
      : RestoreWindowsTest(
            CvRestoreImageWizard::kShellOptions, "Restored XP",
            {{"oem/lsi/lsi.inf", Text(support::ServiceInf(support::kScsiClass, "02/01/2005",
                                                          "lsi_new", support::kScsiModel))},
             {"oem/lsi/lsi_new.sys", Text("archived lsi")}},
            in_keepvault) {}

  // From the storage drivers' page, with nothing changed there or on the options' page, to the
  // summary.
  void StorageDriversToSummary() {
    Click(wizard_->nextButton());
    ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOptionsPage);
    Click(wizard_->nextButton());
    ASSERT_EQ(wizard_->getCurrent(), kSummaryPage);
  }

  // After the run: it succeeded, closed the archive again and took its place off the operation,
  // left the source as it was and gave the restored system the archive's driver.
  void ExpectArchivedDriverInstalled() {
    EXPECT_EQ(wizard_->driversOperation()->GetResultCode(), 0u);
    EXPECT_TRUE(wizard_->driversOperation()->GetSystemSources().empty());
    EXPECT_EQ(Hash(source_), source_hash_);

    const support::FileTree files = RestoredSystem(scratch_ / "volume.img");
    EXPECT_EQ(files.at("WINDOWS/system32/drivers/lsi_new.sys"), Text("archived lsi"));
    EXPECT_EQ(HiveValue(files, "system", "\\ControlSet001\\Services\\lsi_new", "ImagePath"),
              "System32\\drivers\\lsi_new.sys\n");
  }
};

TEST_F(RestoreArchivedDriversTest, TheDriversInTheArchiveAreSearchedWhenTheSystemIsAdapted) {
  // No driver forced, no storage given.
  ASSERT_NO_FATAL_FAILURE(ToStorageDriversPage());
  ASSERT_NO_FATAL_FAILURE(StorageDriversToSummary());
  ASSERT_TRUE(wizard_->driverSources().storages.empty());
  EXPECT_THAT(ProceedSkippingDrivers(), testing::HasSubstr("Данные восстановлены успешно"));
  ExpectArchivedDriverInstalled();
}

// The same system and package, imaged into the Keepvault: the run opens its own copy of the
// Keepvault's archive to search it.
class RestoreKeepvaultDriversTest : public RestoreArchivedDriversTest {
 protected:
  RestoreKeepvaultDriversTest() : RestoreArchivedDriversTest(true) {}
};

TEST_F(RestoreKeepvaultDriversTest, TheDriversInTheKeepvaultsArchiveAreSearchedToo) {
  ASSERT_NO_FATAL_FAILURE(ToStorageDriversPage());
  ASSERT_TRUE(wizard_->isPlaceSelected());
  ASSERT_NO_FATAL_FAILURE(StorageDriversToSummary());
  EXPECT_THAT(ProceedSkippingDrivers(), testing::HasSubstr("Ваши данные успешно восстановлены"));
  ExpectArchivedDriverInstalled();
}

// A server is restored as it is: Transplant Restore is not offered for it.
class RestoreServerTest : public RestoreWindowsTest {
 protected:
  RestoreServerTest()
      : RestoreWindowsTest(CvRestoreImageWizard::kShellOptions, "Windows Server 2003, Standard") {}
};

TEST_F(RestoreServerTest, NoTransplantRestoreIsOfferedForAServer) {
  ASSERT_NO_FATAL_FAILURE(ToAnotherItemPage());
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kOptionsPage);
  EXPECT_THAT(wizard_->windowsList(), testing::ElementsAre(0));
  EXPECT_EQ(Hash(target_), target_hash_);
}

// Made with the option of its own page, the wizard asks for the letter of a restored partition.
class RestoreLetterTest : public RestoreWindowsTest {
 protected:
  RestoreLetterTest()
      : RestoreWindowsTest(CvRestoreImageWizard::kShellOptions |
                           CvRestoreSubwizard::kLetterPageOption) {}
};

TEST_F(RestoreLetterTest, APartitionRestoredIntoFreeSpaceGetsTheLetterChosen) {
  ToSourcePage();
  CvDaRestoreBrowser* sources = wizard_->sourceView();
  const auto partition = FirstUnder(*sources, *DiskItem(*sources, 0), &CvDaBrowser::isPartition);
  ASSERT_TRUE(partition);
  sources->checkItem(*partition, 0, true, CvBrowser::CHECK_ON);
  Settle();
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kPartitionTargetPage}));
  CvDaRestoreBrowser* targets = wizard_->targetView();
  const auto free = FirstUnder(*targets, *DiskItem(*targets, 2), &CvDaBrowser::isFreeSpace);
  ASSERT_TRUE(free);
  Mark(*targets, *free);
  Press(Key::kEnter);
  std::vector<int> passed;
  for (int page = 0; page < 6 && wizard_->getCurrent() != CvRestoreSubwizard::kLetterPage; ++page) {
    passed.push_back(wizard_->getCurrent());
    Press(Key::kEnter);
  }
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kLetterPage)
      << testing::PrintToString(passed);
  EXPECT_THAT(passed, testing::Contains(CvRestoreSubwizard::kSizePage));
  // The planned partition has the letter that the plan gave it; the list is for the second radio.
  EXPECT_EQ(wizard_->letterChoice, 1);
  auto* box = FindIn<UiComboBox>(wizard_.get());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isEnabled());
  Shot("letter");
  ClickRadio(0);
  ASSERT_EQ(wizard_->letterChoice, 0);
  EXPECT_FALSE(box->isEnabled());
  ClickRadio(1);
  ASSERT_EQ(wizard_->letterChoice, 1);
  EXPECT_TRUE(box->isEnabled());
  ASSERT_GT(box->getNumItems(), box->getCurrentItem() + 1);
  // The list drops down at the click; the next letter is taken.
  const char chosen = char(box->getItemText(box->getCurrentItem() + 1).view()[0]);
  Click(box);
  Press(Key::kDown);
  Press(Key::kEnter);
  Shot("letter_chosen");
  // Back to the size page and Next again keep the choice.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kSizePage);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kLetterPage}));
  EXPECT_EQ(wizard_->letterChoice, 1);
  EXPECT_EQ(char(wizard_->letter), chosen);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  EXPECT_EQ(char(wizard_->letter), chosen);
  // The letter is a step of the plan: Back takes it away, Next plans it again.
  const size_t steps = wizard_->planned().size();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kLetterPage);
  EXPECT_EQ(wizard_->planned().size(), steps - 1);
  EXPECT_EQ(wizard_->letterChoice, 1);
  ASSERT_TRUE(EnterThrough({CvRestoreSubwizard::kAnotherItemPage}));
  EXPECT_EQ(wizard_->planned().size(), steps);
  EXPECT_EQ(char(wizard_->letter), chosen);
  // The restored partition holds the XP too.
  Press(Key::kEnter);
  EXPECT_EQ(wizard_->getCurrent(), CvRestoreSubwizard::kTransplantPage);
  EXPECT_EQ(Hash(target_), target_hash_);
}

// The page of files that go back to their old place, told of each change by its selector.
class CountingMergedPage : public CvWizardMergedFilePage {
  UI_CLASS(CountingMergedPage);

 public:
  void onSelectorUpdate(uint32_t /*flags*/) override { ++updates; }
  static inline int updates = 0;
};
UI_DEFINE_CLASS(CountingMergedPage, CvWizardMergedFilePage);

TEST_F(RestoreWindowsTest, TheMergedFilePageLeavesTheCheckMarksAndNoSelectionWhenItGoes) {
  machine_.Open();
  std::unique_ptr<i_dir> letters =
      disks::mount_manager_root()->CreateObject(EntryKind::kNameSpaceRoot);
  const auto files = CvFileBrowser::create(std::move(letters), ui_->app(), nullptr, 0);
  files->setOptions(CvBrowser::BROWSE_CHOOSE_CHECKED | CvBrowser::BROWSE_TRISTATE);
  CvWizardPageRecord record;
  CvWizardFilePage::initRecord(record, files, 0x2D00, &CountingMergedPage::metaClass);
  std::vector<std::unique_ptr<CvBrowserItem>> marked;
  std::unique_ptr<CvBrowserItem> drive;
  {
    wizards_test::ShownPage shown(*ui_, record);
    auto* page = shown.page<CountingMergedPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(dynamic_cast<CvWizardMergedFileSelector*>(page->selector()), nullptr);
    // The first drive, the archives' disk, once the tree has listed the drives.
    for (int turn = 0; turn < 2000 && !drive; ++turn) {
      const auto walk = files->createIterator(files->getRoot());
      if (walk && walk->isValid()) drive = walk->current()->clone();
      ThreadSleep(1);
      ui_->RunToIdle();
    }
    ASSERT_TRUE(drive);
    const int before = CountingMergedPage::updates;
    files->setCurrentItem(drive.get(), true);
    files->mark(CvBrowser::MARK_SELECTED, *drive, true, true);
    files->checkItem(*drive, 0, true, CvBrowser::CHECK_ON);
    ui_->RunToIdle();
    EXPECT_GT(CountingMergedPage::updates, before);
    Shot("merged_page");
    ASSERT_TRUE(files->getMarked(CvBrowser::MARK_SELECTED, marked));
    EXPECT_FALSE(marked.empty());
  }
  marked.clear();
  files->getMarked(CvBrowser::MARK_SELECTED, marked);
  EXPECT_TRUE(marked.empty()) << "no selection is left behind";
  files->getMarked(CvBrowser::MARK_CHECKED, marked);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_TRUE(marked[0]->isSame(*drive));
}

}  // namespace
