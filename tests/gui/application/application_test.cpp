/*
 * Checks the services that a UiCorvaneApp offers to a whole program: pictures, fonts, the keyboard
 * indicator, error reports, help requests and tasks bound to a window. The fixture builds a new
 * user interface for each test, so a changed stock font or help handler ends with its test. The
 * corvane hooks are set by a free function instead, so the test that replaces them puts the saved
 * ones back. Queued chores and posted results are delivered by the loop, which is why the tests
 * call RunToIdle before they look at the outcome.
 */
#include "gui/application/application.h"

#include <gmock/gmock.h>

#include "gui/application/keyboard_indicator.h"
#include "gui/application/thread_manager.h"
#include "gui/toolkit/composite.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "gui/toolkit/shell.h"
#include "runtime/catalogue/text.h"
#include "runtime/scheduler/event.h"
#include "support/ui/corvane_ui.h"
#include "support/ui/test_ui.h"
#include "texts/shell.h"

namespace {

using testing::HasSubstr;

using support::CorvaneOptions;

class Corvane : public testing::Test {
 protected:
  support::TestUi ui_{CorvaneOptions()};
  // Initialised from ui_, so it has to stay declared after it: members are built in the order of
  // their declaration. The result of of() is dereferenced unchecked, so the options must produce a
  // UiCorvaneApp.
  UiCorvaneApp& app_ = *UiCorvaneApp::of(ui_.app());
};

TEST_F(Corvane, KeepsEveryPictureOfItsFactories) {
  UiIcon* icon = app_.getIconByName(u"splash.png");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(app_.getIconByName(u"splash.png"), icon);
  app_.releaseResource(icon);
  // The same pointer after releaseResource means that releasing a picture does not drop it from
  // the application.
  EXPECT_EQ(app_.getIconByName(u"splash.png"), icon);
  EXPECT_EQ(app_.getImageByName(u"no such picture.png"), nullptr);
  // Asked twice so that anything a failed lookup left behind would show in the second answer.
  EXPECT_EQ(app_.getImageByName(u"no such picture.png"), nullptr);
}

TEST_F(Corvane, DerivesItsNamedFontsFromTheStockOnes) {
  const UiFontDesc normal = app_.getStockFont(STOCK_NORMAL_FONT)->getFontDesc();
  // The sizes expected below follow from this one: 140 gives 210 for the first title (one and a
  // half times) and 280 for the main title (twice). With another base they would mean nothing, so
  // the test stops here.
  ASSERT_EQ(normal.size, 140);
  ASSERT_EQ(normal.weight, FONTWEIGHT_NORMAL);
  const auto title1 = app_.getDefaultFontDesc(UiCorvaneApp::FONT_HELP_TITLE1);
  EXPECT_EQ(title1->size, 210);
  EXPECT_EQ(title1->weight, FONTWEIGHT_BOLD);
  // Comparing with the whole mask requires both bits, 0x2000 and 0x0800; a plain test for nonzero
  // would accept either one alone.
  EXPECT_EQ(title1->hints & 0x2800u, 0x2800u);
  EXPECT_EQ(app_.getDefaultFontDesc(UiCorvaneApp::FONT_HELP_TITLE)->size, 280);
  EXPECT_EQ(app_.getDefaultFontDesc(UiCorvaneApp::FONT_HELP_FIGURE)->hints & 0x1u, 0x1u);
  // From a bold normal font, the heavier ones stop at 900.
  UiFontDesc bold = normal;
  bold.weight = FONTWEIGHT_BOLD;
  bold.hints &= ~FONTHINT_DERIVED;
  app_.setStockFontDesc(STOCK_NORMAL_FONT, bold);
  // FONT_HELP_TITLE1 was FONTWEIGHT_BOLD before the stock font changed and is FONTWEIGHT_HEAVY
  // now, so a description has to follow the current stock font and not the one seen at the first
  // call.
  for (const int index : {UiCorvaneApp::FONT_HELP_TITLE, UiCorvaneApp::FONT_HELP_TITLE1,
                          UiCorvaneApp::FONT_CATEGORY_TITLE}) {
    EXPECT_EQ(app_.getDefaultFontDesc(index)->weight, FONTWEIGHT_HEAVY) << index;
  }
  EXPECT_EQ(app_.getStandardColor(UiCorvaneApp::COLOR_BANNER_GRADIENT1), 0xFFCC6633u);
  EXPECT_EQ(app_.getBannerColor(), 0xFFCC6633u);
  EXPECT_TRUE(app_.findStockColor("bannertext").has_value());
}

TEST_F(Corvane, ShowsTheKeyboardLayoutInTheCorner) {
  std::vector<CvKeyboardIndicator*> indicators;
  for (UiWindow* child : app_.getRootWindow()->children()) {
    if (auto* indicator = dynamic_cast<CvKeyboardIndicator*>(child))
      indicators.push_back(indicator);
  }
  // Exactly one indicator may exist, and the next line takes element 0, so an empty list must end
  // the test.
  ASSERT_EQ(indicators.size(), 1u);
  CvKeyboardIndicator& indicator = *indicators[0];
  // The right and bottom edges of the indicator coincide with those of the root window.
  EXPECT_EQ(indicator.getX() + indicator.getWidth(), app_.getRootWindow()->getWidth());
  EXPECT_EQ(indicator.getY() + indicator.getHeight(), app_.getRootWindow()->getHeight());
  const std::string before = indicator.getText().toUtf8();
  // Only a change of the text is demanded, not a certain layout, so the test does not depend on
  // which layouts are set up.
  ui_.Press({platform::Key::kLeftControl, platform::Key::kLeftShift});
  EXPECT_NE(indicator.getText().toUtf8(), before);
  EXPECT_EQ(indicator.getTipText(), UiString(texts::kSwitchKeyboardLayout));
}

TEST_F(Corvane, AnErrorOfAHandlerIsToldAndTheLoopGoesOn) {
  class Failing : public UiObject {
   public:
    // Throws for a chore only; other messages get 0, so the one error comes from executeAsync.
    UiResult onDefault(const UiMessage& message) override {
      if (message.type() == SEL_CHORE) throw Common::Error(0x70003, "kaputt");
      return 0;
    }
  } failing;
  // Googletest allows one capture of stderr at a time, so each capture is read, and thereby ended,
  // before the next begins.
  testing::internal::CaptureStderr();
  app_.executeAsync(&failing, 1);
  ui_.RunToIdle();
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("kaputt"));
  // Once the program is stopping, nobody is told.
  app_.stop(0);
  testing::internal::CaptureStderr();
  app_.executeAsync(&failing, 1);
  ui_.RunToIdle();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The object lives on the stack and dies before the fixture's application does, so no chore may
  // stay queued for it.
  app_.cancelAsync(&failing, 0);
}

TEST_F(Corvane, HelpGoesToItsHandlerWithTheDefaultTopic) {
  EXPECT_FALSE(app_.hasHelp());
  EXPECT_FALSE(app_.showHelp({}));
  // Nothing shows a popup until the dialogs are there.
  EXPECT_FALSE(app_.showHelp({.flags = HelpRequest::kPopup}));
  std::vector<std::string> asked;
  app_.setHelpHandler(u"help.xml", [&](const HelpRequest& request) {
    asked.push_back(request.file.toUtf8() + " " + std::to_string(request.context));
    return true;
  });
  EXPECT_TRUE(app_.hasHelp());
  EXPECT_TRUE(app_.showHelp({.context = 7}));
  EXPECT_TRUE(app_.showHelp({.file = u"other.xml"}));
  // A request without a file gets the one given to setHelpHandler, hence "help.xml 7"; a request
  // that names a file keeps it, and its unset context arrives as 0.
  EXPECT_THAT(asked, testing::ElementsAre("help.xml 7", "other.xml 0"));
  EXPECT_EQ(app_.ask({}), Processor::MessageFlags::kNone);
}

// F1 on a control with a help text shows that text in a popup where the control stands; F1
// elsewhere opens the help at the context of the window, or else of the nearest of its owners.
TEST_F(Corvane, WindowHelpRequestsGoToThePopupOrToTheHandler) {
  // The hook set below refers to a local vector, so it must not outlive this test. The checks in
  // between are EXPECT ones, since a failed ASSERT would return before the old hooks are restored.
  const UiCorvaneHooks saved = uiCorvaneHooks();
  std::vector<std::string> popups;
  uiSetCorvaneHooks({.show_help_popup = [&](UiCorvaneApp&, const HelpRequest& request) {
    // The text comes as untyped data with its size in bytes, so 10 bytes make 5 characters.
    const std::u16string_view text(static_cast<const char16_t*>(request.data),
                                   request.size / sizeof(char16_t));
    popups.push_back(UiString(text).toUtf8() + " " + std::to_string(request.x) + "," +
                     std::to_string(request.y));
    return true;
  }});
  std::vector<uint32_t> asked;
  app_.setHelpHandler(u"help.xml", [&](const HelpRequest& request) {
    asked.push_back(request.context);
    return true;
  });
  UiShell* owner = ui_.shell();
  owner->setHelpTopic(100130);
  // Gets no help topic of its own; its owner has 100130, which is the number to expect wherever
  // the search climbs from the dialog.
  UiShell dialog(owner);

  EXPECT_TRUE(app_.handleWindowRequest({.kind = UiWindowRequest::kContextHelp,
                                        .window = &dialog,
                                        .position = {30, 40},
                                        .context_topic = texts::kDetails.number}));
  EXPECT_THAT(popups,
              testing::ElementsAre(UiString(CatalogueText(texts::kDetails)).toUtf8() + " 30,40"));
  // A control without a text of its own, and the window's own help, take the owner's context.
  EXPECT_TRUE(app_.handleWindowRequest({.kind = UiWindowRequest::kContextHelp,
                                        .window = &dialog,
                                        .context_topic = UiShell::kNoHelp}));
  EXPECT_TRUE(app_.handleWindowRequest({.window = &dialog, .shell_topic = 0}));
  // A window's own context goes first.
  EXPECT_TRUE(app_.handleWindowRequest({.window = &dialog, .shell_topic = 100009}));
  // Without a window, the root topic.
  EXPECT_TRUE(app_.handleWindowRequest({}));
  // One entry for each request that missed the popup, in order: the control without a text and the
  // window with topic 0 both climb to 100130, the window's own 100009 wins over its owner, and no
  // window gives 0.
  EXPECT_THAT(asked, testing::ElementsAre(100130u, 100130u, 100009u, 0u));
  EXPECT_EQ(popups.size(), 1u);
  uiSetCorvaneHooks(saved);
}

// ---- Background tasks bound to a window.

struct Result : UiCorvaneApp::choreParam {
  explicit Result(int& deleted) : deleted(deleted) {}
  // Counting destructions shows that a result is freed whether or not it was delivered.
  ~Result() override { ++deleted; }
  int& deleted;
};

class ResultWindow : public UiWindow {
 public:
  using UiWindow::UiWindow;
  // Counts the chores that arrive and leaves all other messages to UiWindow. It does not delete
  // the result it receives.
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_CHORE) return UiWindow::onDefault(message);
    ++received;
    return 1;
  }
  int received = 0;
};

TEST_F(Corvane, ATaskPostsOnlyWhileItsWindowIsThere) {
  auto* window = new ResultWindow(ui_.shell());
  ui_.Show();
  int deleted = 0;
  // Manual reset events stay set, so it does not matter whether Set or Wait comes first.
  Processor::EventDJ posted(EventMode::kManualReset);
  Processor::EventDJ go_on(EventMode::kManualReset);
  auto manager = Processor::MakeRef<CvThreadManager>(window);
  // The task holds its own reference to the manager, which therefore survives the reset below
  // while the task runs. Everything else is captured by reference and must outlive the task.
  EXPECT_TRUE(manager->start([&, manager] {
    manager->post(1, new Result(deleted));
    posted.Set();
    go_on.Wait();
    // The window has let go by now.
    manager->post(1, new Result(deleted));
    return intptr_t{0};
  }));
  // The second task would never run: it is refused, not reported as started.
  bool second_ran = false;
  // The first task cannot end before go_on is set, so the manager is certain to be occupied here.
  EXPECT_FALSE(manager->start([&] {
    second_ran = true;
    return intptr_t{0};
  }));
  posted.Wait();
  ui_.RunToIdle();
  EXPECT_EQ(window->received, 1);
  // Has to come before go_on.Set(), or the second post could still find the window bound.
  manager->release();
  go_on.Set();
  manager.reset();
  // Waits at most 1000 sleeps of one millisecond for the second result to be deleted, so a lost
  // result fails the check below and does not hang the test.
  for (int turn = 0; turn < 1000 && deleted < 2; ++turn) ThreadSleep(1);
  ui_.RunToIdle();
  // Still 1 although two results were posted: the second was deleted without being delivered.
  EXPECT_EQ(window->received, 1);
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(second_ran);
}

}  // namespace
