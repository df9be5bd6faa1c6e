/*
 * Checks the concrete progress displays: the plain dialog, the splash and the panel in the status
 * bar. The dialogs come from factory functions and are filled, then created, then shown, and sizes
 * are read once the loop is idle. The status panel is made hidden inside a status bar and swaps
 * places with the status line. The last test swaps the global resource hook to take the splash
 * picture away.
 */
#include <gmock/gmock.h>

#include "gui/application/progress_dialog.h"
#include "gui/application/progress_status.h"
#include "gui/controls/icon_animation.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/statusbar.h"
#include "runtime/resource/resource.h"
#include "support/ui/test_ui.h"

// Counts what its parent tells it of being shown and hidden.
class ShownCounter : public UiWindow {
  UI_CLASS(ShownCounter);

 public:
  using UiWindow::UiWindow;
  int told = 0;

 private:
  // Counts, then passes the message on, so the window still does its usual work when its parent is
  // shown or hidden.
  UiResult onParentShown(const UiMessage& message) {
    ++told;
    return UiWindow::onCmdParentShown(message);
  }
};

// This entry routes ID_PARENT_SHOWN to the counter. Without it the message would go past
// onParentShown and told would stay 0.
UI_DEFINE_CLASS(ShownCounter, UiWindow,
                on<&ShownCounter::onParentShown>(SEL_COMMAND, ID_PARENT_SHOWN));

namespace {

using support::Key;

TEST(ProgressDialog, EscapeLeavesItUp) {
  support::TestUi ui;
  ui.Show();
  // Declared after ui, the dialog is destroyed first, while the app it was made with still exists.
  // The other dialog tests keep this order too.
  std::unique_ptr<CvProgressDialog> dialog = cvMakeProgressDialog(*ui.app());
  dialog->setText(u"Копирование");
  dialog->createHost();
  dialog->showHost();
  ui.RunToIdle();
  ui.Press(Key::kEscape);
  EXPECT_TRUE(dialog->isHostShown());
}

// Shown, it grows to hold a bar that appears, and keeps that height when the bar goes.
TEST(ProgressDialog, GrowsForItsBarAndNeverShrinksWhileUp) {
  support::TestUi ui;
  ui.Show();
  std::unique_ptr<CvProgressDialog> dialog = cvMakeProgressDialog(*ui.app());
  dialog->setText(u"Копирование");
  dialog->createHost();
  dialog->showHost();
  ui.RunToIdle();
  EXPECT_EQ(dialog->getWidth(), 250);
  const int without_bar = dialog->getHeight();
  dialog->setProgress(30);
  ui.RunToIdle();
  // The bar is added to the height, with a margin of more than 20 pixels so that a small shift of
  // the layout does not pass for it.
  EXPECT_GT(dialog->getHeight(), without_bar + 20);
  const int with_bar = dialog->getHeight();
  dialog->hideProgress();
  ui.RunToIdle();
  EXPECT_EQ(dialog->getHeight(), with_bar);
  // The default animation runs in it.
  EXPECT_TRUE(dialog->getBusyIcon()->isRunning());
  // The test never calls setAnimation, so the dialog starts the default strip of 12 frames by
  // itself.
  EXPECT_EQ(dialog->getBusyIcon()->getFrameCount(), 12);
}

// The splash is the picture's size, with the caption along its lower edge, and animates only a
// strip that it is handed.
TEST(ProgressDialog, TheSplashIsThePictureWithTheCaptionAlongItsLowerEdge) {
  support::TestUi ui;
  ui.Show();
  std::unique_ptr<CvProgressDialog> made = cvMakeSplash(*ui.app());
  // The factory returns the base type and may hand back a plain dialog, so the cast also proves
  // that the picture was found.
  auto* splash = dynamic_cast<CvSplashDialog*>(made.get());
  ASSERT_NE(splash, nullptr);
  splash->setText(u"Загрузка");
  // For other displays a null strip means the default animation. The splash must make none, as
  // checked below.
  splash->setAnimation(nullptr);
  splash->createHost();
  splash->showHost();
  ui.RunToIdle();
  EXPECT_EQ(splash->getWidth(), 420);
  EXPECT_EQ(splash->getHeight(), 260);
  const UiWindow* content = splash->getContent();
  EXPECT_EQ(content->getY() + content->getHeight(), splash->getHeight());
  EXPECT_EQ(content->getWidth(), splash->getWidth());
  EXPECT_EQ(splash->getDefaultStrip(), nullptr);
  EXPECT_FALSE(splash->getBusyIcon()->isRunning());
}

TEST(ProgressStatus, TakesThePlaceOfTheStatusLineWhileShown) {
  support::TestUi ui;
  auto* bar = new UiStatusbar(ui.shell(), LAYOUT_FILL_X);
  auto* panel = new CvProgressStatusBar(bar, LAYOUT_FILL_X);
  auto* counter = new ShownCounter(panel);
  counter->show();
  panel->hide();
  ui.Show();
  // Hiding the panel and showing the UI may already have told the counter something, so counting
  // starts here.
  counter->told = 0;
  panel->setText(u"Проверка");
  panel->setProgress(50);
  EXPECT_EQ(panel->getCaption()->getText(), u"Проверка");
  EXPECT_EQ(panel->getProgressBar()->getProgress(), 50u);

  panel->showHost();
  // The repeated call must change nothing: the child is told once for showing, and once more for
  // hiding, which makes 2 in the end.
  panel->showHost();
  EXPECT_FALSE(bar->getStatusLine()->shown());
  EXPECT_TRUE(panel->isHostShown());
  EXPECT_EQ(counter->told, 1);
  panel->hideHost();
  panel->hideHost();
  EXPECT_TRUE(bar->getStatusLine()->shown());
  EXPECT_EQ(counter->told, 2);
  // It has no icon and no animation to show.
  panel->setIcon(nullptr);
  panel->setAnimation(nullptr);
  EXPECT_EQ(panel->getDefaultStrip(), nullptr);
}

// The program's resources without the splash picture.
ResourceOpener real_opener = nullptr;
// Returns null for the splash picture alone and passes other names to the saved opener, so the
// rest of the UI finds its resources.
std::unique_ptr<i_file> OpenAllButTheSplash(std::string_view name) {
  return name == "splash.png" ? nullptr : real_opener(name);
}

TEST(ProgressDialog, WithoutTheSplashPictureThePlainDialogStandsIn) {
  support::TestUi ui;
  // The opener is saved before the hook is replaced, because the replacement calls it. The hook is
  // global, so it is put back as soon as the dialog is made, or later tests would miss the picture
  // too.
  real_opener = resource_opener_hook;
  resource_opener_hook = OpenAllButTheSplash;
  std::unique_ptr<CvProgressDialog> dialog = cvMakeSplash(*ui.app());
  resource_opener_hook = real_opener;
  EXPECT_EQ(dynamic_cast<CvSplashDialog*>(dialog.get()), nullptr);
  EXPECT_TRUE(dialog->getProgressOptions() & PROGRESS_OWNS_STRIPS);
}

}  // namespace
