// The event loop: what one turn does, and how loops nest.
#include <algorithm>
#include <ranges>

#include "gui/base/report.h"
#include "gui/graphics/event_queue.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "runtime/base/scope_exit.h"

namespace {

// For loops that end only by being stopped.
bool always() { return true; }

// In tree order; null after the last.
UiWindow* windowAfter(const UiWindow* window) {
  // Children come first, then the next sibling, then that of the nearest ancestor which has one. A
  // root with A and B, where A holds A1, gives root, A, A1, B, null.
  if (window->getFirst()) return window->getFirst();
  while (window && !window->getNext()) window = window->getParent();
  return window ? window->getNext() : nullptr;
}

void activate(UiWindow& shell) {
  shell.raise();
  shell.setFocus();
}

}  // namespace

// The catcher is the last member and so is destroyed first, while the fields that its callback
// uses still exist.
struct UiApp::SignalSlot {
  UiObject* target = nullptr;
  UiMessageId id = 0;
  bool raised = false;
  std::optional<platform::SignalCatcher> catcher;
};

UiTimer UiApp::addTimeout(uint32_t milliseconds, UiObject* target, UiMessageId id) {
  const auto due = platform::PeekUptime() + std::chrono::milliseconds(milliseconds);
  return {timers_.insertByTime({target, id, due})};
}

UiTimer UiApp::removeTimeout(UiTimer timer) {
  // An empty timer is passed over without a warning.
  if (timer && !timers_.remove(timer.serial))
    uiwarn(" UiAppCore::removeTimeout timer not found!\r\n");
  return {};
}

UiChore UiApp::addChore(UiObject* target, UiMessageId id) { return {chores_.append({target, id})}; }

UiChore UiApp::removeChore(UiChore chore) {
  if (chore && !chores_.remove(chore.serial))
    uiwarn(" UiAppCore::removeChore chore not found!\r\n");
  return {};
}

void UiApp::requireSignalNumber(int number, const char* operation) const {
  if (number < 0 || number >= platform::kSignalCount) {
    uifatal("%s::%s: bad signal number\n", getClassName(), operation);
  }
}

void UiApp::addSignal(int number, UiObject* target, UiMessageId id, bool immediate) {
  using Delivery = platform::SignalCatcher::Delivery;
  requireSignalNumber(number, __func__);
  std::shared_ptr<SignalSlot>& owner = signals_[number];
  if (!owner) owner = std::make_shared<SignalSlot>();
  // The callbacks take a plain pointer because the slot owns the catcher that holds them; a shared
  // pointer would keep the slot alive for good.
  SignalSlot* slot = owner.get();
  slot->target = target;
  slot->id = id;
  // A second call for the same number changes only the target and id. The kind of delivery stays
  // that of the first until removeSignal.
  if (slot->catcher) return;

  if (immediate) {
    slot->catcher.emplace(number, Delivery::kImmediate, [this, slot, number] {
      send(slot->target, SEL_SIGNAL, slot->id, uiToData(number));
    });
  } else {
    // Only marks the slot and wakes a waiting loop; handleSignals sends the message within a turn.
    slot->catcher.emplace(number, Delivery::kDeferred, [slot] {
      slot->raised = true;
      grWakeUp();
    });
  }
}

void UiApp::removeSignal(int number) {
  requireSignalNumber(number, __func__);
  signals_.erase(number);
}

bool UiApp::deliver(UiObject* receiver, UiMessageType type, UiMessageId id) {
  if (!isAlive(receiver) || !send(receiver, type, id, &event_)) return false;
  refresh();
  return true;
}

bool UiApp::handleTimeouts() {
  // Read once, so that a handler which adds its timer again with a delay gets a due time past
  // `now` and cannot keep this loop going.
  const auto now = platform::PeekUptime();
  // The hasTimers() test is needed: nextDue() is empty without timers, and an empty optional
  // compares as less than any time.
  while (hasTimers() && timers_.nextDue() <= now) {
    // Taken out before the message, so the handler is free to add the same timeout again.
    const UiSchedule::Item timer = timers_.takeNext();
    deliver(timer.target, SEL_TIMEOUT, timer.id);
  }
  // Fired timers do not end the turn; signals, updates and input still get their chance in it.
  return false;
}

bool UiApp::handleSignals() {
  // A copy, since a handler may remove signals.
  for (const auto& [number, slot] : std::map(signals_)) {
    // The mark is cleared before sending, so a signal that arrives during the handler is kept for
    // a later turn. Several before that count as one, and one for a dead target is dropped.
    if (!std::exchange(slot->raised, false) || !isAlive(slot->target)) continue;
    if (!send(slot->target, SEL_SIGNAL, slot->id, uiToData(number))) continue;
    refresh();
    return true;
  }
  return false;
}

bool UiApp::handleChore() {
  if (chores_.empty()) return false;
  // One chore a turn, so that input is looked at between two of them.
  const UiSchedule::Item chore = chores_.takeNext();
  deliver(chore.target, SEL_CHORE, chore.id);
  return !chores_.empty();
}

// A pass that is under way goes on: a whole one follows it anyway, and starting over for every
// request would cost a pass for each window that is shown.
void UiApp::refresh(UiWindow* window) {
  if (!core_.update_window) core_.update_window = window ? window : root_.get();
  refresh_requested_ = true;
}

bool UiApp::updateNextWindow() {
  // A reference, because handlers move the pass: UiAppCore::forget puts the parent here when the
  // window is deleted.
  UiWindow*& window = core_.update_window;
  if (!window) {
    // Cleared as the pass starts, so a request made during it brings another. Choosing the start
    // takes a call of its own: undisturbed, a pass over three windows takes four calls, and the
    // fifth returns false.
    if (!std::exchange(refresh_requested_, false)) return false;
    window = suspended_ && modalWindowLoop() ? getModalWindow() : root_.get();
    return true;
  }
  // Each call can delete the window or run a loop, either of which moves the pass on.
  if (window->isCreated() || window->hasFlag(FLAG_WINDOWLESS)) send(window, SEL_UPDATE, 0, &event_);
  if (window && window->isReadyToShow()) {
    window->setFlag(FLAG_SHOWN, false);
    window->show();
  }
  if (window) window = windowAfter(window);
  return true;
}

void UiApp::pumpEvents() {
  if (!display_open_) return;
  // Comes to an end because updateNextWindow uses send: deliver would ask for a new pass after
  // each SEL_UPDATE that was handled.
  while (updateNextWindow()) {
  }
  for (GrInputEvent event; grGetExposeEvent(&event);) dispatchEvent(event);
}

bool UiApp::peekEvent() {
  return refresh_requested_ || core_.update_window || !chores_.empty() || !stock_changes_.empty() ||
         (hasTimers() && timers_.nextDue() <= platform::PeekUptime()) || grInputPending();
}

bool UiApp::getNextEvent(GrInputEvent& event) {
  using std::chrono::microseconds;
  // A turn that found work never waits: the work may have been to stop the loop.
  const bool had_work = UiApp::peekEvent();
  // The steps from here on are in order of precedence. Those that return false leave `event`
  // unfilled, and runOneEvent then dispatches nothing.
  if (handleTimeouts() || handleSignals()) return false;
  if (!stock_changes_.empty()) {
    // Taken out before sending, so changes made by the handlers wait for another turn.
    UiResourceChanges changes = std::exchange(stock_changes_, {});
    send(root_.get(), SEL_STOCK_CHANGED, 0, &changes);
    return false;
  }
  // Input is not looked at until the update pass is through.
  if (updateNextWindow()) return false;
  if (grWaitEvent(event, microseconds::zero())) return true;
  // A chore runs only when no input was there. If it was the last, `had_work` usually still keeps
  // the turn from waiting; peekEvent is asked again because the steps above may have made new
  // work.
  if (handleChore() || had_work || UiApp::peekEvent() || keepPolling()) return false;
  // The poll above may have used up the wake-up call of a signal.
  if (std::ranges::any_of(signals_, [](const auto& entry) { return entry.second->raised; }))
    return false;

  std::optional<microseconds> timeout;
  if (const auto due = timers_.nextDue()) {
    // Rounded up, since waiting 2 microseconds for a timer due in 2.3 would end the wait too
    // early. An overdue timer gives zero, not a negative time.
    timeout = std::max(std::chrono::ceil<microseconds>(*due - platform::PeekUptime()),
                       microseconds::zero());
  }
  return grWaitEvent(event, timeout);
}

void UiApp::runOneEvent() {
  if (GrInputEvent event; getNextEvent(event)) dispatchEvent(event);
}

void UiApp::suspendEvents() {
  if (!suspended_) suspendEventsImpl();
}

void UiApp::resumeEvents() {
  if (suspended_) resumeEventsImpl();
}

void UiApp::suspendEventsImpl() {
  if (suspended_) return;
  // The focus window and the keyboard grab get their messages while the record still names them;
  // the fields are cleared afterwards. Resuming does not bring them back.
  deliver(core_.focus_window, SEL_FOCUSOUT);
  core_.focus_window = nullptr;
  command(core_.keyboard_grab, ID_UNPOST, uiToData(true));
  core_.keyboard_grab = core_.pointer_grab = nullptr;
  suspended_ = true;
  timers_.park();
  chores_.park();
}

void UiApp::resumeEventsImpl() {
  timers_.unpark();
  chores_.unpark();
  suspended_ = false;
  refresh_requested_ = true;
}

UiApp::LoopRef UiApp::pushLoop(UiWindow* window, UiModality modality, bool held) {
  // Shared, so that callers can still read the code and the stop mark once the loop has left the
  // stack.
  LoopRef loop = loops_.emplace_back(std::make_shared<Loop>(Loop{window, modality, held}));
  if (window) window->handle(nullptr, uiSelector(SEL_SHELL_ACTIVATE), uiToData(true));
  return loop;
}

void UiApp::popLoop(const LoopRef& loop) {
  // Does nothing for a loop that is already off the stack, and sends no message when the window
  // was deleted, since forgetInLoops has cleared it.
  if (std::erase(loops_, loop) != 0 && loop->window) {
    loop->window->handle(nullptr, uiSelector(SEL_SHELL_ACTIVATE), uiToData(false));
  }
}

// The stop mark must be tested before the condition: forgetInLoops sets it when the window is
// deleted, and conditions such as window->shown() would then read a dead window.
UiApp::LoopRef UiApp::runLoop(LoopRef loop, const std::function<bool()>& condition) {
  while (!loop->done && condition()) runOneEvent();
  return loop;
}

UiApp::LoopRef UiApp::runNewLoop(UiWindow* window, UiModality modality,
                                 const std::function<bool()>& condition) {
  const LoopRef loop = pushLoop(window, modality);
  // Pops the loop even when an exception leaves it.
  const ScopeExit pop([&] { popLoop(loop); });
  return runLoop(loop, condition);
}

UiApp::LoopRef UiApp::findModalLoop(const UiWindow* window) const {
  for (const LoopRef& loop : std::views::reverse(loops_)) {
    if (loop->window == window && loop->modality != LOOP_PLAIN) return loop;
  }
  return nullptr;
}

// The innermost loop, if it is a window's modal one.
UiApp::LoopRef UiApp::modalWindowLoop() const {
  return getModality() == LOOP_MODAL && getModalWindow() ? loops_.back() : nullptr;
}

void UiApp::forgetInLoops(const UiWindow* window) {
  for (const LoopRef& loop : loops_) {
    if (loop->window != window) continue;
    loop->window = nullptr;
    loop->done = true;
  }
  // Loops that are running are only marked, and runNewLoop pops them as it returns. Those of
  // beginModalFor have no such call to clean up after them, so they go here.
  std::erase_if(loops_,
                [](const LoopRef& loop) { return loop->held && loop->done && !loop->window; });
}

int UiApp::run() { return display_open_ ? runNewLoop(nullptr, LOOP_PLAIN, always)->code : 0; }

int UiApp::runModal() { return runNewLoop(nullptr, LOOP_MODAL, always)->code; }

uint32_t UiApp::runUntil(const uint32_t& flag, bool modal) {
  const auto waiting = [&] { return flag == 0; };
  // Without `modal` these turns have no loop of their own, so only the flag ends them, not stop().
  if (!modal) {
    while (waiting()) UiApp::runOneEvent();
  } else if (const LoopRef loop = modalWindowLoop()) {
    // Turns are taken in the window's own loop, so whatever stops that loop ends this wait too,
    // and it stays on the stack.
    runLoop(loop, waiting);
  } else {
    runNewLoop(nullptr, LOOP_PLAIN, waiting);
  }
  return flag;
}

bool UiApp::runWhileEventsImpl(UiWindow* window) {
  const auto pending = [this] { return peekEvent(); };
  const LoopRef loop = modalWindowLoop();
  // Running out of events does not set `done`; a stop or the window's deletion does.
  return !(loop ? runLoop(loop, pending) : runNewLoop(window, LOOP_MODAL, pending))->done;
}

int UiApp::runModalWhileShown(UiWindow* window) {
  const LoopRef loop = findModalLoop(window);
  if (!loop) return runNewLoop(window, LOOP_MODAL, [&] { return window->shown(); })->code;
  // The window is modal already, through beginModalFor say. That loop is used again with its old
  // result wiped, runs until it is stopped, and stays on the stack for endModalFor.
  loop->code = 0;
  loop->done = false;
  return runLoop(loop, always)->code;
}

int UiApp::runPopup(UiWindow* window) {
  return runNewLoop(window, LOOP_POPUP, [&] { return window->shown(); })->code;
}

void UiApp::beginModalFor(UiWindow* window) { pushLoop(window, LOOP_MODAL, /*held=*/true); }

int UiApp::endModalFor(UiWindow* window, bool raise_next, bool focus_next) {
  // Only the innermost loop can be ended this way; for any other window nothing changes and the
  // result is 0.
  if (!window || getModalWindow() != window) return 0;
  const LoopRef loop = loops_.back();
  UiWindow* owner = window->getShell()->getOwner();
  // Also ends a runModalWhileShown that is taking turns in this loop.
  loop->done = true;
  popLoop(loop);

  // Raising goes before focusing. The owner gets its turn only when no loop is left, not even a
  // plain one.
  UiWindow* next = getModality() == LOOP_PLAIN ? nullptr : getModalWindow();
  if (next && raise_next) {
    activate(*next->getShell());
  } else if (next && focus_next) {
    refocusModalWindow(*next);
  } else if (loops_.empty() && focus_next && owner) {
    activate(*owner);
  }
  return loop->code;
}

void UiApp::refocusModalWindow(UiWindow& window) {
  if (!window.shown() || core_.focus_window || !window.isTopWindow()) return;
  if (!window.acceptsInputWhenModal()) return window.setFocus();
  core_.focus_window = &window;
  send(&window, SEL_FOCUSIN);
}

void UiApp::stopDownTo(const LoopRef& last, int code) {
  for (const LoopRef& loop : std::views::reverse(loops_)) {
    loop->done = true;
    // With run(), a modal loop and a popup on the stack, stopping the modal one with 3 gives the
    // popup 0 and the modal loop 3, and leaves run() going. A null `last` matches none, so all end
    // with 0.
    loop->code = loop == last ? code : 0;
    if (loop == last) break;
  }
}

void UiApp::stop(int code) {
  if (!loops_.empty()) stopDownTo(loops_.front(), code);
}

void UiApp::stopInnermostModal(int code) {
  LoopRef innermost;
  for (const LoopRef& loop : loops_) {
    // The stack is walked from the outside in, so the last match is the innermost.
    if (loop->modality != LOOP_PLAIN) innermost = loop;
  }
  stopDownTo(innermost, code);
}

void UiApp::stopModalFor(const UiWindow* window, int code) {
  if (const LoopRef loop = findModalLoop(window)) stopDownTo(loop, code);
}

bool UiApp::Loop::admits(UiWindow& candidate) const {
  // A plain loop, or one without a window, shuts nothing out.
  if (!window || modality == LOOP_PLAIN) return true;
  const UiWindow* shell = candidate.getShell();
  // Belonging means being inside the window, in its shell if it is one, or in a shell that it
  // owns, such as a dialog opened from it.
  const bool belongs = window->containsChild(&candidate) ||
                       (shell && (shell == window || shell->getOwner() == window));
  // Belonging counts only in a modal loop. In a popup loop, even the popup's own windows get in
  // only through their shell's acceptsInputWhenModal().
  return (modality == LOOP_MODAL && belongs) || (shell && shell->acceptsInputWhenModal());
}

bool UiApp::acceptsInput(UiWindow* window) const {
  return loops_.empty() || loops_.back()->admits(*window);
}

bool UiApp::acceptsInputAfterPopups(UiWindow* window) const {
  for (const LoopRef& loop : std::views::reverse(loops_)) {
    if (loop->modality != LOOP_POPUP) return loop->admits(*window);
  }
  return true;
}
