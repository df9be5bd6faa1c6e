#include <gmock/gmock.h>

#include "gui/base/keys.h"
#include "gui/widgets/label.h"
#include "support/ui/test_ui.h"

namespace {

TEST(Label, ADoubledAmpersandShowsOneAndTheHotLetterCountsInTheShownText) {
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
  label->resize(label->getDefaultWidth() / 2, 20);
  ui.RunToIdle();
  const UiString shortened = label->getShownText();
  EXPECT_LT(shortened.length(), path.length());
  EXPECT_TRUE(shortened.view().starts_with(u"/mnt/"));
  EXPECT_TRUE(shortened.view().ends_with(u"/система.svi"));
  EXPECT_EQ(label->getText(), path);
  label->resize(600, 20);
  ui.RunToIdle();
  EXPECT_EQ(label->getShownText(), path);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace
