/*
 * Feeds key presses and raw bytes to an emulated keyboard and checks the events that come out,
 * with their characters, modifiers and layout changes. The fixture can swap the layout file before
 * the screen starts, which lets tests add dead keys or force the fallback to the BIOS. Taking
 * events empties the queue, so each check sees what arrived since the last one. Layout names are
 * gathered separately by a callback.
 */
#include "gui/graphics/keyboard.h"

#include <gmock/gmock.h>

#include "files/layer/resource_opener.h"
#include "gui/graphics/key_codes.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/memory_file.h"
#include "support/screen/test_screen.h"

namespace {

using platform::Key;
using testing::ElementsAre;
using testing::FieldsAre;

// The matchers compare these fields by position, so their order is part of every expectation.
struct KeyPress {
  uint32_t key_code;
  std::u16string text;
  uint32_t modifiers;
};

// Kept outside the fixture, so that the resource hook can read it without capturing anything.
std::optional<Bytes> replaced_layouts;

class Keyboards : public testing::Test {
 protected:
  // The hook has to be in place before the screen starts, or the replaced file would come too
  // late. Other resources still open as usual. Events from starting are thrown away, and the
  // callback is set last so that it does not record them.
  void Start(std::optional<Bytes> layouts = std::nullopt) {
    replaced_layouts = std::move(layouts);
    resource_opener_hook = [](std::string_view name) -> std::unique_ptr<i_file> {
      if (name == "keyboard.kbd" && replaced_layouts) return NewMemoryFile(*replaced_layouts);
      return open_resource_stream(name);
    };
    screen_.Start(320, 200);
    screen_.TakeEvents();
    grSetEventCallback([this](const GrInputEvent& event) { layouts_ += event.layout_name; });
  }

  // Leaves out the modifier keys.
  std::vector<KeyPress> TakePresses() {
    std::vector<KeyPress> presses;
    for (const GrInputEvent& event : screen_.TakeEvents()) {
      // Modifier keys are numbered from kShiftLeft up. GrKey::kUnknown also falls past that point,
      // so a test that needs such keys has to filter for itself.
      if (event.type != GrEventType::kKeyPress || event.key_code >= GrKey::kShiftLeft) continue;
      // The array has a fixed size, and just its first character_count entries belong to the
      // event.
      const auto characters = std::span(event.characters).first(event.character_count);
      presses.push_back({event.key_code, {characters.begin(), characters.end()}, event.modifiers});
    }
    return presses;
  }

  // Uses up the events as TakePresses does, so one input can be checked with one of the two, not
  // both.
  std::u16string TakeText() {
    std::u16string text;
    for (const KeyPress& press : TakePresses()) text += press.text;
    return text;
  }

  // The built layouts, with '`' as a dead key of the first that makes 'à' of 'a'.
  static Bytes WithDeadKey(uint32_t pair_count) {
    ByteWriter file;
    file.WriteBytes(load_resource("keyboard.kbd").value());
    // This reference points into the writer's own buffer, which may move when it grows, so both
    // fields are set before anything more is written.
    auto& english = RecordAt<GrKeyLayoutBlock>(file.bytes(), sizeof(GrKeyFileHeader));
    english.dead_key_table_count = 2;
    // The tables are appended at the end, so the present size is where the first one will start.
    english.dead_key_table_offset = file.size();
    // This table has no pairs, so '^' is a dead key that composes with nothing.
    file.Write(GrDeadKeyTable{.size = 12, .dead_character = u'^'});
    // The size covers a 12-byte header and one 4-byte pair. A pair_count of 2 therefore claims
    // more than the table holds, which makes the file invalid.
    file.Write(GrDeadKeyTable{.size = 16, .dead_character = u'`', .pair_count = pair_count});
    file.Write(GrDeadKeyPair{u'a', u'à'});
    return file.Take();
  }

  support::TestScreen screen_;
  platform::Keyboard& device_ = screen_.console().keyboard();
  std::u16string layouts_;
};

TEST_F(Keyboards, TheBuiltLayoutsMapTheSameKeys) {
  const Bytes file = load_resource("keyboard.kbd").value();
  EXPECT_EQ(file.size(), 3636u);
  const auto layouts = grParseKeyLayouts(file).value();
  int mapped = 0;
  for (size_t key = 0; key < kGrKeyCount; ++key) {
    // Layouts may differ in their characters but not in their key codes, so shortcuts work the
    // same in each.
    EXPECT_EQ(layouts[0].translate(key, 0).key_code, layouts[1].translate(key, 0).key_code);
    mapped += layouts[0].translate(key, 0).key_code != 0;
  }
  EXPECT_EQ(mapped, 104);
  Start();
  // Finds the key even though the letter belongs to the layout that is not current. A character
  // that no layout has gives 0.
  EXPECT_EQ(grGetKeyboard()->keyForChar(u'ф'), U'a');
  EXPECT_EQ(grGetKeyboard()->keyForChar(u'ю'), U'*');
  EXPECT_EQ(grGetKeyboard()->keyForChar(u'ß'), 0u);
}

TEST_F(Keyboards, ControlShiftSwitchesTheLayoutUnlessAnotherKeyComesBetween) {
  Start();
  // The letter comes between the modifiers and their release, so this must not switch the layout,
  // and neither must the lone Shift after it.
  screen_.Press({Key::kLeftControl, Key::kLeftShift, Key::kA});
  screen_.Press(Key::kLeftShift);
  // Switches with the right-hand keys and with Shift pressed first, so neither side nor order
  // matters.
  screen_.Press({Key::kRightShift, Key::kRightControl});
  screen_.Press(Key::kA);
  // Right Alt that helps to type a character is left out of the modifiers, whereas with the next
  // key, which yields no character, it is reported as Alt and AltGr.
  screen_.Press({Key::kRightAlt, Key::kLeftBracket});
  screen_.Press({Key::kRightAlt, Key::kA});
  EXPECT_THAT(TakePresses(),
              ElementsAre(FieldsAre('a', u"A", GrModifier::kControl | GrModifier::kShift),
                          FieldsAre('a', u"ф", 0), FieldsAre('{', u"[", 0),
                          FieldsAre('a', u"", GrModifier::kAlt | GrModifier::kAltGr)));
  EXPECT_EQ(layouts_, u"RU");

  grGetKeyboard()->selectLayout(u"ENGLISH");
  screen_.Type(u"Диск C:\\ №1, ёж");
  EXPECT_EQ(TakeText(), u"Диск C:\\ №1, ёж");
  // Removing the current layout makes the remaining one current.
  grGetKeyboard()->removeLayout(*grGetKeyboard()->currentLayout());
  EXPECT_EQ(grGetKeyboard()->currentLayoutName(), u"RU");
}

TEST_F(Keyboards, LocksToggleOnceAndLightTheLeds) {
  // Set before starting, because Num Lock is expected to be on from the first key without being
  // pressed.
  device_.bios().SetShiftFlags(platform::BiosKeyboard::kNumLock);
  Start();
  // The key goes down twice before it is released, as with auto-repeat, and must toggle the lock
  // just once.
  screen_.KeyDown(Key::kCapsLock);
  screen_.Press(Key::kCapsLock);
  screen_.Press(Key::kQ);
  screen_.Press(Key::k1);
  screen_.Press(Key::kPad7);
  // With Num Lock on, Shift turns the pad's 7 into Home and is itself left out of the reported
  // modifiers.
  screen_.Press({Key::kLeftShift, Key::kPad7});
  constexpr uint32_t kLocks = GrModifier::kCapsLock | GrModifier::kNumLock;
  EXPECT_THAT(TakePresses(), ElementsAre(FieldsAre('q', u"Q", kLocks), FieldsAre('1', u"1", kLocks),
                                         FieldsAre(GrKey::kPad0 + 7, u"7", kLocks),
                                         FieldsAre(GrKey::kPadHome, u"", kLocks)));
  EXPECT_EQ(device_.leds(), 0b110);

  // A busy device does not take the new lights, so they stay as they were, yet the lock itself is
  // off and the letter comes out small.
  device_.SetBusy(true);
  screen_.Press(Key::kCapsLock);
  screen_.Press(Key::kQ);
  EXPECT_EQ(TakeText(), u"q");
  EXPECT_EQ(device_.leds(), 0b110);
}

TEST_F(Keyboards, ScanCodesAreDecodedEvenAByteAtATime) {
  Start();
  std::vector<std::tuple<uint32_t, bool, bool>> keys;
  for (const uint8_t byte : {0xE0, 0x48, 0xE0, 0x48, 0xE0, 0xC8, 0xE1, 0x1D, 0x45, 0xE1,
                             0x9D, 0xC5, 0xE0, 0x2A, 0xE0, 0x37, 0xFA, 0x00, 0x66, 0x5B}) {
    // Events are taken after every single byte, so the decoder has to remember an unfinished
    // sequence from one poll to the next. The 20 bytes give 7 events; the others are prefixes,
    // padding or codes to be ignored.
    device_.SendByte(byte);
    for (const GrInputEvent& event : screen_.TakeEvents()) {
      keys.emplace_back(event.key_code, event.type == GrEventType::kKeyPress, event.repeat);
    }
  }
  EXPECT_THAT(
      keys,
      ElementsAre(FieldsAre(GrKey::kUp, true, false), FieldsAre(GrKey::kUp, true, true),
                  FieldsAre(GrKey::kUp, false, false), FieldsAre(GrKey::kPause, true, false),
                  FieldsAre(GrKey::kPause, false, false), FieldsAre(GrKey::kSysReq, true, false),
                  FieldsAre(GrKey::kPrint, true, false)));

  // An acknowledgement queued before a key does not hide the key from a poll.
  for (const uint8_t byte : {0xFA, 0x1E, 0xFA, 0x9E}) device_.SendByte(byte);
  EXPECT_THAT(screen_.TakeEvents(),
              ElementsAre(testing::Field(&GrInputEvent::type, GrEventType::kKeyPress),
                          testing::Field(&GrInputEvent::type, GrEventType::kKeyRelease)));

  // The key is never released and nothing is read meanwhile, so the unread presses pile up until
  // 255 are kept and the rest are lost.
  for (int i = 0; i < 300; ++i) screen_.KeyDown(Key::kA);
  EXPECT_EQ(TakeText().size(), 255u);
}

// A character that the host typed with no key comes as it is, in its turn among the keys and
// whatever the layout, as the key that types it in some layout or else as an unknown key; it ends
// a Control+Shift as any other key would.
TEST_F(Keyboards, ACharacterTypedWithoutAKeyComesAsItIsInItsTurn) {
  Start();
  // The letter is not in the current layout, but its key is found in the other one, and the typed
  // character must report that same key.
  const uint32_t zhe = grGetKeyboard()->keyForChar(U'ж');
  ASSERT_NE(zhe, 0u);
  std::vector<std::tuple<GrEventType, uint32_t, std::u16string>> keys;
  // Collects after each input instead of at the end, so the list shows the order in which keys and
  // typed characters arrived.
  screen_.AfterInput([&] {
    for (const GrInputEvent& event : screen_.TakeEvents()) {
      if (event.type != GrEventType::kKeyPress && event.type != GrEventType::kKeyRelease) continue;
      // Lets kUnknown through, which the test for modifier keys would otherwise drop.
      if (event.key_code >= GrKey::kShiftLeft && event.key_code != GrKey::kUnknown) continue;
      const auto characters = std::span(event.characters).first(event.character_count);
      keys.emplace_back(event.type, event.key_code,
                        std::u16string(characters.begin(), characters.end()));
    }
  });
  screen_.KeyDown(Key::kLeftControl);
  screen_.KeyDown(Key::kLeftShift);
  // Arrives while Control and Shift are held, which must stop their release from switching the
  // layout; the plain 'a' afterwards shows that it did.
  device_.TypeCharacter(U'ж');
  screen_.KeyUp(Key::kLeftShift);
  screen_.KeyUp(Key::kLeftControl);
  screen_.Press(Key::kA);
  device_.TypeCharacter(U'€');
  // This character needs two UTF-16 units, and both must arrive in one event.
  device_.TypeCharacter(U'\U0001F600');
  screen_.Press(Key::kB);
  using enum GrEventType;
  EXPECT_THAT(keys,
              ElementsAre(FieldsAre(kKeyPress, zhe, u"ж"), FieldsAre(kKeyRelease, zhe, u"ж"),
                          FieldsAre(kKeyPress, 'a', u"a"), FieldsAre(kKeyRelease, 'a', u"a"),
                          FieldsAre(kKeyPress, GrKey::kUnknown, u"€"),
                          FieldsAre(kKeyRelease, GrKey::kUnknown, u"€"),
                          FieldsAre(kKeyPress, GrKey::kUnknown, u"\U0001F600"),
                          FieldsAre(kKeyRelease, GrKey::kUnknown, u"\U0001F600"),
                          FieldsAre(kKeyPress, 'b', u"b"), FieldsAre(kKeyRelease, 'b', u"b")));
  EXPECT_EQ(layouts_, u"");
}

TEST_F(Keyboards, DeadKeysCompose) {
  Start(WithDeadKey(1));
  screen_.Type(u"`a` `x^a");
  // A dead key yields a zero character at once and then waits. The backquote turns 'a' into 'à',
  // gives itself before a space, and comes out in front of an 'x' it cannot combine with; '^' does
  // the same before 'a'. The length is spelled out because the text contains zeros.
  EXPECT_EQ(TakeText(), std::u16string(u"\0à\0`\0`x\0^a", 10));
}

TEST_F(Keyboards, ADamagedLayoutFileLeavesTheBiosKeyboard) {
  EXPECT_FALSE(grParseKeyLayouts(Bytes(1819)));
  // The table claims two pairs but has room for one, so the whole file is refused and no layout is
  // left.
  Start(WithDeadKey(2));
  EXPECT_EQ(grGetKeyboard()->layoutCount(), 0u);
  std::vector<GrInputEvent> events;
  // Takes the events after each input, since the BIOS path is checked for a release to match every
  // press.
  screen_.AfterInput([&] { std::ranges::copy(screen_.TakeEvents(), std::back_inserter(events)); });
  screen_.Press({Key::kLeftShift, Key::kA});
  screen_.Press({Key::kLeftControl, Key::kA});
  screen_.Press({Key::kLeftShift, Key::kF6});
  screen_.Press(Key::kUp);
  screen_.Press(Key::kPad8);

  std::vector<std::array<uint32_t, 3>> presses;
  for (const GrInputEvent& event : events) {
    if (event.type == GrEventType::kKeyRelease) continue;
    presses.push_back({event.key_code, event.characters[0], event.modifiers});
  }
  EXPECT_EQ(events.size(), 2 * presses.size());
  // Modifier keys make no events of their own here. The character carries a flag that marks it as
  // a code page value and not Unicode, and the key code stays 'a' even when Shift makes the
  // character 'A'.
  EXPECT_THAT(presses,
              ElementsAre(ElementsAre('a', 'A' | GrInputEvent::kCodePageCharacter, 1),
                          ElementsAre('a', 0, GrModifier::kControl),
                          ElementsAre(GrKey::kF1 + 5, 0, GrModifier::kShift),
                          ElementsAre(GrKey::kUp, 0, 0), ElementsAre(GrKey::kPadUp, 0, 0)));
}

}  // namespace
