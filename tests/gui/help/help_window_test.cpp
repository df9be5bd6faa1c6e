// The help window on the test screen: opening at a context, the contents tree and the page
// following each other, the buttons, and what a missing or damaged document says.
#include "gui/help/help_window.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "gui/application/explorer_toolbar.h"
#include "gui/application/keyboard_indicator.h"
#include "gui/containers/tab_bar.h"
#include "gui/desktop/desktop_theme.h"
#include "gui/desktop/mdi.h"
#include "gui/dialogs/message_box.h"
#include "gui/help/help_context_tree.h"
#include "gui/help/help_processor.h"
#include "gui/help/help_text_view.h"
#include "gui/help/help_view.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/menus/menu_title.h"
#include "gui/menus/menubar.h"
#include "gui/richtext/text_layout.h"
#include "gui/widgets/button.h"
#include "gui/widgets/scrollbar.h"
#include "help_files.h"
#include "runtime/scheduler/scheduler.h"
#include "support/ui/corvane_ui.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

support::TestUiOptions DesktopOptions(const char* video = "1024x768x24") {
  support::TestUiOptions options = support::CorvaneOptions(true);
  options.video = video;
  options.parts = {.make_root = uiMakeRootWindow, .make_theme = uiMakeDesktopTheme};
  return options;
}

template <typename Window, typename Predicate>
Window* FindIn(UiWindow* root, Predicate matches) {
  if (!root) return nullptr;
  if (auto* window = dynamic_cast<Window*>(root); window && matches(*window)) return window;
  for (UiWindow* child : root->children()) {
    if (Window* found = FindIn<Window>(child, matches)) return found;
  }
  return nullptr;
}

// The visible text of the first rich text inside a window.
std::string TextIn(UiWindow* window) {
  auto* view = FindIn<CvTextView>(window, [](CvTextView&) { return true; });
  return view ? UiString(view->textLayout().text()).toUtf8() : std::string();
}

class HelpWindowBase {
 protected:
  explicit HelpWindowBase(const char* video)
      : ui(DesktopOptions(video)), document(Slurp(HELP_FOLDER "/help.xml")) {
    files.Set("help.xml", document);
    cvInstallHelp(app());
  }

  UiCorvaneApp& app() { return *UiCorvaneApp::of(ui.app()); }
  bool Open(uint32_t context) {
    const bool opened = app().showHelp({.window = ui.app()->getRootWindow(), .context = context});
    Settle();
    return opened;
  }
  // The tree lists on a worker: turn until it is done.
  void Settle() {
    CvXMLHelp* window = CvXMLHelp::current();
    CvTreeList* tree = window && window->view() ? window->view()->contents() : nullptr;
    for (int turn = 0; turn < 20000; ++turn) {
      ui.RunToIdle();
      if (!tree || !tree->isListing()) {
        ui.RunToIdle();
        if (!tree || !tree->isListing()) return;
      }
      ThreadSleep(1);
    }
    ADD_FAILURE() << "the contents never finished listing";
  }
  // Opens the help, answers the box that it shows, and gives the box's text.
  std::string BoxOf(uint32_t context, bool& opened) {
    std::string text;
    ui.WhenIdle([&] {
      auto* box = dynamic_cast<CvMessageBoxImpl*>(ui.app()->getModalWindow());
      ASSERT_TRUE(box);
      text = TextIn(box);
      ui.Press(support::Key::kEscape);
    });
    opened = Open(context);
    return text;
  }

  CvHelpView& view() { return *CvXMLHelp::current()->view(); }
  CvHelpBrowser& browser() { return view().browser(); }
  std::string Shown() {
    const CvBrowserItem* item = view().page()->shownItem();
    return item ? browser().getText(*item).toUtf8() : "(none)";
  }
  std::string TreeCurrent() {
    auto* row = dynamic_cast<CvTreeItem*>(view().contents()->getCurrentItem());
    return row && row->browserItem() ? browser().getText(*row->browserItem()).toUtf8() : "(none)";
  }
  CvExplorerButton* Button(UiMessageId id) {
    return FindIn<CvExplorerButton>(
        &view(), [id](CvExplorerButton& button) { return button.getMessage() == id; });
  }

  support::TestUi ui;
  support::ScopedHelpFiles files;  // over the resources that the screen installs
  std::string document;
};

class HelpWindow : public HelpWindowBase, public testing::Test {
 protected:
  HelpWindow() : HelpWindowBase("1024x768x24") {}
};

class HelpWindowDepth : public HelpWindowBase, public testing::TestWithParam<const char*> {
 protected:
  HelpWindowDepth() : HelpWindowBase(GetParam()) {}
};

// A page with a picture and a table, and one with a procedure, a note and the important box, as
// a new user sees them: the banner in its blue, the page white, the contents beside it.
TEST_P(HelpWindowDepth, ShowsItsPagesAtEveryDepth) {
  const std::string depth = std::string(GetParam()).substr(std::string(GetParam()).rfind('x') + 1);
  for (const uint32_t context : {0u, 100009u}) {
    ASSERT_TRUE(Open(context));
  }
  browser().selectItem(*browser().findById(u"WIZARDS"), 0, 0, true);
  Settle();
  EXPECT_EQ(Shown(), "Работа с мастерами");
  CvHelpTextView* page = view().page();
  const UiColor banner = ui.ColorAt(*page, {page->getWidth() / 2, 8});
  const UiColor paper = ui.ColorAt(*page, {page->getWidth() / 2, page->getHeight() - 4});
  // Colours keep red in the low byte and blue above green.
  EXPECT_GT((banner >> 16) & 0xFF, (banner & 0xFF) + 0x60) << std::hex << banner;
  EXPECT_GT(paper & 0xFF, 0xD0u) << std::hex << paper;
  EXPECT_GT((paper >> 16) & 0xFF, 0xD0u) << std::hex << paper;
  ui.Screenshot("help-picture-" + depth);
  browser().selectItem(*browser().findById(u"BACKUP"), 0, 0, true);
  Settle();
  ui.Screenshot("help-procedure-" + depth);
  browser().selectItem(*browser().findById(u"ID:100010"), 0, 0, true);
  Settle();
  ui.Screenshot("help-note-" + depth);
}

INSTANTIATE_TEST_SUITE_P(Depths, HelpWindowDepth, testing::Values("1024x768x24", "1024x768x8"));

// The banner's table carries the gradient and its cells none of their own: the whole band runs
// from #1D49A1 at its left edge to #3A74E8 at its right, a column at a time.
TEST_F(HelpWindow, TheBannerIsOneHorizontalGradient) {
  ASSERT_TRUE(Open(0));
  browser().selectItem(*browser().findById(u"WIZARDS"), 0, 0, true);
  Settle();
  CvHelpTextView* page = view().page();
  const TextBlock* banner = nullptr;
  std::vector<const TextBlock*> open{&page->textLayout().root()};
  while (!open.empty() && !banner) {
    const TextBlock* at = open.back();
    open.pop_back();
    if (at->gradient_color.value() == uiRgb(0x1D, 0x49, 0xA1)) banner = at;
    for (const auto& child : at->children) open.push_back(child.get());
  }
  ASSERT_NE(banner, nullptr);
  ASSERT_FALSE(banner->is(BLOCK_VERTICAL_GRADIENT));
  const UiRectangle r = banner->rect;
  ASSERT_GT(r.w, 200);
  const auto model = [&](int x) {
    const auto channel = [&](int from, int to) { return from + (to - from) * x / r.w; };
    return uiRgb(channel(0x1D, 0x3A), channel(0x49, 0x74), channel(0xA1, 0xE8));
  };
  // Along the banner's top row, above its text and pictures.
  int wrong = 0;
  int shown = 0;
  for (int x = 0; x < r.w; ++x) {
    int wx = r.x + x, wy = r.y + 2;
    page->contentToWindow(wx, wy);
    if (wx < 0 || wx >= page->getWidth() - 20) continue;  // under the scroll bar
    ++shown;
    const UiColor seen = ui.ColorAt(*page, {wx, wy}) | 0xFF000000;
    if (seen != model(x) && wrong++ < 3) {
      ADD_FAILURE() << "at " << x << " " << std::hex << seen << " not " << model(x);
    }
  }
  EXPECT_GT(shown, 200);
  EXPECT_EQ(wrong, 0);
}

TEST_F(HelpWindow, OpensAtTheRootAndAtADeepTopicWithTheContentsFollowing) {
  ASSERT_TRUE(Open(0));
  CvXMLHelp* window = CvXMLHelp::current();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->shown());
  EXPECT_EQ(Shown(), "Corvane Stelvarin Davu");
  EXPECT_EQ(TreeCurrent(), "Corvane Stelvarin Davu");
  EXPECT_NE(UiString(view().page()->textLayout().text()).toUtf8().find("Ограничения программы"),
            std::string::npos);
  ui.Screenshot("help-root");
  // It never gets lower than its smallest height.
  const int height = window->getHeight();
  window->resize(window->getWidth(), 200);
  EXPECT_EQ(window->getHeight(), CvXMLHelp::kMinimumHeight);
  window->resize(window->getWidth(), height);

  // The same file again: the same window, and the document is not read again.
  ASSERT_TRUE(Open(100841));
  EXPECT_EQ(CvXMLHelp::current(), window);
  EXPECT_EQ(files.opened("help.xml"), 1);
  EXPECT_EQ(Shown(), "Выбор целевого диска");
  EXPECT_EQ(TreeCurrent(), "Выбор целевого диска");
  ui.Screenshot("help-deep");
  // The contents open as wide as their widest title, four levels down: none is cut off.
  CvHelpContextTree* contents = view().contents();
  EXPECT_FALSE(contents->horizontalScrollbar()->shown());
  EXPECT_LE(contents->getContentWidth(), contents->getViewportWidth());

  // An unknown context says so and shows nothing; the window and its document stay.
  bool opened = true;
  EXPECT_EQ(BoxOf(4242, opened), "Раздел справки 4242 не найден.");
  EXPECT_FALSE(opened);
  EXPECT_EQ(CvXMLHelp::current(), window);
  EXPECT_EQ(files.opened("help.xml"), 1);
}

// On the smallest screen, with every topic open, the widest titles no longer fit beside the page:
// the contents then scroll sideways far enough to show each title to its end.
TEST(HelpContents, ScrollSidewaysToTheEndOfEachTitleWhenAllAreOpen) {
  struct Window : HelpWindowBase {
    Window() : HelpWindowBase("800x600x24") {}
    using HelpWindowBase::Open;
    using HelpWindowBase::Settle;
    using HelpWindowBase::ui;
    using HelpWindowBase::view;
  } help;
  ASSERT_TRUE(help.Open(0));
  CvHelpContextTree* contents = help.view().contents();
  std::vector<UiTreeItem*> rows;
  const std::function<void(UiTreeItem*)> open_all = [&](UiTreeItem* first) {
    for (UiTreeItem* row = first; row; row = row->getNext()) {
      rows.push_back(row);
      contents->expandTree(row, true);
      help.Settle();
      open_all(row->getFirst());
    }
  };
  open_all(contents->getFirstItem());
  ASSERT_GT(rows.size(), 40u);
  help.ui.Screenshot("help-contents-open");

  int widest = 0;
  for (const UiTreeItem* row : rows)
    widest = std::max(widest, row->getX() + row->getWidth(*contents));
  EXPECT_GT(widest, contents->getViewportWidth());
  EXPECT_TRUE(contents->horizontalScrollbar()->shown());
  // As far to the right as the bar goes.
  contents->setPosition(-widest, contents->getPosition().y);
  help.ui.RunToIdle();
  help.ui.Screenshot("help-contents-scrolled");
  EXPECT_GE(contents->getViewportWidth() - contents->getPosition().x, widest);
}

// Every topic with sub-topics shows its expand box, and the tree looks the same however often it
// is read again from the browser: a second pass over the rows may not take the boxes away.
TEST_F(HelpWindow, TheContentsShowAnExpandBoxOnEveryTopicWithSubTopics) {
  ASSERT_TRUE(Open(0));
  CvHelpContextTree* contents = view().contents();
  const auto boxes_match_topics = [&] {
    int topics_with_boxes = 0;
    for (UiTreeItem* row = contents->getFirstItem()->getFirst(); row; row = row->getNext()) {
      auto* tree_row = dynamic_cast<CvTreeItem*>(row);
      ASSERT_TRUE(tree_row && tree_row->browserItem());
      const bool container = tree_row->browserItem()->isContainer();
      EXPECT_EQ(row->has(UiTreeItem::HASITEMS), container) << row->getText().toUtf8();
      // The box's frame at its top left corner, left of the row's icon, or only the background.
      const int middle = contents->getPosition().y + row->getY() + row->getHeight(*contents) / 2;
      const int box_x = contents->getPosition().x + row->getX() - contents->getIndent() + 2;
      const bool drawn = ui.ColorAt(*contents, {box_x - 4, middle - 4}) != contents->getBackColor();
      EXPECT_EQ(drawn, container) << row->getText().toUtf8();
      topics_with_boxes += drawn;
    }
    EXPECT_GE(topics_with_boxes, 5);
  };
  boxes_match_topics();
  const platform::Picture first = ui.Capture();
  ui.Screenshot("help-contents-boxes");

  // The browser tells its views to read everything again, as after any change of its items.
  browser().refreshViews();
  Settle();
  boxes_match_topics();
  EXPECT_TRUE(ui.Capture() == first);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// The keyboard indicator stands over every window in the screen's corner. On the smallest screen
// the help still opens whole and clear of it, so the page's down arrow can be clicked; where there
// is room it opens at its full size.
TEST(HelpPlacement, KeepsItsFrameClearOfTheKeyboardIndicator) {
  for (const char* video : {"640x480x24", "800x600x24", "1024x768x24"}) {
    SCOPED_TRACE(video);
    struct Window : HelpWindowBase {
      explicit Window(const char* video) : HelpWindowBase(video) {}
      using HelpWindowBase::Open;
      using HelpWindowBase::ui;
      using HelpWindowBase::view;
    } help(video);
    ASSERT_TRUE(help.Open(0));
    const CvKeyboardIndicator* indicator = CvKeyboardIndicator::shownOn(help.ui.app());
    ASSERT_NE(indicator, nullptr);
    UiTopMDIChild* frame = CvXMLHelp::current()->getFrame();
    ASSERT_NE(frame, nullptr);
    const UiRectangle screen = help.ui.app()->getRootWindow()->bounds();
    EXPECT_EQ(frame->bounds() * screen, frame->bounds());
    EXPECT_FALSE(frame->bounds().overlaps(indicator->bounds()));
    // The root's page is longer than the window: its bar's down arrow is at the bar's foot.
    UiScrollbar* bar = help.view().page()->verticalScrollbar();
    ASSERT_TRUE(bar->shown());
    const UiPoint foot = bar->translateToRoot({bar->getWidth() / 2, bar->getHeight() - 4});
    EXPECT_FALSE(indicator->bounds().contains(foot));
    help.ui.Screenshot(std::string("help-beside-indicator-") + video);
    if (screen.w >= 1024) {
      EXPECT_EQ(CvXMLHelp::current()->getWidth(), CvXMLHelp::current()->getDefaultWidth());
      EXPECT_EQ(CvXMLHelp::current()->getHeight(), CvXMLHelp::current()->getDefaultHeight(0));
    }
  }
}

TEST_F(HelpWindow, TreeLinksAndButtonsMovePageAndTreeTogether) {
  ASSERT_TRUE(Open(100009));
  EXPECT_EQ(TreeCurrent(), "Мастер создания архивов");

  // A key in the tree: the row of the wizard is not open, so the next row is the next chapter.
  view().contents()->setFocus();
  ui.Press(support::Key::kDown);
  Settle();
  EXPECT_EQ(TreeCurrent(), "Восстановление данных");
  EXPECT_EQ(Shown(), "Восстановление данных");

  // A link of the page: its id is a topic.
  CvHelpTextView* page = view().page();
  UiString url(u"ID:100012");
  page->handle(page, uiSelector(SEL_COMMAND, CvTextView::ID_OPEN_LINK), &url);
  Settle();
  EXPECT_EQ(Shown(), "Выбор исходных файлов");
  EXPECT_EQ(TreeCurrent(), "Выбор исходных файлов");
  ui.Screenshot("help-link");

  // Back, as the user presses it.
  CvExplorerButton* back = Button(CvHelpProcessor::ID_BACK);
  ASSERT_NE(back, nullptr);
  ui.Click(*back);
  Settle();
  EXPECT_EQ(Shown(), "Восстановление данных");
  EXPECT_EQ(TreeCurrent(), "Восстановление данных");
  ui.Screenshot("help-back");
  ui.Click(*Button(CvHelpProcessor::ID_NEXT));
  Settle();
  EXPECT_EQ(Shown(), "Мастер восстановления");
  ui.Click(*Button(CvHelpProcessor::ID_HOME));
  Settle();
  EXPECT_EQ(TreeCurrent(), "Corvane Stelvarin Davu");

  // The first button hides the contents, and shows them again.
  ui.Click(*Button(ID_TOGGLESHOWN));
  Settle();
  EXPECT_FALSE(view().contentsBook()->shown());
  ui.Click(*Button(ID_TOGGLESHOWN));
  Settle();
  EXPECT_TRUE(view().contentsBook()->shown());

  // The web-link button is there and does nothing.
  CvExplorerButton* web = Button(CvHelpView::ID_WEB_LINK);
  ASSERT_NE(web, nullptr);
  ui.Click(*web);
  Settle();
  EXPECT_EQ(Shown(), "Corvane Stelvarin Davu");
  EXPECT_EQ(ui.app()->getModalWindow(), nullptr);
}

// F1 in a dialog without a help context of its own opens the help at its owner's; Home, with the
// focus in the page, goes back to the root topic as the Home button does.
TEST_F(HelpWindow, F1OpensTheOwnersContextAndHomeGoesToTheRoot) {
  UiTopWindow owner(ui.app(), u"Архивы", nullptr, nullptr, DECOR_TITLE, {40, 40, 400, 300});
  owner.setHelpTopic(100130);
  owner.create();
  owner.show();
  UiDialogBox dialog(&owner, u"Свойства", nullptr, nullptr, DECOR_TITLE, {0, 0, 200, 80});
  new UiButton(&dialog, u"&Закрыть", nullptr, &dialog, UiDialogBox::ID_ACCEPT,
               FRAME_RAISED | FRAME_THICK | BUTTON_INITIAL | LAYOUT_SIDE_BOTTOM);
  ui.WhenIdle([&] {
    ui.Press(support::Key::kF1);
    Settle();
    ASSERT_NE(CvXMLHelp::current(), nullptr);
    EXPECT_TRUE(CvXMLHelp::current()->shown());
    EXPECT_EQ(Shown(), "Выбор жесткого диска");
    EXPECT_EQ(TreeCurrent(), "Выбор жесткого диска");
    ui.app()->stopModalFor(&dialog, 0);
  });
  EXPECT_EQ(dialog.execute(), 0);
  ASSERT_FALSE(ui.requests.empty());
  EXPECT_EQ(ui.requests[0].window, &dialog);

  view().page()->setFocus();
  ui.Press(support::Key::kHome);
  Settle();
  EXPECT_EQ(Shown(), "Corvane Stelvarin Davu");
  EXPECT_EQ(TreeCurrent(), "Corvane Stelvarin Davu");
  // Back returns to the topic that Home left.
  ui.Click(*Button(CvHelpProcessor::ID_BACK));
  Settle();
  EXPECT_EQ(Shown(), "Выбор жесткого диска");
}

// However the help is closed, by Alt+F4 or by its frame's close button, the keys then act in the
// main window again, on the control that had the focus there: Tab moves on from it and Return
// presses the button that it reaches, with no click first. Alt may come up before F4, as the
// host's desktop sends them: that release follows a press, but of F4, and opens no menu.
TEST_F(HelpWindow, ClosedTheKeysGoBackToTheMainWindow) {
  constexpr UiMessageId kPushed = 100;
  constexpr UiMessageId kFirst = 110;
  constexpr UiMessageId kSecond = 111;
  support::MessageLog log;
  UiMainWindow owner(ui.app(), u"Архивы", nullptr, nullptr, DECOR_ALL, {40, 40, 400, 300});
  auto* pane = new UiMenuPane(&owner);
  new UiMenuCommand(pane, u"&Создать", nullptr, &log, kPushed + 1);
  auto* bar = new UiMenubar(&owner, LAYOUT_FILL_X | LAYOUT_SIDE_TOP);
  new UiMenuTitle(bar, u"&Действия", nullptr, pane);
  auto* first = new UiButton(&owner, u"Первая", nullptr, &log, kFirst,
                             FRAME_RAISED | BUTTON_INITIAL | LAYOUT_SIDE_TOP);
  auto* second =
      new UiButton(&owner, u"Вторая", nullptr, &log, kSecond, FRAME_RAISED | LAYOUT_SIDE_TOP);
  owner.getAccelTable()->addAccelerator(uiHotKey(KC_F5), &log, uiSelector(SEL_COMMAND, kPushed));
  owner.create();
  owner.show();
  ui.RunToIdle();
  const auto commands = [&] {
    std::vector<UiMessageId> ids;
    for (const UiMessage& message : log.Take({SEL_COMMAND})) ids.push_back(message.id());
    return ids;
  };
  const auto pushed = [&] { return int(std::ranges::count(commands(), kPushed)); };
  ui.Press(support::Key::kF5);
  ui.RunToIdle();
  ASSERT_EQ(pushed(), 1);
  ASSERT_EQ(owner.getFocus(), first);
  ASSERT_TRUE(first->hasFocus());
  for (const bool by_keys : {true, false}) {
    SCOPED_TRACE(by_keys ? "Alt+F4" : "close button");
    ASSERT_TRUE(Open(0));
    CvXMLHelp* help = CvXMLHelp::current();
    ASSERT_TRUE(help->shown());
    if (by_keys) {
      ui.KeyDown(support::Key::kLeftAlt);
      ui.KeyDown(support::Key::kF4);
      ui.KeyUp(support::Key::kLeftAlt);
      ui.KeyUp(support::Key::kF4);
    } else {
      UiWindow* close = help->getFrame()->getCaptionButton(MDIBUTTON_CLOSE);
      ASSERT_NE(close, nullptr);
      ui.Click(*close);
    }
    ui.RunToIdle();
    EXPECT_FALSE(help->shown());
    EXPECT_FALSE(pane->shown());
    EXPECT_EQ(ui.app()->core().keyboard_grab, nullptr);
    ui.Press(support::Key::kF5);
    ui.RunToIdle();
    EXPECT_EQ(pushed(), 1);
    // The focus is where it was before the help came, and moves from there.
    UiWindow* before = owner.getFocus();
    UiButton* next = before == first ? second : first;
    ASSERT_TRUE(before == first || before == second);
    EXPECT_TRUE(before->hasFocus());
    ui.Press(support::Key::kTab);
    ui.RunToIdle();
    EXPECT_EQ(owner.getFocus(), next);
    EXPECT_TRUE(next->hasFocus());
    ui.Press(support::Key::kEnter);
    ui.RunToIdle();
    EXPECT_THAT(commands(), testing::ElementsAre(next->getMessage()));
  }
}

// The window's size, the splitter, the shown contents and the tool bar's mode are where the user
// left them when the help is opened again in a later run.
TEST_F(HelpWindow, ItsLayoutPersistsWhenTheWindowIsMadeAgain) {
  ASSERT_TRUE(Open(0));
  CvXMLHelp* window = CvXMLHelp::current();
  window->resize(760, 520);
  Settle();
  UiTabBook* book = view().contentsBook();
  const int before = book->getWidth();
  const UiPoint bar = book->getParent()->translateToRoot(
      {book->getX() + book->getWidth() + 2, book->getY() + book->getHeight() / 2});
  ui.Drag({bar.x, bar.y}, {bar.x + 60, bar.y});
  Settle();
  const int moved = book->getWidth();
  ASSERT_GT(moved, before + 30);
  auto* panel = FindIn<CvExplorerToolbarPanel>(window, [](auto&) { return true; });
  ASSERT_NE(panel, nullptr);
  const uint32_t mode = panel->getViewMode() ^ 0x10;
  panel->setViewMode(mode);

  // Closed, and gone with the end of the run.
  window->handle(nullptr, uiSelector(SEL_CLOSE));
  EXPECT_FALSE(window->shown());
  window->destroy();
  delete window;
  ASSERT_EQ(CvXMLHelp::current(), nullptr);

  ASSERT_TRUE(Open(0));
  window = CvXMLHelp::current();
  EXPECT_EQ(window->getWidth(), 760);
  EXPECT_EQ(window->getHeight(), 520);
  EXPECT_EQ(view().contentsBook()->getWidth(), moved);
  // Closed first, the window still brings back its parts shown.
  EXPECT_TRUE(view().contentsBook()->shown());
  EXPECT_TRUE(view().page()->shown());
  EXPECT_TRUE(Button(CvHelpProcessor::ID_HOME)->getParent()->shown());
  panel = FindIn<CvExplorerToolbarPanel>(window, [](auto&) { return true; });
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getViewMode(), mode);

  // The contents hidden with their button stay hidden the next time.
  ui.Click(*Button(ID_TOGGLESHOWN));
  Settle();
  ASSERT_FALSE(view().contentsBook()->shown());
  window = CvXMLHelp::current();
  window->destroy();
  delete window;
  ASSERT_TRUE(Open(0));
  EXPECT_FALSE(view().contentsBook()->shown());
  EXPECT_TRUE(view().page()->shown());
}

TEST_F(HelpWindow, AnAnchorScrollsThePageAndBackReturnsToWhereItWas) {
  ASSERT_TRUE(Open(0));
  CvHelpTextView* page = view().page();
  EXPECT_EQ(page->getPosition().y, 0);
  // "LIMITS" is an anchor of the root's page, no topic: the page stays and scrolls to it.
  UiString url(u"LIMITS");
  ASSERT_NE(page->textLayout().findAnchor(url), nullptr);
  page->handle(page, uiSelector(SEL_COMMAND, CvTextView::ID_OPEN_LINK), &url);
  Settle();
  EXPECT_EQ(Shown(), "Corvane Stelvarin Davu");
  const int scrolled = page->getPosition().y;
  EXPECT_LT(scrolled, 0);

  // Another topic opens at its top; Back brings the root back where it was scrolled to.
  url = u"CHECK";
  page->handle(page, uiSelector(SEL_COMMAND, CvTextView::ID_OPEN_LINK), &url);
  Settle();
  EXPECT_EQ(Shown(), "Проверка архивов");
  EXPECT_EQ(page->getPosition().y, 0);
  ui.Click(*Button(CvHelpProcessor::ID_BACK));
  Settle();
  EXPECT_EQ(Shown(), "Corvane Stelvarin Davu");
  EXPECT_EQ(page->getPosition().y, scrolled);
  ui.Click(*Button(CvHelpProcessor::ID_FORWARD));
  Settle();
  EXPECT_EQ(Shown(), "Проверка архивов");
  EXPECT_EQ(page->getPosition().y, 0);
  ui.Click(*Button(CvHelpProcessor::ID_BACK));
  Settle();
  EXPECT_EQ(page->getPosition().y, scrolled);
}

TEST_F(HelpWindow, AMissingOrDamagedDocumentIsReportedAndReadAgainLater) {
  bool opened = true;
  files.Set("help.xml", std::nullopt);
  EXPECT_EQ(BoxOf(0, opened),
            "Файл справки \"help.xml\" не найден. Пожалуйста, переустановите "
            "Corvane\u00A0Stelvarin\u00A0Davu.");
  EXPECT_FALSE(opened);
  EXPECT_EQ(CvXMLHelp::current(), nullptr);

  files.Set("help.xml", document.substr(0, 2000));
  const std::string damaged = BoxOf(0, opened);
  EXPECT_FALSE(opened);
  EXPECT_NE(damaged.find("Не удается прочитать файл справки \"help.xml\""), std::string::npos)
      << damaged;
  EXPECT_NE(damaged.find("строка:"), std::string::npos) << damaged;
  EXPECT_NE(damaged.find("столбец:"), std::string::npos) << damaged;
  EXPECT_EQ(CvXMLHelp::current(), nullptr);

  // The file is back: the next request reads it.
  files.Set("help.xml", document);
  EXPECT_TRUE(Open(100600));
  EXPECT_EQ(Shown(), "Мастер управления Keepvault Corvane");
}

TEST_F(HelpWindow, ADocumentInMemoryReplacesTheWindow) {
  ASSERT_TRUE(Open(0));
  CvXMLHelp* first = CvXMLHelp::current();
  const std::string small =
      R"(<article><title>Память</title><section id="ID:7"><title>Семь</title></section></article>)";
  ASSERT_TRUE(app().showHelp({.window = ui.app()->getRootWindow(),
                              .context = 7,
                              .data = small.data(),
                              .size = small.size()}));
  Settle();
  (void)first;  // a new window may take the old one's place in memory
  EXPECT_EQ(Shown(), "Семь");
  EXPECT_EQ(browser().getText(*browser().getRoot()).toUtf8(), "Память");
  // A file again replaces the window of the document in memory.
  ASSERT_TRUE(Open(0));
  EXPECT_EQ(Shown(), "Corvane Stelvarin Davu");
}

}  // namespace
