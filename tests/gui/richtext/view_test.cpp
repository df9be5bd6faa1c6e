/*
 * Drives a live text view inside a test shell with simulated keys, clicks and pointer moves, then
 * checks focus, scrolling, clipboard, sent messages and screen pixels. Most tests start with Add,
 * which brings the view to a shown, focused and settled state and empties the message log, so a
 * later log.Take sees only what the test itself caused. PointOf turns text positions into places
 * to click or hover. LinkLooks builds on the same fixture and counts pixels in a captured screen.
 * Where a change takes effect through queued work, the tests run the shell to idle before they
 * look.
 */
#include <gmock/gmock.h>

#include "gui/graphics/color.h"
#include "gui/menus/menu_pane.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/font.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "support/ui/test_ui.h"

namespace {

using support::Key;
using support::MouseButton;
using testing::ElementsAre;

class View : public testing::Test {
 protected:
  CvTextView& Add(const UiString& markup, uint32_t options = 0,
                  const UiRectangle& bounds = {10, 10, 300, 200}) {
    view = new CvTextView(ui.shell(), &log, 7, options, bounds);
    view->setText(markup);
    ui.Show();
    view->setFocus();
    ui.RunToIdle();
    // Drops the messages that building, showing and focusing the view produced; tests that expect
    // exactly one SEL_COMMAND depend on this.
    log.Take();
    return *view;
  }
  // The window point of a text position.
  UiPoint PointOf(int position) {
    int x = 0;
    int y = 0;
    // The layout answers in content coordinates, and contentToWindow then applies the scroll
    // offset. A point is therefore valid only until the view scrolls and must be computed again
    // afterwards.
    view->textLayout().positionToPoint(position, x, y, 0);
    view->contentToWindow(x, y);
    // The small offset moves the point off the exact edge of the position, so a click does not
    // fall on a border between two characters.
    return {x + 2, y + 3};
  }
  // An empty optional equals no string, so a comparison fails when the clipboard holds no text,
  // even against an empty string.
  std::optional<UiString> Clipboard() {
    return ui.shell()->getDNDText(ORIGIN_CLIPBOARD, kUiStringType);
  }
  UiString FocusedLink() {
    // The dash stands for "no focus block", which keeps that case apart from a link whose text is
    // empty.
    const TextBlock* focus = view->textLayout().getFocusBlock();
    return focus ? view->textLayout().textOf(focus->start, focus->end) : UiString(u"-");
  }

  // Declared before ui and so destroyed after it: the view holds this log's address as its target
  // while the shell is being torn down.
  support::MessageLog log;
  support::TestUi ui;
  // Set by Add, or by a test that builds its own view; the fixture never deletes it.
  CvTextView* view = nullptr;
};

TEST_F(View, TabVisitsTheLinksInOrderAndLeavesTheView) {
  // Gives the focus somewhere to go when Tab runs past the last link.
  auto* after =
      new UiButton(ui.shell(), u"После", nullptr, nullptr, 0, FRAME_RAISED, {10, 230, 80, 24});
  Add(u"<a href=a>один</a> текст <a href=b>два</a>\n<a href=c>три</a>");
  std::vector<UiString> visited;
  for (int i = 0; i < 3; ++i) {
    ui.Press(Key::kTab);
    visited.push_back(FocusedLink());
  }
  EXPECT_THAT(visited, ElementsAre(u"один", u"два", u"три"));
  EXPECT_TRUE(view->hasFocus());
  ui.Press(Key::kTab);
  EXPECT_EQ(FocusedLink(), UiString(u"-"));
  EXPECT_TRUE(after->hasFocus());
  // Leaving the view cleared its focused link, so Shift+Tab has no current link to step back from
  // and starts at the last one.
  view->setFocus();
  ui.RunToIdle();
  ui.Press({Key::kLeftShift, Key::kTab});
  EXPECT_EQ(FocusedLink(), UiString(u"три"));
  ui.Press({Key::kLeftShift, Key::kTab});
  EXPECT_EQ(FocusedLink(), UiString(u"два"));
}

TEST_F(View, ArrowsMoveToTheNearestLink) {
  // The first two links share a line and the third stands below an empty one, so each arrow has
  // one obvious neighbour.
  Add(u"<a href=a>левая</a>          <a href=b>правая</a>\n\n<a href=c>нижняя</a>");
  ui.Press(Key::kTab);
  ASSERT_EQ(FocusedLink(), UiString(u"левая"));
  ui.Press(Key::kRight);
  EXPECT_EQ(FocusedLink(), UiString(u"правая"));
  ui.Press(Key::kLeft);
  EXPECT_EQ(FocusedLink(), UiString(u"левая"));
  ui.Press(Key::kDown);
  EXPECT_EQ(FocusedLink(), UiString(u"нижняя"));
}

TEST_F(View, LinksGoToTheTargetFirstAndAnchorsScrollIntoView) {
  std::u16string markup = u"<a href='#end'>к концу</a> <a href=outside>наружу</a>";
  for (int i = 0; i < 60; ++i) markup += u"\nстрока";
  markup += u"\n<anchor id=end>Конец</anchor>";
  Add(markup);
  const int anchor = view->textLayout().findAnchor(u"end")->start;
  // The target accepts only "outside". Its false answer to everything else leaves the view to
  // follow "#end" by itself.
  log.answer = [](const UiMessage& message) {
    return message.type() == SEL_COMMAND && message.as<UiString>() == UiString(u"outside");
  };
  // "к концу" takes positions 0 to 6 and the space 7, so 9 is the second letter of the other link.
  ui.Click(*view, PointOf(9));  // наружу
  const auto commands = log.Take({SEL_COMMAND});
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(view->getPosition().y, 0);

  ui.Press(Key::kTab);
  ui.Press(Key::kEnter);
  // Scrolling down moves the content up, so the vertical position turns negative.
  EXPECT_LT(view->getPosition().y, 0);
  const UiPoint end = PointOf(anchor);
  EXPECT_TRUE(UiRectangle(0, 0, 300, 200).contains(end))
      << end.y << " " << view->getPosition().y << " " << view->getContentHeight();

  // A link that names nothing leaves the view where it is.
  view->setPosition(0, 0);
  // The target declines this name too, and no anchor bears it, so neither side has anywhere to go.
  UiString nothing = u"nothing";
  view->handle(nullptr, uiSelector(SEL_COMMAND, CvTextView::ID_OPEN_LINK), &nothing);
  EXPECT_EQ(view->getPosition().y, 0);
}

TEST_F(View, ClicksSelectAndCopy) {
  Add(u"<table><tr><td>Ячейка один</td><td>вторая</td></tr></table>Слово\tещё");
  // Computed once so that all three clicks land on the same spot. The third must take the cell's
  // whole text and stop at the cell's edge, leaving "вторая" out.
  const UiPoint cell = PointOf(2);
  ui.Click(*view, cell);
  ui.Click(*view, cell);
  ui.Click(*view, cell);
  EXPECT_EQ(view->textLayout().selectedText(), UiString(u"Ячейка один"));
  ui.Press({Key::kLeftControl, Key::kC});
  EXPECT_EQ(Clipboard(), UiString(u"Ячейка один"));

  // With a selection the menu copies it too; without one it copies all or selects all.
  const auto entries = [&] {
    ui.Click(*view, PointOf(3), MouseButton::kRight);
    ui.RunToIdle();
    std::vector<UiString> texts;
    for (UiWindow* entry : view->contextMenu()->children()) {
      // The cast holds only while every child of the menu is a label; an entry of another kind
      // would make it invalid.
      texts.push_back(static_cast<UiLabel*>(entry)->getText());
    }
    // The texts are gathered before Escape dismisses the menu, and the menu must be gone before
    // the next call opens one.
    ui.Press(Key::kEscape);
    return texts;
  };
  EXPECT_THAT(entries(), ElementsAre(u"Копировать", u"Копировать все", u"Выделить все"));
  view->textLayout().clearSelection();
  EXPECT_THAT(entries(), ElementsAre(u"Копировать все", u"Выделить все"));
  view->handle(nullptr, uiSelector(SEL_COMMAND, CvTextView::ID_COPY_ALL));
  // Copied as plain text, each cell is followed by a space and the row by a line break, hence the
  // space before the break; the tab in the text survives.
  EXPECT_EQ(Clipboard(), UiString(u"Ячейка один вторая \nСлово\tещё"));
}

TEST_F(View, ReadOnlyTakesNoSelectionNorMenuButOpensLinks) {
  Add(u"Текст <a href=link>ссылка</a>", TEXTVIEW_READ_ONLY);
  ui.Click(*view, PointOf(1));
  ui.Click(*view, PointOf(1));
  EXPECT_FALSE(view->textLayout().hasSelection());
  ui.Press({Key::kLeftControl, Key::kA});
  EXPECT_FALSE(view->textLayout().hasSelection());
  ui.Click(*view, PointOf(1), MouseButton::kRight);
  ui.RunToIdle();
  EXPECT_EQ(view->contextMenu(), nullptr);
  // "Текст " takes positions 0 to 5, so 8 lies inside the link. The single command counted below
  // also shows that the earlier clicks on plain text sent none.
  ui.Click(*view, PointOf(8));
  const auto commands = log.Take({SEL_COMMAND});
  ASSERT_EQ(commands.size(), 1u);
}

TEST_F(View, ScrollBarsOnlyWhenNeeded) {
  Add(u"Короткий текст.");
  EXPECT_FALSE(view->verticalScrollbar()->shown());
  EXPECT_FALSE(view->horizontalScrollbar()->shown());
  // One word without spaces offers no place to wrap, so it overflows sideways.
  view->setText(
      u"Оченьдлинноесловобезпробеловкотороененавлезаетвокноникакинавернякапотомучтооноочень");
  ui.RunToIdle();
  EXPECT_TRUE(view->horizontalScrollbar()->shown());
  std::u16string lines;
  for (int i = 0; i < 40; ++i) lines += u"строка\n";
  view->setText(lines);
  ui.RunToIdle();
  ASSERT_TRUE(view->verticalScrollbar()->shown());
  // Down scrolls a line at a time until the end; then the key goes on.
  const int line = ui.app()->getNormalFont()->getFontHeight();
  ui.Press(Key::kDown);
  EXPECT_EQ(view->getPosition().y, -line);
}

TEST_F(View, HeightsForWidthsComeFromTheLayout) {
  Add(u"Первое слово второе слово третье слово четвёртое слово");
  const int narrow = view->getDefaultHeight(80);
  const int wide = view->getDefaultHeight(600);
  EXPECT_GT(narrow, wide);
  // Asked again after a different width, so a remembered height must be matched to its own width
  // and not merely be the latest one.
  EXPECT_EQ(view->getDefaultHeight(80), narrow);
  EXPECT_EQ(view->getDefaultHeight(0), 0);  // an empty entry of the ring
}

}  // namespace

namespace {

TEST_F(View, ScrollingByMovedPixelsShowsWhatARepaintWould) {
  std::u16string markup;
  for (int i = 0; i < 60; ++i) {
    markup += u"Строка <b>номер</b> " + std::u16string(1, u'0' + i % 10) +
              u" <a href=x>ссылка</a> <table><tr><td bgcolor=#E0E8FF>ячейка</td></tr></table>\n";
  }
  Add(markup);
  const int line = ui.app()->getNormalFont()->getFontHeight();
  for (int step = 0; step < 12; ++step) {
    // The steps are a line plus 0, 1 or 2 pixels, so the scroll soon stops being a whole number of
    // lines and rows are cut at the view's edges.
    view->setPosition(0, view->getPosition().y - line - step % 3);
    ui.RunToIdle();
    ASSERT_TRUE(ui.ScreenIsUpToDate()) << step;
  }
  view->setPosition(0, 0);
  ui.RunToIdle();
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST_F(View, TheHotKeyTagUnderlinesAndRegistersNoKey) {
  Add(u"<hotkey>&Далее</hotkey> дальше");
  const auto& styles = view->textLayout().styles();
  EXPECT_EQ(view->textLayout().getHotKey(), 0u);
  // Styles are keyed by the position where they start. With entries at 0 and 1, upper_bound(0)
  // finds the one at 1 and prev steps back to the one in force at 0. An entry at or before the
  // position must exist, or prev would step before the beginning.
  EXPECT_TRUE(std::prev(styles.upper_bound(0))->second.flags & STYLE_UNDERLINE);
  // Position 8 lies in the plain word after the tag.
  EXPECT_FALSE(std::prev(styles.upper_bound(8))->second.flags & STYLE_UNDERLINE);
}

}  // namespace

namespace {

TEST_F(View, TheTooltipOfALinkAnswersTheQuery) {
  Add(u"<tooltip name='tip'>Подсказка</tooltip><a href=x tooltip=#tip>ссылка</a> и текст "
      u"<a href=y tooltip='своя'>вторая</a>");
  support::MessageLog asker;
  // Puts the pointer over a position, sends the hint query by hand and returns the text the view
  // sends back to the asker. The dash remains if no text comes.
  const auto ask = [&](int position) {
    ui.MoveTo(*view, PointOf(position));
    view->setFlag(FLAG_HINT);
    UiString told = u"-";
    // The handler refers to the local told, which ends with this call, so every query needs a
    // handler installed afresh before it.
    asker.answer = [&](const UiMessage& message) {
      if (message.type() == SEL_COMMAND && message.id() == ID_SETSTRINGVALUE) {
        told = message.as<UiString>();
      }
      return 1;
    };
    view->handle(&asker, uiSelector(SEL_UPDATE, ID_QUERY_HINT));
    return told;
  };
  EXPECT_EQ(ask(1), UiString(u"Подсказка"));
  EXPECT_EQ(ask(9), UiString(u"-"));  // plain text has none
  // The tooltip's definition adds nothing to the text: the links take positions 0 to 5 and 15 to
  // 20, with plain text between them.
  EXPECT_EQ(ask(18), UiString(u"своя"));
}

}  // namespace

namespace {

TEST_F(View, ShowsALayoutThatTheCallerMade) {
  auto layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
  view = new CvTextView(layout, ui.shell(), &log, 7, 0);
  view->place({10, 10, 300, 200});
  view->setText(u"Свой <b>макет</b>");
  ui.Show();
  // Comparing addresses shows that the view uses the caller's layout itself and not a copy, so
  // text set through the view ends up there.
  EXPECT_EQ(&view->textLayout(), layout.get());
  EXPECT_EQ(view->textLayout().wholeText(), UiString(u"Свой макет"));
  EXPECT_FALSE(view->textLayout().lines().empty());
}

}  // namespace

namespace {

// The bar that a text too tall for the view needed goes once the view is given the text's height,
// and a text that does not fit keeps it, wrapped beside the bar down to its last line.
TEST_F(View, AVerticalBarStaysOnlyWhileTheTextDoesNotFit) {
  const std::u16string markup = u"Первая строка.<endl/>Вторая строка.<endl/>Третья строка.";
  // A height of 20 is too low for three lines, which forces the bar to appear first.
  Add(markup, 0, {10, 10, 300, 20});
  ASSERT_TRUE(view->verticalScrollbar()->shown());
  // The view is then given exactly the size it asks for, the tightest fit at which the bar must
  // disappear.
  const int width = view->getDefaultWidth();
  const int height = view->getDefaultHeight(width);
  view->position(10, 10, width, height);
  ui.RunToIdle();
  EXPECT_FALSE(view->verticalScrollbar()->shown());
  EXPECT_EQ(view->getContentHeight(), height);

  std::u16string too_long;
  for (int i = 0; i < 8; ++i) too_long += markup + u"<endl/>";
  view->setText(too_long);
  ui.RunToIdle();
  ASSERT_TRUE(view->verticalScrollbar()->shown());
  // The content was measured at the width the bar leaves, where its lines no longer fit.
  const int beside_bar = width - view->verticalScrollbar()->getDefaultWidth();
  EXPECT_EQ(view->getContentHeight(), view->getDefaultHeight(beside_bar));
  EXPECT_GT(view->getContentHeight(), view->getDefaultHeight(width));
}

}  // namespace

namespace {

// What the screen shows of a link: its dotted box one pixel around its pieces, and its text in the
// colour it has under the pointer.
class LinkLooks : public View {
 protected:
  // The pixels of the outline of the focused link grown by one, in the colour of the links.
  int BoxDots() {
    UiRectangle link;
    // Returning -1 keeps "no link has the focus" apart from 0, "a focused link without a box".
    if (!view->textLayout().focusRect(link)) return -1;
    return DotsAround(link);
  }
  int DotsAround(UiRectangle link) {
    // Converts the by-value copy in place, so the caller's rectangle stays in content coordinates
    // and can be measured again later.
    view->contentToWindow(link.x, link.y);
    const UiRectangle box = link.grown(1);
    const UiColor ink = view->textLayout().getLinkColor().value();
    const platform::Picture shot = ui.Capture();
    // Only the top and bottom edges are counted. A link at {10, 20, 50, 14} grows to {9, 19, 52,
    // 16}, so rows 19 and 34 are read over columns 9 to 60, just outside the link's own pixels.
    int dots = 0;
    for (int x = box.x; x < box.right(); ++x) {
      dots += At(shot, {x, box.y}) == ink;
      dots += At(shot, {x, box.bottom() - 1}) == ink;
    }
    return dots;
  }
  // Unlike DotsAround, this takes an area already in window coordinates.
  int PixelsOf(UiColor color, UiRectangle area) {
    const platform::Picture shot = ui.Capture();
    int count = 0;
    for (int y = area.y; y < area.bottom(); ++y) {
      for (int x = area.x; x < area.right(); ++x) count += At(shot, {x, y}) == color;
    }
    return count;
  }
  // The colour at a point of the view, as the toolkit writes it.
  UiColor At(const platform::Picture& shot, UiPoint point) {
    const auto [x, y] = view->translateToRoot(point);
    // Alpha is forced to opaque so that comparisons depend on the colour channels alone.
    return uiWithAlpha(GrColors24.toColor(shot.At(x, y)), kGrOpaque);
  }
};

TEST_F(LinkLooks, TheLinkThatTheKeysChoseWearsADottedBoxThatMovesWithThem) {
  auto* after =
      new UiButton(ui.shell(), u"После", nullptr, nullptr, 0, FRAME_RAISED, {10, 230, 80, 24});
  Add(u"Текст <a href=a>первая</a> и <a href=b>вторая</a>.");
  ui.Press(Key::kTab);
  // Kept from before the next Tab, because focusRect answers only for the link focused now; the
  // old place is checked for leftover dots later.
  UiRectangle first;
  ASSERT_TRUE(view->textLayout().focusRect(first));
  EXPECT_GT(BoxDots(), 4);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  ui.Press(Key::kTab);
  ASSERT_EQ(FocusedLink(), UiString(u"вторая"));
  EXPECT_GT(BoxDots(), 4);
  EXPECT_EQ(DotsAround(first), 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // Off the last link the focus leaves the view, and the box with it.
  UiRectangle second;
  // Must be read while the link still has the focus; after the Tab there is no rectangle to ask
  // for.
  ASSERT_TRUE(view->textLayout().focusRect(second));
  ui.Press(Key::kTab);
  ASSERT_TRUE(after->hasFocus());
  EXPECT_EQ(DotsAround(second), 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// A flat link lights under the pointer, in its hover colour and underlined, with no box: the box
// is the keys' alone.
TEST_F(LinkLooks, AFlatLinkLightsUnderThePointerWithoutTheBox) {
  constexpr UiColor kGold = uiRgb(0xFF, 0xE2, 0x7A);
  Add(u"Текст <a href=a format=flat font-color-hover=#ffe27a>ссылка</a> дальше.");
  const UiPoint over = PointOf(7);
  const UiRectangle around{over.x - 20, over.y - 12, 80, 24};
  // Shows that the hover colour is absent beforehand, so the pixels counted later come from the
  // pointer.
  EXPECT_EQ(PixelsOf(kGold, around), 0);
  ui.MoveTo(*view, over);
  ASSERT_NE(view->textLayout().getFocusBlock(), nullptr);
  EXPECT_GT(PixelsOf(kGold, around), 10);
  // The pointer makes the link the focus block too, so this 0 means that a rectangle was found and
  // no dots were drawn around it, not that there was nothing to measure.
  EXPECT_EQ(BoxDots(), 0);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
  // Still inside the view but far below its text, so the link loses the pointer without the
  // pointer leaving the view.
  ui.MoveTo(*view, {5, 150});
  EXPECT_EQ(PixelsOf(kGold, around), 0);
}

}  // namespace
