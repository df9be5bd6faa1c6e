// The driver pages end to end: over a machine whose second disk holds a restored Windows XP, the
// user forces a driver from C:, lists the driver storage C:\drivers in its dialog, and the driver
// injection then runs with what the pages chose, asking through their question. hivexget and the
// NTFS tools judge the system afterwards; a cancelled wizard leaves the disk as it was.
#include <gmock/gmock.h>

#include <string>

#include "app/wizards/driver_file_dialog.h"
#include "app/wizards/driver_injection_page.h"
#include "app/wizards/driver_sources_page.h"
#include "app/wizards/drivers_list_packer.h"
#include "app/wizards/enum_driver_callback.h"
#include "app/wizards/product_install_drivers_op.h"
#include "app/wizards/share_link_dialog.h"
#include "app/wizards/shares_list_packer.h"
#include "archive_machine.h"
#include "disks/holders/holder.h"
#include "driver_tree.h"
#include "framework/batch/commit_impl.h"
#include "gui/application/application.h"
#include "gui/browser/file_dialog.h"
#include "gui/browser/file_name_field.h"
#include "gui/browser/file_selector.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/lists/list.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/wizard_button.h"
#include "page_harness.h"
#include "platform/firmware.h"
#include "runtime/base/scope_exit.h"
#include "runtime/scheduler/scheduler.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "support/volumes.h"

namespace {

using platform::Key;
using support::Text;
using wizards_test::ArchiveMachine;
using wizards_test::BareWizard;
using wizards_test::DriverTree;

constexpr support::PartitionEntry kWindowsPartition{2048, 150'000, 0x07, true};

class DriverInjectionRun : public testing::Test {
 protected:
  explicit DriverInjectionRun(const support::FileTree& drivers = DriverTree())
      : machine_(drivers,
                 {{kWindowsPartition, support::VolumeType::kNtfs, support::RestoredXpTree()}}) {
    // Its boot sector, and the copy at the volume's end, name the loader.
    for (const uint64_t sector :
         {kWindowsPartition.start, kWindowsPartition.start + kWindowsPartition.size - 1}) {
      std::vector<uint8_t> bytes(512);
      EXPECT_EQ(machine_.second->Read(sector, bytes), platform::DiskStatus::kOk);
      const std::string mark = "NTLDR is missing";
      std::copy(mark.begin(), mark.end(), bytes.begin() + 0x180);
      EXPECT_EQ(machine_.second->Write(sector, bytes), platform::DiskStatus::kOk);
    }
    support::WriteDriverMachine(sysfs_.path());
    previous_ = platform::InstallFirmware(platform::host::CreateHostFirmware(sysfs_.path()));
    settings_.driver_callback = Stelvarin::createEnumDriverCallback(UiCorvaneApp::of(ui_.app()));
  }
  ~DriverInjectionRun() override {
    // The path boxes of the dialogs look their text up on workers, which hold the dialogs' file
    // browsers until they end.
    for (int turn = 0; turn < 300; ++turn) {
      ThreadSleep(1);
      ui_.RunToIdle();
    }
    if (wizard_) wizard_->destroy();
    platform::InstallFirmware(std::move(previous_));
  }

  // The forced drivers page, then the driver sources page, in a bare wizard.
  void ShowPages() {
    wizard_ = std::make_unique<BareWizard>(ui_.shell());
    CvWizardPageRecord forced;
    CvWizardZazedadOzudedurPage::fillDescription(forced, &settings_);
    forced.id = 0;
    wizard_->addPage(forced);
    CvWizardPageRecord sources;
    CvWizardZazedadOzudedurSharesPage::fillSharesDescription(sources, &shares_);
    sources.id = 1;
    sources.title = UiString(u"Драйверы запоминающих устройств");
    wizard_->addPage(sources);
    ui_.Show();
    wizard_->create();
    wizard_->show(PLACEMENT_SCREEN);
    ui_.RunToIdle();
  }
  void Click(UiWindow* window) {
    ui_.Click(*window);
    ui_.RunToIdle();
  }
  void Press(Key key) {
    ui_.Press(key);
    ui_.RunToIdle();
  }
  // Types into the focused field of the modal window, then presses Enter there.
  void AnswerWithPath(const std::u16string& path, const std::string& shot) {
    ui_.WhenIdle([this, path, shot] {
      ui_.Screenshot(shot);
      // The storage dialog's tree has the focus at first; its path box is a click away.
      if (auto* storage = dynamic_cast<CvSVShareLinkDialog*>(ui_.app()->getModalWindow())) {
        ui_.Click(*storage->selector()->nameField());
      }
      ui_.Type(path);
      ui_.Wait(150);
      ui_.RunToIdle();
      ui_.Screenshot(shot + "_typed");
      ui_.Press(Key::kEnter);
    });
  }

  support::ScratchDir sysfs_;
  std::unique_ptr<platform::Firmware> previous_;
  ArchiveMachine machine_;
  support::CorvaneUi ui_;
  ZazedadOzudedurSettings settings_;
  ZazedadOzudedurSharesSettings shares_;
  std::unique_ptr<BareWizard> wizard_;
};

TEST_F(DriverInjectionRun, WhatThePagesChoseReachesTheRestoredWindows) {
  ShowPages();
  auto* forced = dynamic_cast<CvWizardZazedadOzudedurPage*>(wizard_->currentPage());
  ASSERT_NE(forced, nullptr);
  Click(forced->forceButton());
  AnswerWithPath(u"C:\\forced\\fastide.inf", "run_open_inf");
  Click(forced->packer()->addButton());
  ui_.Screenshot("run_forced_page");
  ASSERT_EQ(forced->packer()->list()->getNumItems(), 2);
  EXPECT_EQ(forced->packer()->list()->getItemText(0).toUtf8(), "Primary channel (Maker)");
  // Add, clicked last, has the keys: Next is clicked.
  Click(wizard_->nextButton());

  auto* sources = dynamic_cast<CvWizardZazedadOzudedurSharesPage*>(wizard_->currentPage());
  ASSERT_NE(sources, nullptr);
  ASSERT_NE(settings_.forced_drivers, nullptr);
  EXPECT_EQ(settings_.forced_drivers->GetCount(), 2u);
  Click(sources->storagesBox());
  AnswerWithPath(u"C:\\drivers", "run_storage_dialog");
  Click(sources->packer()->addButton());
  ui_.Screenshot("run_sources_page");
  ASSERT_EQ(shares_.storages.size(), 1u);
  EXPECT_EQ(shares_.storages[0]->GetPath().ToUtf8(), "C:\\drivers");

  // The run: the one device that no place has a driver for is asked about, and skipped.
  const auto operation = Stelvarin::CreateInstallDriversOperation();
  Stelvarin::ApplyDriverSettings(*operation, settings_, shares_);
  const uint32_t partition = machine_.machine.Partition(1, 1).Id();
  ASSERT_TRUE(operation->SetTargets({ZazedadOzudedur::DriverTarget::Partition(partition)}));
  std::string asked;
  ui_.WhenIdle([this, &asked] {
    auto* dialog = dynamic_cast<CvSVDriverFileDialog*>(ui_.app()->getModalWindow());
    ASSERT_NE(dialog, nullptr);
    asked = dialog->getTitle().toUtf8();
    ui_.Screenshot("run_driver_question");
    ui_.Click(*dialog->skipAllButton());
  });
  bool done = false;
  UiCorvaneApp::of(ui_.app())->runOnWorker([&] {
    done = operation->Execute(nullptr) &&
           operation->GetResult(nullptr) == Processor::BatchResult::kSucceeded;
    operation->Finish();
    return intptr_t{0};
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(asked, "Драйвер не найден");
  EXPECT_EQ(operation->GetResultCode(), 0u);
  EXPECT_FALSE(operation->LeftOutFiles());

  const support::ScratchDir out;
  support::ExtractPartition(machine_.machine.Image(1), kWindowsPartition, out / "volume");
  EXPECT_TRUE(support::VolumeIsClean(out / "volume", support::VolumeType::kNtfs));
  const support::FileTree files = support::ExtractTree(out / "volume", support::VolumeType::kNtfs);
  ASSERT_TRUE(files.contains("WINDOWS/system32/drivers/fastide.sys"));
  ASSERT_TRUE(files.contains("WINDOWS/system32/drivers/lsi_new.sys"));
  // The network card's package waits under Temp for the first start.
  const auto scheduled = std::ranges::find_if(files, [](const auto& entry) {
    return entry.first.starts_with("WINDOWS/Temp/") && entry.first.ends_with("/e1000.sys");
  });
  ASSERT_NE(scheduled, files.end());
  EXPECT_EQ(scheduled->second, Text("intel card"));
  wizards_test::ExpectDriverTreeInstalled(files, out / "system");
}

TEST_F(DriverInjectionRun, ACancelledWizardLeavesTheDiskAsItWas) {
  const std::string before = machine_.DiskHash(1);
  ShowPages();
  auto* forced = dynamic_cast<CvWizardZazedadOzudedurPage*>(wizard_->currentPage());
  ASSERT_NE(forced, nullptr);
  Click(forced->forceButton());
  AnswerWithPath(u"C:\\forced\\fastide.inf", "cancel_open_inf");
  Click(forced->packer()->addButton());
  EXPECT_EQ(forced->packer()->list()->getNumItems(), 2);
  Press(Key::kEscape);
  EXPECT_EQ(settings_.forced_drivers, nullptr) << "Cancel drops the list";
  EXPECT_EQ(machine_.DiskHash(1), before);
}

// The texts of the rich-text views under a window, a line each.
std::string TextsIn(UiWindow* window) {
  std::string text;
  if (auto* view = dynamic_cast<CvTextView*>(window)) {
    text = UiString(view->textLayout().wholeText()).toUtf8() + "\n";
  }
  for (UiWindow* child = window->getFirst(); child; child = child->getNext()) {
    text += TextsIn(child);
  }
  return text;
}

// The network card's INF also names a file whose name would lead out of the driver's folder: the
// run asks about it by its path, offering to skip it, and Skip schedules the rest of the driver.
class PathNamingDriverRun : public DriverInjectionRun {
 protected:
  PathNamingDriverRun() : DriverInjectionRun(wizards_test::DriverTreeWithPathName()) {}
};

TEST_F(PathNamingDriverRun, AFileWhoseNameWouldLeaveTheDriversFolderIsAskedAboutAndSkipped) {
  // The run's questions come as the program's own boxes.
  cvInstallDialogHooks();
  const ScopeExit plain([] { uiSetCorvaneHooks({}); });
  ui_.Show();
  const auto operation = Stelvarin::CreateInstallDriversOperation();
  shares_.use_storages = true;
  shares_.storages = {ZazedadOzudedur::CreateDriverStorage(u"C:\\drivers", {}, {})};
  Stelvarin::ApplyDriverSettings(*operation, settings_, shares_);
  const uint32_t partition = machine_.machine.Partition(1, 1).Id();
  ASSERT_TRUE(operation->SetTargets({ZazedadOzudedur::DriverTarget::Partition(partition)}));
  const auto progress = Processor::MakeRef<Processor::ProgressCommitImpl>();
  progress->SetMessenger(UiCorvaneApp::of(ui_.app())->getMessenger());

  // Each modal window is answered as it comes: the driver question with Skip all, the box with
  // Skip.
  std::vector<std::string> boxes;
  uint32_t buttons = 0;
  std::function<void()> answer = [&] {
    UiWindow* modal = ui_.app()->getModalWindow();
    if (auto* dialog = dynamic_cast<CvSVDriverFileDialog*>(modal)) {
      ui_.Click(*dialog->skipAllButton());
    } else if (auto* box = dynamic_cast<CvMessageBoxImpl*>(modal)) {
      boxes.push_back(TextsIn(box));
      ui_.Screenshot("run_left_out_file");
      for (uint32_t bit = 1; bit & MessageBoxRequest::kButtonMask; bit <<= 1) {
        if (box->buttonOf(bit)) buttons |= bit;
      }
      ui_.Click(*box->buttonOf(MessageBoxRequest::kSkip));
    }
    if (boxes.size() < 4) ui_.WhenIdle(answer);
  };
  ui_.WhenIdle(answer);
  bool done = false;
  UiCorvaneApp::of(ui_.app())->runOnWorker([&] {
    done = operation->Execute(progress.get()) &&
           operation->GetResult(progress.get()) == Processor::BatchResult::kSucceeded;
    operation->Finish();
    return intptr_t{0};
  });
  EXPECT_TRUE(done);
  EXPECT_TRUE(operation->LeftOutFiles());
  ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[0], testing::HasSubstr("Не удалось скопировать файл или папку: "
                                           "'C:\\drivers\\net\\..\\c.sys'."));
  EXPECT_EQ(buttons,
            MessageBoxRequest::kSkip | MessageBoxRequest::kSkipAll | MessageBoxRequest::kCancel);

  const support::ScratchDir out;
  support::ExtractPartition(machine_.machine.Image(1), kWindowsPartition, out / "volume");
  const support::FileTree files = support::ExtractTree(out / "volume", support::VolumeType::kNtfs);
  std::vector<std::string> scheduled;
  for (const auto& [name, data] : files) {
    EXPECT_FALSE(name.ends_with("c.sys")) << name;
    if (name.starts_with("WINDOWS/Temp/")) scheduled.push_back(name.substr(name.rfind('/') + 1));
  }
  EXPECT_THAT(scheduled, testing::UnorderedElementsAre("e1000.inf", "e1000.sys"));
}

}  // namespace
