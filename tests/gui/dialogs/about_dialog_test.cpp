/*
 * Checks a message box that can be told not to ask again, and the about dialog's text, title and
 * least width. The modal calls block, so the input for each is queued with WhenIdle before it and
 * runs while the box is up. The registry entry under DontShow carries the choice from one call to
 * the next, so the calls must keep their order.
 */
#include <gmock/gmock.h>

#include "dialog_ui.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"

namespace {

using dialogs_test::DialogUi;
using platform::Key;

TEST(UpdateMessageBox, RemembersATickedBoxEvenOnCancel) {
  DialogUi ui;
  ui.Show();
  UiRegistry& registry = *ui.app()->getRegistry();
  const CvUpdateMessageBox::Request request{.owner = ui.shell(),
                                            .text = u"Доступна <bold>новая</bold> версия.",
                                            .title = u"Обновление",
                                            .key = u"update",
                                            .with_check = true};
  // Cancel with the box clear remembers nothing.
  ui.WhenIdle([&] { ui.Press(Key::kEnter); });
  EXPECT_EQ(CvUpdateMessageBox::show(request), 2);
  EXPECT_FALSE(registry.existingEntry(u"DontShow", u"update"));
  ui.WhenIdle([&] {
    UiWindow* modal = ui.app()->getModalWindow();
    UiCheckButton* check = nullptr;
    // Searches the children depth first. It is a std::function because it calls itself, and the
    // loops at each level end once check is set.
    std::function<void(UiWindow*)> find = [&](UiWindow* window) {
      for (UiWindow* child = window->getFirst(); child && !check; child = child->getNext()) {
        check = dynamic_cast<UiCheckButton*>(child);
        if (!check) find(child);
      }
    };
    find(modal);
    ASSERT_TRUE(check);
    ui.Click(*check);
    ui.Press(Key::kEnter);
  });
  EXPECT_EQ(CvUpdateMessageBox::show(request), 2);
  EXPECT_EQ(registry.readIntEntry(u"DontShow", u"update"), 1);
  // Now it is answered unasked; without a key the settings are never read.
  EXPECT_EQ(CvUpdateMessageBox::show(request), 2);
}

TEST(About, TheTextNamesTheProgramAndTheDialogIsAtLeast500Wide) {
  // The flags choose between 11.5 and 11 and add the ® sign. The U+F800 marks around the name and
  // the extra line make a name such as <x> show as typed instead of being read as a tag.
  EXPECT_EQ(cvAboutText(u"Stelvarin", ABOUT_REGISTERED | ABOUT_MAJOR_MINOR, 11, 5, 8153, {}),
            UiString(u"<bold>\uF800Stelvarin\uF800®</bold>\nВерсия 11.5, сборка 8153"));
  EXPECT_EQ(cvAboutText(u"<x>", ABOUT_MAJOR_ONLY, 11, 5, 12, u"Строка"),
            UiString(u"<bold>\uF800<x>\uF800</bold>\nВерсия 11, сборка 12\n\uF800Строка\uF800"));
  EXPECT_EQ(cvAboutTitle(u"Stelvarin"), UiString(u"О программе Stelvarin"));

  DialogUi ui;
  ui.Show();
  int width = 0;
  ui.WhenIdle([&] {
    // Measured inside the step, while the dialog is still the modal window.
    width = ui.app()->getModalWindow()->getWidth();
    ui.Press(Key::kEnter);
  });
  EXPECT_EQ(
      showAboutDialog(ui.shell(), u"Stelvarin", ABOUT_WITH_BANNER, 11, 5, 1, nullptr, {}, 300), 1);
  EXPECT_EQ(width, kAboutMinimumWidth);
}

}  // namespace
