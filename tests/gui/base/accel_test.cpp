/*
 * Drives UiAccelTable with made-up key events and checks which entry answers and what its target
 * receives. Entries are filed under a hot key code that joins a key with its modifiers, and the
 * table turns a matching press or release into that entry's own selector. Send builds the event
 * and returns the table's answer, while Recorder targets keep selector and sender for comparison.
 */
#include <gmock/gmock.h>

#include "gui/base/event.h"
#include "gui/base/keys.h"

namespace {

// Remembers what it was sent and by whom.
class Recorder : public UiObject {
 public:
  UiResult onDefault(const UiMessage& message) override {
    selectors.push_back(message.selector);
    senders.push_back(message.sender);
    return 0;  // the table answers 1 all the same
  }
  std::vector<UiSelector> selectors;
  std::vector<UiObject*> senders;
};

// The event lives on the stack, so a target must not keep a pointer to it. The answer is 1 when an
// entry took the key and 0 when the key stays free for others.
UiResult Send(UiAccelTable& table, UiMessageType type, uint32_t code, uint32_t state,
              UiObject* sender = nullptr) {
  UiEvent event;
  event.type = type;
  event.code = code;
  event.state = state;
  return table.handle(sender, uiSelector(type), &event);
}

TEST(AccelTable, LooksUpTheKeyWithShiftControlAndAltOnly) {
  UiAccelTable table;
  Recorder shifted, alt, bare;
  table.addAccelerator(uiHotKey('s', STATE_SHIFT | STATE_CONTROL), &shifted,
                       uiSelector(SEL_COMMAND, 1));
  table.addAccelerator(uiHotKey('s', STATE_ALT), &alt, uiSelector(SEL_COMMAND, 2));
  table.addAccelerator(uiHotKey('s'), &bare, uiSelector(SEL_COMMAND, 3));
  // The modifiers lie above bit 15 and the key below, so neither disturbs the other.
  EXPECT_EQ(uiHotKey('s', STATE_SHIFT | STATE_CONTROL), 's' | 0x50000u);
  EXPECT_EQ(uiHotKey('s', STATE_ALT), 's' | 0x80000u);

  // Caps Lock plays no part in the lookup, or a locked keyboard would lose its shortcuts. The
  // sender reaches the target unchanged.
  EXPECT_EQ(Send(table, SEL_KEYPRESS, 's', STATE_SHIFT | STATE_CONTROL | STATE_CAPSLOCK, &alt), 1);
  EXPECT_THAT(shifted.selectors, testing::ElementsAre(uiSelector(SEL_COMMAND, 1)));
  EXPECT_THAT(shifted.senders, testing::ElementsAre(&alt));
  EXPECT_EQ(Send(table, SEL_KEYPRESS, 's', STATE_ALT), 1);
  EXPECT_THAT(alt.selectors, testing::SizeIs(1));
  // Mouse buttons held down are no part of the code.
  EXPECT_EQ(Send(table, SEL_KEYPRESS, 's', STATE_LEFTBUTTON | STATE_RIGHTBUTTON), 1);
  EXPECT_THAT(bare.selectors, testing::SizeIs(1));
  EXPECT_EQ(Send(table, SEL_KEYPRESS, 'd', 0), 0);
}

TEST(AccelTable, AnswersOnlyForTheDirectionsItHasMessagesFor) {
  UiAccelTable table;
  Recorder first, second;
  table.addAccelerator(uiHotKey(KC_F5), &first, uiSelector(SEL_COMMAND, 1));
  table.addAccelerator(uiHotKey(KC_F5), &second, uiSelector(SEL_COMMAND, 2));  // replaces
  EXPECT_EQ(Send(table, SEL_KEYPRESS, KC_F5, 0), 1);
  EXPECT_EQ(Send(table, SEL_KEYRELEASE, KC_F5, 0), 0);
  EXPECT_THAT(first.selectors, testing::IsEmpty());
  EXPECT_THAT(second.selectors, testing::SizeIs(1));

  // An entry without a target leaves the key unhandled.
  table.addAccelerator(uiHotKey(KC_F6), nullptr, uiSelector(SEL_COMMAND, 1));
  EXPECT_EQ(Send(table, SEL_KEYPRESS, KC_F6, 0), 0);
  // Selector 0 stands for no message: the press goes unanswered although the entry exists.
  table.addAccelerator(uiHotKey(KC_F7), &first, 0, uiSelector(SEL_COMMAND, 7));
  EXPECT_EQ(Send(table, SEL_KEYPRESS, KC_F7, 0), 0);
  EXPECT_EQ(Send(table, SEL_KEYRELEASE, KC_F7, 0), 1);
  EXPECT_THAT(first.selectors, testing::ElementsAre(uiSelector(SEL_COMMAND, 7)));
  table.removeAccelerator(uiHotKey(KC_F7));
  EXPECT_EQ(Send(table, SEL_KEYRELEASE, KC_F7, 0), 0);
}

}  // namespace
