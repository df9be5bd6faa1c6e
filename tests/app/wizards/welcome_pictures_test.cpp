// Each wizard of the main window greets the user beside its own picture, in the side panel of its
// welcome page.

#include <gmock/gmock.h>

#include <set>
#include <string>

#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "shell_wizard_run.h"
#include "support/ui/window_tree.h"

namespace wizards_test {
namespace {

class WelcomePicture : public ShellFixture, public testing::WithParamInterface<const char*> {};

TEST_P(WelcomePicture, StandsBesideTheWelcome) {
  machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16}});
  OpenShell(1);
  bool looked = false;
  ui_->WhenIdle([&] {
    auto* wizard = dynamic_cast<CvWizardDialog*>(ui_->app()->getModalWindow());
    if (!wizard) return;
    looked = true;
    ui_->Screenshot(std::string("welcome_picture_") + GetParam());
    const UiLabel* picture = nullptr;
    for (const UiLabel* label : support::AllWindows<UiLabel>(wizard->welcomePanel())) {
      const UiIcon* icon = label->getIcon();
      if (icon && label->shown() && icon->getHeight() > 100) picture = label;
    }
    if (picture) {
      // Drawn, not only set: a picture shows many colours where a plain panel shows one.
      const platform::Picture screen = ui_->Capture();
      const auto [left, top] = picture->translateToRoot({0, 0});
      std::set<uint32_t> colours;
      for (int y = top; y < top + picture->getHeight(); y += 2) {
        for (int x = left; x < left + picture->getWidth(); x += 2) colours.insert(screen.At(x, y));
      }
      EXPECT_GT(colours.size(), 8u);
    }
    EXPECT_NE(picture, nullptr) << "no side picture";
  });
  ExpectEnded(RunWizard(GetParam(), 1, ""));
  EXPECT_TRUE(looked);
}

INSTANTIATE_TEST_SUITE_P(Wizards, WelcomePicture, testing::ValuesIn(kShellWizardVerbs),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace wizards_test
