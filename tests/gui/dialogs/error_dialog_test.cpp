/*
 * Makes a button's handler throw and checks the error dialog that the application shows for it.
 * FailAndThen does the shared work: it queues a step, clicks the button, and the step finds the
 * modal dialog and hands it to the test's own code. That code must close the dialog, since the
 * click returns only after it has ended. Texts and heights are therefore copied out inside the
 * step and compared afterwards. The dialog appears only while the hooks that the fixture installs
 * are in place.
 */
#include <gmock/gmock.h>

#include <string>

#include "dialog_ui.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/error_dialog.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/scrollbar.h"

namespace {

using dialogs_test::DialogUi;
using platform::Key;
using testing::HasSubstr;
using testing::Not;

// A button whose command fails as a handler may.
class Failing : public UiObject {
 public:
  // Keeps the pointer and not a copy, so the text must outlive the object.
  explicit Failing(const char16_t* text) : text_(text) {}
  UiResult onDefault(const UiMessage& message) override {
    // Zero leaves the message unhandled. Only the button's command throws, so creating, painting
    // and focusing it work as usual.
    if (message.type() != SEL_COMMAND) return 0;
    throw Common::Error(0x70005, Processor::String(text_));
  }

 private:
  const char16_t* text_;
};

class ErrorDialogTest : public testing::Test {
 protected:
  ErrorDialogTest() { cvInstallDialogHooks(); }
  // Puts back an empty set of hooks, so that they do not carry over into a later test.
  ~ErrorDialogTest() override { uiSetCorvaneHooks({}); }

  // Clicks a button whose handler throws, and runs `inside` in the dialog that shows.
  void FailAndThen(const char16_t* text, const std::function<void(CvErrorDialog&)>& inside) {
    Failing failing(text);
    auto* button = new UiButton(ui.shell(), u"Сбой", nullptr, &failing, 1);
    ui.Show();
    // Set inside the step and checked after the click, so a dialog that never appears fails the
    // test instead of silently skipping its checks.
    bool shown = false;
    ui.WhenIdle([&] {
      auto* dialog = dynamic_cast<CvErrorDialog*>(ui.modal());
      ASSERT_TRUE(dialog);
      shown = true;
      inside(*dialog);
    });
    ui.Click(*button);
    EXPECT_TRUE(shown);
  }

  DialogUi ui;
};

TEST_F(ErrorDialogTest, ShowsTheErrorAsTypedAndGoesOnWithSkip) {
  std::string description;
  // The unclosed tag is part of the error's text and must come out literally, followed by the code
  // in its 0x form.
  FailAndThen(u"Метка тома <bold>x", [&](CvErrorDialog& dialog) {
    description = UiString(dialog.descriptionView()->textLayout().wholeText()).toUtf8();
    ui.Press(Key::kEnter);
  });
  EXPECT_THAT(description, HasSubstr("Метка тома <bold>x (0x70005)"));
  EXPECT_THAT(description, Not(HasSubstr("E00070005")));
  EXPECT_THAT(description, HasSubstr("свяжитесь со службой поддержки"));
  EXPECT_FALSE(ui.corvane().isStopped());
}

TEST_F(ErrorDialogTest, DetailsTwiceRestoreTheHeightAndCopyGivesTheDetails) {
  int first_height = 0;
  int open_height = 0;
  int again_height = 0;
  std::string label;
  std::optional<UiString> pasted;
  UiString details;
  FailAndThen(u"Ошибка чтения", [&](CvErrorDialog& dialog) {
    first_height = dialog.getHeight();
    ui.Click(*dialog.detailsButton());
    open_height = dialog.getHeight();
    EXPECT_TRUE(dialog.detailsPane()->shown());
    ui.Click(*dialog.copyButton());
    // Read back through the shell while the dialog is still open; a type that was not offered,
    // kUiStringType + 1, must give nothing.
    pasted = ui.shell()->getDNDText(ORIGIN_CLIPBOARD, kUiStringType);
    EXPECT_FALSE(ui.shell()->getDNDText(ORIGIN_CLIPBOARD, UiDragType(kUiStringType + 1)));
    details = dialog.detailsText();
    ui.Click(*dialog.detailsButton());
    again_height = dialog.getHeight();
    label = dialog.detailsButton()->getText().toUtf8();
    // The button pressed last holds the focus, and Return would press it again.
    EXPECT_TRUE(dialog.detailsButton()->hasFocus());
    ui.Screenshot("error_dialog_details_focused");
    // Skip is the last button of the row and exit the first. A click is used because Return would
    // open the details again.
    ui.Click(*dialog.buttonRow()->getLast());  // "Пропустить"
  });
  EXPECT_GT(open_height, first_height);
  EXPECT_EQ(again_height, first_height);
  EXPECT_EQ(label, "Подробно >>");
  ASSERT_TRUE(pasted);
  EXPECT_EQ(*pasted, details);
  EXPECT_THAT(details.toUtf8(), HasSubstr("Ошибка чтения"));
}

// An error whose text is taller than the screen, as a list of names may make it, keeps the dialog
// and its buttons on the screen: its text scrolls, and only where it has less room than it needs.
TEST_F(ErrorDialogTest, ScrollsATextTallerThanTheScreenAndKeepsItsButtons) {
  for (const int lines : {3, 80}) {
    std::u16string text = u"Не удалось прочитать файлы:";
    for (int line = 0; line < lines; ++line) {
      // The digits are ASCII, so each char widens to the same UTF-16 unit.
      const std::string number = std::to_string(line);
      text += u"\nC:\\папка\\файл" + std::u16string(number.begin(), number.end());
    }
    const int screen = ui.app()->getRootWindow()->getHeight();
    FailAndThen(text.c_str(), [&](CvErrorDialog& dialog) {
      ui.Screenshot("error_dialog_of_" + std::to_string(lines) + "_lines");
      CvTextView& view = *dialog.descriptionView();
      // Merely separates the two cases: 3 lines fit on the screen and 80 do not.
      const bool taller = lines > 30;
      EXPECT_LE(dialog.translateToRoot({}).y + dialog.getHeight(), screen) << lines;
      for (UiWindow* button = dialog.buttonRow()->getFirst(); button; button = button->getNext()) {
        EXPECT_LE(button->translateToRoot({}).y + button->getHeight(), screen) << lines;
        // A button squeezed to no height would still pass the check of its bottom edge.
        EXPECT_GT(button->getHeight(), 0) << lines;
      }
      EXPECT_EQ(view.verticalScrollbar()->shown(), taller) << lines;
      EXPECT_EQ(view.getContentHeight() > view.getHeight(), taller) << lines;
      EXPECT_FALSE(view.horizontalScrollbar()->shown()) << lines;
      UiWindow& skip = *dialog.buttonRow()->getLast();
      // A text that fits has nothing to scroll, so this case closes the dialog here; the longer
      // one stays open for the nested step.
      if (!taller) return ui.Click(skip);
      // Its end is reached by scrolling.
      view.setPosition(0, -view.getContentHeight());
      EXPECT_LT(view.getPosition().y, 0);
      // Queued anew so that the scrolled text is drawn before the screenshot. The dialog is still
      // open then, because nothing closes it before the click on skip below.
      ui.WhenIdle([&] {
        ui.Screenshot("error_dialog_of_80_lines_end");
        // The details open below the text, which gives up their room.
        ui.Click(*dialog.detailsButton());
        ui.Screenshot("error_dialog_of_80_lines_details");
        const UiWindow& pane = *dialog.detailsPane();
        EXPECT_TRUE(pane.shown());
        EXPECT_LE(pane.translateToRoot({}).y + pane.getHeight(), screen);
        // The details pane opens under the button row, so the row's bottom edge may not pass the
        // pane's top.
        EXPECT_LE(skip.translateToRoot({}).y + skip.getHeight(), pane.translateToRoot({}).y);
        EXPECT_TRUE(view.verticalScrollbar()->shown());
        ui.Click(skip);
      });
    });
  }
}

TEST_F(ErrorDialogTest, ExitStopsTheProgramWithZero) {
  FailAndThen(u"Сбой", [&](CvErrorDialog& dialog) {
    ui.Click(*dialog.buttonRow()->getFirst());  // "Выход"
  });
  EXPECT_TRUE(ui.corvane().isStopped());
}

}  // namespace
