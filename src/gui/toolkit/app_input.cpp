// From the graphics layer's events to messages: who gets them, clicks, and crossings.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <ranges>

#include "gui/toolkit/app.h"
#include "gui/toolkit/composite.h"

namespace {

// One row ties a button's events to its messages, state bit and code. dispatchPress and
// dispatchRelease use the search result unchecked, so a button event that dispatchEvent passes to
// them must have its row in kButtons.
struct Button {
  GrEventType press;
  GrEventType release;
  UiMessageType press_message;
  UiMessageType release_message;
  uint32_t state;
  uint32_t code;
};
constexpr Button kButtons[] = {
    {GrEventType::kLeftPress, GrEventType::kLeftRelease, SEL_LEFTBUTTONPRESS, SEL_LEFTBUTTONRELEASE,
     STATE_LEFTBUTTON, BUTTON_LEFT},
    {GrEventType::kMiddlePress, GrEventType::kMiddleRelease, SEL_MIDDLEBUTTONPRESS,
     SEL_MIDDLEBUTTONRELEASE, STATE_MIDDLEBUTTON, BUTTON_MIDDLE},
    {GrEventType::kRightPress, GrEventType::kRightRelease, SEL_RIGHTBUTTONPRESS,
     SEL_RIGHTBUTTONRELEASE, STATE_RIGHTBUTTON, BUTTON_RIGHT},
};

// Any code from KC_SHIFT_L to KC_CONTROL_R counts as a modifier, so the order of those constants
// matters.
bool isModifierKey(uint32_t code) {
  return (code >= KC_SHIFT_L && code <= KC_CONTROL_R) || code == KC_ALT_L || code == KC_ALT_R;
}

UiString textOf(const GrInputEvent& input) {
  const auto characters = std::span(input.characters).first(input.character_count);
  // The flag on the first unit decides for the whole text: with it, each unit is narrowed to one
  // byte and read in the code page; without it, the units are UTF-16. The empty test must come
  // first, since front() needs an element.
  if (!characters.empty() && (characters.front() & GrInputEvent::kCodePageCharacter)) {
    return UiString::fromCodepage(std::string(characters.begin(), characters.end()));
  }
  return std::u16string(characters.begin(), characters.end());
}

// From `window` up to, but without, `end` and the root.
std::vector<UiWindow*> ancestry(UiWindow* window, const UiWindow* end) {
  // The chain runs from the inside out, which suits SEL_LEAVE; trackFreePointer reverses it for
  // SEL_ENTER. A null window gives an empty chain.
  std::vector<UiWindow*> chain;
  for (; window && window != end && window->getParent(); window = window->getParent()) {
    chain.push_back(window);
  }
  return chain;
}

}  // namespace

bool UiApp::dispatchEvent(const GrInputEvent& input) {
  using enum GrEventType;
  if (input.type == kLayoutSwitch) {
    UiString layout = input.layout_name;
    send(root_.get(), SEL_KEYMAP, 0, &layout);
    beep();
    return true;
  }
  if (input.type == kKeyPress || input.type == kKeyRelease) {
    dispatchKey(input);
    return true;
  }
  UiWindow* window = windowOfNode(input.window);
  // An event whose node has no toolkit window is dropped but still counts as known; one without a
  // node gives false.
  if (!window) return input.window != nullptr;

  switch (input.type) {
    case kLeftPress:
    case kMiddlePress:
    case kRightPress:
      dispatchPress(input, *window);
      break;
    case kLeftRelease:
    case kMiddleRelease:
    case kRightRelease:
      dispatchRelease(input, *window);
      break;
    case kMotion:
      dispatchMotion(input, *window);
      break;
    case kWheel:
      dispatchWheel(input, *window);
      break;
    case kCreate:
      dispatchWindowEvent(SEL_CREATE, input, *window);
      break;
    case kDestroy:
      // Cleared first, so that the next motion does not take this window for the one the pointer
      // comes from.
      if (core_.pointer_window == window) core_.pointer_window = nullptr;
      dispatchWindowEvent(SEL_DESTROY, input, *window);
      break;
    case kConfigure:
      dispatchWindowEvent(SEL_CONFIGURE, input, *window);
      break;
    case kShow:
      dispatchWindowEvent(SEL_MAP, input, *window);
      break;
    case kHide:
      dispatchWindowEvent(SEL_UNMAP, input, *window);
      break;
    case kExpose:
      dispatchExposure(input, *window);
      break;
    default:
      return false;
  }
  return true;
}

void UiApp::dispatchKey(const GrInputEvent& input) {
  const UiMessageType type = input.type == GrEventType::kKeyPress ? SEL_KEYPRESS : SEL_KEYRELEASE;
  event_.time = input.time_ms;
  event_.setWindowPoint({});
  event_.setRootPoint({});
  // event_ still holds the previous event: a modifier is marked only right after a key press, and
  // its release only right after its own press, so that the menu bar opens on an Alt released with
  // no other key in between. Alt+F4 may come as Alt down, F4 down, Alt up, F4 up.
  const bool after_press = event_.type == SEL_KEYPRESS;
  // Compared before the new code overwrites the old. Alt down, Alt up: the codes match and the
  // release is marked. Alt down, F4 down, Alt up: the record holds F4, so it is not. If F4 comes
  // up first, the last type is a release and after_press is false.
  const bool alone = type == SEL_KEYPRESS || event_.code == input.key_code;
  event_.code = input.key_code;
  event_.state = input.modifiers;
  if (after_press && alone && isModifierKey(event_.code)) event_.state |= STATE_MODIFIERKEY;
  event_.text = textOf(input);
  event_.type = type;

  // A grab goes before the focus. With neither, the active window is asked to take the focus and
  // gets this key in either case; it is read again after the message, whose handler may have
  // changed it.
  UiWindow* target = core_.keyboard_grab ? core_.keyboard_grab : core_.focus_window;
  if (!target) {
    send(core_.active_window, SEL_FOCUS_SELF);
    target = core_.active_window;
  }
  core_.key_window = target;
  if (!target) return;
  // Keys must pass the modal test even under a keyboard grab, whereas a pointer grab exempts
  // buttons, wheel and motion from it.
  if (acceptsInput(target)) {
    deliver(target, type);
  } else {
    beep();
  }
}

// Finds the window that a button's event is for, and puts the pointer into its coordinates.
UiWindow* UiApp::aimButton(const GrInputEvent& input, UiWindow& window) {
  UiWindow* target = core_.pointer_grab;
  if (!target) target = window.getWindowAt(window.translateFromRoot(input.pointer));
  event_.setRootPoint(input.pointer);
  event_.setWindowPoint(target->translateFromRoot(input.pointer));
  // The button bits live on in the record, where dispatchPress sets and dispatchRelease clears
  // them. The rest of the old state gives way to this event's modifiers.
  event_.state = (event_.state & STATE_ANYBUTTON) | input.modifiers;
  event_.text = {};
  return target;
}

void UiApp::dispatchPress(const GrInputEvent& input, UiWindow& window) {
  const Button& button = *std::ranges::find(kButtons, input.type, &Button::press);
  UiWindow* target = aimButton(input, window);
  event_.type = button.press_message;
  event_.code = button.code;
  event_.state |= button.state;
  event_.time = input.time_ms;

  // Must be worked out before the press fields are overwritten and movedFar is reset. The gap is
  // measured from the previous press: with a click speed of 400, presses at 1000, 1300 and 1650
  // count 1, 2 and 3, and one at 2050 starts again at 1, because 400 is not less than 400.
  const bool repeats = !event_.movedFar && event_.code == event_.pressButton &&
                       event_.time - event_.pressTime < static_cast<uint32_t>(getClickSpeed());
  event_.clickCount = repeats ? event_.clickCount + 1 : 1;
  event_.pressX = event_.windowX;
  event_.pressY = event_.windowY;
  event_.pressButton = event_.code;
  event_.pressTime = event_.time;
  // Only a button pressed alone starts a new drag test. Pressing the right one while the left is
  // held leaves two bits set, and movedFar stays as it was.
  if (std::has_single_bit(event_.state & STATE_ANYBUTTON)) event_.movedFar = false;

  // The record is already up to date here, so a refused press still counts as a held button until
  // its release.
  if (!core_.pointer_grab && !acceptsInput(target)) return beep();
  // The focus change runs handlers that may delete the target; deliver checks for that.
  if (UiWindow* shell = target->getShell(); shell && !shell->hasFocus()) shell->setFocus();
  deliver(target, button.press_message);
}

void UiApp::dispatchRelease(const GrInputEvent& input, UiWindow& window) {
  const Button& button = *std::ranges::find(kButtons, input.type, &Button::release);
  UiWindow* target = aimButton(input, window);
  event_.type = button.release_message;
  event_.code = button.code;
  // The handler of a release sees its button as already up, just as the handler of a press sees it
  // as already down.
  event_.state &= ~button.state;
  event_.time = 0;
  if (core_.pointer_grab || acceptsInput(target)) deliver(target, button.release_message);
}

// The wheel scrolls what the pointer is over: the window there, or the first around it that takes
// the turn, a list's scroll area for the row under the pointer, say. The event's code is the turn,
// 120 for each notch away from the user.
void UiApp::dispatchWheel(const GrInputEvent& input, UiWindow& window) {
  constexpr int kNotch = 120;
  UiWindow* target = aimButton(input, window);
  event_.type = SEL_MOUSEWHEEL;
  event_.code = static_cast<uint32_t>(input.wheel * kNotch);
  event_.time = input.time_ms;
  if (!core_.pointer_grab && !acceptsInput(target)) return;
  for (UiWindow* over = target; over && over != root_.get(); over = over->getParent()) {
    // Each window that is offered the turn needs the pointer in its own coordinates.
    event_.setWindowPoint(over->translateFromRoot(input.pointer));
    if (deliver(over, SEL_MOUSEWHEEL)) return;
    // The shell is the last to be asked; nothing outside it scrolls.
    if (over->isShell()) return;
  }
}

void UiApp::sendCrossing(UiWindow* window, UiMessageType type) {
  event_.type = type;
  event_.code = CROSSING_NORMAL;
  // An earlier crossing handler may have deleted this window, so each one is checked just before
  // its message. Type and code are also set anew each time, since handlers share the record.
  if (isAlive(window)) send(window, type, 0, &event_);
  refresh();
}

// Returns the window under the pointer; behind a modal loop, that is the root.
UiWindow* UiApp::trackFreePointer(UiWindow& window) {
  UiWindow* target = &window;
  if (window.hasFlag(FLAG_PAINTS_CHILDREN)) {
    target = window.getWindowAt(window.translateFromRoot(event_.rootPoint()));
  }
  // With the root as target, the windows that the pointer was in still get their SEL_LEAVE, and
  // none behind the modal loop gets SEL_ENTER.
  if (!acceptsInput(target)) target = root_.get();
  event_.setWindowPoint(target->translateFromRoot(event_.rootPoint()));
  UiWindow* previous = core_.pointer_window;
  if (target == previous) return target;

  showCursor(target->getDefaultCursor());
  // Moving from one button to another in the same frame makes the frame the common ancestor: the
  // first button is left, the second entered, and the frame hears nothing. Both chains hold plain
  // pointers, which sendCrossing checks.
  const UiWindow* common = UiWindow::commonAncestor(target, previous);
  const std::vector<UiWindow*> entered = ancestry(target, common);
  for (UiWindow* left : ancestry(previous, common)) sendCrossing(left, SEL_LEAVE);
  for (UiWindow* next : std::views::reverse(entered)) sendCrossing(next, SEL_ENTER);
  return target;
}

void UiApp::trackGrabbedPointer(UiWindow& grab) {
  event_.setWindowPoint(grab.translateFromRoot(event_.rootPoint()));
  const bool inside = grab.area().contains(event_.windowPoint());
  // Compares this point with that of the last motion. For an area over x 0 to 99, going from 90 to
  // 110 sends one SEL_LEAVE, on to 130 nothing, and back to 50 one SEL_ENTER.
  if (inside != grab.area().contains({event_.lastX, event_.lastY})) {
    sendCrossing(&grab, inside ? SEL_ENTER : SEL_LEAVE);
  }
}

void UiApp::dispatchMotion(const GrInputEvent& input, UiWindow& window) {
  event_.time = 0;
  event_.setRootPoint(input.pointer);
  event_.state = (event_.state & STATE_ANYBUTTON) | input.modifiers;
  UiWindow* target = core_.pointer_grab;
  if (target) {
    trackGrabbedPointer(*target);
  } else {
    target = trackFreePointer(window);
  }
  // The crossing handlers may have deleted the target.
  if (!isAlive(target)) return;

  event_.type = SEL_MOTION;
  event_.code = 0;
  core_.pointer_window = target;
  // A copy, because the handler of SEL_MOTION may run further events that change the record, while
  // the last point must be that of this motion.
  const UiPoint point = event_.windowPoint();
  // The longer axis counts: with a drag delta of 6, a press at (10, 10) and the pointer at (13,
  // 16) give 6, which is far. Coming back does not undo it, and the next press then counts as a
  // first click.
  if (std::max(std::abs(point.x - event_.pressX), std::abs(point.y - event_.pressY)) >=
      getDragDelta()) {
    event_.movedFar = true;
  }
  if (core_.pointer_grab || acceptsInput(target)) deliver(target, SEL_MOTION);
  event_.lastX = point.x;
  event_.lastY = point.y;
}

// These come from within the toolkit's own calls, often while a handler is reading the record.
void UiApp::dispatchWindowEvent(UiMessageType type, const GrInputEvent& input, UiWindow& window) {
  // Put back at the end because dispatchKey reads the previous type: a window shown between Alt
  // down and Alt up would otherwise keep the release from being marked.
  const UiMessageType interrupted = std::exchange(event_.type, type);
  if (type == SEL_CREATE || type == SEL_CONFIGURE) {
    const UiWindow* parent = window.getParent();
    const UiPoint origin = parent ? parent->translateToRoot({}) : UiPoint{};
    // Screen coordinates become the parent's: a window at (130, 80) in a parent at (100, 50) gets
    // (30, 30). Without a parent they stay as they are.
    event_.rect = UiRectangle::fromBox(input.rect.moved(-origin));
  }
  deliver(&window, type);
  event_.type = interrupted;
}

void UiApp::dispatchExposure(const GrInputEvent& input, UiWindow& window) {
  const UiRectangle rect = UiRectangle::fromBox(input.rect);
  event_.exposed = true;
  event_.rect = rect;
  // Layout comes before painting, so that the window is not painted in an outdated arrangement.
  if (window.hasFlag(FLAG_DIRTY)) window.layout();
  window.paintRegion(rect);
}
