/*
 * Checks what a label shows for its text, where it puts text and icon, and where its hot key sends
 * the focus. Expected places and widths are computed from the font the application uses, so no
 * text size is fixed here. The full text and the shown text are kept apart: shortening a path may
 * change only the second. After a label already on screen is resized or restyled, the UI runs to
 * idle before the shown text is read.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "gui/base/keys.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/text_fitting.h"
#include "support/ui/test_ui.h"

namespace {

TEST(Label, ADoubledAmpersandShowsOneAndTheHotLetterCountsInTheShownText) {
  // The offset counts letters after the marks are gone. In the second case the marked letter has
  // index 14 in the source; one "&" of the pair and the mark itself drop out before it, which
  // leaves 12. Without a single "&" the offset is -1.
  const struct {
    const char16_t* text;
    const char16_t* shown;
    int hot_offset;
  } cases[] = {
      {u"&Файл", u"Файл", 0},
      {u"Сохранить && &выйти", u"Сохранить & выйти", 12},
      {u"Копия && сверка", u"Копия & сверка", -1},
      {u"&&&Диск", u"&Диск", 1},
  };
  support::TestUi ui;
  for (const auto& test : cases) {
    auto* label = new UiLabel(ui.shell(), test.text);
    ui.Show();
    EXPECT_EQ(label->getShownText(), UiString(test.shown));
    // getText gives the text without its marks too, so uihotkeyoffset below gets the source text
    // instead.
    EXPECT_EQ(label->getText(), UiString(test.shown));
    EXPECT_EQ(uihotkeyoffset(test.text), test.hot_offset);
    delete label;
  }
}

TEST(Label, AShortenedPathKeepsTheTextAndComesBackWhenWidened) {
  support::TestUi ui;
  const UiString path = u"/mnt/резерв/архивы/2026/декабрь/система.svi";
  auto* label = new UiLabel(ui.shell(), path, nullptr, 0, {0, 0, 600, 20});
  label->setLabelStyle(LABEL_SINGLE_LINE | LABEL_PATH_ELLIPSIS);
  ui.Show();
  EXPECT_EQ(label->getShownText(), path);
  // Half the width the full path asks for cannot hold it, so folders in the middle must go while
  // both ends stay.
  label->resize(label->getDefaultWidth() / 2, 20);
  ui.RunToIdle();
  const UiString shortened = label->getShownText();
  EXPECT_LT(shortened.length(), path.length());
  EXPECT_TRUE(shortened.view().starts_with(u"/mnt/"));
  EXPECT_TRUE(shortened.view().ends_with(u"/система.svi"));
  EXPECT_EQ(label->getText(), path);
  // Widening has to start from the stored path: working from the shortened text would leave the
  // dots in.
  label->resize(600, 20);
  ui.RunToIdle();
  EXPECT_EQ(label->getShownText(), path);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace

namespace {

using support::Key;

// Where the icon (16 by 16) and the text go in a label of 120 by 40 without border or padding.
TEST(Label, PlacesItsIconAndTextByTheirPositionAndJustification) {
  support::TestUi ui;
  // The icon gets no pixels, as only its size matters for the boxes.
  UiIcon icon(ui.app(), {}, 0, IMAGE_OWNED, 16, 16);
  const UiFont& font = *ui.app()->getNormalFont();
  const UiString text = u"Диск";
  const int tw = font.getTextWidth(text);
  const int th = font.getFontHeight();
  // Beside each other, icon and text are 4 pixels apart and centred as one block: with a text 30
  // wide the icon is at (120 - 30 - 20) / 2 = 35 and the text at 55. Stacked, they touch. Asking
  // for two opposite sides at once pushes the icon to one edge and the text to the other. Without
  // a position, both are centred in the same place.
  const struct {
    uint32_t options;
    UiPoint icon, text;
  } cases[] = {
      {0, {52, 12}, {(120 - tw) / 2, (40 - th) / 2}},
      {ICON_BEFORE_TEXT, {(120 - tw - 20) / 2, 12}, {(120 - tw - 20) / 2 + 20, (40 - th) / 2}},
      {ICON_AFTER_TEXT | JUSTIFY_LEFT, {tw + 4, 12}, {0, (40 - th) / 2}},
      {ICON_BEFORE_TEXT | JUSTIFY_RIGHT, {120 - tw - 20, 12}, {120 - tw, (40 - th) / 2}},
      {ICON_BEFORE_TEXT | JUSTIFY_LEFT | JUSTIFY_RIGHT, {0, 12}, {120 - tw, (40 - th) / 2}},
      {ICON_ABOVE_TEXT, {52, (40 - th - 16) / 2}, {(120 - tw) / 2, (40 - th - 16) / 2 + 16}},
      {ICON_BELOW_TEXT | JUSTIFY_BOTTOM, {52, 24}, {(120 - tw) / 2, 24 - th}},
      {ICON_ABOVE_TEXT | JUSTIFY_TOP | JUSTIFY_BOTTOM, {52, 0}, {(120 - tw) / 2, 40 - th}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.options);
    auto* label = new UiLabel(ui.shell(), text, &icon, test.options, {0, 0, 120, 40});
    ui.Show();
    EXPECT_EQ(label->getIconBox(), (UiRectangle{test.icon.x, test.icon.y, 16, 16}));
    EXPECT_EQ(label->getTextBox(), (UiRectangle{test.text.x, test.text.y, tw, th}));
    const bool beside = test.options & (ICON_BEFORE_TEXT | ICON_AFTER_TEXT);
    const bool stacked = test.options & (ICON_ABOVE_TEXT | ICON_BELOW_TEXT);
    // Along the direction in which icon and text follow each other their sizes add up; across it
    // the larger one counts.
    EXPECT_EQ(label->getDefaultWidth(), beside ? tw + 4 + 16 : std::max(tw, 16));
    EXPECT_EQ(label->getDefaultHeight(120), stacked ? th + 16 : std::max(th, 16));
    delete label;
  }
}

// The path has five separators. The tail keeps the file's folder while some head fits with it.
TEST(Label, AShortenedPathLosesAsFewFoldersAsWillDo) {
  support::TestUi ui;
  const UiFont& font = *ui.app()->getNormalFont();
  const UiString path = u"C:\\a\\b\\c\\d\\file.txt";
  const auto width = [&](const char16_t* text) { return font.getTextWidth(text); };
  // An exact fit is accepted, and one pixel less costs one more folder. Folders go from the head
  // first, from its end, and "d" goes only when even "C:\" is too much in front of it. The last
  // form comes back even when it is too wide, so a caller must be ready to cut it.
  const struct {
    int width;
    const char16_t* shown;
  } cases[] = {
      {width(u"C:\\a\\b\\...\\d\\file.txt"), u"C:\\a\\b\\...\\d\\file.txt"},
      {width(u"C:\\a\\b\\...\\d\\file.txt") - 1, u"C:\\a\\...\\d\\file.txt"},
      {width(u"C:\\...\\d\\file.txt"), u"C:\\...\\d\\file.txt"},
      {width(u"C:\\...\\d\\file.txt") - 1, u"C:\\...\\file.txt"},
      {width(u"C:\\...\\file.txt") - 1, u"C:\\...\\file.txt"},  // still too wide
  };
  for (const auto& test : cases) {
    EXPECT_EQ(uiShortenPath(path, font, test.width), UiString(test.shown)) << test.width;
  }
  // With a single folder the path comes back whole, however small the width.
  EXPECT_EQ(uiShortenPath(u"C:\\a\\file.txt", font, 1), UiString(u"C:\\a\\file.txt"));

  // The label cuts what is still too wide at its end, with "..." when its style says so.
  auto* label = new UiLabel(ui.shell(), path, nullptr, 0, {0, 0, 20, 20});
  const int room = width(u"C:\\...\\file.txt") - 1;
  label->resize(room, 20);
  label->setLabelStyle(LABEL_SINGLE_LINE | LABEL_PATH_ELLIPSIS);
  ui.Show();
  const UiString shortest = u"C:\\...\\file.txt";
  EXPECT_EQ(label->getShownText(), shortest.left(uiCountFitting(shortest, font, room)));
  label->setLabelStyle(LABEL_ELLIPSIS | LABEL_PATH_ELLIPSIS);
  ui.RunToIdle();
  // The room for the dots is set aside before the letters are counted.
  const int count = uiCountFitting(shortest, font, room - width(u"..."));
  EXPECT_EQ(label->getShownText(), shortest.left(count) + u"...");
  // These two checks pin the count as the largest possible one. The kept letters must be narrower
  // than the room: unlike in uiShortenPath, an exact fit is already too much.
  EXPECT_LT(font.getTextWidth(shortest.left(count)), room - width(u"..."));
  EXPECT_GE(font.getTextWidth(shortest.left(count + 1)), room - width(u"..."));
  EXPECT_EQ(label->getText(), path);
}

// "&Имя" lies on the key B of the Latin layout.
TEST(Label, ItsHotKeyTakesTheFocusToTheNextControlThatCanHaveIt) {
  support::TestUi ui;
  // Tabs split the string into the label's text, its tip and its help text.
  auto* label = new UiLabel(ui.shell(), u"&Имя\tКак назвать архив\tИмя нового архива");
  auto* row = new UiHorizontalFrame(ui.shell(), 0, {0, 40, 300, 30});
  auto* grey = new UiButton(row, u"Нет");
  auto* field = new UiButton(row, u"Да");
  auto* elsewhere = new UiButton(ui.shell(), u"Другое", nullptr, nullptr, 0, 0, {0, 100, 80, 24});
  grey->disable();
  ui.Show();
  EXPECT_EQ(label->getText(), UiString(u"Имя"));
  EXPECT_EQ(label->getTipText(), UiString(u"Как назвать архив"));
  EXPECT_EQ(label->getHelpText(), UiString(u"Имя нового архива"));
  EXPECT_EQ(label->getHotKey(), uiHotKey(u'b', STATE_ALT));  // the key, not the letter
  // The focus starts on a button that the label must not choose, so "field" can have it at the end
  // only through the key. The search has to enter the row after the label and pass over the
  // disabled button.
  elsewhere->setFocus();
  ui.Press({Key::kLeftAlt, Key::kB});
  EXPECT_TRUE(field->hasFocus());
}

}  // namespace
