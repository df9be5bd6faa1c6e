/*
 * Exercises a single-line text field with simulated keys, mouse and commands, and checks its text,
 * selection, caret and pointer. The fixture's log is the target of every field and also answers
 * it: it refuses the text "no" when asked to verify, and it keeps the text of each confirmed edit
 * in commands. Add stacks fields in one shell and moves the focus to the newest, so adding a
 * second field also takes the focus from the first.
 */
#include "gui/lists/text_field.h"

#include <gmock/gmock.h>

#include "gui/lists/widget_support.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using support::MouseButton;
using testing::ElementsAre;
using testing::IsEmpty;

class TextField : public testing::Test {
 protected:
  TextField() {
    // A nonzero answer to SEL_VERIFY refuses the edit; any text but "no" gets 0. The text of a
    // command is stored as it arrives, in the order of the confirmations.
    log.answer = [this](const UiMessage& message) -> UiResult {
      if (message.type() == SEL_COMMAND) commands.push_back(uiTextFromData(message.data));
      return message.type() == SEL_VERIFY && uiTextFromData(message.data) == u"no";
    };
  }

  // Below the previous one, and with the focus.
  UiTextField& Add(uint32_t options = 0, const UiString& text = {}) {
    // The first field stands at y 10, the second at 40, the third at 70. With a height of 24 they
    // never overlap, so a click reaches the intended one.
    const int y = 10 + 30 * ui.shell()->numChildren();
    auto* field = new UiTextField(ui.shell(), 5, &log, 1, FRAME_SUNKEN | options, {10, y, 120, 24});
    field->setText(text);
    ui.Show();
    field->setFocus();
    ui.RunToIdle();
    return *field;
  }

  std::vector<UiString> commands;
  support::MessageLog log;
  support::TestUi ui;
};

TEST_F(TextField, KeysEditAtTheCaret) {
  UiTextField& field = Add();
  // Backspace leaves "Архив 1", and Home with Delete leaves "рхив 1". Two steps with Shift select
  // "рх", which the typed "m" replaces.
  ui.Type(u"Архив 12");
  ui.Press(Key::kBackspace);
  ui.Press(Key::kHome);
  ui.Press(Key::kDelete);
  ui.Press({Key::kLeftShift, Key::kRight});
  ui.Press({Key::kLeftShift, Key::kRight});
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  ui.Type(u"m");
  EXPECT_EQ(field.getText(), u"mив 1");

  ui.Press(Key::kInsert);
  // Insert has switched to overwriting. Behind the "m" stand four characters, "ив 1": the first
  // four letters replace them and the fifth is appended.
  ui.Type(u"acxvv");
  EXPECT_EQ(field.getText(), u"macxvv");
  ui.Wait(1700);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(TextField, FiltersJudgeTheWholeText) {
  const struct {
    uint32_t options;
    const char16_t* text;
    bool accepted;
  } cases[] = {
      {TEXTFIELD_INTEGER_INPUT, u" -12 ", true}, {TEXTFIELD_INTEGER_INPUT, u"+", true},
      {TEXTFIELD_INTEGER_INPUT, u"1 2", false},  {TEXTFIELD_INTEGER_INPUT, u"1.", false},
      {TEXTFIELD_REAL_INPUT, u"1.5e-3", true},   {TEXTFIELD_REAL_INPUT, u"e", true},
      {TEXTFIELD_REAL_INPUT, u"1.5.3", false},   {TEXTFIELD_REAL_INPUT, u"1e5x", false},
      {TEXTFIELD_LIMIT_LENGTH, u"12345", true},  {TEXTFIELD_LIMIT_LENGTH, u"123456", false},
      {TEXTFIELD_READ_ONLY, u"a", false},        {0, u"no", false},
  };
  UiTextField& field = Add();
  for (const auto& [options, text, accepted] : cases) {
    field.setFieldStyle(options);
    // Emptied first, so that each case is judged alone and a refused text shows as an empty field.
    field.setText({});
    // The cast is needed because the command's data is a pointer to non-const.
    log.command(&field, UiTextField::ID_INSERT_CHARS, const_cast<char16_t*>(text));
    EXPECT_EQ(field.getText(), accepted ? text : u"") << UiString(text);
  }
}

TEST_F(TextField, ALargeNumberStaysEditable) {
  UiTextField& field = Add(TEXTFIELD_INTEGER_INPUT);
  int32_t value = 123456;
  log.command(&field, ID_SETINTVALUE, &value);
  // The number must have been written as plain digits: with a space between groups, the integer
  // filter would refuse the next digit.
  ui.Press(Key::kEnd);
  ui.Type(u"7");
  log.command(&field, ID_GETINTVALUE, &value);
  EXPECT_EQ(value, 1234567);
}

TEST_F(TextField, AnEditIsConfirmedOnce) {
  UiTextField& on_enter = Add(TEXTFIELD_COMMAND_ON_ENTER);
  ui.Type(u"x");
  // The new field takes the focus from the first, which confirms on Enter alone, so its "x" is not
  // sent.
  Add();
  EXPECT_THAT(commands, IsEmpty());
  ui.Type(u"a");
  ui.Press(Key::kEnter);
  // Nothing was edited since the last Enter, so this one sends no second "a". Leaving with Tab
  // then confirms "ab".
  ui.Press(Key::kEnter);
  ui.Type(u"b");
  ui.Press(Key::kTab);
  EXPECT_THAT(commands, ElementsAre(u"a", u"ab"));
  // From the last field Tab goes round to the first and selects its text.
  EXPECT_TRUE(on_enter.hasFocus() && on_enter.hasSelection());
}

TEST_F(TextField, TheClipboardCarriesTextButNoPassword) {
  UiTextField& source = Add(0, u"диск");
  ui.Press({Key::kLeftControl, Key::kA});
  ui.Press({Key::kLeftControl, Key::kX});
  EXPECT_EQ(source.getText(), u"");
  UiTextField& password = Add(TEXTFIELD_PASSWORD);
  // Pasting puts the real text into the password field; it is only copying out of it that yields
  // dots.
  ui.Press({Key::kLeftShift, Key::kInsert});
  EXPECT_EQ(password.getText(), u"диск");

  ui.Press({Key::kLeftControl, Key::kA});
  ui.Press({Key::kLeftControl, Key::kC});
  ui.Screenshot("text_field_password");
  // The middle click pastes four dots and focuses the source, where Ctrl+V then adds four more:
  // eight in all.
  ui.Click(source, MouseButton::kMiddle);
  ui.Press({Key::kLeftControl, Key::kV});
  EXPECT_EQ(source.getText(), u"●●●●●●●●");
}

TEST_F(TextField, DraggingSelectsAndScrolls) {
  for (const uint32_t justify : {JUSTIFY_LEFT, JUSTIFY_RIGHT}) {
    UiTextField& field = Add(justify, u"Резервная копия системного раздела");
    ui.Press(Key::kEnd);
    // The text has to be scrolled already, or the drag would have nothing to scroll back to.
    ASSERT_FALSE(field.positionVisible(0));
    ui.MoveTo(field, {field.xOfPosition(30), 10});
    ui.ButtonDown();
    EXPECT_EQ(field.getAnchor(), 30);
    // The pointer now rests left of the field. With the button held, waiting alone must scroll the
    // text and carry the caret to position 0.
    ui.MoveTo(field, {-8, 10});
    ui.Wait(3000);
    ui.ButtonUp();
    EXPECT_EQ(field.getCursor(), 0);
    EXPECT_EQ(field.xOfPosition(0), field.contentArea().x);
    EXPECT_TRUE(field.positionSelected(30));
    EXPECT_FALSE(field.grabbed());
    EXPECT_TRUE(ui.ScreenIsUpToDate());
  }
}

// The I-beam stands over whatever can be edited; a read-only field that selects with clicks shows
// the arrow. The toggle command changes only the options.
TEST_F(TextField, ThePointerFollowsWhetherTheTextCanBeEdited) {
  struct Case {
    uint32_t options;
    bool editable;
    UiStockCursor expected;
  };
  const Case cases[] = {
      {0, true, CURSOR_TEXT},
      {0, false, CURSOR_ARROW},
      {TEXTFIELD_READ_ONLY, true, CURSOR_TEXT},
      {TEXTFIELD_NO_CLICK_SELECT, true, CURSOR_TEXT},
      {TEXTFIELD_READ_ONLY | TEXTFIELD_NO_CLICK_SELECT, true, CURSOR_TEXT},
      {TEXTFIELD_NO_CLICK_SELECT, false, CURSOR_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.options << " editable " << c.editable);
    UiTextField& field = Add(c.options);
    // Called after construction, this overrides the read-only option: the third case ends up
    // editable and gets the I-beam.
    field.setEditable(c.editable);
    EXPECT_EQ(field.isEditable(), c.editable);
    EXPECT_EQ(field.getDefaultCursor(), ui.app()->getDefaultCursor(c.expected));
    EXPECT_EQ(field.getDragCursor(), field.getDefaultCursor());
    field.handle(&log, uiSelector(SEL_COMMAND, UiTextField::ID_TOGGLE_EDITABLE), nullptr);
    EXPECT_EQ(field.isEditable(), !c.editable);
    EXPECT_EQ(field.getDefaultCursor(), ui.app()->getDefaultCursor(c.expected));
  }
}

}  // namespace
