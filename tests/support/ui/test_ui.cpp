/*
 * Drives an application on the in-memory screen, under a clock that Wait moves by hand. Once the
 * constructor has created the application, each input is followed by RunToIdle, so a test sees its
 * effects when the call returns. A loop that would wait for more asks KeepPolling instead, which
 * takes the steps queued by WhenIdle or ends a loop that nothing can end.
 */
#include "support/ui/test_ui.h"

#include "gui/base/settings.h"

namespace support {
namespace {

class BareShell final : public UiShell {
 public:
  explicit BareShell(UiApp* app) : UiShell(app, 0, TestUi::kShellBounds) {
    setAccelTable(std::make_unique<UiAccelTable>());
  }

  bool isTopWindow() const override { return true; }

  void layout() override {
    for (UiWindow* child : shownChildren()) {
      UiRectangle bounds = child->bounds();
      // The width is settled first because the default height depends on it. Below, all bits of
      // LAYOUT_FILL must be set; a child with only some of them keeps its bounds.
      if (bounds.w < 2) bounds.w = child->getDefaultWidth();
      if (bounds.h < 2) bounds.h = child->getDefaultHeight(bounds.w);
      child->place((child->getOptions() & LAYOUT_FILL) == LAYOUT_FILL ? area() : bounds);
    }
    UiWindow::layout();
  }
};

}  // namespace

std::vector<UiMessage> MessageLog::Take(std::initializer_list<UiMessageType> types) {
  // Messages of other types are dropped, not kept for a later call, so a test that wants two types
  // has to name both at once.
  std::erase_if(messages_, [&](const UiMessage& message) {
    return types.size() != 0 && std::ranges::count(types, message.type()) == 0;
  });
  return std::exchange(messages_, {});
}

std::vector<UiMessageType> MessageLog::TakeTypes(std::initializer_list<UiMessageType> types) {
  std::vector<UiMessageType> taken;
  for (const UiMessage& message : Take(types)) taken.push_back(message.type());
  return taken;
}

UiResult MessageLog::onDefault(const UiMessage& message) {
  if (message.type() != SEL_UPDATE) messages_.push_back(message);
  return answer ? answer(message) : 0;
}

bool TestUi::KeepPolling(UiApp& app, bool has_timers) {
  if (!steps_.empty()) {
    // Taken off the queue before it runs, because a step may open a modal loop that comes back
    // here for the next step.
    const std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    return true;
  }
  const auto now = clock_.elapsed();
  if (!give_up_at_) give_up_at_ = now + std::chrono::minutes(1);
  // Without timers the wait fails at once; with them it may go on until the clock reaches the
  // deadline.
  if (has_timers && now < *give_up_at_) return false;
  ADD_FAILURE() << "a loop waits for input that the test never gives";
  give_up_at_.reset();
  app.stop();
  return true;
}

TestUi::TestUi(TestUiOptions options)
    : app_(options.make_app ? options.make_app(*this, options)
                            : std::make_unique<TestApp<UiApp>>(*this, options)) {
  // Has to come before the pointers are collected, as inserting can move the strings that they
  // point into.
  options.arguments.insert(options.arguments.begin(), {"test", "-video", options.video});
  std::vector<char*> argv;
  for (std::string& argument : options.arguments) argv.push_back(argument.data());
  int argc = argv.size();
  app_->init(argc, argv.data());
  app_->create();
  AfterInput([this] { RunToIdle(); });
  RunToIdle();
}

// Targets on a test's stack have gone already.
TestUi::~TestUi() {
  // Clears targets that no longer exist throughout the window tree, so that nothing sent during
  // destroy goes to them through a window.
  const std::function<void(UiWindow*)> drop_dead_targets = [&](UiWindow* window) {
    if (!UiObject::isAlive(window->getTarget())) window->setTarget(nullptr);
    for (UiWindow* child : window->children()) drop_dead_targets(child);
  };
  if (app_->getRootWindow()) drop_dead_targets(app_->getRootWindow());
  app_->destroy();
}

UiShell* TestUi::shell() {
  // Made anew if the test has destroyed the earlier one, so a pointer kept from before may be
  // stale.
  if (!UiObject::isAlive(shell_)) shell_ = new BareShell(app());
  return shell_;
}

void TestUi::Show() {
  shell();
  app_->create();
  shell_->show();
  shell_->recalc();
  shell_->setFocus();
  RunToIdle();
}

void TestUi::Focus(UiShell& window) {
  if (UiObject::isAlive(shell_) && shell_ != &window && shell_->hasFocus()) {
    app_->send(shell_, SEL_FOCUSOUT);
  }
  window.setFocus();
  // Sent by hand only where setFocus has not already given the window the focus.
  if (!window.hasFocus()) app_->send(&window, SEL_FOCUSIN);
}

void TestUi::RunToIdle() {
  constexpr int kMostTurns = 1'000'000;
  for (int turn = 0; app_->peekEvent(); ++turn) {
    // A failed assertion leaves only this function: the caller goes on, with events still pending.
    ASSERT_LT(turn, kMostTurns) << "the application never comes to rest";
    app_->runOneEvent();
  }
}

void TestUi::Wait(int milliseconds) {
  // Steps of one millisecond let timers chain: in Wait(50), a timer due at 20 that sets another
  // for 10 later sees that one fire at 30.
  for (int i = 0; i < milliseconds; ++i) {
    clock_.Advance(std::chrono::milliseconds(1));
    RunToIdle();
  }
}

void TestUi::WhenIdle(std::function<void()> step) { steps_.push_back(std::move(step)); }

void TestUi::MoveTo(const UiWindow& window, UiPoint point) {
  const auto [x, y] = window.translateToRoot(point);
  MoveTo(x, y);
}

void TestUi::Click(const UiWindow& window, UiPoint point, MouseButton button) {
  const auto [x, y] = window.translateToRoot(point);
  Click(x, y, button);
}

void TestUi::Wheel(const UiWindow& window, int notches) {
  const auto [x, y] = window.translateToRoot(Middle(window));
  Wheel(x, y, notches);
}

UiColor TestUi::ColorAt(const UiWindow& window, UiPoint point) {
  const auto [x, y] = window.translateToRoot(point);
  return uiWithAlpha(ColorAt(x, y), kGrOpaque);
}

bool TestUi::ScreenIsUpToDate() {
  // Pending paints are finished first, or they would count as differences.
  RunToIdle();
  const platform::Picture before = Capture();
  app_->getRootWindow()->repaintTree();
  RunToIdle();
  return before.pixels == Capture().pixels;
}

}  // namespace support
