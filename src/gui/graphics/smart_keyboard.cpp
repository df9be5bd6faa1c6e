#include "gui/graphics/smart_keyboard.h"

#include "gui/graphics/key_codes.h"
#include "runtime/resource/resource.h"

namespace {

constexpr std::string_view kLayoutFile = "keyboard.kbd";

struct Light {
  uint8_t lock;
  uint32_t modifier;
};
constexpr Light kLights[] = {{GrLock::kScroll, GrModifier::kScrollLock},
                             {GrLock::kNum, GrModifier::kNumLock},
                             {GrLock::kCaps, GrModifier::kCapsLock}};

}  // namespace

bool GrSmartKeyboard::start() {
  syncLocks();
  return loadLayouts(kLayoutFile);
}

void GrSmartKeyboard::syncLocks() {
  const uint8_t locks = readLockState();
  modifiers_ = 0;
  for (const Light& light : kLights) setModifier(light.modifier, locks & light.lock);
  setLeds(locks);
}

bool GrSmartKeyboard::loadLayouts(std::string_view resource) {
  auto layouts = grParseKeyLayouts(load_resource(resource).value_or(Bytes()));
  if (!layouts) return false;
  for (GrKeyLayout& layout : *layouts) addLayout(std::move(layout));
  return true;
}

uint32_t GrSmartKeyboard::keyForChar(char32_t character) const {
  for (const GrKeyLayout* layout = nextLayout(nullptr); layout; layout = nextLayout(layout)) {
    if (const uint32_t key_code = layout->keyForChar(character)) return key_code;
  }
  return 0;
}

GrInputEvent GrSmartKeyboard::processScanCode(GrKeyTransition key) {
  if (!currentLayout()) return {};
  const GrKeyTranslation typed = currentLayout()->translate(key.key_number, modifiers_);
  GrInputEvent event{.type = key.pressed ? GrEventType::kKeyPress : GrEventType::kKeyRelease,
                     .key_code = typed.key_code,
                     .character_count = typed.character != 0 ? 1 : 0,
                     .characters = {typed.character},
                     .repeat = key.pressed && down_[key.key_number],
                     .modifiers = typed.modifiers};
  down_[key.key_number] = key.pressed;
  if (key.pressed && typed.character != 0) applyDeadKeys(typed.character, event);
  updateModifiers(typed.key_code, key.pressed);
  return event;
}

GrInputEvent GrSmartKeyboard::processCharacter(char32_t character, bool pressed) {
  const uint32_t key_code = keyForChar(character);
  GrInputEvent event{.type = pressed ? GrEventType::kKeyPress : GrEventType::kKeyRelease,
                     .key_code = key_code != 0 ? key_code : uint32_t(GrKey::kUnknown),
                     .modifiers = modifiers_};
  if (character > 0xFFFF) {
    const char32_t above = character - 0x10000;
    event.character_count = 2;
    event.characters = {uint32_t(0xD800 + (above >> 10)), uint32_t(0xDC00 + (above & 0x3FF))};
  } else {
    event.character_count = 1;
    event.characters = {uint32_t(character)};
  }
  switch_keys_ = 0;  // Control and Shift around it switch no layout
  return event;
}

void GrSmartKeyboard::applyDeadKeys(char16_t character, GrInputEvent& event) {
  const char16_t dead = std::exchange(pending_dead_key_, 0);
  if (dead == 0) {
    if (!currentLayout()->isDeadKey(character)) return;
    pending_dead_key_ = character;
    event.characters = {};
  } else if (character == u' ') {
    event.characters = {dead};
  } else if (const auto composed = currentLayout()->composeDeadKey(dead, character)) {
    event.characters = {*composed};
  } else {
    event.character_count = 2;
    event.characters = {dead, character};
  }
}

void GrSmartKeyboard::updateModifiers(uint32_t key_code, bool pressed) {
  switch (key_code) {
    case GrKey::kShiftLeft:
    case GrKey::kShiftRight:
      return trackSwitchKey(GrModifier::kShift, pressed);
    case GrKey::kControlLeft:
    case GrKey::kControlRight:
      return trackSwitchKey(GrModifier::kControl, pressed);
    case GrKey::kAltLeft:
      setModifier(GrModifier::kAlt, pressed);
      break;
    case GrKey::kAltRight:
      setModifier(GrModifier::kAlt | GrModifier::kAltGr, pressed);
      break;
    case GrKey::kCapsLock:
      toggleLock(GrModifier::kCapsLock, pressed);
      break;
    case GrKey::kNumLock:
      toggleLock(GrModifier::kNumLock, pressed);
      break;
    case GrKey::kScrollLock:
      toggleLock(GrModifier::kScrollLock, pressed);
      break;
    case GrKey::kInsert:
      toggleLock(GrModifier::kInsert, pressed);
      break;
    default:
      break;
  }
  switch_keys_ = 0;
}

void GrSmartKeyboard::setModifier(uint32_t bits, bool on) {
  modifiers_ = on ? modifiers_ | bits : modifiers_ & ~bits;
}

// Of the two releases, the first finds the other key still armed, and the second finds nothing.
void GrSmartKeyboard::trackSwitchKey(uint32_t modifier, bool pressed) {
  setModifier(modifier, pressed);
  if (pressed) {
    switch_keys_ |= modifier;
    return;
  }
  switch_keys_ &= ~modifier;
  if (switch_keys_ != 0) switchLayout();
}

void GrSmartKeyboard::toggleLock(uint32_t modifier, bool pressed) {
  if (pressed && !(held_locks_ & modifier)) modifiers_ ^= modifier;
  held_locks_ = pressed ? held_locks_ | modifier : held_locks_ & ~modifier;
  uint8_t locks = 0;
  for (const Light& light : kLights) {
    if (modifiers_ & light.modifier) locks |= light.lock;
  }
  setLeds(locks);
}

void GrSmartKeyboard::switchLayout() {
  if (layoutCount() < 2) return;
  selectNextLayout();
  grReportEvent({.type = GrEventType::kLayoutSwitch, .layout_name = currentLayoutName()});
}
