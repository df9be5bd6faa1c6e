/*
 * Checks the help popup's size, position and dismissal, and the tooltip's text, font and colour.
 * The popup is first measured directly and then opened through the application's showHelp, which
 * blocks until a click ends it, so that click is queued beforehand. The tooltip tests look at the
 * inner text view, and change it behind the tooltip's back to tell whether a text was parsed
 * again.
 */
#include <gmock/gmock.h>

#include "dialog_ui.h"
#include "gui/application/application.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/help_popup.h"
#include "gui/richtext/text_view.h"
#include "runtime/xml/tag.h"

namespace {

using dialogs_test::DialogUi;

UiString Words(int count) {
  UiString text;
  for (int word = 0; word < count; ++word) text += u"слово ";
  return text;
}

TEST(HelpPopup, WrapsLongTextAt300AndStandsAboveThePoint) {
  DialogUi ui;
  ui.Show();
  CvHelpPopup popup(ui.shell());
  const int border = 2 * popup.getBorderWidth();
  popup.setText(Words(3));
  const int natural = popup.view()->getDefaultWidth();
  // Makes sure that the sample is short enough not to wrap; the 60 words below must do the
  // opposite.
  ASSERT_LT(natural, CvHelpPopup::kWrapWidth);
  EXPECT_EQ(popup.getDefaultWidth(), natural + border);
  popup.setText(Words(60));
  ASSERT_GT(popup.view()->getDefaultWidth(), CvHelpPopup::kWrapWidth);
  const int wrapped = popup.getDefaultWidth();
  EXPECT_LE(wrapped, CvHelpPopup::kWrapWidth + border);
  // The width follows the wrapped rows, which may end short of the limit but must not collapse to
  // a narrow column.
  EXPECT_GT(wrapped, CvHelpPopup::kWrapWidth / 2);
  popup.create();
  popup.popupAt(400, 300);
  const int height = popup.getDefaultHeight(wrapped);
  // The popup starts 10 left of the point and its bottom edge is 10 above it. With a height of 40
  // it would stand at y = 300 - 40 - 10 = 250.
  EXPECT_EQ(popup.getX(), 390);
  EXPECT_EQ(popup.getY(), 300 - height - 10);
  popup.dismiss();
}

// The application's help with the popup flag shows it, and any click ends it: inside on the text,
// or outside.
TEST(HelpPopup, TheApplicationsPopupGoesAtAClickInsideOrOut) {
  cvInstallDialogHooks();
  for (const bool inside : {true, false}) {
    DialogUi ui;
    ui.Show();
    const std::u16string text = u"<bold>Справка</bold> по полю.";
    bool shown = false;
    ui.WhenIdle([&] {
      auto* popup = dynamic_cast<CvHelpPopup*>(ui.modal());
      ASSERT_TRUE(popup);
      shown = popup->shown();
      if (inside) {
        ui.Click(*popup->view());
      } else {
        // Near the lower left corner, well away from a popup that stands above (300, 300).
        ui.Click(5, 590);
      }
    });
    HelpRequest request{.flags = HelpRequest::kPopup,
                        .window = ui.shell(),
                        .x = 300,
                        .y = 300,
                        .data = text.data(),
                        .size = text.size() * sizeof(char16_t)};
    EXPECT_TRUE(ui.corvane().showHelp(request));
    EXPECT_TRUE(shown);
    EXPECT_EQ(ui.modal(), nullptr);
  }
  // Cleared once both rounds are over, since each round needs the hooks.
  uiSetCorvaneHooks({});
}

TEST(Tooltip, ParsesATextOnceAndForgetsAnElement) {
  DialogUi ui;
  ui.Show();
  CvTooltip tip(ui.app());
  tip.setText(u"<bold>Диск 1</bold>");
  EXPECT_EQ(UiString(tip.view()->textLayout().wholeText()), UiString(u"Диск 1"));
  // A marker that the tooltip does not know of: if it survives the next setText, the text was not
  // parsed again.
  tip.view()->setText(u"изменён");
  tip.setText(u"<bold>Диск 1</bold>");  // the same: nothing is parsed again
  EXPECT_EQ(UiString(tip.view()->textLayout().wholeText()), UiString(u"изменён"));
  CvXMLParser::tag element("text");
  element.text() = u"Элемент";
  // An element arrives as the message's data and replaces the text. The same marker then shows
  // that sending it a second time loads nothing.
  tip.handle(nullptr, uiSelector(SEL_COMMAND, ID_SETINTVALUE), &element);
  EXPECT_THAT(UiString(tip.view()->textLayout().wholeText()).toUtf8(),
              testing::HasSubstr("Элемент"));
  tip.view()->setText(u"изменён");
  tip.handle(nullptr, uiSelector(SEL_COMMAND, ID_SETINTVALUE), &element);  // loaded once
  EXPECT_EQ(UiString(tip.view()->textLayout().wholeText()), UiString(u"изменён"));
  // A plain text after an element must take over, so the element may not count as current any
  // more.
  tip.setText(u"Раздел");
  EXPECT_EQ(UiString(tip.view()->textLayout().wholeText()), UiString(u"Раздел"));
  EXPECT_EQ(tip.getDefaultWidth(), tip.view()->getDefaultWidth() + 2);
}

// The product's tooltip answers the font and the text colour that it was given, as the plain one.
TEST(Tooltip, AnswersTheFontAndTextColourItWasGiven) {
  DialogUi ui;
  CvTooltip tip(ui.app());
  UiFont* bold = ui.app()->getStockFont(STOCK_BOLD_FONT);
  // Without this, a tooltip that ignored setFont could pass.
  ASSERT_NE(tip.getFont(), bold);
  tip.setFont(bold);
  EXPECT_EQ(tip.getFont(), bold);
  tip.setTextColor(UiColor(0xFF123456));
  EXPECT_EQ(tip.getTextColor(), UiColor(0xFF123456));
  // The second colour shows that the answer follows each call and does not stick at the first.
  tip.setTextColor(UiColor(0xFF654321));
  EXPECT_EQ(tip.getTextColor(), UiColor(0xFF654321));
}

}  // namespace
