#include "gui/base/keys.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <span>

#include "gui/graphics/keyboard.h"

namespace {

constexpr char16_t kMark = u'&';
constexpr std::u16string_view kSeparators = u"+- ";

struct KeyPair {
  uint32_t from;
  uint32_t to;
};

constexpr KeyPair kMainKeys[] = {
    {KC_KP_SPACE, KC_SPACE},       {KC_KP_TAB, KC_TAB},   {KC_KP_ENTER, KC_RETURN},
    {KC_KP_HOME, KC_HOME},         {KC_KP_LEFT, KC_LEFT}, {KC_KP_UP, KC_UP},
    {KC_KP_RIGHT, KC_RIGHT},       {KC_KP_DOWN, KC_DOWN}, {KC_KP_PAGEUP, KC_PAGEUP},
    {KC_KP_PAGEDOWN, KC_PAGEDOWN}, {KC_KP_END, KC_END},   {KC_KP_INSERT, KC_INSERT},
    {KC_KP_DELETE, KC_DELETE}};
constexpr KeyPair kThirdCharacters[] = {{'8', '['}, {'9', ']'}, {'7', '{'},
                                        {'0', '}'}, {'q', '@'}, {u'ß', '\\'}};
constexpr KeyPair kNamedCharacters[] = {
    {KC_ESCAPE, '\x1B'}, {KC_KP_SPACE, ' '},    {KC_KP_TAB, '\t'},     {KC_KP_ENTER, '\r'},
    {KC_KP_ADD, '+'},    {KC_KP_SUBTRACT, '-'}, {KC_KP_MULTIPLY, '*'}, {KC_KP_DIVIDE, '/'},
    {KC_KP_EQUAL, '='},  {KC_KP_DECIMAL, '.'}};

std::optional<uint32_t> lookUp(std::span<const KeyPair> table, uint32_t code) {
  const auto found = std::ranges::find(table, code, &KeyPair::from);
  if (found == table.end()) return std::nullopt;
  return found->to;
}

bool isSeparator(char16_t unit) { return kSeparators.find(unit) != kSeparators.npos; }
bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Takes the separators and the modifier words off the front of a lower-case text.
uint32_t takeModifiers(UiString& text) {
  struct Word {
    std::u16string_view name;
    uint32_t state;
  };
  constexpr Word kWords[] = {{u"ctl", STATE_CONTROL},
                             {u"ctrl", STATE_CONTROL},
                             {u"alt", STATE_ALT},
                             {u"shift", STATE_SHIFT}};
  uint32_t state = 0;
  for (;;) {
    while (isSeparator(text[0])) text.remove(0, 1);
    const Word* word = std::ranges::find_if(kWords, [&](const Word& candidate) {
      return text.view().starts_with(candidate.name) && isSeparator(text[candidate.name.size()]);
    });
    if (word == std::end(kWords)) return state;
    state |= word->state;
    text.remove(0, word->name.size());
  }
}

uint32_t keyOfName(const UiString& name, bool shifted) {
  if (name.length() == 1) return shifted ? u_toupper(name[0]) : name[0];
  const UiString number = name.mid(1);
  if (name[0] == u'f' && number.length() <= 2 && std::ranges::all_of(number, isDigit)) {
    return KC_F1 + number.toLong().value_or(0) - 1;
  }
  return name.startsWith(u"bk") ? uint32_t{KC_BACKSPACE} : 0;
}

}  // namespace

uint32_t UiEvent::mainKey() const { return lookUp(kMainKeys, code).value_or(code); }

char16_t uikeytochar(uint32_t code, uint32_t state) {
  if ((state & STATE_CONTROL) && code >= 'a' && code <= 'z') return code - 'a' + 1;
  if (state & STATE_MODESWITCH) {
    if (const auto character = lookUp(kThirdCharacters, code)) return *character;
  }
  if (code >= KC_BACKSPACE && code <= KC_RETURN) return code & 0xFF;
  if (code >= KC_KP_0 && code <= KC_KP_9) return u'0' + code - KC_KP_0;
  if (const auto character = lookUp(kNamedCharacters, code)) return *character;
  return code >= ' ' && (code & 0xFF00) == 0 ? code : 0;
}

UiHotKey uiparsehotkeytext(const UiString& text) {
  UiString name = text.section(0, u'\t').section(0, u'\n').lower();
  const uint32_t state = takeModifiers(name);
  const uint32_t key = keyOfName(name, state & STATE_SHIFT);
  return key == 0 ? 0 : uiHotKey(key, state);
}

int uihotkeyposition(const UiString& text) {
  const UiString caption = text.section(0, u'\t');
  for (int i = 0; i + 1 < caption.length(); ++i) {
    if (caption[i] != kMark) continue;
    if (caption[i + 1] != kMark) return i;
    ++i;
  }
  return -1;
}

int uihotkeyoffset(const UiString& text) {
  const int position = uihotkeyposition(text);
  return position < 0 ? -1 : text.left(position).sectionStripped(0, u'\t', kMark).length();
}

UiHotKey uihotkeyfromlabel(const UiString& text) {
  const int position = uihotkeyposition(text);
  const GrKeyboard* keyboard = grGetKeyboard();
  if (position < 0 || !keyboard || !u_isalnum(text[position + 1])) return 0;
  const uint32_t key = keyboard->keyForChar(u_tolower(text[position + 1]));
  return key == 0 ? 0 : uiHotKey(key, STATE_ALT);
}

UI_DEFINE_CLASS(UiAccelTable, UiObject, on<&UiAccelTable::handleKey>(SEL_KEYPRESS),
                on<&UiAccelTable::handleKey>(SEL_KEYRELEASE));

void UiAccelTable::addAccelerator(UiHotKey key, UiObject* target, UiSelector message_down,
                                  UiSelector message_up) {
  if (key != 0) accelerators_[key] = {target, message_down, message_up};
}

bool UiAccelTable::handleKey(const UiMessage& message) {
  const UiEvent& event = message.event();
  const auto found = accelerators_.find(uiHotKey(event.code, event.state));
  if (found == accelerators_.end()) return false;

  const auto [target, down, up] = found->second;
  const UiSelector selector = message.type() == SEL_KEYPRESS ? down : up;
  if (!isAlive(target) || selector == 0) return false;
  target->handle(message.sender, selector, message.data);
  return true;
}
