// Every wizard of the main window on a machine that offers it nothing to work on: no disk, one
// read-only disk, only a GPT disk, only the disks of a dynamic group. Each wizard is opened from
// the window, as a user opens it, and Next is pressed on each page that comes; a box that comes is
// answered as the user would. None may crash or hang, a box that stops the wizard says why, and
// the window goes on to the next wizard.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/sv_shell_window.h"
#include "app/wizards/product_wizards.h"
#include "engine/core/da_api.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/wizard/wizard_dialog.h"
#include "product_ui.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"
#include "wizard_test_fixture.h"

namespace {

using platform::Key;

constexpr char16_t kNoDisk[] = u"Не найдено ни одного жесткого диска.";
constexpr char16_t kNoSupportedDisk[] =
    u"Обнаружен жесткий диск, не поддерживаемый Corvane\u00A0Stelvarin\u00A0Davu. Не "
    u"поддерживаются динамические диски Windows, диски EZ-Drive и некоторые другие.";

struct Machine {
  const char* name;
  void (*make)(support::TestMachine& machine);
  size_t disks;
  // What a wizard's box says when it cannot go on; empty where the machine has a disk to read.
  const char16_t* reason;
};

void NoDisk(support::TestMachine&) {}

void ReadOnlyDisk(support::TestMachine& machine) {
  machine.AddDisk(32 * kMiB, {{{2048, 40960, 0x06}, support::VolumeType::kFat16, {}}},
                  support::TestMachine::Access::kReadOnly);
}

void OnlyGpt(support::TestMachine& machine) {
  const support::Path image = machine.scratch().path() / "gpt.img";
  support::MakeSparseFile(image, 32 * kMiB);
  ASSERT_TRUE(
      support::CommandSucceeds({"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", image}));
  machine.Attach(image);
}

void OnlyDynamic(support::TestMachine& machine) {
  const support::Path folder = machine.scratch().path() / "group";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(support::CommandSucceeds(
      {"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--out", folder.string()}));
  for (int disk = 0; disk < 3; ++disk) {
    machine.Attach(folder / ("disk" + std::to_string(disk) + ".img"));
  }
}

// The wizards of the window, by their verbs.
constexpr const char* kWizardVerbs[] = {"create_image",   "restore_image",    "check_image",
                                        "clone_bootable", "clone_additional", "manage_hidden",
                                        "activate_F11"};

// What one wizard's run showed.
struct WizardRun {
  std::vector<std::string> boxes;
  std::vector<int> pages;  // the wizard's page at each Next
  int turns = 0;
};

class UnusableMachine : public testing::TestWithParam<Machine> {
 protected:
  UnusableMachine() {
    // The program's boxes for errors and questions, as it installs them at its start.
    cvInstallDialogHooks();
    da_api_init();
    GetParam().make(machine_);
    for (size_t drive = 0; drive < GetParam().disks; ++drive) {
      before_.push_back(wizards_test::Contents(machine_.Image(drive)));
    }
    support::TestUiOptions options = wizards_test::ProductUiOptions(true);
    // Frames around the windows, as the program has them: a box raises the dialogs below it.
    options.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme};
    ui_ = std::make_unique<support::TestUi>(options);
    QuillonApp::of(ui_->app())->create();
    RegisterProductWizards();
    window_ = new CvSVShellWindow(ui_->app());
    window_->create();
    window_->show(PLACEMENT_SCREEN);
    window_->setFocus();
    ui_->RunToIdle();
  }
  ~UnusableMachine() override {
    window_ = nullptr;
    QuillonApp::of(ui_->app())->destroy();
    ui_.reset();
  }

  // Opens the wizard of the verb from the window and presses Next up to `nexts` times, then
  // Cancel; each box is answered with Enter.
  WizardRun RunWizard(const std::string& verb, int nexts) {
    struct Watch {
      WizardRun run;
      bool cancelled = false;
      std::function<void()> step;
    };
    // The watch ends with this call: a turn of it that is still due afterwards does nothing.
    const auto watch = std::make_shared<Watch>();
    const std::string shots = "unusable_" + std::string(GetParam().name) + "_" + verb + "_";
    watch->step = [this, weak = std::weak_ptr<Watch>(watch), shots, nexts] {
      const std::shared_ptr<Watch> held = weak.lock();
      if (!held) return;
      WizardRun& run = held->run;
      UiWindow* modal = ui_->app()->getModalWindow();
      auto* box = dynamic_cast<CvMessageBox*>(modal);
      auto* wizard = dynamic_cast<CvWizardDialog*>(modal);
      if (!box && !wizard) return;  // back in the window
      // The next turn is due before the key: the key may lead to a box, whose loop waits for it.
      if (++run.turns < 200) ui_->WhenIdle(held->step);
      if (box) {
        run.boxes.push_back(wizards_test::AllTextIn(box));
        ui_->Screenshot(shots + "box" + std::to_string(run.boxes.size()));
        ui_->Press(Key::kEnter);
      } else if (static_cast<int>(run.pages.size()) < nexts) {
        ui_->Focus(*wizard);
        run.pages.push_back(wizard->getCurrent());
        ui_->Screenshot(shots + "page" + std::to_string(run.pages.size()));
        ui_->Press(Key::kEnter);
      } else if (!held->cancelled) {
        held->cancelled = true;
        ui_->Focus(*wizard);
        ui_->Press(Key::kEscape);
      }
    };
    ui_->WhenIdle(watch->step);
    window_->runVerb(verb);
    ui_->RunToIdle();
    return watch->run;
  }

  support::TestMachine machine_;
  // What each disk held before, for none is written.
  std::vector<std::string> before_;
  std::unique_ptr<support::TestUi> ui_;
  CvSVShellWindow* window_ = nullptr;
};

TEST_P(UnusableMachine, NoWizardCrashesOrHangsAndABoxThatStopsItSaysWhy) {
  const Machine& machine = GetParam();
  for (const char* verb : kWizardVerbs) {
    SCOPED_TRACE(verb);
    const WizardRun run = RunWizard(verb, 4);
    // The wizard has gone and the window alone is left, ready for the next one.
    EXPECT_THAT(ui_->app()->getModalWindow(), testing::AnyOf(nullptr, window_));
    EXPECT_LT(run.turns, 200);
    EXPECT_FALSE(run.pages.empty()) << "the wizard never showed";
    if (machine.reason) {
      EXPECT_THAT(run.boxes,
                  testing::Contains(testing::HasSubstr(UiString(machine.reason).toUtf8())))
          << testing::PrintToString(run.pages);
    }
    // One box for each Next that the wizard refuses, never a second with the same news.
    EXPECT_LE(run.boxes.size(), run.pages.size()) << testing::PrintToString(run.boxes);
    // The user reads why, in words, not a code in front of them.
    for (const std::string& box : run.boxes) {
      EXPECT_FALSE(box.empty());
      EXPECT_THAT(box, testing::Not(testing::ContainsRegex("[EICW][0-9A-F]{8}:")));
    }
  }
  for (size_t drive = 0; drive < before_.size(); ++drive) {
    EXPECT_EQ(wizards_test::Contents(machine_.Image(drive)), before_[drive]) << "disk " << drive;
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, UnusableMachine,
                         testing::Values(Machine{"no_disk", NoDisk, 0, kNoDisk},
                                         Machine{"read_only", ReadOnlyDisk, 1, nullptr},
                                         Machine{"only_gpt", OnlyGpt, 1, kNoSupportedDisk},
                                         Machine{"only_dynamic", OnlyDynamic, 3, kNoSupportedDisk}),
                         [](const testing::TestParamInfo<Machine>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
