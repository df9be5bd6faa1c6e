#include <gmock/gmock.h>

#include <functional>

#include "gui/application/application.h"
#include "gui/application/collapsible_group.h"
#include "gui/browser/icon_item.h"
#include "gui/browser/preview.h"
#include "gui/browser/simple_browser_item.h"
#include "gui/menus/menu_command.h"
#include "gui/menus/menu_pane.h"
#include "gui/richtext/text_view.h"
#include "gui/shell/shell_category_view.h"
#include "gui/shell/xml_shell_window.h"
#include "gui/widgets/label.h"
#include "runtime/base/memory_file.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"
#include "support/ui/window_tree.h"

namespace {

using support::CorvaneOptions;
using testing::ElementsAre;

constexpr char kDescription[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns:cml="urn:test">
  <cml:menu name="bar">
    <cml:menu name="view" title="&amp;Вид">
      <cml:item verb="refresh" title="Обновить"/>
      <cml:item standard="iconview"/>
    </cml:menu>
  </cml:menu>
  <cml:menu name="popup">
    <cml:item verb="off" title="Нельзя" flags="default"/>
    <cml:item verb="go" title="Пуск" flags="default"/>
  </cml:menu>
  <cml:taskbar name="page_taskbar">
    <cml:taskbar name="tasks" title="Задачи">
      <cml:item verb="go" title="Пуск"/>
    </cml:taskbar>
    <cml:taskbar standard="details"/>
  </cml:taskbar>
</resource>
)";

constexpr uint32_t kOptions =
    SHELL_CATEGORY_VIEW | SHELL_LEFT_PANE | SHELL_RIGHT_PANE | SHELL_STATUS_BAR | DECOR_ALL;

// A details source whose answers show that they came from it.
class Details : public CvBrowser {
 public:
  explicit Details(UiApp* app) : CvBrowser(app) {}
  UiString getText(const CvBrowserItem& item) override {
    const auto* simple = dynamic_cast<const CvSimpleBrowserItem*>(&item);
    return u"Из источника " + UiString::fromUtf8(std::to_string(simple ? simple->id() : -1));
  }
};

// A window of tasks, with the browser sizes that its icon queries were asked for.
class TaskWindow : public CvXMLShellWindow {
 public:
  explicit TaskWindow(UiApp* app, bool with_details = false)
      : CvXMLShellWindow(app, u"Задачи", kOptions, {0, 0, 700, 500}), details_(with_details) {}

  void buildContents() override {
    const std::string text = kDescription;
    const auto stream = NewMemoryFile({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    CvXMLDocument document = openDescription(stream.get());
    if (!document) return;
    buildDefaultMenu(document, "popup");
    buildMenubar(document, "bar");
    buildTaskbar(document, "page_taskbar");
  }
  Processor::AutoRef<CvBrowser> createDetailsSource() override {
    if (!details_) return nullptr;
    return Processor::MakeRef<Details>(getApp());
  }
  UiIcon* taskIcon(std::string_view verb, uint32_t id, int size) override {
    icon_sizes.push_back(size);
    return CvXMLShellWindow::taskIcon(verb, id, size);
  }

  CvShellCategoryView* view() const {
    return dynamic_cast<CvShellCategoryView*>(getCategoryView());
  }

  std::vector<int> icon_sizes;

 private:
  bool details_;
};

// A verb that says when it runs, enabled or not.
class Verb : public CvVerbHandler {
 public:
  Verb(bool enabled, std::function<void()> run) : enabled_(enabled), run_(std::move(run)) {}
  int32_t doExecute(void*) override {
    run_();
    return 1;
  }
  void doUpdate(Processor::VerbControl& control, void*) override { control.Enable(enabled_); }

 private:
  bool enabled_;
  std::function<void()> run_;
};

class CategoryView : public testing::Test {
 protected:
  void Open(bool with_details = false) {
    window = new TaskWindow(ui.app(), with_details);
    CvShellTask& go = window->newTask("go", 1);
    go.set("title", u"Пуск");
    go.set("help", u"Запустить задание");
    go.set("desc", u"Выполняет выбранное задание.");
    window->newTask("check", 2).set("title", u"Проверка");
    window->getVerbProcessor()->setHandler(
        "off", std::make_unique<Verb>(false, [this] { ran.push_back("off"); }));
    window->getVerbProcessor()->setHandler(
        "go", std::make_unique<Verb>(true, [this] { ran.push_back("go"); }));
  }
  void Show() {
    window->create();
    window->show(PLACEMENT_SCREEN);
    ui.RunToIdle();
  }
  // The items of the view with their texts, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    CvShellCategoryView* view = window->view();
    for (auto at = view->firstItem(); !at.end; at = view->nextItem(at)) {
      auto* node = dynamic_cast<CvIconItem*>(view->itemObject(at));
      texts.push_back(node->getCellText(CvIconItem::kLabelKey).toUtf8());
    }
    return texts;
  }
  void DoubleClick(CvIconItem& node) {
    const UiPoint at = node.toWindow({node.getWidth() / 2, node.getHeight() / 2});
    ui.Click(*window->view(), at);
    ui.Click(*window->view(), at);
  }

  support::TestUi ui{CorvaneOptions()};
  TaskWindow* window = nullptr;
  std::vector<std::string> ran;

  void TearDown() override { delete window; }
};

TEST_F(CategoryView, ShowsTasksInNamedGroupsWithTheTextsOfTheRegistry) {
  Open();
  Show();
  CvShellCategoryView* view = window->view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getName().toUtf8(), "IconlistList");
  EXPECT_TRUE(view->isInitial());
  CvShellCategoryGroup* tasks = view->getGroup("Задачи");
  EXPECT_EQ(view->getGroup("Задачи"), tasks);
  EXPECT_EQ(view->findGroup("задачи"), nullptr);
  CvShellCategoryGroup* other = view->getGroup("Прочее");
  view->addTask(tasks, "go", 1);
  view->addTask(tasks, "check", 2);
  // A task that nobody registered: the registry's defaults.
  CvIconItem* unknown = view->addTask(other, "go", 7);
  ui.RunToIdle();
  EXPECT_THAT(Texts(), ElementsAre("Пуск", "Проверка", "Untitled"));

  CvShellBrowser* browser = window->getShellBrowser();
  const CvShellBrowserItem go("go", 1);
  EXPECT_EQ(browser->getLabel(go).toUtf8(), "Запустить задание");
  EXPECT_EQ(browser->getTipText(go).toUtf8(), "Запустить задание");
  EXPECT_EQ(browser->getTypeText(go).toUtf8(), "Выполняет выбранное задание.");
  EXPECT_EQ(browser->getItemImage(go), 1);
  EXPECT_TRUE(browser->getTipText(*unknown->item()).empty());
  EXPECT_EQ(browser->getIcon(*unknown->item(), 0), nullptr);
  // The same verb with another id is another task.
  EXPECT_FALSE(go.isSame(CvShellBrowserItem("go", 7)));
  EXPECT_TRUE(go.isSame(CvShellBrowserItem("go", 1)));

  // The status line asks for the current task's help; without a current task nothing answers.
  auto* status = new UiLabel(window, u"пусто");
  const uint32_t help_query = uiSelector(SEL_UPDATE, CvShellBrowser::ID_QUERY_ITEM_HELP);
  browser->setCurrent(nullptr, false, 0);
  EXPECT_EQ(browser->handle(status, help_query), 0);
  EXPECT_EQ(status->getText().toUtf8(), "пусто");
  browser->setCurrent(&go, false, 0);
  EXPECT_EQ(browser->handle(status, help_query), 1);
  EXPECT_EQ(status->getText().toUtf8(), "Запустить задание");
  delete status;

  // Browser sizes 0, 1 and 2 are the registry's small, large and extra icons; never the medium.
  window->icon_sizes.clear();
  for (int size : {0, 1, 2, 3}) browser->getIcon(go, size);
  EXPECT_THAT(window->icon_sizes, ElementsAre(ShellItemDesc::kSmall, ShellItemDesc::kLarge,
                                              ShellItemDesc::kExtra, ShellItemDesc::kSmall));

  // Changed texts reach every item, and the view is not filled anew from the empty browser.
  window->newTask("go", 1).set("title", u"Запуск");
  browser->notifyChanged(SHELL_CHANGE_ITEMS);
  ui.RunToIdle();
  EXPECT_THAT(Texts(), ElementsAre("Запуск", "Проверка", "Untitled"));

  // The current item goes with its task, an empty group with its last.
  view->setCurrentNode(view->findItemAnywhere("go", 7), 0, 0);
  ASSERT_NE(browser->getCurrent(), nullptr);
  ASSERT_TRUE(browser->getCurrent()->isSame(CvShellBrowserItem("go", 7)));
  view->removeTask(other, "go", 7);
  EXPECT_EQ(view->findItemAnywhere("go", 7), nullptr);
  // Nor does the browser name it: the status line asks for no help of a task that is not there.
  EXPECT_EQ(browser->getCurrent(), nullptr);
  EXPECT_EQ(browser->handle(window, help_query), 0);
  view->removeEmptyGroups();
  EXPECT_EQ(view->findGroup("Прочее"), nullptr);
  EXPECT_NE(view->findGroup("Задачи"), nullptr);
  ui.RunToIdle();
  EXPECT_THAT(Texts(), ElementsAre("Запуск", "Проверка"));
  ui.Screenshot("shell-category-view");

  // Emptying a group takes the current item with it, and leaves the group.
  view->setCurrentNode(view->findItemAnywhere("check", 2), 0, 0);
  view->clearContainer(*tasks);
  EXPECT_EQ(view->current(), nullptr);
  EXPECT_EQ(view->findItemAnywhere("go", 1), nullptr);
  EXPECT_EQ(view->findGroup("Задачи"), tasks);
  ui.RunToIdle();
  EXPECT_THAT(Texts(), ElementsAre());
}

TEST_F(CategoryView, ADoubleClickRunsTheFirstEnabledDefaultEntryOfTheTasksMenu) {
  Open();
  Show();
  CvShellCategoryView* view = window->view();
  CvIconItem* go = view->addTask(view->getGroup("Задачи"), "go", 1);
  ui.RunToIdle();
  // Its menu is the window's default one, whose first default entry is disabled.
  EXPECT_EQ(view->createPopupMenu(go->item()), window->getDefaultMenu());
  EXPECT_NE(view->createPopupMenu(nullptr), window->getDefaultMenu());
  DoubleClick(*go);
  ui.RunToIdle();
  EXPECT_THAT(ran, ElementsAre("go"));
  // On empty space there is no item, and nothing runs.
  window->handle(view, uiSelector(SEL_DOUBLECLICKED, CvShellWindow::ID_CATEGORY_VIEW), nullptr);
  EXPECT_THAT(ran, ElementsAre("go"));
}

TEST_F(CategoryView, OffersTheWindowsViewModesInItsViewMenu) {
  Open();
  window->viewModes() = {CvShellWindow::MODE_LIST, CvShellWindow::MODE_ICONS,
                         CvShellWindow::MODE_DETAILS};
  Show();
  CvShellCategoryView* view = window->view();
  EXPECT_THAT(view->offeredStyles(),
              ElementsAre(VIEW_STYLE_LIST, VIEW_STYLE_ICONS, VIEW_STYLE_DETAILS));
  EXPECT_EQ(view->viewStyle(), VIEW_STYLE_LIST);

  // The menu's own entry, a separator, then one entry for each mode.
  UiMenuPane* pane = window->getIconViewPane();
  ASSERT_NE(pane, nullptr);
  std::vector<std::string> entries;
  for (UiWindow* entry : pane->children()) {
    auto* command = dynamic_cast<UiMenuCommand*>(entry);
    entries.push_back(command ? command->getText().toUtf8() : "-");
  }
  EXPECT_THAT(entries, ElementsAre("Обновить", "-", "Список", "Значки", "Таблица"));
  auto* icons = support::AllWindows<UiMenuCommand>(pane)[2];
  icons->handle(nullptr, uiSelector(SEL_COMMAND, ID_ACCEL));
  EXPECT_EQ(view->viewStyle(), VIEW_STYLE_ICONS);

  // Without modes of its own the window keeps the layout's one style, the tiles.
  delete std::exchange(window, nullptr);
  Open();
  Show();
  EXPECT_THAT(window->view()->offeredStyles(), ElementsAre(VIEW_STYLE_TILES));
}

TEST_F(CategoryView, ALayoutSwitchMakesAViewThatFollowsTheBrowserAndOffersItsEntries) {
  Open();
  window->addLayout("first", new CvShellLayoutBase(window, CvShellLayoutBase::kDefaultValue));
  window->addLayout("second", new CvShellLayoutBase(window, CvShellLayoutBase::kDefaultValue));
  window->viewModes() = {CvShellWindow::MODE_ICONS, CvShellWindow::MODE_LIST};
  Show();
  window->setLayoutByName("second");
  ui.RunToIdle();
  CvShellCategoryView* after = window->view();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->getName().toUtf8(), "secondIconlistList");
  // The old view left the browser's views when it went; the new one is there once.
  std::vector<UiObject*> lists;
  for (UiObject* view : window->getShellBrowser()->getViews()) {
    if (dynamic_cast<CvShellCategoryView*>(view)) lists.push_back(view);
  }
  EXPECT_THAT(lists, ElementsAre(after));
  EXPECT_EQ(support::AllWindows<UiMenuCommand>(window->getIconViewPane()).size(), 3u);

  // The browser's current task becomes the view's.
  after->addTask(after->getGroup("Задачи"), "go", 1);
  CvIconItem* check = after->addTask(after->getGroup("Задачи"), "check", 2);
  const CvShellBrowserItem task("check", 2);
  window->getShellBrowser()->setCurrentItem(&task, false);
  window->syncCategoryView();
  EXPECT_EQ(after->current(), check);
}

TEST_F(CategoryView, ThePreviewBesideTheViewDescribesTheSelectedTask) {
  Open();
  Show();
  CvGroupBox* group = window->getPreviewGroup();
  ASSERT_NE(group, nullptr);
  const std::vector<CvPreviewPanel*> panels = support::AllWindows<CvPreviewPanel>(group);
  ASSERT_EQ(panels.size(), 1u);
  CvShellCategoryView* view = window->view();
  CvIconItem* go = view->addTask(view->getGroup("Задачи"), "go", 1);
  view->addTask(view->getGroup("Задачи"), "check", 2);
  ui.RunToIdle();
  ui.Click(*view, go->toWindow({go->getWidth() / 2, go->getHeight() / 2}));
  ui.RunToIdle();
  ASSERT_NE(window->getShellBrowser()->getCurrent(), nullptr);
  EXPECT_TRUE(window->getShellBrowser()->getCurrent()->isSame(CvShellBrowserItem("go", 1)));
  auto* preview = dynamic_cast<CvSimplePreview*>(panels[0]->preview());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->titleLabel()->getText().toUtf8(), "Пуск");
  // Made into a group whose children have no windows of their own, and drawn all the same.
  EXPECT_TRUE(preview->titleLabel()->hasFlag(FLAG_CREATED));
  ui.Screenshot("shell-category-preview");
}

TEST_F(CategoryView, ALinkOfThePreviewRunsItsVerbByItsUtf8Name) {
  Open();
  // A name outside Latin-1 reaches the verb only through its UTF-8 form.
  window->getVerbProcessor()->setHandler(
      "пуск", std::make_unique<Verb>(true, [this] { ran.push_back("пуск"); }));
  Show();
  const std::vector<CvPreviewPanel*> panels =
      support::AllWindows<CvPreviewPanel>(window->getPreviewGroup());
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]->getMessage(), CvShellWindow::ID_RUN_VERB);
  CvShellCategoryView* view = window->view();
  CvIconItem* go = view->addTask(view->getGroup("Задачи"), "go", 1);
  ui.RunToIdle();
  ui.Click(*view, go->toWindow({go->getWidth() / 2, go->getHeight() / 2}));
  ui.RunToIdle();
  auto* preview = dynamic_cast<CvSimplePreview*>(panels[0]->preview());
  ASSERT_NE(preview, nullptr);
  UiString link = u"пуск";
  preview->handle(preview->textView(), uiSelector(SEL_COMMAND, CvSimplePreview::ID_TEXT), &link);
  EXPECT_THAT(ran, ElementsAre("пуск"));
  // Without a name the command does nothing and is handled.
  EXPECT_EQ(window->handle(nullptr, uiSelector(SEL_COMMAND, CvShellWindow::ID_RUN_VERB), nullptr),
            1);
  EXPECT_THAT(ran, ElementsAre("пуск"));
}

TEST_F(CategoryView, ATaskWithAPreviewObjectIsAnsweredAndFollowedByTheDetailsSource) {
  Open(/*with_details=*/true);
  window->newTask("go", 1).preview = std::make_unique<CvSimpleBrowserItem>(42);
  Show();
  CvShellBrowser* browser = window->getShellBrowser();
  CvBrowser* details = window->detailsSource();
  ASSERT_NE(details, nullptr);
  const CvShellBrowserItem go("go", 1);
  const CvShellBrowserItem check("check", 2);
  EXPECT_TRUE(browser->hasPreview(go));
  EXPECT_FALSE(browser->hasPreview(check));
  EXPECT_EQ(browser->getText(go).toUtf8(), "Из источника 42");
  EXPECT_EQ(browser->getText(check).toUtf8(), "Проверка");

  // The current item and the marks of a task with a preview object are the source's too.
  browser->setCurrentItem(&go, true);
  ASSERT_NE(details->getCurrent(), nullptr);
  EXPECT_TRUE(details->getCurrent()->isSame(CvSimpleBrowserItem(42)));
  browser->mark(CvBrowser::MARK_SELECTED, go, true, true);
  EXPECT_FALSE(details->isSetEmpty(CvBrowser::MARK_SELECTED));
  browser->mark(CvBrowser::MARK_SELECTED, go, false, true);
  EXPECT_TRUE(details->isSetEmpty(CvBrowser::MARK_SELECTED));
  // A task without one leaves the source as it was.
  browser->setCurrentItem(&check, true);
  EXPECT_TRUE(details->getCurrent()->isSame(CvSimpleBrowserItem(42)));
}

TEST_F(CategoryView, WithoutADetailsSourceNothingIsDelegated) {
  Open();
  window->newTask("go", 1).preview = std::make_unique<CvBrowserItem>();
  Show();
  EXPECT_EQ(window->detailsSource(), nullptr);
  EXPECT_EQ(window->getShellBrowser()->getText(CvShellBrowserItem("go", 1)).toUtf8(), "Пуск");
}

}  // namespace
