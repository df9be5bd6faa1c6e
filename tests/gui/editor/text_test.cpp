/*
 * Drives the text editor through its methods, commands, keys and mouse, then checks its text,
 * caret, selection, scroll position and painted pixels. Most tests take a focused editor from the
 * fixture, whose message log is its target and can also answer its queries. Positions are
 * character offsets from 0, and the scroll position is zero or negative, going further below zero
 * as the view moves down or right. Input and layout are settled by running the interface to idle
 * before results that depend on them are read. Tests that loop over options or cases delete the
 * editor at the end of each round.
 */
#include "gui/editor/text.h"

#include <gmock/gmock.h>
#include <unicode/coll.h>

#include <random>

#include "gui/toolkit/font.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using testing::ElementsAre;

// `log` is declared before `ui` and so is destroyed after it: the editors hold a pointer to the
// log as their target. `editor` is the one made last, and a test may delete it before adding
// another.
class Text : public testing::Test {
 protected:
  // Every editor gets the same rectangle, so one added without deleting its predecessor lies in
  // the same place and takes the focus. setText leaves the caret at the end of the text.
  UiText& Add(uint32_t options = 0, const UiString& text = {}) {
    editor = new UiText(ui.shell(), &log, 1, options, {10, 10, 300, 200});
    editor->setText(text);
    ui.Show();
    editor->setFocus();
    ui.RunToIdle();
    // Throws away the messages of the setup, so that a test sees just those it causes.
    log.Take();
    return *editor;
  }

  support::MessageLog log;
  support::TestUi ui;
  UiText* editor = nullptr;
};

TEST_F(Text, RandomEditsKeepTheTextAndItsRows) {
  // Each edit re-measures only the rows around it, and keeps only the rows in view; a second
  // editor, scrolled to the same place, measures everything anew. Both must look the same.
  for (const uint32_t options : {0u, TEXT_WORDWRAP}) {
    // The widest row is not measured again after edits: without a horizontal bar, that does not
    // show.
    const uint32_t style = options | HSCROLLBAR_NEVER;
    // Both editors have the same size and style, and lie one above the other without overlapping
    // (10 + 130 < 150), so their pixels can be compared row by row.
    UiText& text = *new UiText(ui.shell(), nullptr, 1, style, {10, 10, 300, 130});
    UiText& fresh = *new UiText(ui.shell(), nullptr, 2, style, {10, 150, 300, 130});
    ui.Show();
    // With the focus in one of them, a caret could make the two pictures differ.
    ui.shell()->killFocus();
    // Past the end of a short text, the rows in view are no rows.
    text.replaceText(0, 0, u"\n");
    std::u16string model = u"\n";
    // An insertion at the caret pushes the caret behind it, here from row 0 to row 1.
    ASSERT_EQ(text.getCursorRow(), 1);
    // The seed is fixed, so a step number printed by a failure leads to the same edit on the next
    // run.
    std::mt19937 random(7);
    const std::u16string pieces[] = {u"a",      u"\n",
                                     u"слово ", u"\t",
                                     u"",       u"длинная строка\nещё",
                                     u" ",      u"оченьдлинноесловобезпробеловкотороененавлезает"};
    for (int step = 0; step < 600; ++step) {
      if (step % 3 == 0) {
        // Picks any scroll offset from 0 down to minus the content height, so rows are often cut
        // by the window's edge.
        text.setPosition(0, -static_cast<int>(random() % (text.getContentHeight() + 1)));
      }
      if (step % 7 == 0) text.setCursorPos(random() % (model.size() + 1));
      const int pos = random() % (model.size() + 1);
      // Replaces at most 5 characters and never reaches past the end: with 10 characters and pos
      // 8, the first remainder gives 0 to 2, and the second leaves that as it is.
      const int m = random() % (model.size() - pos + 1) % 6;
      const std::u16string& piece = pieces[random() % std::size(pieces)];
      EXPECT_EQ(text.replaceText(pos, m, piece), static_cast<int>(piece.size()));
      model.replace(pos, m, piece);
      ASSERT_EQ(text.getText(), UiString(model)) << step;
      // Setting the whole text discards what `fresh` had measured, which makes it the reference
      // for the incremental result.
      fresh.setText(model);
      const int rows = fresh.getNumRows();
      ASSERT_EQ(text.getNumRows(), rows) << options << " " << step;
      if (!options) {
        // Without word wrap a row is a line, so the model's newlines give the number independently
        // of both editors.
        ASSERT_EQ(rows, std::ranges::count(model, u'\n') + 1);
      }
      ASSERT_EQ(text.getContentHeight(), fresh.getContentHeight()) << step;
      fresh.setCursorPos(text.getCursorPos());
      ASSERT_EQ(text.getCursorRow(), fresh.getCursorRow()) << options << " " << step;
      if (!options) {
        ASSERT_EQ(text.getCursorRow(),
                  std::count(model.begin(), model.begin() + text.getCursorPos(), u'\n'));
      }
      // The edit and the caret may still have scrolling and layout pending; the position is copied
      // once that has settled, or the views would show different rows.
      ui.RunToIdle();
      fresh.setPosition(text.getPosition().x, text.getPosition().y);
      ASSERT_EQ(fresh.getPosition(), text.getPosition()) << step;
      ASSERT_EQ(text.getTopLine(), fresh.getTopLine()) << step;
      if (step % 2 != 0) continue;
      ui.RunToIdle();
      const platform::Picture screen = ui.Capture();
      const UiPoint a = text.translateToRoot({});
      const UiPoint b = fresh.translateToRoot({});
      // Gives the first pixel of the editor's row `y` within the whole screen: for a corner at
      // (10, 10) and y = 3 that is index 13 * width + 10.
      const auto row = [&](UiPoint corner, int y) {
        return screen.pixels.begin() + (corner.y + y) * screen.width + corner.x;
      };
      for (int y = 0; y < text.getHeight(); ++y) {
        ASSERT_TRUE(std::equal(row(a, y), row(a, y) + text.getWidth(), row(b, y)))
            << options << " " << step << " row " << y;
      }
    }
    // Makes sure the word wrap round did wrap something; otherwise it would have repeated the
    // plain one.
    if (options) {
      EXPECT_GT(fresh.getNumRows(), std::ranges::count(model, u'\n') + 1);
    }
    delete &fresh;
    delete &text;
  }
  UiText& text = Add();
  // Position getLength() is valid for inserting, but there is no character there to replace, so a
  // count of 1 goes out of range.
  EXPECT_DEATH(text.replaceText(text.getLength(), 1, u"x"),
               "UiText::replaceText: bad argument range");
}

TEST_F(Text, RepaintsWhatEditsAndScrollsUncover) {
  for (const uint32_t options : {0u, TEXT_WORDWRAP}) {
    std::u16string lines;
    // Row lengths differ from line to line, so that a row painted at the wrong place does not look
    // like its neighbour.
    for (int line = 0; line < 40; ++line)
      lines += u"строка номер " + std::u16string(line % 7, u'ж') + u"\n";
    UiText& text = Add(options, lines);
    text.setSelection(20, 30);
    // The screen is checked after each single edit, while a selection made beforehand is part of
    // what has to be painted.
    const auto edit = [&](int pos, int m, const UiString& piece) {
      text.replaceText(pos, m, piece);
      return ui.ScreenIsUpToDate();
    };
    EXPECT_TRUE(edit(0, 0, u"x"));
    EXPECT_TRUE(edit(5, 3, u""));
    EXPECT_TRUE(edit(3, 0, u"\nновая\n"));
    EXPECT_TRUE(edit(40, 20, u"слово слово слово слово слово слово слово слово слово слово"));
    // From here row 10 is the first in view: the edit in row 12 falls inside the view and the one
    // in row 3 above it.
    text.setTopLine(text.nextRow(0, 10));
    EXPECT_TRUE(ui.ScreenIsUpToDate());
    EXPECT_TRUE(edit(text.nextRow(0, 12) + 2, 0, u"abc"));
    EXPECT_TRUE(edit(text.nextRow(0, 3), 2, u"q\n"));
    // Adding to the negative position scrolls back up, by 70 pixels, while -20 moves the text
    // sideways in the same step.
    text.setPosition(-20, text.getPosition().y + 5 * 14);
    EXPECT_TRUE(ui.ScreenIsUpToDate());
    text.makePositionVisible(text.getLength());
    EXPECT_TRUE(ui.ScreenIsUpToDate());
    // Shortens the text while its end is in view.
    EXPECT_TRUE(edit(text.getLength() - 3, 3, u""));
    delete editor;
  }
}

TEST_F(Text, ScrollingPixelByPixelPaintsAsAFullRepaint) {
  std::u16string lines;
  // Row n carries n extra letters, so the rows further down are long enough to be scrolled
  // sideways.
  for (int line = 0; line < 40; ++line) lines += u"ж строка " + std::u16string(line, u'ю') + u"\n";
  UiText& text = Add(0, lines);
  const int h = text.getFont()->getFontHeight();
  text.setCursorPos(text.nextRow(0, 10) + 1);
  ui.RunToIdle();
  ASSERT_TRUE(text.isCreated() && text.hasFocus());
  // The caret's row crosses the top margin, then the bottom one, one pixel at a time.
  for (int y = 8 * h; y <= 11 * h; ++y) {
    text.setPosition(0, -y);
    ASSERT_TRUE(ui.ScreenIsUpToDate()) << y;
  }
  const int bottom = 10 * h - text.getHeight() + 2 * h;
  for (int y = bottom; y >= bottom - 3 * h; --y) {
    text.setPosition(0, -y);
    ASSERT_TRUE(ui.ScreenIsUpToDate()) << y;
  }
  // And sideways across the left margin, on a long row.
  text.setCursorPos(text.nextRow(0, 30) + 3);
  // Brings row 30, where the caret now is, into view before the sideways steps; a caret outside
  // the view would test nothing.
  text.setTopLine(text.nextRow(0, 25));
  for (int x = 0; x <= 40; x += 3) {
    text.setPosition(-x, text.getPosition().y);
    ASSERT_TRUE(ui.ScreenIsUpToDate()) << x;
  }
  ui.Screenshot("editor-scrolled");
}

TEST_F(Text, KeepsTheViewOnItsTextWhenRowsChangeAboveIt) {
  for (const uint32_t options : {0u, TEXT_WORDWRAP}) {
    std::u16string lines;
    for (int line = 0; line < 60; ++line) {
      // Between 0 and 32 extra letters, so under word wrap lines take differing numbers of rows
      // and row numbers are not line numbers.
      lines += u"строка " + std::u16string(line % 9 * 4, u'ж') + u" конец\n";
    }
    UiText& text = Add(options, lines);
    const int h = text.getFont()->getFontHeight();
    text.setTopLine(text.nextRow(0, 20));
    // Leaves row 20 cut off by 5 pixels, so that a view snapped to whole rows would be noticed.
    text.setPosition(0, text.getPosition().y - 5);
    text.setCursorPos(text.nextRow(0, 22) + 2);
    ASSERT_TRUE(ui.ScreenIsUpToDate());
    // Where the caret is on the screen, and what the view shows, stay.
    const auto view = [&] {
      const int caret = text.getYOfPos(text.getCursorPos()) + text.getPosition().y;
      const int top = text.getTopLine();
      return std::pair(caret, text.getText().mid(top, 40));
    };
    // `m` is the number of characters replaced. The row is looked up when the edit is made, so it
    // counts in the text as the earlier edits left it.
    struct Edit {
      int row;  // at its start
      int m;
      std::u16string text;
    };
    const Edit edits[] = {
        {3, 0, u"вставка\nещё\n"},         // rows gained wholly above
        {2, 30, u""},                      // and lost
        {5, 0, std::u16string(90, u'ы')},  // a row that wraps, or gets long
        {19, 40, u"x\n"},                  // from above into the view
        {21, 0, u"видно\n"},               // inside the view
        {1, 200, u""},
    };
    for (const Edit& edit : edits) {
      const auto before = view();
      const int pos = text.nextRow(0, edit.row);
      text.replaceText(pos, edit.m, edit.text);
      EXPECT_TRUE(ui.ScreenIsUpToDate()) << options << " " << edit.row;
      // An edit wholly above the view must change neither value. The one from row 19 replaces text
      // that the view shows, so there just the caret's height can stay; the one inside the view
      // may move the caret too.
      if (edit.row < 19) {
        EXPECT_EQ(view(), before) << options << " " << edit.row;
      } else if (edit.row == 19) {
        EXPECT_EQ(view().first, before.first) << options;
      }
      // The view may move by whole rows only. The remainder keeps the sign of the position: with
      // rows of 14 pixels, -285 % 14 is -5, as is -5 % 14.
      EXPECT_EQ(text.getPosition().y % h, -5 % h) << options << " " << edit.row;
    }
    delete editor;
  }
}

TEST_F(Text, RepaintsWhatASelectionChangeTouches) {
  for (const uint32_t options : {0u, TEXT_WORDWRAP}) {
    std::u16string lines;
    for (int line = 0; line < 30; ++line) {
      lines += u"слово\tещё " + std::u16string(line % 5 * 7, u'ш') + u" и конец\n";
    }
    UiText& text = Add(options, lines);
    text.setPosition(-6, -40);
    std::mt19937 random(5);
    for (int step = 0; step < 40; ++step) {
      if (step % 5 == 0) text.setAnchorPos(random() % text.getLength());
      // Odd steps end within 4 characters of the anchor, on either side, which gives tiny or empty
      // selections and can ask for a place just outside the text. Even steps jump anywhere, so
      // that large stretches gain or lose their mark at once.
      const int pos = step % 2 ? text.getAnchorPos() + static_cast<int>(random() % 9) - 4
                               : static_cast<int>(random() % text.getLength());
      text.extendSelection(pos, UiText::SELECT_CHARS);
      ASSERT_TRUE(ui.ScreenIsUpToDate()) << options << " " << step;
    }
    // The rows in view reach one row past the window's bottom edge.
    const int h = text.getFont()->getFontHeight();
    // Rounds the height up to whole rows and adds one: 196 pixels with rows of 14 give (196 + 27)
    // / 14 = 15, that is 14 rows and one more.
    const int rows = (text.getHeight() - text.getMargins().vertical() + 2 * h - 1) / h;
    EXPECT_EQ(text.getBottomLine(), text.nextRow(text.getTopLine(), rows - 1));
    delete editor;
  }
}

TEST_F(Text, ComesBackFromAStream) {
  // The application is the stream's container: what refers to it is written as a reference.
  UiText& text = Add(TEXT_WORDWRAP, u"первая строка\nвторая\tстрока\n");
  // The log is not part of the application, so it is taken off the editor before the editor is
  // saved.
  text.setTarget(nullptr);
  text.insertText(3, u"ВСТАВКА ");  // the gap now lies inside the text
  text.setMarginLeft(7);
  text.setTabColumns(4);
  text.setWrapColumns(30);
  text.setSelTextColor(uiRgb(1, 2, 3));
  text.setHelpText(u"справка");
  text.setTipText(u"подсказка");
  text.setHiliteMatchTime(250000);
  UiMemoryStream stream(ui.app());
  stream.open(STREAM_SAVE);
  stream.save(&text);
  // The bytes are kept, as they are loaded three times: whole, and cut at two places.
  const std::vector<uint8_t> bytes = stream.takeBuffer();
  ASSERT_TRUE(stream.close());
  const UiString saved = text.getText();

  stream.openForLoading(bytes);
  // The loaded object belongs to the caller. A null from the cast, for an object of another type,
  // is caught by the assertion below.
  const std::unique_ptr<UiText> loaded(dynamic_cast<UiText*>(stream.loadObject()));
  ASSERT_TRUE(stream.close() && loaded);
  EXPECT_EQ(loaded->getText(), saved);
  EXPECT_EQ(loaded->getMargins(), (UiPadding{7, 3, 2, 2}));
  EXPECT_EQ(loaded->getTabColumns(), 4);
  EXPECT_EQ(loaded->getWrapColumns(), 30);
  EXPECT_EQ(loaded->getHelpText(), u"справка");
  EXPECT_EQ(loaded->getTipText(), u"подсказка");
  EXPECT_EQ(loaded->getTextStyle(), TEXT_WORDWRAP);
  ASSERT_TRUE(loaded->getFont());
  EXPECT_EQ(loaded->getFont()->getFontDesc(), text.getFont()->getFontDesc());
  UiColor color = 0;
  // The colour is read the way a bound control would read it: asked for an update, the editor
  // sends ID_SETVALUE back to the sender, here the log, with the colour in the message.
  log.answer = [&](const UiMessage& message) -> UiResult {
    if (message.type() == SEL_COMMAND && message.id() == ID_SETVALUE) {
      color = static_cast<UiColor>(message.integer());
    }
    return 1;
  };
  loaded->handle(&log, uiSelector(SEL_UPDATE, UiText::ID_SELTEXT_COLOR));
  EXPECT_EQ(color, uiRgb(1, 2, 3));
  // The copy edits like the original: its gap lies after the text.
  loaded->insertText(0, u"x");
  EXPECT_EQ(loaded->getText(), u"x" + saved);
  // The last character is the newline ending the second line, so both sides must give the start of
  // that line, also after the insertion has shifted everything by one.
  EXPECT_EQ(loaded->lineStart(loaded->getLength() - 1), loaded->nextLine(0, 1));

  // A stream cut short anywhere is reported and gives no editor that claims to be whole.
  for (const size_t cut : {bytes.size() - 1, bytes.size() / 2}) {
    stream.openForLoading(std::span(bytes).first(cut));
    // Whatever loadObject() returns is held just to be freed; the verdict on the stream comes from
    // close().
    const std::unique_ptr<UiObject> partial(stream.loadObject());
    EXPECT_FALSE(stream.close()) << cut;
  }
}

TEST_F(Text, LimitsTheLengthAlsoBeforeTheEnd) {
  UiText& text = Add(0, u"12345678");
  text.limit_length = true;
  text.max_length = 10;
  // Eight characters of ten are taken, so two of the five fit, and the return value is the number
  // really inserted.
  EXPECT_EQ(text.insertText(8, u"abcde"), 2);
  EXPECT_EQ(text.getText(), u"12345678ab");
  int reported = 0;
  log.answer = [&](const UiMessage& message) -> UiResult {
    if (message.type() == SEL_REPLACED) reported = message.as<UiTextChange>().inserted;
    return 0;
  };
  // The text is full, so nothing goes in and nothing at the end is pushed out to make room. The
  // message asked for by `true` still carries 3, the length of the piece offered.
  EXPECT_EQ(text.insertText(3, u"xyz", true), 0);
  EXPECT_EQ(text.getText(), u"12345678ab");
  EXPECT_EQ(reported, 3);
}

TEST_F(Text, MovesItsMarksWithAReplacement) {
  UiText& text = Add(0, u"0123456789ab");
  text.setAnchorPos(4);
  text.setCursorPos(9);
  // Selects from the anchor at 4 to 9. Moving the anchor afterwards leaves that selection as it
  // is, so the three marks can be followed separately.
  text.extendSelection(9);
  text.setAnchorPos(7);
  // Two characters become three. The start at 4 lies before them and stays, the end at 9 lies
  // behind and moves to 10, and the anchor at 7 lay among them and goes to the end of the new
  // piece, 6 + 3 = 9.
  text.replaceText(6, 2, u"xyz");
  EXPECT_EQ(text.getSelStartPos(), 4);
  EXPECT_EQ(text.getSelEndPos(), 10);
  EXPECT_EQ(text.getAnchorPos(), 9);

  text.setText(UiString(std::u16string(100, u'я')));
  EXPECT_EQ(text.getCursorPos(), 100);
  EXPECT_EQ(text.getSelEndPos(), 0);
  // No notification was asked for in these calls, so the target hears nothing of the changes.
  EXPECT_TRUE(log.Take({SEL_CHANGED, SEL_REPLACED}).empty());

  text.insertText(50, u"ab");  // the gap now lies inside the text
  UiString part = u"x";
  text.extractText(part, 48, 5);
  EXPECT_EQ(part, u"xяяabя");
  text.extractText(part, 0, 0);
  EXPECT_TRUE(part.empty());
  EXPECT_DEATH(text.setFont(nullptr), "UiText::setFont: NULL font specified");
  EXPECT_DEATH(text.command(&text, ID_GETSTRINGVALUE), "UiText::onCmdGetStringValue: NULL pointer");
  UiString value = u"новый";
  text.command(&text, ID_SETSTRINGVALUE, &value);
  EXPECT_EQ(text.getText(), u"новый");
}

TEST_F(Text, FindsWordsBracketsAndText) {
  UiText& text = Add(0, u"abc def (x [y] z)\nМой Диск");
  // Moving by words is not symmetric: to the right it stops at the next word's start (4), to the
  // left at the previous word's end (3).
  EXPECT_EQ(text.wordRight(0), 4);
  EXPECT_EQ(text.wordLeft(7), 3);
  EXPECT_EQ(text.wordStart(5), 4);
  EXPECT_EQ(text.wordEnd(5), 7);
  // The same function looks forward from an opening bracket and backward from a closing one,
  // passing over the inner "[y]". A character that is no bracket gives -1.
  EXPECT_EQ(text.findMatching(8, 0, text.getLength(), u'(', 1), 16);
  EXPECT_EQ(text.findMatching(16, 0, text.getLength(), u')', 1), 8);
  EXPECT_EQ(text.findMatching(3, 0, text.getLength(), u' ', 1), -1);
  EXPECT_EQ(text.lineStart(20), 18);
  EXPECT_EQ(text.lineEnd(2), 17);
  EXPECT_EQ(text.nextLine(0), 18);
  // One past the end is accepted as the limit, and the last line counts although no newline ends
  // it.
  EXPECT_EQ(text.countLines(0, text.getLength() + 1), 2);
  // The word iterator reads the text as it is after an edit, not as it was.
  text.insertText(0, u"длинное ");
  EXPECT_EQ(text.wordRight(0), 8);
  EXPECT_EQ(text.wordEnd(8), 11);
  text.removeText(0, 8);

  // The collator belongs to the application, and other code may sort with it. A search that
  // ignores letter case has to leave its strength as it was.
  icu::Collator* collator = ui.app()->getCollator();
  const auto strength = collator->getStrength();
  EXPECT_EQ(text.findText(u"диск", 0), -1);
  EXPECT_EQ(text.findText(u"диск", 0, TEXT_SEARCH_IGNORE_CASE), 22);
  EXPECT_EQ(text.findText(u"def", 5), -1);
  EXPECT_EQ(collator->getStrength(), strength);
}

TEST_F(Text, SearchesByCollationElements) {
  // Plain text: the skips never pass over a match.
  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    std::u16string model;
    // With so few letters, matches and near misses are frequent. The text may be empty, while the
    // pattern has 1 to 3 characters.
    for (int i = random() % 40; i > 0; --i) model += u"ab c"[random() % 4];
    std::u16string pattern;
    for (int i = 1 + random() % 3; i > 0; --i) pattern += u"abc"[random() % 3];
    UiText& text = Add(0, model);
    // The start may equal the length, where no pattern fits and the answer has to be -1.
    const int start = random() % (model.size() + 1);
    const size_t expected = model.find(pattern, start);
    ASSERT_EQ(text.findText(pattern, start),
              expected == std::u16string::npos ? -1 : static_cast<int>(expected))
        << round;
    delete editor;
  }
  // Ignorable elements inside the text do not hide a match; an accent is an element of its own.
  struct Case {
    std::u16string text, pattern;
    uint32_t flags;
    int found;
  };
  // An element may cover no character, one or several. The soft hyphen has none of its own, so
  // "ab" is found across it; a composed é equals e and its accent; ß counts as two, so "SS" is
  // found at 4. A base letter is found without its accent, but a pattern with an accent needs one
  // in the text.
  const Case cases[] = {
      {u"xe\u0301x", u"e", 0, 1},
      {u"xa\u00ADb", u"ab", 0, 1},
      {u"x\u00E9", u"e\u0301", 0, 1},
      {u"xé", u"E", 0, -1},
      {u"xé", u"E", TEXT_SEARCH_IGNORE_CASE, 1},
      {u"straße", u"SS", TEXT_SEARCH_IGNORE_CASE, 4},
      {u"ab", u"b\u0301", 0, -1},
  };
  for (const Case& c : cases) {
    UiText& text = Add(0, c.text);
    EXPECT_EQ(text.findText(c.pattern, 0, c.flags), c.found) << UiString(c.pattern);
    delete editor;
  }
}

TEST_F(Text, ReindentsLines) {
  UiText& text = Add(0, u"\ta\n  \nb");
  // The tab's 8 columns and 4 more make 12, written as one tab and four spaces, and the line of
  // blanks becomes empty. The result is the length of the new text: 6 + 1 + 1 + 5 = 13.
  EXPECT_EQ(text.shiftText(0, text.getLength(), 4), 13);
  EXPECT_EQ(text.getText(), u"\t    a\n\n    b");
  UiText& spaces = Add(TEXT_NO_TABS, u"\ta\n  \n");
  // The same 12 columns, all in spaces, since the option forbids tabs.
  spaces.shiftText(0, spaces.getLength(), 4);
  EXPECT_EQ(spaces.getText(), u"            a\n\n");
}

TEST_F(Text, SelectsAndEditsFromTheKeyboard) {
  UiText& text = Add(0, u"0123456789");
  text.setCursorPos(3);
  text.setAnchorPos(3);
  ui.Press({Key::kLeftShift, Key::kRight});
  ui.Press({Key::kLeftShift, Key::kRight});
  EXPECT_EQ(text.getSelStartPos(), 3);
  EXPECT_EQ(text.getSelEndPos(), 5);
  EXPECT_EQ(text.getAnchorPos(), 3);
  // Without Shift an arrow drops the selection, moves one step from the caret at 5, and takes the
  // anchor along.
  ui.Press(Key::kLeft);
  EXPECT_EQ(text.getCursorPos(), 4);
  EXPECT_EQ(text.getAnchorPos(), 4);
  EXPECT_FALSE(text.hasSelection());

  text.setSelection(2, 3);
  text.setCursorPos(3);
  ui.Type(u"ы");  // the caret lies in the selection, which the letter replaces
  EXPECT_EQ(text.getText(), u"01ы56789");
  // Plain Tab may serve to move the focus, so the chord with Control is the one pressed to put a
  // tab into the text.
  ui.Press({Key::kLeftControl, Key::kTab});
  EXPECT_EQ(text.getText(), u"01ы\t56789");
  ui.Press(Key::kBackspace);
  ui.Press(Key::kEnter);
  EXPECT_EQ(text.getText(), u"01ы\n56789");
  EXPECT_EQ(text.getCursorRow(), 1);
  EXPECT_TRUE(text.isModified());
  ui.Press(Key::kUp);
  EXPECT_EQ(text.getCursorPos(), 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(Text, CutsAndPastesThroughTheClipboard) {
  UiText& text = Add(0, u"один два три");
  text.setSelection(5, 4);
  ui.Press({Key::kLeftControl, Key::kX});
  EXPECT_EQ(text.getText(), u"один три");
  // The caret goes behind the last letter, so the cut piece comes back at another place and a
  // paste that did nothing would show.
  ui.Press(Key::kEnd);
  ui.Press({Key::kLeftControl, Key::kV});
  EXPECT_EQ(text.getText(), u"один тридва ");
  // The clipboard still holds the piece, so an unchanged text can only come from the editor
  // refusing it.
  text.setEditable(false);
  ui.Press({Key::kLeftControl, Key::kV});
  EXPECT_EQ(text.getText(), u"один тридва ");
}

TEST_F(Text, WrapsWordsAtTheWidth) {
  UiText& text = Add(TEXT_WORDWRAP, u"первое второе третье четвёртое пятое шестое седьмое");
  EXPECT_GT(text.getNumRows(), 1);
  for (int row = 0, pos = 0; row < text.getNumRows(); ++row) {
    const int end = text.rowEnd(pos);
    EXPECT_LE(text.getXOfPos(end), 300) << row;
    pos = text.nextRow(pos, 1);
  }
  // A click right of the last letter of the first row gives that row's end.
  const int end = text.rowEnd(0);
  EXPECT_EQ(text.getPosAt(299, 5), end);
  // One pixel to the right of the character's left edge is still its left half, so the caret goes
  // before it, to 3 and not 4.
  ui.Click(*editor, {text.getXOfPos(3) + 1, 5});
  EXPECT_EQ(text.getCursorPos(), 3);
  text.setSelection(2, 20);
  ui.RunToIdle();
  ui.Screenshot("text_wrapped");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(Text, KeepsIndentationAndOverstrikesAroundTabs) {
  UiText& text = Add(TEXT_AUTOINDENT, u"  первая");
  text.setCursorPos(text.getLength());
  // Enter copies the leading blanks of the line it ends, so the x lands below the first letter.
  ui.Press(Key::kEnter);
  ui.Type(u"x");
  EXPECT_EQ(text.getText(), u"  первая\n  x");

  UiText& strike = Add(TEXT_OVERSTRIKE, u"\tab");
  strike.setCursorPos(0);
  // Overstriking the tab would pull everything behind it to the left, so the letter is inserted
  // before it. On an ordinary letter, as with q below, it replaces.
  ui.Type(u"z");
  EXPECT_EQ(strike.getText(), u"z\tab");  // the tab spans more columns than the letter
  strike.setCursorPos(2);
  ui.Type(u"q");
  EXPECT_EQ(strike.getText(), u"z\tqb");
}

TEST_F(Text, RunsItsSelectionAndCaseCommands) {
  UiText& text = Add(0, u"f(a, [b]) и ещё");
  text.setCursorPos(7);
  // From the caret at 7 the nearest enclosing pair is taken, brackets included: "[b]" is 5 to 8,
  // and the parentheses around it 1 to 9.
  text.command(&text, UiText::ID_SELECT_BRACKET);
  EXPECT_EQ(text.getSelStartPos(), 5);
  EXPECT_EQ(text.getSelEndPos(), 8);
  text.command(&text, UiText::ID_SELECT_PAREN);
  EXPECT_EQ(text.getSelStartPos(), 1);
  EXPECT_EQ(text.getSelEndPos(), 9);
  text.setCursorPos(9);
  // The caret stands behind the closing parenthesis at 8 and goes behind the opening one at 1,
  // hence 2.
  text.command(&text, UiText::ID_GOTO_MATCHING);
  EXPECT_EQ(text.getCursorPos(), 2);
  text.setSelection(10, 5);
  text.command(&text, UiText::ID_UPPER_CASE);
  EXPECT_EQ(text.getText(), u"f(a, [b]) И ЕЩЁ");
  text.setCursorPos(0);
  // With nothing selected the caret's line is shifted, by one column; all later positions in this
  // test are therefore one higher.
  text.command(&text, UiText::ID_SHIFT_RIGHT);
  EXPECT_EQ(text.getText(), u" f(a, [b]) И ЕЩЁ");

  ui.MoveTo(*editor, {text.getXOfPos(11) + 2, 5});
  ui.Click(*editor, {text.getXOfPos(11) + 2, 5});
  ui.Click(*editor, {text.getXOfPos(11) + 2, 5});
  EXPECT_EQ(text.getSelStartPos(), 11);  // the word, by a double click
  EXPECT_EQ(text.getSelEndPos(), 12);
}

TEST_F(Text, PagesByTheViewport) {
  std::u16string lines;
  for (int i = 0; i < 100; ++i) lines += u"строка\n";
  UiText& text = Add(0, lines);
  text.setCursorPos(0);
  ui.RunToIdle();
  ui.Press(Key::kPageDown);
  // How many rows make a page depends on the font, so the test sets bounds instead of an exact
  // row.
  EXPECT_GT(text.getCursorRow(), 5);
  EXPECT_LT(text.getPosition().y, 0);
  EXPECT_TRUE(text.isPosVisible(text.getCursorPos()));
  ui.Press({Key::kLeftControl, Key::kHome});
  EXPECT_EQ(text.getCursorPos(), 0);
  EXPECT_EQ(text.getPosition().y, 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(Text, AnswersTheEditingKeys) {
  struct Case {
    int caret;
    std::initializer_list<Key> chord;
    std::u16string after;
    int caret_after;
  };
  // Each case starts from the same 12 characters. With Control the keys delete by words, with
  // Shift they delete to the end or the start of the line.
  const Case cases[] = {
      {5, {Key::kLeftControl, Key::kDelete}, u"один три", 5},  // up to the next word's start
      {5, {Key::kLeftShift, Key::kDelete}, u"один ", 5},
      {8, {Key::kLeftControl, Key::kBackspace}, u"один три", 4},  // back to the last word's end
      {8, {Key::kLeftShift, Key::kBackspace}, u" три", 0},
      {5, {Key::kDelete}, u"один ва три", 5},
      {5, {Key::kBackspace}, u"одиндва три", 4},
      {12, {Key::kDelete}, u"один два три", 12},  // nothing to delete: a beep
      {0, {Key::kBackspace}, u"один два три", 0},
  };
  for (const Case& c : cases) {
    UiText& text = Add(0, u"один два три");
    text.setCursorPos(c.caret);
    ui.Press(c.chord);
    EXPECT_EQ(text.getText(), UiString(c.after)) << c.caret;
    EXPECT_EQ(text.getCursorPos(), c.caret_after) << c.caret;
    delete editor;
  }

  // Read-only, the editing keys change nothing.
  UiText& fixed = Add(TEXT_READONLY, u"один два");
  fixed.setSelection(0, 4);
  // Fills the clipboard first, or the two paste chords below would have nothing to insert and
  // prove nothing.
  fixed.command(&fixed, UiText::ID_COPY_SEL);
  fixed.setCursorPos(2);
  const std::initializer_list<Key> chords[] = {{Key::kA},
                                               {Key::kEnter},
                                               {Key::kTab},
                                               {Key::kBackspace},
                                               {Key::kDelete},
                                               {Key::kLeftControl, Key::kX},
                                               {Key::kLeftControl, Key::kV},
                                               {Key::kLeftShift, Key::kInsert}};
  for (const auto& chord : chords) {
    ui.Press(chord);
    EXPECT_EQ(fixed.getText(), u"один два");
  }
  delete editor;

  // A letter typed while a selection lies elsewhere only takes the selection's mark away.
  UiText& text = Add(0, u"один два");
  text.setSelection(5, 3);
  // The caret is outside the selection from 5 to 8, so the letter goes in at 1 and the selected
  // word is not replaced.
  text.setCursorPos(1);
  ui.Type(u"ы");
  EXPECT_EQ(text.getText(), u"оыдин два");
  EXPECT_FALSE(text.hasSelection());
}

TEST_F(Text, SelectsByCommandsAndAnswersItsQueries) {
  UiText& text = Add(0, u"первая\nвторая\nтретья");
  text.setCursorPos(9);
  text.command(&text, UiText::ID_SELECT_ALL);  // the caret stays
  EXPECT_EQ(text.getSelStartPos(), 0);
  EXPECT_EQ(text.getSelEndPos(), text.getLength());
  EXPECT_EQ(text.getCursorPos(), 9);
  text.killSelection();
  text.selectAll();  // the caret goes to the end
  EXPECT_EQ(text.getCursorPos(), text.getLength());

  // The row asked of the sender counts from 1; the update answers in the same terms.
  log.answer = [](const UiMessage& message) -> UiResult {
    if (message.type() != SEL_COMMAND || message.id() != ID_GETINTVALUE) return 0;
    *static_cast<int32_t*>(message.data) = 1;
    return 1;
  };
  // The caret was at the end of the third line, in column 6, and keeps that column in the first
  // row, hence the length of "первая".
  log.command(&text, UiText::ID_CURSOR_ROW);
  EXPECT_EQ(text.getCursorRow(), 0);
  EXPECT_EQ(text.getCursorPos(), std::u16string_view(u"первая").size());
  text.killSelection();
  text.setCursorPos(text.nextLine(0, 2));
  using Answer = std::pair<UiMessageId, int32_t>;
  std::vector<Answer> seen;
  // Records what the editor sends back during an update. Only ID_SETINTVALUE has its pointer read;
  // the other answers are noted with 0.
  log.answer = [&](const UiMessage& message) -> UiResult {
    if (message.type() != SEL_COMMAND) return 0;
    seen.emplace_back(message.id(),
                      message.id() == ID_SETINTVALUE ? *static_cast<int32_t*>(message.data) : 0);
    return 1;
  };
  const auto answers = [&](UiMessageId id) {
    seen.clear();
    text.handle(&log, uiSelector(SEL_UPDATE, id));
    return seen;
  };
  EXPECT_THAT(answers(UiText::ID_CURSOR_ROW), ElementsAre(Answer{ID_SETINTVALUE, 3}));
  EXPECT_THAT(answers(UiText::ID_CUT_SEL), ElementsAre(Answer{ID_DISABLE, 0}));
  text.setSelection(0, 3);
  EXPECT_THAT(answers(UiText::ID_CUT_SEL), ElementsAre(Answer{ID_ENABLE, 0}));
  // ElementsAre fixes the order as well: shown, enabled, then unchecked.
  EXPECT_THAT(answers(UiText::ID_TOGGLE_OVERSTRIKE),
              ElementsAre(Answer{ID_SHOW, 0}, Answer{ID_ENABLE, 0}, Answer{ID_UNCHECK, 0}));
  delete editor;

  // Without selections, Shift and an arrow only move the caret.
  UiText& plain = Add(TEXT_NO_SELECT, u"0123456789");
  plain.setCursorPos(3);
  ui.Press({Key::kLeftShift, Key::kRight});
  ui.Press({Key::kLeftShift, Key::kRight});
  EXPECT_EQ(plain.getCursorPos(), 5);
  EXPECT_FALSE(plain.hasSelection());
  EXPECT_EQ(plain.getSelEndPos(), plain.getSelStartPos());
}

TEST_F(Text, GoesToBracketsAndEditsByLines) {
  UiText& text = Add(0, u"f(a, [b]) x");
  // These commands stop on the inner side of a bracket: behind the "(" at 1, so at 2, and before
  // the ")" at 8. With no such bracket around the caret, it stays where it was.
  const struct {
    int caret;
    UiMessageId command;
    int caret_after;
  } moves[] = {
      {7, UiText::ID_GOTO_LEFT_PAREN, 2},
      {2, UiText::ID_GOTO_LEFT_PAREN, 2},  // right after the opening one: none further out
      {2, UiText::ID_GOTO_RIGHT_PAREN, 8},
      {8, UiText::ID_GOTO_RIGHT_PAREN, 8},  // on the closing one: none further out
      {7, UiText::ID_GOTO_LEFT_BRACKET, 6},
      {6, UiText::ID_GOTO_RIGHT_BRACKET, 7},
      {3, UiText::ID_GOTO_RIGHT_BRACKET, 3},  // "[b]" lies beside, not around
      {9, UiText::ID_GOTO_MATCHING, 2},
      {1, UiText::ID_GOTO_LEFT_BRACE, 1},
      {0, UiText::ID_GOTO_MATCHING, 0},
  };
  for (const auto& move : moves) {
    text.setCursorPos(move.caret);
    text.command(&text, move.command);
    EXPECT_EQ(text.getCursorPos(), move.caret_after) << move.caret << " " << move.command;
  }
  for (const int caret : {2, 9}) {  // after either bracket of the pair
    // Clears the previous round's selection, which has the same bounds and would hide a command
    // that did nothing.
    text.killSelection();
    text.setCursorPos(caret);
    text.command(&text, UiText::ID_SELECT_MATCHING);
    EXPECT_EQ(text.getSelStartPos(), 1) << caret;
    EXPECT_EQ(text.getSelEndPos(), 9) << caret;
  }
  delete editor;

  UiText& lines = Add(TEXT_NO_TABS, u"один\nдва\nтри");
  lines.setCursorPos(6);
  lines.command(&lines, UiText::ID_DELETE_LINE);
  EXPECT_EQ(lines.getText(), u"один\nтри");
  lines.setCursorPos(2);
  // The caret is in column 2 and the next stop in column 8, so six spaces go in.
  lines.command(&lines, UiText::ID_INSERT_TAB);  // spaces up to the next tab stop
  EXPECT_EQ(lines.getText(), u"од      ин\nтри");
  lines.command(&lines, UiText::ID_CURSOR_LINE_END);
  EXPECT_EQ(lines.getCursorPos(), 10);
  lines.command(&lines, UiText::ID_CURSOR_LINE_START);
  EXPECT_EQ(lines.getCursorPos(), 0);
}

TEST_F(Text, SearchesForTheSelectedText) {
  UiText& text = Add(0, u"ab cd AB cd ab");
  text.setSelection(0, 2);
  // The caret goes to the start of the match at 12; the "AB" at 6 is not taken.
  text.command(&text, UiText::ID_SEARCH_FORW_SEL);  // from the selection's end, letter case apart
  EXPECT_EQ(text.getCursorPos(), 12);
  EXPECT_FALSE(text.hasSelection());
  text.command(&text, UiText::ID_SEARCH_FORW_SEL);  // nothing selected: a beep
  EXPECT_EQ(text.getCursorPos(), 12);
  text.setSelection(9, 2);
  text.setCursorPos(10);
  text.command(&text, UiText::ID_SEARCH_BACK_SEL);  // the last match before the selection
  EXPECT_EQ(text.getCursorPos(), 3);
  text.setSelection(3, 2);
  text.setCursorPos(4);
  text.command(&text, UiText::ID_SEARCH_BACK_SEL);  // none before it: a beep
  EXPECT_EQ(text.getCursorPos(), 4);
  // A search that fails leaves the selection in place, while one that succeeds clears it.
  EXPECT_TRUE(text.hasSelection());
}

TEST_F(Text, ExtendsAWordSelectionByWholeWords) {
  UiText& text = Add(0, u"один два три четыре");
  const UiPoint word{text.getXOfPos(6) + 1, 5};
  ui.Click(*editor, word);
  // The click and this press together make a double click with the button still held, so the
  // motion that follows extends the selection word by word.
  ui.ButtonDown();
  EXPECT_EQ(text.getSelStartPos(), 5);
  EXPECT_EQ(text.getSelEndPos(), 8);
  // The pointer is inside "три", from 9 to 12, and the selection takes the whole of it.
  ui.MoveTo(*editor, {text.getXOfPos(10) + 1, 5});
  ui.ButtonUp();
  EXPECT_EQ(text.getSelStartPos(), 5);
  EXPECT_EQ(text.getSelEndPos(), 12);
  // A third click takes the row.
  ui.Click(*editor, word);
  ui.Click(*editor, word);
  ui.Click(*editor, word);
  EXPECT_EQ(text.getSelStartPos(), 0);
  EXPECT_EQ(text.getSelEndPos(), text.getLength());
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(Text, TakesTheFocusWithScrollBarsOnlyWhenReadOnly) {
  UiText& editable = Add(TEXT_SCROLLBAR_FOCUS, u"коротко");
  // The option is dropped for an editable text, which has to take the focus whether or not it
  // scrolls.
  EXPECT_FALSE(editable.hasOption(TEXT_SCROLLBAR_FOCUS));
  EXPECT_TRUE(editable.canFocus());
  delete editor;

  UiText& text = Add(TEXT_READONLY | TEXT_SCROLLBAR_FOCUS, u"коротко");
  EXPECT_FALSE(text.canFocus());
  std::u16string lines;
  for (int line = 0; line < 40; ++line) lines += u"строка\n";
  text.setText(lines);
  // The scroll bars are worked out by the layout, so canFocus() is asked once that has run.
  ui.RunToIdle();
  EXPECT_TRUE(text.canFocus());
}

// Records where the caret was whenever a row is painted.
class PaintWatch : public UiText {
 public:
  using UiText::UiText;
  // Mutable because the painting override that fills it is const.
  mutable std::vector<int> carets;

 protected:
  void drawTextRow(UiDC& dc, int row, int left, int right) const override {
    carets.push_back(getCursorPos());
    UiText::drawTextRow(dc, row, left, right);
  }
};

TEST_F(Text, FlashesTheMatchingBracketOnTheScreen) {
  // Made by hand, since the fixture creates plain editors. The destination of the messages is
  // still the log.
  auto* text = new PaintWatch(ui.shell(), &log, 1, 0, {10, 10, 300, 200});
  text->setText(u"f(a [b] c");
  ui.Show();
  text->setFocus();
  ui.RunToIdle();
  text->setHiliteMatchTime(2000);
  text->carets.clear();
  ui.Type(u")");
  // The caret was painted after the opening bracket while the editor waited, then came back.
  EXPECT_THAT(text->carets, testing::Contains(2));
  EXPECT_EQ(text->getCursorPos(), 10);
  // The trip to the opening bracket is for the eye alone: listeners must not hear of position 2.
  for (const UiMessage& changed : log.Take({SEL_CHANGED})) EXPECT_EQ(changed.integer(), 10);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  // Off, or without a match, nothing is painted before the input is handled.
  text->carets.clear();
  // The one "[" is already closed, so this bracket has no partner, and no row may be painted with
  // the caret before 11, its place after the insertion.
  ui.Type(u"]");
  EXPECT_THAT(text->carets, testing::Not(testing::Contains(testing::Lt(11))));
  text->setHiliteMatchTime(0);
  // Behind "[b]" a closing parenthesis does have a partner, so just the time of 0 keeps the caret
  // from going there.
  text->setCursorPos(7);
  ui.RunToIdle();
  text->carets.clear();
  ui.Type(u")");
  EXPECT_THAT(text->carets, testing::Not(testing::Contains(testing::Lt(8))));
}

TEST(TextDrag, PastesThePrimarySelectionWithTheMiddleButton) {
  support::TestUi ui;
  auto* source = new UiText(ui.shell(), nullptr, 0, 0, {10, 10, 300, 60});
  auto* target = new UiText(ui.shell(), nullptr, 0, 0, {10, 100, 300, 60});
  source->setText(u"берите это слово");
  target->setText(u"сюда");
  ui.Show();
  // Selecting is enough to offer the text; no copy command is given before the middle click.
  source->setSelection(7, 3);
  ui.Click(*target, {target->getXOfPos(2), 8}, support::MouseButton::kMiddle);
  EXPECT_EQ(target->getText(), u"сюэтода");
  EXPECT_EQ(target->getCursorPos(), 5);
  // Read-only, it only places the caret.
  target->setEditable(false);
  ui.Click(*target, {target->getXOfPos(1), 8}, support::MouseButton::kMiddle);
  EXPECT_EQ(target->getText(), u"сюэтода");
  EXPECT_EQ(target->getCursorPos(), 1);
}

TEST(TextDrag, CopiesOrMovesTheSelectionIntoAnotherEditor) {
  support::TestUi ui;
  auto* source = new UiText(ui.shell(), nullptr, 0, 0, {10, 10, 300, 60});
  auto* target = new UiText(ui.shell(), nullptr, 0, 0, {10, 100, 300, 60});
  source->setText(u"берите это слово");
  target->setText(u"сюда: ");
  ui.Show();
  // Selects "это" and drags it with the middle button. The first move leaves the spot pressed to
  // start the drag, and the next two bring it over the target. The keys are held until after the
  // release, so they still count when the text is dropped.
  const auto drag = [&](std::initializer_list<Key> held) {
    source->setSelection(7, 3);
    ui.RunToIdle();
    for (const Key key : held) ui.KeyDown(key);
    ui.MoveTo(*source, {source->getXOfPos(8), 8});
    ui.ButtonDown(support::MouseButton::kMiddle);
    ui.MoveTo(*source, {source->getXOfPos(8) + 20, 30});
    ui.MoveTo(*target, {280, 8});
    ui.MoveTo(*target, {290, 8});
    ui.ButtonUp(support::MouseButton::kMiddle);
    for (const Key key : held) ui.KeyUp(key);
  };
  drag({});
  EXPECT_EQ(target->getText(), u"сюда:это ");  // before the row's trailing blank
  EXPECT_EQ(source->getText(), u"берите это слово");
  // Shift turns the copy into a move: the source loses the word and keeps the blanks on both sides
  // of it.
  drag({Key::kLeftShift});
  EXPECT_EQ(target->getText(), u"сюда:этоэто ");
  EXPECT_EQ(source->getText(), u"берите  слово");
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // Within one editor the text moves; onto its own selection it is not taken.
  const auto within = [&](int to) {
    source->setText(u"берите это слово");
    source->setSelection(7, 3);
    ui.RunToIdle();
    ui.MoveTo(*source, {source->getXOfPos(8), 8});
    ui.ButtonDown(support::MouseButton::kMiddle);
    ui.MoveTo(*source, {source->getXOfPos(8) + 20, 30});
    ui.MoveTo(*source, {source->getXOfPos(to) - 2, 8});
    ui.MoveTo(*source, {source->getXOfPos(to), 8});
    ui.ButtonUp(support::MouseButton::kMiddle);
    return source->getText();
  };
  EXPECT_EQ(within(3), u"берэтоите  слово");
  // Position 9 lies within the selection from 7 to 10, so the drop is refused and the text stays
  // whole.
  EXPECT_EQ(within(9), u"берите это слово");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

}  // namespace
