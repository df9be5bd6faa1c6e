#include <gmock/gmock.h>

#include "gui/application/collapsible_group.h"
#include "gui/application/task_pane.h"
#include "gui/base/settings.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "support/ui/test_ui.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLink = MENU_HIDE_DISABLED | MENU_LINK | LAYOUT_FILL_X;

class TaskPane : public testing::Test {
 protected:
  CvGroupBox* AddGroup(const UiString& title, int links) {
    auto* group = new CvGroupBox(pane, title, LAYOUT_FILL_X, {}, {10, 10, 4, 4}, 4, 0);
    for (int i = 0; i < links; ++i) {
      new CvExplorerBarCommand(group, u"Ссылка", nullptr, &verbs, 40 + i, kLink);
    }
    return group;
  }

  void SetUp() override {
    pane = new CvExplorerBar(ui.shell(), LAYOUT_FILL);
    verbs.answer = [this](const UiMessage& message) {
      if (message.type() == SEL_UPDATE) ++updates;
      return 0;
    };
  }

  // Presses on the header and lets go at `release_y` of the group.
  void ClickHeader(CvGroupBox& group, int release_y = 10) {
    ui.MoveTo(group, {40, 10});
    ui.ButtonDown();
    ui.MoveTo(group, {40, release_y});
    ui.ButtonUp();
  }

  support::MessageLog verbs;
  support::TestUi ui;
  CvExplorerBar* pane = nullptr;
  int updates = 0;
};

TEST_F(TaskPane, StacksItsGroupsTenPixelsApartAndFromTheEdges) {
  EXPECT_EQ(pane->getDefaultWidth(), 0);
  EXPECT_EQ(pane->getDefaultHeight(300), 0);
  CvGroupBox* first = AddGroup(u"Выбор категории", 2);
  CvGroupBox* second = AddGroup(u"Сервис", 1);
  ui.Show();
  EXPECT_EQ(first->bounds().x, 10);
  EXPECT_EQ(first->bounds().y, 10);
  EXPECT_EQ(first->getWidth(), pane->getWidth() - 20);
  EXPECT_EQ(second->getY(), first->getY() + first->getHeight() + 10);
  EXPECT_GE(first->getDefaultWidth(), CvGroupBox::kLeastWidth);
  EXPECT_EQ(pane->getDefaultHeight(400),
            10 + first->getDefaultHeight(380) + 10 + second->getDefaultHeight(380) + 10);
  EXPECT_FALSE(pane->verticalScrollbar()->shown());
}

// The header toggles the group, sliding for about half a second of the clock.
TEST_F(TaskPane, AClickOnTheHeaderCollapsesTheGroupAndAnotherExpandsIt) {
  CvGroupBox* group = AddGroup(u"Выбор категории", 3);
  ui.Show();
  const int expanded = group->getHeight();
  ASSERT_GT(expanded, CvGroupBox::kHeaderHeight);
  const auto before = ui.clock().elapsed();
  ClickHeader(*group);
  ui.RunToIdle();
  EXPECT_TRUE(group->isCollapsed());
  EXPECT_FALSE(group->isAnimating());
  EXPECT_FALSE(pane->isAnimating());
  EXPECT_EQ(group->getHeight(), CvGroupBox::kHeaderHeight);
  EXPECT_GE(ui.clock().elapsed() - before, 500ms);
  ClickHeader(*group);
  ui.RunToIdle();
  EXPECT_FALSE(group->isCollapsed());
  EXPECT_EQ(group->getHeight(), expanded);
}

TEST_F(TaskPane, ALetGoOffTheHeaderTogglesNothing) {
  CvGroupBox* group = AddGroup(u"Сервис", 2);
  ui.Show();
  ClickHeader(*group, 40);
  EXPECT_FALSE(group->isCollapsed());
  EXPECT_EQ(group->getState() & CvGroupBox::kPressed, 0u);
}

// A closed group's links stop asking their verbs until it opens again.
TEST_F(TaskPane, TheLinksOfAClosedGroupAskNoVerb) {
  CvGroupBox* group = AddGroup(u"Сервис", 2);
  ui.Show();
  EXPECT_EQ(updates, 2);
  group->setState(CvGroupBox::kCollapsed);
  ui.RunToIdle();
  for (UiWindow* link : group->children()) EXPECT_TRUE(link->hasFlag(FLAG_ANCESTOR_HIDDEN));
  updates = 0;
  pane->processPendingChanges(~0u);
  EXPECT_EQ(updates, 0);
  group->setState(0);
  ui.RunToIdle();
  for (UiWindow* link : group->children()) EXPECT_FALSE(link->hasFlag(FLAG_ANCESTOR_HIDDEN));
  pane->processPendingChanges(~0u);
  EXPECT_EQ(updates, 2);
}

TEST_F(TaskPane, AGroupThatGrowsPastThePaneBringsTheScrollBar) {
  CvGroupBox* group = AddGroup(u"Много ссылок", 30);
  group->setState(CvGroupBox::kCollapsed);
  ui.Show();
  EXPECT_FALSE(pane->verticalScrollbar()->shown());
  group->setState(0);
  ui.RunToIdle();
  EXPECT_TRUE(pane->verticalScrollbar()->shown());
  EXPECT_EQ(group->getWidth(), pane->getWidth() - 20 - pane->verticalScrollbar()->getWidth());
}

// The state read before the group exists closes it without a slide.
TEST_F(TaskPane, AGroupTakesItsStateFromTheSettings) {
  ui.app()->getRegistry()->writeIntEntry(u"СервисTASKBAR", u"GroupState", CvGroupBox::kCollapsed);
  CvGroupBox* group = AddGroup(u"Сервис", 2);
  group->setName(u"СервисTASKBAR");
  const auto before = ui.clock().elapsed();
  ui.Show();
  EXPECT_TRUE(group->isCollapsed());
  EXPECT_EQ(group->getHeight(), CvGroupBox::kHeaderHeight);
  EXPECT_LT(ui.clock().elapsed() - before, 100ms);
  group->setState(0);
  ui.RunToIdle();
  group->saveSettings();
  EXPECT_EQ(ui.app()->getRegistry()->readIntEntry(u"СервисTASKBAR", u"GroupState", -1), 0);
}

// The plain look: a white header framed in the border colour, with a black double chevron at the
// right, pointing up while the group is open and down while it is closed.
TEST_F(TaskPane, ThePlainHeaderIsWhiteWithABlackChevron) {
  CvGroupBox* group = AddGroup(u"Сервис", 1);
  ui.Show();
  ASSERT_FALSE(ui.app()->isThemed());
  const int x0 = group->getWidth() - group->getPadRight() - 16;
  const int y0 = (CvGroupBox::kHeaderHeight - 16) / 2;
  EXPECT_EQ(ui.ColorAt(*group, {x0 - 4, 3}), kUiWhite);
  EXPECT_EQ(ui.ColorAt(*group, {x0 + 8, y0 + 4}), kUiBlack);  // the tip of the upper chevron
  EXPECT_EQ(ui.ColorAt(*group, {x0 + 8, y0 + 12}), kUiWhite);
  group->setState(CvGroupBox::kCollapsed);
  ui.RunToIdle();
  EXPECT_EQ(ui.ColorAt(*group, {x0 + 8, y0 + 12}), kUiBlack);  // the tip of the lower one
  EXPECT_EQ(ui.ColorAt(*group, {x0 + 8, y0 + 4}), kUiWhite);
}

// Under the built-in theme the body fades as it slides, and the header comes from its pictures.
// The pixels of a link: the row just under its text, where the underline runs, and the outline
// one pixel around its text, where the keys' dotted box goes.
struct LinkPixels {
  std::vector<uint32_t> underline;
  std::vector<uint32_t> box;
};
LinkPixels PixelsOf(support::TestUi& ui, CvExplorerBarCommand& link) {
  const UiRectangle text = link.getTextBox();
  const UiRectangle box = text.grown(1);
  const int baseline = text.y + link.getFont()->getFontAscent();
  const platform::Picture shot = ui.Capture();
  const auto at = [&](int x, int y) {
    const UiPoint point = link.translateToRoot({x, y});
    return shot.At(point.x, point.y);
  };
  LinkPixels pixels;
  for (int x = box.x; x < box.right(); ++x) {
    pixels.underline.push_back(at(x, baseline + 1));
    pixels.box.push_back(at(x, box.y));
    pixels.box.push_back(at(x, box.bottom() - 1));
  }
  return pixels;
}

// A link with the keys is underlined, as under the pointer, and framed by a dotted box, which
// tells it from the one under the pointer; both go with the focus.
TEST_F(TaskPane, ALinkWithTheKeysShowsItAndTheOneUnderThePointerOnlyLights) {
  CvGroupBox* group = AddGroup(u"Сервис", 2);
  ui.Show();
  std::vector<CvExplorerBarCommand*> links;
  for (UiWindow* child : group->children()) {
    if (auto* link = dynamic_cast<CvExplorerBarCommand*>(child)) links.push_back(link);
  }
  ASSERT_EQ(links.size(), 2u);
  CvExplorerBarCommand& first = *links[0];
  CvExplorerBarCommand& second = *links[1];
  ui.MoveTo(*pane, {2, pane->getHeight() - 2});
  first.setFocus();
  ui.RunToIdle();
  // The two links have one text, so the second shows what the first looks like without the keys.
  const LinkPixels plain = PixelsOf(ui, second);
  const LinkPixels focused = PixelsOf(ui, first);
  EXPECT_NE(focused.underline, plain.underline);
  EXPECT_NE(focused.box, plain.box);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // The pointer over the other lights it without a box; the first keeps both.
  ui.MoveTo(second);
  const LinkPixels hovered = PixelsOf(ui, second);
  EXPECT_NE(hovered.underline, plain.underline);
  EXPECT_EQ(hovered.box, plain.box);
  EXPECT_EQ(PixelsOf(ui, first).box, focused.box);
  EXPECT_EQ(PixelsOf(ui, first).underline, focused.underline);

  ui.MoveTo(*pane, {2, pane->getHeight() - 2});
  second.setFocus();
  ui.RunToIdle();
  EXPECT_EQ(PixelsOf(ui, first).underline, plain.underline);
  EXPECT_EQ(PixelsOf(ui, first).box, plain.box);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(ThemedTaskPane, AGroupSlidesShutAndOpenWithItsPictures) {
  support::TestUiOptions options;
  options.parts = {.make_theme = uiMakeDesktopTheme};
  support::TestUi ui(options);
  ASSERT_TRUE(ui.app()->isThemed());
  auto* pane = new CvExplorerBar(ui.shell(), LAYOUT_FILL);
  auto* group = new CvGroupBox(pane, u"Сервис", LAYOUT_FILL_X, {}, {10, 10, 4, 4}, 4, 0);
  for (int i = 0; i < 3; ++i)
    new CvExplorerBarCommand(group, u"Ссылка", nullptr, nullptr, 0, kLink);
  ui.Show();
  const int expanded = group->getHeight();
  // The header is not the plain look's white.
  EXPECT_NE(ui.ColorAt(*group, {group->getWidth() / 2, 10}), kUiWhite);
  group->setState(CvGroupBox::kCollapsed);
  ui.RunToIdle();
  EXPECT_EQ(group->getHeight(), CvGroupBox::kHeaderHeight);
  group->setState(0);
  ui.RunToIdle();
  EXPECT_EQ(group->getHeight(), expanded);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace
