/*
 * Turns BIOS keystrokes, which hold a scan code in the high byte and a character in the low one,
 * into key events. The BIOS reports no releases here, so readKey keeps each keystroke in
 * unreleased_ after its press and makes the next call return the release. describeKeystroke finds
 * the key, first by the whole keystroke in a sorted table and then by the character. The modifiers
 * are polled from the BIOS shift flags at each read. A hook signals input for as long as the
 * object lives.
 */
#include "gui/graphics/dos_keyboard.h"

#include <algorithm>

#include "gui/graphics/event_queue.h"
#include "gui/graphics/key_codes.h"
#include "runtime/scheduler/scheduler.h"

using platform::BiosKeyboard;

namespace {

using namespace GrKey;

// The table is searched by halves, so a new entry has to go in at its place in the order of
// keystroke.
struct BiosKey {
  uint16_t keystroke;
  uint16_t key_code;
};

// The keystrokes whose character does not tell the key.
// clang-format off
constexpr BiosKey kBiosKeyTable[] = {
    {0x0100, kEscape}, {0x011B, kEscape}, {0x0300, '@'}, {0x0E00, kBackSpace}, {0x0E08, kBackSpace},
    {0x0F00, kTab}, {0x0F09, kTab}, {0x1000, 'q'}, {0x1100, 'w'}, {0x1200, 'e'}, {0x1300, 'r'},
    {0x1400, 't'}, {0x1500, 'y'}, {0x1600, 'u'}, {0x1700, 'i'}, {0x1800, 'o'}, {0x1900, 'p'},
    {0x1A00, '['}, {0x1B00, ']'}, {0x1C00, kReturn}, {0x1C0A, kReturn}, {0x1C0D, kReturn},
    {0x1E00, 'a'}, {0x1F00, 's'}, {0x2000, 'd'}, {0x2100, 'f'}, {0x2200, 'g'}, {0x2300, 'h'},
    {0x2400, 'j'}, {0x2500, 'k'}, {0x2600, 'l'}, {0x2700, ';'}, {0x2800, '\''}, {0x2900, '`'},
    {0x2B00, '\\'}, {0x2C00, 'z'}, {0x2D00, 'x'}, {0x2E00, 'c'}, {0x2F00, 'v'}, {0x3000, 'b'},
    {0x3100, 'n'}, {0x3200, 'm'}, {0x3300, ','}, {0x3400, '.'}, {0x3500, '/'},
    {0x3700, kPadMultiply}, {0x372A, kPadMultiply}, {0x3B00, kF1}, {0x3C00, kF1 + 1},
    {0x3D00, kF1 + 2}, {0x3E00, kF1 + 3}, {0x3F00, kF1 + 4}, {0x4000, kF1 + 5}, {0x4100, kF1 + 6},
    {0x4200, kF1 + 7}, {0x4300, kF1 + 8}, {0x4400, kF1 + 9}, {0x4700, kPadHome},
    {0x4737, kPad0 + 7}, {0x47E0, kHome}, {0x4800, kPadUp}, {0x4838, kPad0 + 8}, {0x48E0, kUp},
    {0x4900, kPadPageUp}, {0x4939, kPad0 + 9}, {0x49E0, kPageUp}, {0x4A00, kPadSubtract},
    {0x4A2D, kPadSubtract}, {0x4B00, kPadLeft}, {0x4B34, kPad0 + 4}, {0x4BE0, kLeft},
    {0x4C35, kPad0 + 5}, {0x4D00, kPadRight}, {0x4D36, kPad0 + 6}, {0x4DE0, kRight},
    {0x4E00, kPadAdd}, {0x4E2B, kPadAdd}, {0x4F00, kPadEnd}, {0x4F31, kPad0 + 1}, {0x4FE0, kEnd},
    {0x5000, kPadDown}, {0x5032, kPad0 + 2}, {0x50E0, kDown}, {0x5100, kPadPageDown},
    {0x5133, kPad0 + 3}, {0x51E0, kPageDown}, {0x5200, kPadInsert}, {0x5230, kPad0},
    {0x52E0, kInsert}, {0x5300, kPadDelete}, {0x532E, kPadDecimal}, {0x53E0, kDelete},
    {0x5400, kF1}, {0x5500, kF1 + 1}, {0x5600, kF1 + 2}, {0x5700, kF1 + 3}, {0x5800, kF1 + 4},
    {0x5900, kF1 + 5}, {0x5A00, kF1 + 6}, {0x5B00, kF1 + 7}, {0x5C00, kF1 + 8}, {0x5D00, kF1 + 9},
    {0x5E00, kF1}, {0x5F00, kF1 + 1}, {0x6000, kF1 + 2}, {0x6100, kF1 + 3}, {0x6200, kF1 + 4},
    {0x6300, kF1 + 5}, {0x6400, kF1 + 6}, {0x6500, kF1 + 7}, {0x6600, kF1 + 8}, {0x6700, kF1 + 9},
    {0x6800, kF1}, {0x6900, kF1 + 1}, {0x6A00, kF1 + 2}, {0x6B00, kF1 + 3}, {0x6C00, kF1 + 4},
    {0x6D00, kF1 + 5}, {0x6E00, kF1 + 6}, {0x6F00, kF1 + 7}, {0x7000, kF1 + 8}, {0x7100, kF1 + 9},
    {0x7200, kSysReq}, {0x7300, kPadLeft}, {0x73E0, kLeft}, {0x7400, kPadRight}, {0x74E0, kRight},
    {0x7500, kPadEnd}, {0x75E0, kEnd}, {0x7600, kPadPageDown}, {0x76E0, kPageDown},
    {0x7700, kPadHome}, {0x77E0, kHome}, {0x7800, '1'}, {0x7900, '2'}, {0x7A00, '3'}, {0x7B00, '4'},
    {0x7C00, '5'}, {0x7D00, '6'}, {0x7E00, '7'}, {0x7F00, '8'}, {0x8000, '9'}, {0x8100, '0'},
    {0x8200, '-'}, {0x8300, '='}, {0x8400, kPadPageUp}, {0x84E0, kPageUp}, {0x8500, kF11},
    {0x8600, kF12}, {0x8700, kF11}, {0x8800, kF12}, {0x8900, kF11}, {0x8A00, kF12}, {0x8B00, kF11},
    {0x8C00, kF12}, {0x8D00, kPadUp}, {0x8DE0, kUp}, {0x8E00, kPadSubtract}, {0x9000, kPadAdd},
    {0x9100, kPadDown}, {0x91E0, kDown}, {0x9200, kPadInsert}, {0x92E0, kInsert},
    {0x9300, kPadDelete}, {0x93E0, kDelete}, {0x9400, kTab}, {0x9500, kPadDivide},
    {0x9600, kPadMultiply}, {0x9700, kHome}, {0x9800, kUp}, {0x9900, kPageUp}, {0x9B00, kLeft},
    {0x9D00, kRight}, {0x9F00, kEnd}, {0xA000, kDown}, {0xA100, kPageDown}, {0xA200, kInsert},
    {0xA300, kDelete}, {0xA400, kPadDivide}, {0xA600, kPadEnter}, {0xE00D, kPadEnter},
    {0xE02F, kPadDivide},
};
// clang-format on
static_assert(std::ranges::is_sorted(kBiosKeyTable, {}, &BiosKey::keystroke));

// Gives a letter the same key code with and without Shift: 'A' becomes 'a'. Other characters pass
// unchanged, so '!' stays '!'.
uint32_t lowerCase(uint8_t character) {
  return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
}

void describeKeystroke(uint16_t keystroke, GrInputEvent& event) {
  const BiosKey* known =
      std::ranges::lower_bound(kBiosKeyTable, keystroke, {}, &BiosKey::keystroke);
  const uint8_t character = keystroke & 0xFF;
  const bool has_scan_code = keystroke >> 8 != 0;
  // lower_bound gives the first entry that is not smaller, which may be the end or another
  // keystroke, so both are tested. The table goes first because a character can mislead: 0x4737
  // carries '7' but is the 7 of the keypad. A hit sets just the key code.
  if (known != std::end(kBiosKeyTable) && known->keystroke == keystroke) {
    event.key_code = known->key_code;
  } else if (character != 0 && character < ' ' && has_scan_code) {
    // Control with A arrives as 0x1E01: 1 + '@' is 'A', which becomes 'a'. Tab, Return, Escape and
    // Backspace also have characters below the space, but the table has already caught their own
    // keystrokes. Without a scan code such a character ends up as kUnknown.
    event.key_code = lowerCase(character + '@');  // the key that gives it with Control
  } else if (character >= ' ' && !(character == platform::kExtendedPrefix && has_scan_code)) {
    // 0x1E41 gives the key 'a' with the character 'A'. The extended prefix in the low byte counts
    // as a character only if the scan code is 0; otherwise it is a marker, and a keystroke that
    // the table lacks is unknown.
    event.key_code = lowerCase(character);
    event.character_count = 1;
    // The flag marks the value as a code page byte, so that it is not taken for Unicode.
    event.characters = {character | GrInputEvent::kCodePageCharacter};
  } else {
    event.key_code = kUnknown;
  }
}

}  // namespace

GrDosKeyboard::GrDosKeyboard(BiosKeyboard& bios) : bios_(bios) {
  // Lets a waiting reader learn of a keystroke without polling the BIOS.
  bios_.SetKeystrokeHook(grSignalInput);
}

// The BIOS object is only referenced and can outlive this one, so the hook must not stay behind.
GrDosKeyboard::~GrDosKeyboard() { bios_.SetKeystrokeHook(nullptr); }

bool GrDosKeyboard::keyPending() const {
  InterruptPoint();
  // A release still owed counts as pending; otherwise a caller that checks first would get it only
  // after another keystroke.
  return unreleased_ != 0 || bios_.KeyPending();
}

GrInputEvent GrDosKeyboard::readKey() {
  // A value of 0 means that no release is owed. For the keystroke 0x1E61 the first call returns
  // the press of 'a', the second its release without touching the BIOS, and the third reads again.
  const bool pressed = unreleased_ == 0;
  const uint16_t keystroke = pressed ? bios_.ReadKey() : unreleased_;
  // Only a read can give 0 here, which yields a default event and leaves no release owed.
  if (keystroke == 0) return {};
  unreleased_ = pressed ? keystroke : 0;
  // Modifiers and time are those of this call, so a release can differ in both from its press.
  GrInputEvent event{.type = pressed ? GrEventType::kKeyPress : GrEventType::kKeyRelease,
                     .modifiers = getModifiers(),
                     .time_ms = grGetTickMs()};
  describeKeystroke(keystroke, event);
  return event;
}

uint32_t GrDosKeyboard::getModifiers() const {
  // The first row joins two flags, so either Shift key gives the one modifier.
  constexpr std::pair<uint8_t, uint32_t> kModifierOfFlags[] = {
      {BiosKeyboard::kLeftShift | BiosKeyboard::kRightShift, GrModifier::kShift},
      {BiosKeyboard::kControl, GrModifier::kControl},
      {BiosKeyboard::kAlt, GrModifier::kAlt},
      {BiosKeyboard::kCapsLock, GrModifier::kCapsLock},
      {BiosKeyboard::kNumLock, GrModifier::kNumLock},
      {BiosKeyboard::kScrollLock, GrModifier::kScrollLock}};
  uint32_t modifiers = 0;
  for (const auto& [flags, modifier] : kModifierOfFlags) {
    if (bios_.ShiftFlags() & flags) modifiers |= modifier;
  }
  return modifiers;
}
