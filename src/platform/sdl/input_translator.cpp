/*
 * Turns SDL events into calls on the system's keyboard and mouse. Translate sorts the events, and
 * key changes go through SetKey, which keeps the set of keys that the system believes are down.
 * That set decides whether a text event repeats a key already passed on or has to be typed by
 * character, so a key press must be translated before its text. It also lets held keys be released
 * when the window loses the focus or is asked to close.
 */
#include "platform/sdl/input_translator.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform::sdl {
namespace {

// Ties a key's position to the system's key. SDL scancodes name positions, whatever layout the
// desktop uses, so the layout is left to the system. Two scancodes may share a key, as the
// backslash and the non-US hash do.
struct KeyPlace {
  SDL_Scancode scancode;
  Key key;
};

// clang-format off
constexpr KeyPlace kKeyPlaces[] = {
    {SDL_SCANCODE_A, Key::kA}, {SDL_SCANCODE_B, Key::kB}, {SDL_SCANCODE_C, Key::kC},
    {SDL_SCANCODE_D, Key::kD}, {SDL_SCANCODE_E, Key::kE}, {SDL_SCANCODE_F, Key::kF},
    {SDL_SCANCODE_G, Key::kG}, {SDL_SCANCODE_H, Key::kH}, {SDL_SCANCODE_I, Key::kI},
    {SDL_SCANCODE_J, Key::kJ}, {SDL_SCANCODE_K, Key::kK}, {SDL_SCANCODE_L, Key::kL},
    {SDL_SCANCODE_M, Key::kM}, {SDL_SCANCODE_N, Key::kN}, {SDL_SCANCODE_O, Key::kO},
    {SDL_SCANCODE_P, Key::kP}, {SDL_SCANCODE_Q, Key::kQ}, {SDL_SCANCODE_R, Key::kR},
    {SDL_SCANCODE_S, Key::kS}, {SDL_SCANCODE_T, Key::kT}, {SDL_SCANCODE_U, Key::kU},
    {SDL_SCANCODE_V, Key::kV}, {SDL_SCANCODE_W, Key::kW}, {SDL_SCANCODE_X, Key::kX},
    {SDL_SCANCODE_Y, Key::kY}, {SDL_SCANCODE_Z, Key::kZ}, {SDL_SCANCODE_1, Key::k1},
    {SDL_SCANCODE_2, Key::k2}, {SDL_SCANCODE_3, Key::k3}, {SDL_SCANCODE_4, Key::k4},
    {SDL_SCANCODE_5, Key::k5}, {SDL_SCANCODE_6, Key::k6}, {SDL_SCANCODE_7, Key::k7},
    {SDL_SCANCODE_8, Key::k8}, {SDL_SCANCODE_9, Key::k9}, {SDL_SCANCODE_0, Key::k0},
    {SDL_SCANCODE_F1, Key::kF1}, {SDL_SCANCODE_F2, Key::kF2}, {SDL_SCANCODE_F3, Key::kF3},
    {SDL_SCANCODE_F4, Key::kF4}, {SDL_SCANCODE_F5, Key::kF5}, {SDL_SCANCODE_F6, Key::kF6},
    {SDL_SCANCODE_F7, Key::kF7}, {SDL_SCANCODE_F8, Key::kF8}, {SDL_SCANCODE_F9, Key::kF9},
    {SDL_SCANCODE_F10, Key::kF10}, {SDL_SCANCODE_F11, Key::kF11}, {SDL_SCANCODE_F12, Key::kF12},
    {SDL_SCANCODE_KP_0, Key::kPad0}, {SDL_SCANCODE_KP_1, Key::kPad1},
    {SDL_SCANCODE_KP_2, Key::kPad2}, {SDL_SCANCODE_KP_3, Key::kPad3},
    {SDL_SCANCODE_KP_4, Key::kPad4}, {SDL_SCANCODE_KP_5, Key::kPad5},
    {SDL_SCANCODE_KP_6, Key::kPad6}, {SDL_SCANCODE_KP_7, Key::kPad7},
    {SDL_SCANCODE_KP_8, Key::kPad8}, {SDL_SCANCODE_KP_9, Key::kPad9},
    {SDL_SCANCODE_ESCAPE, Key::kEscape}, {SDL_SCANCODE_MINUS, Key::kMinus},
    {SDL_SCANCODE_EQUALS, Key::kEquals}, {SDL_SCANCODE_BACKSPACE, Key::kBackspace},
    {SDL_SCANCODE_TAB, Key::kTab}, {SDL_SCANCODE_LEFTBRACKET, Key::kLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::kRightBracket}, {SDL_SCANCODE_RETURN, Key::kEnter},
    {SDL_SCANCODE_SEMICOLON, Key::kSemicolon}, {SDL_SCANCODE_APOSTROPHE, Key::kApostrophe},
    {SDL_SCANCODE_GRAVE, Key::kGrave}, {SDL_SCANCODE_BACKSLASH, Key::kBackslash},
    {SDL_SCANCODE_NONUSHASH, Key::kBackslash}, {SDL_SCANCODE_COMMA, Key::kComma},
    {SDL_SCANCODE_PERIOD, Key::kPeriod}, {SDL_SCANCODE_SLASH, Key::kSlash},
    {SDL_SCANCODE_SPACE, Key::kSpace}, {SDL_SCANCODE_LSHIFT, Key::kLeftShift},
    {SDL_SCANCODE_RSHIFT, Key::kRightShift}, {SDL_SCANCODE_LCTRL, Key::kLeftControl},
    {SDL_SCANCODE_RCTRL, Key::kRightControl}, {SDL_SCANCODE_LALT, Key::kLeftAlt},
    {SDL_SCANCODE_RALT, Key::kRightAlt}, {SDL_SCANCODE_LGUI, Key::kLeftSystem},
    {SDL_SCANCODE_RGUI, Key::kRightSystem}, {SDL_SCANCODE_APPLICATION, Key::kMenu},
    {SDL_SCANCODE_CAPSLOCK, Key::kCapsLock}, {SDL_SCANCODE_NUMLOCKCLEAR, Key::kNumLock},
    {SDL_SCANCODE_SCROLLLOCK, Key::kScrollLock}, {SDL_SCANCODE_PRINTSCREEN, Key::kPrintScreen},
    {SDL_SCANCODE_PAUSE, Key::kPause}, {SDL_SCANCODE_INSERT, Key::kInsert},
    {SDL_SCANCODE_DELETE, Key::kDelete}, {SDL_SCANCODE_HOME, Key::kHome},
    {SDL_SCANCODE_END, Key::kEnd}, {SDL_SCANCODE_PAGEUP, Key::kPageUp},
    {SDL_SCANCODE_PAGEDOWN, Key::kPageDown}, {SDL_SCANCODE_UP, Key::kUp},
    {SDL_SCANCODE_DOWN, Key::kDown}, {SDL_SCANCODE_LEFT, Key::kLeft},
    {SDL_SCANCODE_RIGHT, Key::kRight}, {SDL_SCANCODE_KP_MULTIPLY, Key::kPadMultiply},
    {SDL_SCANCODE_KP_DIVIDE, Key::kPadDivide}, {SDL_SCANCODE_KP_MINUS, Key::kPadMinus},
    {SDL_SCANCODE_KP_PLUS, Key::kPadPlus}, {SDL_SCANCODE_KP_PERIOD, Key::kPadPeriod},
    {SDL_SCANCODE_KP_ENTER, Key::kPadEnter},
};
// clang-format on

std::optional<Key> KeyAt(SDL_Scancode scancode) {
  // Searches the table from its start; a position that is not in it gives no key, and Translate
  // then ignores the event.
  const KeyPlace* place = std::ranges::find(kKeyPlaces, scancode, &KeyPlace::scancode);
  return place == std::end(kKeyPlaces) ? std::nullopt : std::optional(place->key);
}

// Other buttons, such as those on the side of a mouse, give nothing: the click is dropped, though
// Translate has by then moved the pointer.
std::optional<MouseButton> ButtonOf(uint8_t button) {
  if (button == SDL_BUTTON_LEFT) return MouseButton::kLeft;
  if (button == SDL_BUTTON_RIGHT) return MouseButton::kRight;
  if (button == SDL_BUTTON_MIDDLE) return MouseButton::kMiddle;
  return std::nullopt;
}

// The characters of a UTF-8 text; a malformed sequence gives none.
std::vector<char32_t> CharactersOf(const char* text) {
  std::vector<char32_t> characters;
  const auto* byte = reinterpret_cast<const unsigned char*>(text);
  while (*byte) {
    // The high bits of the first byte tell the length: 110 begins two bytes, 1110 three and 11110
    // four. A continuation byte in this place, or 0xF8 and above, matches none and gives 0.
    const int length = *byte < 0x80         ? 1
                       : *byte >> 5 == 0x6  ? 2
                       : *byte >> 4 == 0xE  ? 3
                       : *byte >> 3 == 0x1E ? 4
                                            : 0;
    // Drops the whole text, including the characters already decoded.
    if (length == 0) return {};
    // The mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For 0xD0
    // 0x96 the first byte leaves 0x10, and the loop makes it 0x10 << 6 | 0x16 = 0x416, the letter
    // Ж.
    char32_t character = length == 1 ? *byte : *byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      // The closing zero is no continuation byte either, so a sequence cut off by the end of the
      // text stops here and nothing behind the end is read.
      if ((byte[i] & 0xC0) != 0x80) return {};
      character = character << 6 | (byte[i] & 0x3F);
    }
    characters.push_back(character);
    byte += length;
  }
  return characters;
}

// Modifiers and locks do not count as the source of a text: Shift or the right Alt may well be
// held while a key without a place in the table produces a character, and that character must
// still be typed.
bool IsModifier(Key key) {
  switch (key) {
    case Key::kLeftShift:
    case Key::kRightShift:
    case Key::kLeftControl:
    case Key::kRightControl:
    case Key::kLeftAlt:
    case Key::kRightAlt:
    case Key::kLeftSystem:
    case Key::kRightSystem:
    case Key::kCapsLock:
    case Key::kNumLock:
    case Key::kScrollLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

void InputTranslator::Translate(const SDL_Event& event, const ScreenWindow& window) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // A key without a place here is passed over; if it has a text, that arrives as
      // SDL_TEXTINPUT.
      if (const auto key = KeyAt(event.key.keysym.scancode))
        SetKey(*key, event.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT:
      TypeText(event.text.text);
      break;
    case SDL_MOUSEMOTION:
      MoveMouse(window.ToScreen({event.motion.x, event.motion.y}));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // A mode set has moved the system's pointer, but not the desktop's.
      MoveMouse(window.ToScreen({event.button.x, event.button.y}));
      if (const auto button = ButtonOf(event.button.button)) {
        mouse_.SetButton(*button, event.type == SDL_MOUSEBUTTONDOWN);
      }
      break;
    case SDL_MOUSEWHEEL: {
      // Turned away from the user, the wheel scrolls up, however the desktop counts it.
      const int notches =
          event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      // A purely sideways turn has y = 0 and passes on 0 notches.
      mouse_.TurnWheel(notches);
      break;
    }
    case SDL_WINDOWEVENT:
      // A key let go while another window has the focus may not be reported here and would stay
      // down in the system. If its release does come later, SetKey finds it gone from the set and
      // drops it.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseKeys();
      // The close button does not end anything here; it reaches the system as Alt+F4, which its
      // programs can answer as they like.
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) TypeCloseKeys();
      break;
    default:
      break;
  }
}

void InputTranslator::SetKey(Key key, bool down) {
  // A desktop's auto-repeat sends further presses of a held key. The set stays the same then, but
  // the press is still passed on to the keyboard.
  if (down) {
    keys_down_.insert(key);
  } else if (keys_down_.erase(key) == 0) {
    // A release without a recorded press is not passed on, for instance when ReleaseKeys has
    // already let the key go.
    return;
  }
  keyboard_.SetKey(key, down);
}

// The desktop tells the text of every key it maps, right after the key. While a key of the PC's
// keyboard is down the text is that key's, which the system's own layouts type; text that comes
// with no such key down came from a key that has no place here, and would otherwise be lost.
void InputTranslator::TypeText(const char* text) {
  if (std::ranges::any_of(keys_down_, [](Key key) { return !IsModifier(key); })) return;
  for (const char32_t character : CharactersOf(text)) keyboard_.TypeCharacter(character);
}

// SetKey takes the key by value, so it may erase the very element the key was read from. Each call
// removes one key, which ends the loop.
void InputTranslator::ReleaseKeys() {
  while (!keys_down_.empty()) SetKey(*keys_down_.begin(), false);
}

void InputTranslator::TypeCloseKeys() {
  // Keys still held would change the meaning of the combination: with Control down, it would
  // arrive as Ctrl+Alt+F4.
  ReleaseKeys();
  // Alt goes down first and comes up last, so that F4 is pressed and released while it is held.
  // All four steps go through SetKey, which leaves the set empty again.
  SetKey(Key::kLeftAlt, true);
  SetKey(Key::kF4, true);
  SetKey(Key::kF4, false);
  SetKey(Key::kLeftAlt, false);
}

}  // namespace platform::sdl
