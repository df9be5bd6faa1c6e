// An application on the in-memory screen with a hand-driven clock. It is a TestScreen, and runs to
// idle after each key and each movement of the mouse.
//
//   support::TestUi ui;
//   support::MessageLog log;
//   auto* button = new UiButton(ui.shell(), u"OK", &log, ...);   // the shell owns it
//   ui.Show();
//   ui.Click(*button);
//   EXPECT_THAT(log.Take({SEL_COMMAND}), SizeIs(1));
//   ui.Screenshot("button");
//
// A call that runs a modal loop does not return by itself: say beforehand, with WhenIdle, what the
// user does inside it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/base/settings.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/shell.h"
#include "platform/memory/manual_clock.h"
#include "support/screen/test_screen.h"

namespace support {

// A target that records what it is sent, SEL_UPDATE apart.
class MessageLog : public UiObject {
 public:
  // Without types, all. Either way the log is empty afterwards.
  std::vector<UiMessage> Take(std::initializer_list<UiMessageType> types = {});
  std::vector<UiMessageType> TakeTypes(std::initializer_list<UiMessageType> types = {});
  UiResult onDefault(const UiMessage& message) override;

  // Sees every message while its data is valid, and gives the answer. Without it, all are declined.
  std::function<UiResult(const UiMessage&)> answer;

 private:
  std::vector<UiMessage> messages_;
};

class TestUi;

struct TestUiOptions {
  std::string video = "800x600x24";  // at depth 24, ColorAt gives back exactly what was drawn
  std::vector<std::string> arguments;
  UiDesktopParts parts;  // by default a bare root and the plain theme
  std::function<std::unique_ptr<UiRegistry>()> make_registry;
  // The application, by default a TestApp<UiApp>.
  std::function<std::unique_ptr<UiApp>(TestUi&, const TestUiOptions&)> make_app;
};

class TestUi : public TestScreen {
 public:
  // The application is initialised and created.
  explicit TestUi(TestUiOptions options = {});
  ~TestUi();

  UiApp* app() { return app_.get(); }
  platform::memory::ManualClock& clock() { return clock_; }
  // A frameless top-level window with an accelerator table, made at its first use. Its children
  // stay where they are put, except that those with LAYOUT_FILL cover it and those without a size
  // get their default one.
  UiShell* shell();
  static constexpr UiRectangle kShellBounds{100, 80, 400, 300};
  // Creates what is new, shows the shell with the focus, and runs to idle.
  void Show();
  // Gives a shown window the focus as the program's window takes it on the desktop: the shell
  // loses it, and the window and the control that it focuses are told that they have it.
  void Focus(UiShell& window);

  void RunToIdle();
  // Lets time pass, firing each timer at its moment.
  void Wait(int milliseconds);
  // Queues a step for the next time that a loop would wait. A loop that waits without a step fails
  // the test, unless a timer ends it within a minute.
  void WhenIdle(std::function<void()> step);

  using TestScreen::Click;
  using TestScreen::ColorAt;
  using TestScreen::MoveTo;
  // In the middle of a window, or at a point of it.
  void MoveTo(const UiWindow& window) { MoveTo(window, Middle(window)); }
  void MoveTo(const UiWindow& window, UiPoint point);
  void Click(const UiWindow& window, MouseButton button = MouseButton::kLeft) {
    Click(window, Middle(window), button);
  }
  void Click(const UiWindow& window, UiPoint point, MouseButton button = MouseButton::kLeft);
  using TestScreen::Wheel;
  // In the middle of a window.
  void Wheel(const UiWindow& window, int notches);
  // Opaque, so that it compares with the toolkit's colours.
  UiColor ColorAt(const UiWindow& window, UiPoint point);
  // Whether repainting everything leaves the screen as it is.
  bool ScreenIsUpToDate();

  // What windows have asked of the application.
  std::vector<UiWindowRequest> requests;

  // For the test's application: runs the next step of WhenIdle, or ends a loop that would wait
  // for ever. True when the loop is not to wait.
  bool KeepPolling(UiApp& app, bool has_timers);

 private:
  static UiPoint Middle(const UiWindow& window) {
    return {window.getWidth() / 2, window.getHeight() / 2};
  }

  platform::memory::ManualClock clock_;
  std::deque<std::function<void()>> steps_;
  std::optional<std::chrono::nanoseconds> give_up_at_;
  std::unique_ptr<UiApp> app_;
  UiShell* shell_ = nullptr;
};

// The test's hooks over an application class that takes (name, vendor, parts).
template <class Base>
class TestApp : public Base {
 public:
  TestApp(TestUi& ui, const TestUiOptions& options)
      : Base(u"Test", u"Test", options.parts), ui_(ui), make_registry_(options.make_registry) {}

 protected:
  // The GUI thread's loop that waits for a worker of the application waits, whatever the test
  // says; a loop on the worker takes the test's steps.
  bool keepPolling() override {
    if constexpr (requires(const Base& app) { app.isAwaitingWorker(); }) {
      if (this->isAwaitingWorker() && this->isGuiThread()) return false;
    }
    return ui_.KeepPolling(*this, this->hasTimers());
  }

  // Settings in memory unless the test says otherwise, so that no run finds another's.
  std::unique_ptr<UiRegistry> createRegistry() override {
    return make_registry_ ? make_registry_() : std::make_unique<UiRegistry>(u"Test", u"Test");
  }

  // Recorded, then answered as the application's class answers it.
  bool handleWindowRequestImpl(const UiWindowRequest& request) override {
    ui_.requests.push_back(request);
    return Base::handleWindowRequestImpl(request);
  }

 private:
  TestUi& ui_;
  const std::function<std::unique_ptr<UiRegistry>()> make_registry_;
};

}  // namespace support
