/*
 * Checks the browser's model: selection, three-state checks, the current item, mounted browsers,
 * and the order in which target and views hear of changes. PathBrowser serves a small fixed tree,
 * and a Recorder turns the messages it receives into short texts that the tests compare. Direct
 * notices arrive during the call, while view updates are queued and come when the event loop runs,
 * so tests call RunToIdle before looking for them. The last tests cover small helpers that need no
 * browser.
 */
#include "gui/browser/browser.h"
#include "gui/browser/icon_list.h"
#include "gui/browser/pattern_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dialogs/dialog_ui.h"
#include "gui/browser/simple_browser_item.h"
#include "path_browser.h"

namespace browser_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes down each notice while its item still lives: "+0 /a" for an item that entered set 0,
// "-0 /a" for one that left it, "current /a", "changed 0x20" for an update.
class Recorder : public UiObject {
 public:
  // A recorder without a browser serves as a view: it notes selection and pending-change messages
  // and ignores the rest.
  explicit Recorder(CvBrowser* browser = nullptr) : browser_(browser) {}
  UiResult onDefault(const UiMessage& message) override {
    // The item is read at once and reduced to its path, so nothing is kept that points to it. A
    // null item becomes "none".
    const auto path = [&] {
      const auto* item = static_cast<const CvBrowserItem*>(message.data);
      return item ? std::string(item->getPath().toUtf8()) : std::string("none");
    };
    // Views and target share one handler, and the id tells them apart. SEL_CHANGED with this id
    // carries update flags and not an item, so it must be handled before anything calls path.
    const bool from_view = message.id() == ID_PENDING_CHANGES && message.type() != SEL_CHANGED;
    if (message.type() == SEL_CHANGED && message.id() == ID_PENDING_CHANGES) {
      char text[32];
      snprintf(text, sizeof text, "changed %#lx", static_cast<unsigned long>(message.integer()));
      notices.push_back(text);
    } else if (from_view) {
      notices.push_back((message.type() == SEL_SELECTED ? "view+ " : "view- ") + path());
    } else if (message.type() == SEL_CHANGED && browser_) {
      // The message brings the item alone. Which set changed, and how, has to be asked of the
      // browser now, before a later change replaces the answer.
      const CvBrowser::Change& change = browser_->getLastChange();
      switch (change.code) {
        case CvBrowser::CHANGE_ADDED:
          notices.push_back("+" + std::to_string(change.set) + " " + path());
          break;
        case CvBrowser::CHANGE_REMOVED:
          notices.push_back("-" + std::to_string(change.set) + " " + path());
          break;
        case CvBrowser::CHANGE_CURRENT:
          notices.push_back("current " + path());
          break;
        default:
          notices.push_back("folder " + path());
      }
    }
    return 1;
  }
  // Empties the list as it returns it, so each expectation covers what happened since the previous
  // call.
  std::vector<std::string> Take() { return std::exchange(notices, {}); }
  std::vector<std::string> notices;

 private:
  CvBrowser* browser_;
};

// Keys are folders and values the names inside them. /a and /b have no key, so they cannot be
// listed, which is not the same as an empty list.
const std::map<std::u16string, std::vector<std::u16string>> kTree = {
    {u"/", {u"a", u"b", u"f"}},
    {u"/f", {u"c", u"d", u"g"}},
    {u"/f/g", {u"h"}},
};

class BrowserTest : public ::testing::Test {
 protected:
  // The members are built in the order of their declaration: the browser needs the application
  // from ui, and the target needs the browser. Running to idle then clears what the setup queued,
  // so it cannot turn up in a test.
  BrowserTest() : browser(Processor::MakeRef<PathBrowser>(ui.app(), kTree)), target(browser.get()) {
    browser->setTarget(&target, 7);
    ui.RunToIdle();
  }
  std::vector<std::string> Selected() {
    std::vector<std::string> paths;
    // getMarked hands out owned items, so the paths are collected before the vector goes.
    std::vector<std::unique_ptr<CvBrowserItem>> members;
    browser->getMarked(CvBrowser::MARK_SELECTED, members);
    for (const auto& member : members) paths.push_back(member->getPath().toUtf8());
    return paths;
  }
  PathItem Item(const char16_t* path) { return browser->item(path); }

  dialogs_test::DialogUi ui;
  Processor::AutoRef<PathBrowser> browser;
  Recorder target;
};

struct SelectStep {
  const char16_t* path;
  int reason;
  uint32_t modifiers;
};
struct SelectCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  uint32_t options;
  std::vector<SelectStep> steps;
  std::vector<std::string> selection;
};

class Selection : public BrowserTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(Selection, FollowsTheOptions) {
  const SelectCase& test = GetParam();
  // The options must be in force before the first step, since they decide what selecting an item
  // does to the others.
  browser->setOptions(test.options);
  for (const SelectStep& step : test.steps) {
    browser->selectItem(Item(step.path), step.reason, step.modifiers, true);
  }
  EXPECT_EQ(Selected(), test.selection);
}

// With 0x2 a new item replaces the old one. With 0x4 the same item and reason again take it out,
// but a different reason leaves it in, and other items stay. With 0xa the modifiers 0x4 and 0x1
// add to the selection and a plain step starts afresh. With 0x0 or 0x1 nothing is selected.
INSTANTIATE_TEST_SUITE_P(
    Options, Selection,
    ::testing::Values(
        SelectCase{"adding", 0x2, {{u"/a", 0, 0}, {u"/b", 0, 0}}, {"/b"}},
        SelectCase{"toggle", 0x4, {{u"/a", 0, 0}, {u"/a", 0, 0}}, {}},
        SelectCase{"toggle_other_reason", 0x4, {{u"/a", 0, 0}, {u"/a", 1, 0}}, {"/a"}},
        SelectCase{"toggle_keeps_others", 0x4, {{u"/a", 0, 0}, {u"/b", 0x20, 0}}, {"/a", "/b"}},
        SelectCase{"extended_control", 0xa, {{u"/a", 0, 0}, {u"/b", 0, 0x4}}, {"/a", "/b"}},
        SelectCase{"extended_shift", 0xa, {{u"/a", 0, 0}, {u"/b", 0, 0x1}}, {"/a", "/b"}},
        SelectCase{"extended_plain", 0xa, {{u"/a", 0, 0}, {u"/b", 0, 0x4}, {u"/f", 0, 0}}, {"/f"}},
        SelectCase{"single_without_adding", 0x1, {{u"/a", 0, 0}}, {}},
        SelectCase{"single_adding", 0x3, {{u"/a", 0, 0}, {u"/b", 0, 0}}, {"/b"}},
        SelectCase{"none", 0x0, {{u"/a", 0, 0}, {u"/b", 0, 0}}, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(BrowserTest, SelectingTellsTheTargetAndTheViewsInOrder) {
  Recorder view;
  // SEL_CREATE enrols the view with the browser. The view dies before the browser does, so it must
  // sign off with SEL_DESTROY at the end.
  view.send(browser.get(), SEL_CREATE, 0);
  browser->selectItem(Item(u"/a"), 0, 0, true);
  // Throws away the notices of the preparation, so the checks below see the second selection
  // alone.
  target.Take();
  view.Take();
  browser->selectItem(Item(u"/b"), 0, 0, true);
  // The current item moves first, then the old item leaves the set, then the new one enters. A
  // target that reads the selection during the first notice still finds /a there.
  EXPECT_THAT(target.Take(), ElementsAre("current /b", "-0 /a", "+0 /b"));
  EXPECT_THAT(view.Take(), ElementsAre("view- /a", "view+ /b"));
  ui.RunToIdle();
  // Apart from the direct notices, the views get a summary of what changed once the loop is idle.
  EXPECT_THAT(view.Take(), ElementsAre("changed 0x20"));
  view.send(browser.get(), SEL_DESTROY, 0);
}

TEST_F(BrowserTest, DisabledItemsCannotBeSelectedOrChecked) {
  browser->selectItem(Item(u"/a"), 0, 0, true);
  target.Take();
  browser->enableItem(Item(u"/a"), false, true);
  // One removal from the selection, and nothing for the disabled set.
  EXPECT_THAT(target.Take(), ElementsAre("-0 /a"));
  EXPECT_FALSE(browser->isEnabled(Item(u"/a")));
  EXPECT_FALSE(browser->selectItem(Item(u"/a"), 0, 0, true));
  EXPECT_FALSE(browser->checkItem(Item(u"/a"), 0, true, CvBrowser::CHECK_ON));
  // The refused calls have left no trace, and disabling has emptied the selection for good:
  // enabling the item again does not select it.
  EXPECT_THAT(Selected(), IsEmpty());
  browser->enableItem(Item(u"/a"), true, true);
  EXPECT_TRUE(browser->selectItem(Item(u"/a"), 0, 0, true));
}

TEST_F(BrowserTest, ThreeStateChecksWithExclusions) {
  browser->setOptions(CvBrowser::BROWSE_ADD | CvBrowser::BROWSE_TRISTATE);
  // Checking a folder covers everything below it without marking the children, and unchecking a
  // child is stored as an exclusion. So /f is partial, /f/d and even /f/g/h count as on, and the
  // root is partial because of what lies beneath it.
  browser->checkItem(Item(u"/f"), 0, true, CvBrowser::CHECK_ON);
  browser->checkItem(Item(u"/f/c"), 0, true, CvBrowser::CHECK_OFF);
  EXPECT_EQ(browser->getCheckState(Item(u"/f")), CvBrowser::CHECK_PARTIAL);
  EXPECT_EQ(browser->getCheckState(Item(u"/f/c")), CvBrowser::CHECK_OFF);
  EXPECT_EQ(browser->getCheckState(Item(u"/f/d")), CvBrowser::CHECK_ON);
  EXPECT_EQ(browser->getCheckState(Item(u"/f/g/h")), CvBrowser::CHECK_ON);
  EXPECT_EQ(browser->getCheckState(Item(u"/a")), CvBrowser::CHECK_OFF);
  EXPECT_EQ(browser->getCheckState(Item(u"/")), CvBrowser::CHECK_PARTIAL);

  // Checking the child again only drops the exclusion: the folder covers it.
  target.Take();
  // The child stands at off, so toggling turns it on.
  browser->checkItem(Item(u"/f/c"), 0, true, CvBrowser::CHECK_TOGGLE);
  EXPECT_THAT(target.Take(), ElementsAre("-2 /f/c"));
  EXPECT_EQ(browser->getCheckState(Item(u"/f")), CvBrowser::CHECK_ON);

  // A check inside an exclusion counts again, and unchecking the folder drops what lies inside.
  browser->checkItem(Item(u"/f/g"), 0, true, CvBrowser::CHECK_OFF);
  // The nearest mark above or at an item decides: /f is checked, /f/g is excluded, and /f/g/h is
  // checked again inside it.
  browser->checkItem(Item(u"/f/g/h"), 0, true, CvBrowser::CHECK_ON);
  EXPECT_EQ(browser->getCheckState(Item(u"/f/g/h")), CvBrowser::CHECK_ON);
  EXPECT_EQ(browser->getCheckState(Item(u"/f/g")), CvBrowser::CHECK_PARTIAL);
  browser->checkItem(Item(u"/f"), 0, true, CvBrowser::CHECK_OFF);
  EXPECT_EQ(browser->getCheckState(Item(u"/f/g/h")), CvBrowser::CHECK_OFF);
  // The inner check on /f/g/h has to go as well, or it would reappear as checked although its
  // folder is off.
  EXPECT_TRUE(browser->isSetEmpty(CvBrowser::MARK_CHECKED));

  // The root never becomes an exclusion.
  browser->checkItem(Item(u"/"), 0, true, CvBrowser::CHECK_ON);
  browser->checkItem(Item(u"/"), 0, true, CvBrowser::CHECK_OFF);
  EXPECT_FALSE(browser->markSet(CvBrowser::MARK_EXCLUDED).contains(Item(u"/")));
}

TEST_F(BrowserTest, SingleCheckUnchecksTheOthers) {
  browser->setOptions(CvBrowser::BROWSE_SINGLE | CvBrowser::BROWSE_ADD);
  browser->checkItem(Item(u"/a"), 0, true, CvBrowser::CHECK_TOGGLE);
  browser->checkItem(Item(u"/b"), 0, true, CvBrowser::CHECK_TOGGLE);
  EXPECT_EQ(browser->getCheckState(Item(u"/a")), CvBrowser::CHECK_OFF);
  EXPECT_EQ(browser->getCheckState(Item(u"/b")), CvBrowser::CHECK_ON);
  // A second toggle clears the sole check, so single mode allows none as well as one.
  browser->checkItem(Item(u"/b"), 0, true, CvBrowser::CHECK_TOGGLE);
  EXPECT_EQ(browser->getCheckState(Item(u"/b")), CvBrowser::CHECK_OFF);
}

TEST_F(BrowserTest, RequestsOfOneTurnGiveOneDelivery) {
  Recorder view;
  view.send(browser.get(), SEL_CREATE, 0);
  browser->requestUpdate(0x1);
  browser->requestUpdate(0x40);
  browser->requestUpdate(0x800);
  // The requests are gathered, and nothing reaches the view within the same turn.
  EXPECT_THAT(view.Take(), IsEmpty());
  ui.RunToIdle();
  // The flags are joined into one message: 0x1, 0x40 and 0x800 make 0x841.
  EXPECT_THAT(view.Take(), ElementsAre("changed 0x841"));
  view.send(browser.get(), SEL_DESTROY, 0);
}

TEST_F(BrowserTest, AGoneBrowserGetsNoQueuedUpdate) {
  Recorder view;
  {
    // The browser dies at the end of this block with an update still queued. The view outlives it
    // and needs no sign-off, as there is nothing left to sign off from.
    auto other = Processor::MakeRef<PathBrowser>(ui.app(), kTree);
    view.send(other.get(), SEL_CREATE, 0);
    other->requestUpdate(0x20);
  }
  // Delivering the queued update here would reach into a destroyed browser.
  ui.RunToIdle();
  EXPECT_THAT(view.Take(), IsEmpty());
}

TEST_F(BrowserTest, CurrentItemNoticesAndReselection) {
  const PathItem a = Item(u"/a");
  browser->setCurrentItem(&a, true);
  EXPECT_THAT(target.Take(), ElementsAre("current /a"));
  // Setting the item that is already current is no change and sends nothing.
  browser->setCurrentItem(&a, true);
  EXPECT_THAT(target.Take(), IsEmpty());
  Recorder view;
  view.send(browser.get(), SEL_CREATE, 0);
  // Delivers the update that the first change queued, so that it does not mix with the one from
  // reselecting.
  ui.RunToIdle();
  view.Take();
  // Reselecting announces the item even though it is current already, which setCurrentItem does
  // not do.
  browser->reselectItem(&a, true);
  EXPECT_THAT(target.Take(), ElementsAre("current /a"));
  ui.RunToIdle();
  EXPECT_THAT(view.Take(), ElementsAre("changed 0x400"));
  view.send(browser.get(), SEL_DESTROY, 0);
}

TEST_F(BrowserTest, ANewRootThatLacksTheCurrentItemClearsIt) {
  const PathItem c = Item(u"/f/c");
  browser->setCurrentItem(&c, true);
  target.Take();
  // /f/c lies below the new root, so it stays current and no notice is sent. The single notice
  // checked further down confirms that.
  browser->setRoot(Item(u"/f"));
  EXPECT_NE(browser->getCurrent(), nullptr);
  browser->setRoot(Item(u"/f/g"));
  // The target is told with a null item, which the recorder writes as none.
  EXPECT_THAT(target.Take(), ElementsAre("current none"));
  EXPECT_EQ(browser->getCurrent(), nullptr);
}

TEST_F(BrowserTest, AFolderThatCannotBeListedIsChildlessUntilAnUpdate) {
  const PathItem a = Item(u"/a");
  // The failed listing is remembered, and the following answers rest on it.
  EXPECT_EQ(browser->createIterator(&a), nullptr);
  EXPECT_FALSE(browser->mayHaveChildren(a));
  // The counter grows with each real listing, so an unchanged value proves that the remembered
  // failure was used.
  const int lists = browser->lists;
  EXPECT_EQ(browser->createIterator(&a), nullptr);
  EXPECT_EQ(browser->lists, lists);  // not asked again
  browser->requestUpdate(CvBrowser::UPDATE_CHILDREN);
  ui.RunToIdle();
  // After the update the browser no longer knows and has to assume that there may be children.
  EXPECT_TRUE(browser->mayHaveChildren(a));
}

// Writes each child as path#key, in the order of the walk. A null iterator means that the folder
// cannot be listed and gives an empty result.
std::vector<std::string> Children(CvBrowser& browser, const CvBrowserItem* parent) {
  std::vector<std::string> paths;
  for (auto walk = browser.createIterator(parent); walk && walk->isValid(); walk->next()) {
    paths.push_back(walk->current()->getPath().toUtf8() + "#" +
                    std::to_string(walk->current()->getKey()));
  }
  return paths;
}

TEST_F(BrowserTest, MountedBrowsersFollowTheOwnChildren) {
  auto other = Processor::MakeRef<PathBrowser>(
      ui.app(), std::map<std::u16string, std::vector<std::u16string>>{
                    {u"/", {u"x"}}, {u"/x", {u"y", u"z"}}, {u"/e", {}}});
  const PathItem f = Item(u"/f");
  // Flags of 0 show the mounted root itself, and kListChildren shows what lies in it. The empty /e
  // therefore adds nothing the third time and, with kRootWhenEmpty, appears as itself the fourth
  // time. A root listed this way has the number of its attachment as key, counted from 1, hence #1
  // and #4.
  browser->attachProvider(&f, other->item(u"/x"), other.get(), 0);
  browser->attachProvider(&f, other->item(u"/x"), other.get(), CvBrowserProvider::kListChildren);
  browser->attachProvider(&f, other->item(u"/e"), other.get(), CvBrowserProvider::kListChildren);
  browser->attachProvider(&f, other->item(u"/e"), other.get(),
                          CvBrowserProvider::kListChildren | CvBrowserProvider::kRootWhenEmpty);
  EXPECT_THAT(Children(*browser, &f),
              ElementsAre("/f/c#0", "/f/d#0", "/f/g#0", "/x#1", "/x/y#0", "/x/z#0", "/e#4"));

  // The same object until the walk moves.
  auto walk = browser->createIterator(&f);
  EXPECT_EQ(walk->current(), walk->current());
  // Items of a mounted browser are answered there.
  PathItem mounted = other->item(u"/x");
  // The key names the first attachment, which leads the browser to the mounted one. The own tree
  // has no /x that could supply this text.
  mounted.setKey(1);
  EXPECT_EQ(browser->getText(mounted).toUtf8(), "x");
}

TEST_F(BrowserTest, PruningDropsWhatIsNoLongerReachable) {
  // The tree has no such path. The item is made directly, and selecting it does not check that it
  // exists.
  const PathItem lost(u"/f/q");
  browser->setOptions(CvBrowser::BROWSE_ADD | CvBrowser::BROWSE_EXTENDED);
  browser->selectItem(lost, 0, 0, true);
  // Without the control modifier this would replace /f/q in the selection, and nothing would be
  // left to prune.
  browser->selectItem(Item(u"/f/g/h"), 0, CvBrowser::MODIFIER_CONTROL, true);
  target.Take();
  browser->requestUpdate(CvBrowser::UPDATE_PRUNE);
  ui.RunToIdle();
  // The item that can still be reached from the root causes no notice, so pruning takes out single
  // items and does not rebuild the set.
  EXPECT_THAT(target.Take(), ElementsAre("-0 /f/q"));
  EXPECT_EQ(Selected(), std::vector<std::string>{"/f/g/h"});
  // The item selected last became current, and it is still reachable.
  EXPECT_NE(browser->getCurrent(), nullptr);
}

TEST(PatternText, FillsBothPlacesWithTheTextsAsTheyStand) {
  // "{0} ({1})", the pattern that a size and its count make.
  EXPECT_EQ(cvFormatText(TextId{3190}, u"1 Мб", u"<b>2</b>"), UiString(u"1 Мб (<b>2</b>)"));
  // Empty texts leave the pattern's own characters standing. In the line above, the tags come
  // through as they are, so escaping is up to the caller.
  EXPECT_EQ(cvFormatText(TextId{3190}, u"", u""), UiString(u" ()"));
}

TEST(IconListGeometry, ARectangleOfTwoCornersHoldsBoth) {
  // Both corners count as inside, so the width is 5 - 2 + 1 = 4 and the height 1.
  EXPECT_EQ(CvIconList::rectangleFromCorners({2, 3}, {5, 3}), (UiRectangle{2, 3, 4, 1}));
  // Equal corners give one cell and not an empty rectangle.
  EXPECT_EQ(CvIconList::rectangleFromCorners({7, 7}, {7, 7}), (UiRectangle{7, 7, 1, 1}));
}

TEST(SimpleBrowserItem, IsKnownByItsRowId) {
  CvSimpleBrowserItem row(7);
  // The data goes along with a clone but plays no part in the comparison, which looks at the row
  // id.
  row.setData(42);
  const auto copy = row.clone();
  EXPECT_TRUE(copy->isSame(row));
  EXPECT_EQ(copy->getData(), 42);
  EXPECT_FALSE(CvSimpleBrowserItem(8).isSame(row));
  // An item of another class has no row id, so the classes must be compared before the ids.
  EXPECT_FALSE(PathItem(u"/a").isSame(row));
  // The cast is valid because a clone has the class of its original.
  const auto& same = static_cast<const CvSimpleBrowserItem&>(*copy);
  EXPECT_EQ(same.id(), 7);
  EXPECT_TRUE(same == row);
  EXPECT_FALSE(CvSimpleBrowserItem(8) == row);
  // The row id is not the key: the key stays 0 until it is set, as for items of the browser's own
  // tree.
  EXPECT_EQ(CvSimpleBrowserItem(7).getKey(), 0u);
  EXPECT_EQ(CvSimpleBrowserItem(7).getData(), 0);
}

}  // namespace
}  // namespace browser_test
