#include <gmock/gmock.h>

#include "gui/widgets/button.h"
#include "gui/widgets/switcher.h"
#include "support/ui/test_ui.h"

namespace {

using testing::ElementsAre;
using testing::SizeIs;

TEST(Switcher, ShowsOnePageAndItsButtonsOpenThePagesInTurn) {
  support::TestUi ui;
  support::MessageLog log;
  auto* switcher = new UiSwitcher(ui.shell(), 0, {0, 0, 200, 100});
  switcher->setTarget(&log);
  UiButton* pages[3];
  for (int i = 0; i < 3; ++i) pages[i] = new UiButton(switcher, u"Лист", nullptr, nullptr, 0);
  pages[2]->resize(1, 1);
  ui.Show();
  const auto shown = [&] {
    std::vector<int> indexes;
    for (int i = 0; i < 3; ++i) {
      if (pages[i]->shown()) indexes.push_back(i);
    }
    return indexes;
  };
  EXPECT_THAT(shown(), ElementsAre(0));
  EXPECT_EQ(pages[1]->bounds(), (UiRectangle{0, 0, 200, 100}));

  // A page's own id opens it and tells the target; on the open page it goes on to the next.
  switcher->handle(nullptr, uiSelector(SEL_COMMAND, UiSwitcher::ID_OPEN_FIRST + 2));
  ui.RunToIdle();
  EXPECT_THAT(shown(), ElementsAre(2));
  const auto told = log.Take({SEL_COMMAND});
  ASSERT_THAT(told, SizeIs(1));
  EXPECT_EQ(told[0].integer(), 2);
  switcher->handle(nullptr, uiSelector(SEL_COMMAND, UiSwitcher::ID_OPEN_FIRST + 1));
  switcher->handle(nullptr, uiSelector(SEL_COMMAND, UiSwitcher::ID_OPEN_FIRST + 1));
  ui.RunToIdle();
  EXPECT_THAT(shown(), ElementsAre(2));
  EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));

  // Past the last page none shows; a negative index changes nothing.
  switcher->setCurrent(5);
  ui.RunToIdle();
  EXPECT_THAT(shown(), ElementsAre());
  EXPECT_EQ(switcher->getCurrent(), 5);
  switcher->setCurrent(-1);
  EXPECT_EQ(switcher->getCurrent(), 5);
  // The size is that of the largest page, shown or not.
  switcher->setCurrent(2);
  ui.RunToIdle();
  EXPECT_EQ(switcher->getDefaultWidth(), pages[0]->getDefaultWidth());
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // What asks for the update of a page's id is checked exactly while that page shows.
  support::MessageLog asker;
  for (const int page : {1, 2}) {
    switcher->handle(&asker, uiSelector(SEL_UPDATE, UiSwitcher::ID_OPEN_FIRST + page));
  }
  const auto answers = asker.Take({SEL_COMMAND});
  ASSERT_THAT(answers, SizeIs(2));
  EXPECT_EQ(answers[0].id(), ID_UNCHECK);
  EXPECT_EQ(answers[1].id(), ID_CHECK);
}

}  // namespace
