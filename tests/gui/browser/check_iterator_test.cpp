/*
 * Checks which paths come out of a walk over checked items when exclusions lie below a checked
 * folder, how the plain depth-first walk visits and stops, and when a deferred member call runs.
 * The walk tests share one small in-memory tree. Marks are set on the browser first, and an
 * iterator made afterwards is drained into a list of paths for comparison. A folder that is
 * checked throughout comes out as itself, while one with exclusions is replaced by the included
 * items below it.
 */
#include "gui/browser/check_iterator.h"

#include <gmock/gmock.h>

#include "gui/browser/browser_walk.h"
#include "path_browser.h"

namespace {

using browser_test::PathBrowser;
using testing::ElementsAre;
using testing::IsEmpty;

// /docs holds three files and /docs/old; /docs/old holds two files; /music one file.
Processor::AutoRef<PathBrowser> Tree() {
  return Processor::MakeRef<PathBrowser>(nullptr,
                                         std::map<std::u16string, std::vector<std::u16string>>{
                                             {u"/", {u"docs", u"music", u"top"}},
                                             {u"/docs", {u"a", u"b", u"c", u"old"}},
                                             {u"/docs/old", {u"x", u"y"}},
                                             {u"/music", {u"song"}},
                                         });
}

// Makes a new iterator for each call, so the result reflects the marks at that moment. The walk
// has to be started with first() before isValid() is asked.
std::vector<std::u16string> Given(const Processor::AutoRef<PathBrowser>& browser) {
  std::vector<std::u16string> paths;
  CvCheckIterator walk(browser);
  for (walk.first(); walk.isValid(); walk.next()) {
    paths.emplace_back(walk.current()->getPath().view());
  }
  return paths;
}

class CheckIterator : public testing::Test {
 protected:
  void SetUp() override { browser_->setOptions(CvBrowser::BROWSE_TRISTATE); }
  // Checking off an item below a checked folder excludes it, and checking it on again takes the
  // exclusion back, so a test may change its mind about one path.
  void Check(const std::u16string& path, bool on) {
    browser_->checkItem(browser_->item(path), 0, false,
                        on ? CvBrowser::CHECK_ON : CvBrowser::CHECK_OFF);
  }
  Processor::AutoRef<PathBrowser> browser_ = Tree();
};

TEST_F(CheckIterator, GivesNothingWithoutCheckedItems) { EXPECT_THAT(Given(browser_), IsEmpty()); }

TEST_F(CheckIterator, GivesACheckedFolderWithoutExclusionsWhole) {
  Check(u"/docs", true);
  Check(u"/music/song", true);
  EXPECT_THAT(Given(browser_), ElementsAre(u"/docs", u"/music/song"));
}

TEST_F(CheckIterator, GivesTheIncludedItemsBelowAFolderWithExclusionsButNeverTheFolder) {
  Check(u"/docs", true);
  Check(u"/docs/b", false);
  Check(u"/music", true);
  // The excluded file is left out; the included subfolder is given whole.
  EXPECT_THAT(Given(browser_), ElementsAre(u"/docs/a", u"/docs/c", u"/docs/old", u"/music"));
  // An exclusion deeper down: the subfolder is entered and its siblings are given as before.
  Check(u"/docs/b", true);
  // With b included again, the one exclusion left is two levels down: docs and old are both
  // entered, and old is replaced by its remaining file y.
  Check(u"/docs/old/x", false);
  EXPECT_THAT(Given(browser_),
              ElementsAre(u"/docs/a", u"/docs/b", u"/docs/c", u"/docs/old/y", u"/music"));
}

TEST_F(CheckIterator, StopsTheDescentAtAnExcludedFolder) {
  Check(u"/docs", true);
  Check(u"/docs/old", false);
  EXPECT_THAT(Given(browser_), ElementsAre(u"/docs/a", u"/docs/b", u"/docs/c"));
}

TEST_F(CheckIterator, GivesNothingOfAFolderWhoseItemsAreAllExcludedOrHidden) {
  Check(u"/music", true);
  Check(u"/music/song", false);
  Check(u"/docs", true);
  Check(u"/docs/old", false);
  for (const char16_t* file : {u"/docs/a", u"/docs/b", u"/docs/c"}) {
    // Hiding covers a, b and c while old is excluded, so the two ways of leaving an item out
    // together account for all four items of docs.
    browser_->mark(CvBrowser::MARK_HIDDEN, browser_->item(file), true, false);
  }
  EXPECT_THAT(Given(browser_), IsEmpty());
}

// Counts what the walk visits, and stops at a name.
struct Visitor {
  // The path is recorded before the comparison, so the item that ends the walk is in the list as
  // well.
  bool visit(const CvBrowserItem& item, const char16_t* stop) {
    seen.emplace_back(item.getPath().view());
    return item.getPath() != UiString(stop);
  }
  std::vector<std::u16string> seen;
};

// The browser's own walk over a mark set: the checked set as the check iterator gives it, any
// other set member by member, in the order the members came.
TEST_F(CheckIterator, TheBrowserWalksItsCheckedSetAsABackupTakesIt) {
  // This iterator stands on its first item as soon as it is created, so the loop has no first()
  // call, unlike the one in Given.
  const auto walked = [&](int set) {
    std::vector<std::u16string> paths;
    for (auto walk = browser_->createMarkIterator(set); walk->isValid(); walk->next()) {
      paths.emplace_back(walk->current()->getPath().view());
    }
    return paths;
  };
  EXPECT_THAT(walked(CvBrowser::MARK_CHECKED), IsEmpty());
  Check(u"/docs", true);
  Check(u"/docs/b", false);
  EXPECT_THAT(walked(CvBrowser::MARK_CHECKED), ElementsAre(u"/docs/a", u"/docs/c", u"/docs/old"));
  browser_->mark(CvBrowser::MARK_SELECTED, browser_->item(u"/music"), true, false);
  browser_->mark(CvBrowser::MARK_SELECTED, browser_->item(u"/docs/a"), true, false);
  EXPECT_THAT(walked(CvBrowser::MARK_SELECTED), ElementsAre(u"/music", u"/docs/a"));
  // The excluded set is given as it is stored: b comes out here although the walk over the checked
  // set leaves it out.
  EXPECT_THAT(walked(CvBrowser::MARK_EXCLUDED), ElementsAre(u"/docs/b"));
}

TEST(BrowserWalk, VisitsDepthFirstAndStopsAtAFalseAnswer) {
  const auto browser = Tree();
  Visitor all;
  // A null parent starts at the root, and the last argument decides whether folders are entered.
  // The result is true when no visit asked to stop.
  EXPECT_TRUE(browserWalk(all, &Visitor::visit, u"", *browser, nullptr, true));
  EXPECT_THAT(all.seen,
              ElementsAre(u"/docs", u"/docs/a", u"/docs/b", u"/docs/c", u"/docs/old",
                          u"/docs/old/x", u"/docs/old/y", u"/music", u"/music/song", u"/top"));
  Visitor flat;
  EXPECT_TRUE(browserWalk(flat, &Visitor::visit, u"", *browser, nullptr, false));
  EXPECT_THAT(flat.seen, ElementsAre(u"/docs", u"/music", u"/top"));
  Visitor first;
  // The false answer at /docs ends the whole walk and not just that branch: neither its files nor
  // /music are visited.
  EXPECT_FALSE(browserWalk(first, &Visitor::visit, u"/docs", *browser, nullptr, true));
  EXPECT_THAT(first.seen, ElementsAre(u"/docs"));
  Visitor none;
  const browser_test::PathItem leaf = browser->item(u"/top");
  // Starting at an item without children visits nothing, and that still counts as a completed
  // walk.
  EXPECT_TRUE(browserWalk(none, &Visitor::visit, u"", *browser, &leaf, true));
  EXPECT_THAT(none.seen, IsEmpty());
}

}  // namespace

#include "support/ui/corvane_ui.h"

namespace {

class Note : public Processor::Implements<Processor::Interface> {
 public:
  int value = 0;
};

class Receiver : public UiObject {
 public:
  void take(const Processor::AutoRef<Note>& note) { taken.push_back(note->value); }
  std::vector<int> taken;
};

TEST(DeferredMemberCall, RunsOnceInALaterTurnAndNeverForADeletedObject) {
  support::CorvaneUi ui;
  auto* app = UiCorvaneApp::of(ui.app());
  Receiver receiver;
  auto note = Processor::MakeRef<Note>();
  note->value = 7;
  EXPECT_TRUE(deferredMemberCall(app, &receiver, &Receiver::take, note));
  // True from the call means that it was accepted. The method has not run yet, because that takes
  // a later turn of the event loop.
  EXPECT_THAT(receiver.taken, IsEmpty());
  ui.RunToIdle();
  // The second run gives a repeated call the chance to show up, so the single 7 below proves that
  // it ran once.
  ui.RunToIdle();
  EXPECT_THAT(receiver.taken, ElementsAre(7));

  auto* gone = new Receiver;
  EXPECT_TRUE(deferredMemberCall(app, gone, &Receiver::take, note));
  // Deleted while its call is still pending. The queue has to drop the call, or the next turn
  // would use a freed object.
  delete gone;
  ui.RunToIdle();
  // Without an application there is no later turn to run in, so the call is refused and answers
  // false.
  EXPECT_FALSE((deferredMemberCall<Receiver, Note>(nullptr, &receiver, &Receiver::take, note)));
}

}  // namespace
