// The program's main window on the in-memory screen, with the product's wizards, and a run of one
// of them as a user makes it: opened from the window by its verb, Enter on each page that comes,
// then Cancel; each box that comes is answered with Enter.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/quillon_app.h"
#include "app/shell/sv_shell_window.h"
#include "app/wizards/product_wizards.h"
#include "engine/core/da_api.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "gui/wizard/wizard_dialog.h"
#include "product_ui.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"
#include "texts/wizard.h"
#include "wizard_test_fixture.h"

namespace wizards_test {

// The wizards of the window, by their verbs.
inline constexpr const char* kShellWizardVerbs[] = {
    "create_image",     "restore_image", "check_image", "clone_bootable",
    "clone_additional", "manage_hidden", "activate_F11"};

// What one wizard's run showed.
struct WizardRun {
  std::vector<std::string> boxes;
  std::vector<int> pages;  // the wizard's page at each Enter
  int turns = 0;
  int last_page = -1;  // where a run that stops before the work was cancelled; -1 elsewhere
};

// Whether the wizard shows the page whose Next starts the work: Proceed or Finish.
inline bool AtLastPage(CvWizardDialog& wizard) {
  const std::string said = wizard.nextButton()->getText().toUtf8();
  // The button shows its caption without the mark of its key.
  const auto caption = [](TextId text) {
    std::string words = UiString(text).toUtf8();
    std::erase(words, '&');
    return words;
  };
  return said == caption(texts::kWizardProceed) || said == caption(texts::kWizardFinish);
}

class ShellFixture : public testing::Test {
 protected:
  static constexpr int kMostTurns = 200;

  ShellFixture() {
    // The program's boxes for errors and questions, as it installs them at its start.
    cvInstallDialogHooks();
    da_api_init();
  }
  // The boxes go with the fixture: a later test of the process that answers none would wait.
  ~ShellFixture() override {
    window_ = nullptr;
    if (ui_) QuillonApp::of(ui_->app())->destroy();
    ui_.reset();
    uiSetCorvaneHooks({});
  }

  // The application and its window over the machine's `disks` as they are now; what each holds
  // is kept for ExpectDisksUnchanged.
  void OpenShell(size_t disks) {
    for (size_t drive = 0; drive < disks; ++drive) {
      before_.push_back(Contents(machine_.Image(drive)));
    }
    support::TestUiOptions options = ProductUiOptions(true);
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

  // The start of the program: the window opens the computer in the background. The texts of the
  // boxes that come meanwhile, up to `most` of them; each is answered with the keys that `answer`
  // gives for its text, after its screenshot `shots` and its number.
  std::vector<std::string> OpenAtStart(
      const std::string& shots, size_t most,
      std::function<std::vector<platform::Key>(const std::string&)> answer) {
    const auto boxes = std::make_shared<std::vector<std::string>>();
    const auto step = std::make_shared<std::function<void()>>();
    *step = [this, boxes, shots, most, answer = std::move(answer),
             weak = std::weak_ptr<std::function<void()>>(step)] {
      const auto held = weak.lock();
      if (!held || window_->isBackgroundOpenDone() || boxes->size() > most) return;
      ui_->WhenIdle(*held);
      if (auto* box = dynamic_cast<CvMessageBox*>(ui_->app()->getModalWindow())) {
        boxes->push_back(AllTextIn(box));
        ui_->Screenshot(shots + std::to_string(boxes->size()));
        for (const platform::Key key : answer(boxes->back())) ui_->Press(key);
      }
    };
    ui_->WhenIdle(*step);
    window_->startBackgroundOpen();
    window_->awaitBackgroundOpen();
    ui_->RunToIdle();
    return *boxes;
  }

  // Opens the wizard of the verb from the window and presses Enter up to `nexts` times, then
  // Escape; each box is answered with Enter. Screenshots begin with `shots`. With
  // `before_work`, Escape comes on the page whose Next would start the work, at the latest.
  WizardRun RunWizard(const std::string& verb, int nexts, const std::string& shots,
                      bool before_work = false) {
    struct Watch {
      WizardRun run;
      bool cancelled = false;
      std::function<void()> step;
    };
    // The watch ends with this call: a turn of it that is still due afterwards does nothing.
    const auto watch = std::make_shared<Watch>();
    watch->step = [this, weak = std::weak_ptr<Watch>(watch), shots, nexts, before_work] {
      const std::shared_ptr<Watch> held = weak.lock();
      if (!held) return;
      WizardRun& run = held->run;
      UiWindow* modal = ui_->app()->getModalWindow();
      auto* box = dynamic_cast<CvMessageBox*>(modal);
      auto* wizard = dynamic_cast<CvWizardDialog*>(modal);
      if (!box && !wizard) return;  // back in the window
      // The next turn is due before the key: the key may lead to a box, whose loop waits for it.
      if (++run.turns < kMostTurns) ui_->WhenIdle(held->step);
      if (box) {
        run.boxes.push_back(AllTextIn(box));
        ui_->Screenshot(shots + "box" + std::to_string(run.boxes.size()));
        ui_->Press(platform::Key::kEnter);
      } else if (static_cast<int>(run.pages.size()) < nexts &&
                 !(before_work && AtLastPage(*wizard))) {
        ui_->Focus(*wizard);
        run.pages.push_back(wizard->getCurrent());
        ui_->Screenshot(shots + "page" + std::to_string(run.pages.size()));
        ui_->Press(platform::Key::kEnter);
      } else if (!held->cancelled) {
        held->cancelled = true;
        if (before_work && AtLastPage(*wizard)) run.last_page = wizard->getCurrent();
        ui_->Focus(*wizard);
        ui_->Press(platform::Key::kEscape);
      }
    };
    ui_->WhenIdle(watch->step);
    window_->runVerb(verb);
    ui_->RunToIdle();
    return watch->run;
  }

  // The wizard has gone and the window alone is left, ready for the next one; the wizard showed,
  // ended by itself, and its boxes say why in words, not a code in front of the user.
  void ExpectEnded(const WizardRun& run) {
    EXPECT_THAT(ui_->app()->getModalWindow(), testing::AnyOf(nullptr, window_));
    EXPECT_LT(run.turns, kMostTurns);
    EXPECT_FALSE(run.pages.empty()) << "the wizard never showed";
    for (const std::string& box : run.boxes) {
      EXPECT_FALSE(box.empty());
      EXPECT_THAT(box, testing::Not(testing::ContainsRegex("[EICW][0-9A-F]{8}:")));
    }
  }

  void ExpectDisksUnchanged() {
    for (size_t drive = 0; drive < before_.size(); ++drive) {
      const std::string now = Contents(machine_.Image(drive));
      if (now == before_[drive]) continue;
      const auto differ = std::ranges::mismatch(now, before_[drive]);
      ADD_FAILURE() << "disk " << drive << " changed from sector "
                    << (differ.in1 - now.begin()) / 512;
    }
  }

  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
  CvSVShellWindow* window_ = nullptr;

 private:
  std::vector<std::string> before_;
};

}  // namespace wizards_test
