/*
 * Plays a user's keyboard and mouse to the graphics code and lets a test look at what comes of it.
 * Each action, from a key press to a drag, is broken down into single device changes that pass
 * through Input, which also runs the after_input_ callback. Start sets the video mode, and the
 * destructor shuts the graphics down again.
 */
#include "support/screen/test_screen.h"

#include <cstdlib>
#include <ranges>
#include <stdexcept>

#include "files/layer/resource_opener.h"
#include "gui/graphics/event_queue.h"
#include "gui/graphics/graphics.h"
#include "gui/graphics/key_layout.h"
#include "gui/graphics/mouse.h"
#include "runtime/scheduler/scheduler.h"

namespace support {
namespace {

struct Stroke {
  Key key;
  bool shift;
};

// Tries each key plain before shifted, from the lowest code up, and takes the first match. Codes
// above that of the space bar are not searched.
std::optional<Stroke> FindStroke(const GrKeyLayout& layout, char16_t character) {
  for (uint8_t code = 1; code <= MakeCodeOf(Key::kSpace); ++code) {
    for (const uint32_t modifiers : {0u, uint32_t{GrModifier::kShift}}) {
      if (layout.translate(code, modifiers).character == character) {
        return Stroke{Key{code}, modifiers != 0};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

TestScreen::TestScreen() : previous_opener_(resource_opener_hook) {
  // An opener that is already installed is kept. Either way the destructor puts back what was
  // there before, after the graphics have been shut down.
  if (resource_opener_hook == nullptr) resource_opener_hook = open_resource_stream;
}

TestScreen::~TestScreen() {
  grShutdown();
  resource_opener_hook = previous_opener_;
}

void TestScreen::Start(int width, int height, int depth) {
  if (!grInit(width, height, depth, 0)) throw std::runtime_error("the video mode was refused");
}

// Runs once for each device change, so a Click calls after_input_ three times: for the move, the
// press and the release.
void TestScreen::Input(const std::function<void()>& send) {
  grPointerPending();  // The mouse starts only when somebody asks for it.
  send();
  InterruptPoint();
  if (after_input_) after_input_();
}

void TestScreen::KeyDown(Key key) {
  Input([&] { console_.keyboard().SetKey(key, true); });
}

void TestScreen::KeyUp(Key key) {
  Input([&] { console_.keyboard().SetKey(key, false); });
}

void TestScreen::Press(std::initializer_list<Key> chord) {
  for (const Key key : chord) KeyDown(key);
  // Released in reverse order, so a modifier named first is held around the keys after it.
  for (const Key key : std::views::reverse(chord)) KeyUp(key);
}

void TestScreen::Type(std::u16string_view text) {
  const auto layouts = grParseKeyLayouts(load_resource("keyboard.kbd").value()).value();
  bool russian = false;
  for (const char16_t character : text) {
    // Changes layout only when the current one lacks the character, so characters found in both
    // cause no switch. Typing has to begin in the first layout, and the last line goes back to it.
    if (!FindStroke(layouts.at(russian), character)) {
      SwitchLayout();
      russian = !russian;
    }
    const auto stroke = FindStroke(layouts.at(russian), character);
    // Neither the old layout nor the one just switched to has the character.
    if (!stroke) throw std::runtime_error("no key types character " + std::to_string(character));
    if (stroke->shift) {
      Press({Key::kLeftShift, stroke->key});
    } else {
      Press(stroke->key);
    }
  }
  if (russian) SwitchLayout();
}

void TestScreen::MoveTo(int x, int y) {
  Input([&] { console_.mouse().MoveTo(x, y); });
}

void TestScreen::ButtonDown(MouseButton button) {
  Input([&] { console_.mouse().SetButton(button, true); });
}

void TestScreen::ButtonUp(MouseButton button) {
  Input([&] { console_.mouse().SetButton(button, false); });
}

void TestScreen::Click(int x, int y, MouseButton button) {
  MoveTo(x, y);
  ButtonDown(button);
  ButtonUp(button);
}

void TestScreen::Wheel(int x, int y, int notches) {
  MoveTo(x, y);
  Input([&] { console_.mouse().TurnWheel(notches); });
}

void TestScreen::Drag(GrPoint from, GrPoint to) {
  MoveTo(from.x, from.y);
  ButtonDown();
  // The stop halfway gives two moves with the button held: from (0, 0) to (10, 4) the pointer
  // passes (5, 2).
  MoveTo((from.x + to.x) / 2, (from.y + to.y) / 2);
  MoveTo(to.x, to.y);
  ButtonUp();
}

std::vector<GrInputEvent> TestScreen::TakeEvents() {
  std::vector<GrInputEvent> events;
  // A wait of zero seconds takes what is queued already and stops at the first empty answer. The
  // events are used up, so a second call does not return them again.
  for (GrInputEvent event; grWaitEvent(event, std::chrono::seconds(0));) events.push_back(event);
  return events;
}

// Captures the screen anew for each call; to look at many points, take one Capture and ask that.
GrColor TestScreen::ColorAt(int x, int y) { return GrColors24.toColor(Capture().At(x, y)); }

void TestScreen::Screenshot(const std::string& name) {
  if (const char* folder = std::getenv("STELVARIN_SCREENSHOTS")) {
    SavePng(std::string(folder) + "/" + name + ".png");
  }
}

}  // namespace support
