// Boxes whose content asks for more than the screen holds: each stays on the screen, and whatever
// its buttons are stays visible below a body that scrolls.
#include <gmock/gmock.h>

#include <string>

#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/pending_dialog.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"
#include "support/ui/corvane_ui.h"

namespace {

using platform::Key;

support::TestUiOptions ScreenOf(const std::string& video) {
  support::TestUiOptions options = support::CorvaneOptions(true);
  options.video = video;
  options.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme};
  return options;
}

// Numbers the lines from 1 and ends each with a newline, so the text for 2 is two filled lines
// followed by an empty one.
UiString Lines(int count) {
  UiString text;
  for (int line = 1; line <= count; ++line) {
    text += UiString::fromUtf8("Строка " + std::to_string(line) +
                               " описания: раздел C: (NTFS) на жестком диске 1 будет сохранён "
                               "в архив на диске D:.\n");
  }
  return text;
}

// The window lies within the screen, frame and all.
void ExpectOnScreen(UiTopWindow& window, const std::string& what) {
  const UiWindow* root = window.getApp()->getRootWindow();
  // A window inside a frame is measured by that frame, whose borders and title could leave the
  // screen while the window itself still fits.
  UiWindow& outer = window.getFrame() ? static_cast<UiWindow&>(*window.getFrame()) : window;
  const UiPoint corner = outer.translateToRoot({});
  EXPECT_GE(corner.x, 0) << what;
  EXPECT_GE(corner.y, 0) << what;
  EXPECT_LE(corner.x + outer.getWidth(), root->getWidth()) << what;
  EXPECT_LE(corner.y + outer.getHeight(), root->getHeight()) << what;
}

// Each row of `below` lies under the body and inside the window.
void ExpectBelow(UiWindow& body, UiWindow& below, UiWindow& window, const std::string& what) {
  // Both heights are taken in root coordinates, since the body and the row below it may have
  // different parents. The lower limit is the window's own bottom, so ExpectOnScreen has to hold
  // as well before the row is known to be visible.
  const int body_bottom = body.translateToRoot({}).y + body.getHeight();
  const int top = below.translateToRoot({}).y;
  EXPECT_LE(body_bottom, top) << what;
  EXPECT_LE(top + below.getHeight(), window.translateToRoot({}).y + window.getHeight()) << what;
}

// Searches depth first, beginning with `root` itself, and returns the first window of that type or
// of a type derived from it. Gives null for a null root or when nothing matches, so callers check
// the result.
template <typename Window>
Window* FindIn(UiWindow* root) {
  if (!root) return nullptr;
  if (auto* window = dynamic_cast<Window*>(root)) return window;
  for (UiWindow* child : root->children()) {
    if (Window* found = FindIn<Window>(child)) return found;
  }
  return nullptr;
}

class ScreenFit : public testing::TestWithParam<const char*> {
 protected:
  std::string Shot(const std::string& what) { return what + "_" + Screen(); }
  // Cuts the colour depth off at the last 'x': "640x480x24" gives "640x480", which keeps the
  // screenshots of the two screens apart.
  std::string Screen() const {
    const std::string video = GetParam();
    return video.substr(0, video.rfind('x'));
  }
  // When the box of `lines` comes up: it is on the screen, its button below its text, which
  // scrolls only where the screen cannot hold it all. Then the box is answered with Enter.
  void ExpectFittedWhenShown(const std::string& name, int lines, bool& seen) {
    // The checks run later, from inside the box's own modal loop, so `seen` is held by reference
    // and must outlive the call that shows the box. The other arguments are copied.
    ui.WhenIdle([this, name, lines, &seen] {
      const std::string what = name + "_of_" + std::to_string(lines) + "_lines";
      auto* box = dynamic_cast<UiDialogBox*>(ui.modal());
      ASSERT_NE(box, nullptr) << what;
      // Set once a box was really found; without it a test would pass even if the callback had not
      // run.
      seen = true;
      ui.Screenshot(Shot(what));
      ExpectOnScreen(*box, what);
      CvTextView* body = FindIn<CvTextView>(box);
      UiButton* button = FindIn<UiButton>(box);
      ASSERT_TRUE(body && button) << what;
      ExpectBelow(*body, *button, *box, what);
      // The 30 merely separates the two counts in kLineCounts: 2 lines must show no scroll bar, 60
      // must show one.
      EXPECT_EQ(body->verticalScrollbar()->shown(), lines > 30) << what;
      ui.Press(Key::kEnter);
    });
  }

  support::CorvaneUi ui{ScreenOf(GetParam())};
};

// A few lines, and more than the screen holds.
constexpr int kLineCounts[] = {2, 60};

TEST_P(ScreenFit, TheUpdateBoxKeepsItsButtonBelowItsBody) {
  for (const int lines : kLineCounts) {
    bool seen = false;
    // Registered before the box is shown, because show() returns only after the box has been
    // answered.
    ExpectFittedWhenShown("update_box", lines, seen);
    const CvUpdateMessageBox::Request request{.owner = ui.app()->getRootWindow(),
                                              .text = Lines(lines),
                                              .title = u"Обновление",
                                              .with_check = true};
    EXPECT_EQ(CvUpdateMessageBox::show(request), 2);
    EXPECT_TRUE(seen);
  }
}

TEST_P(ScreenFit, TheAboutDialogKeepsItsButtonBelowItsText) {
  for (const int lines : kLineCounts) {
    bool seen = false;
    ExpectFittedWhenShown("about", lines, seen);
    EXPECT_EQ(showAboutDialog(ui.app()->getRootWindow(), u"Stelvarin", ABOUT_WITH_BANNER, 11, 5, 1,
                              nullptr, Lines(lines), 300),
              1);
    EXPECT_TRUE(seen);
  }
}

TEST_P(ScreenFit, ThePendingDialogKeepsItsBarsBelowItsDescription) {
  auto* dialog = new CvPendingDialog(ui.app()->getRootWindow(), u"Выполнение операций");
  dialog->create();
  dialog->show(PLACEMENT_SCREEN);
  // The long text arrives when the dialog is already created and shown, so the fitting has to
  // happen again for a visible window. RunToIdle lets that finish before anything is measured.
  dialog->setDescription(Lines(60));
  ui.RunToIdle();
  ui.Screenshot(Shot("pending"));
  ExpectOnScreen(*dialog, "dialog");
  ExpectBelow(*dialog->descriptionView(), *dialog->cancelButton(), *dialog, "Cancel");
  delete dialog;
}

// The suffix stops at the first 'x', giving "screen_640" and "screen_800", because test names take
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ScreenFit, testing::Values("640x480x24", "800x600x24"),
                         [](const auto& info) {
                           const std::string video = info.param;
                           return "screen_" + video.substr(0, video.find('x'));
                         });

}  // namespace
