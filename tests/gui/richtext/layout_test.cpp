/*
 * Lays out marked-up text at a range of widths and compares the lines, runs, block rectangles and
 * printed pages with general invariants, with a separate line filler and with sizes worked out by
 * hand. The fixture parses markup into a new layout and calls create(); a test then calls layout()
 * and reads the geometry from that same object, where each pass replaces the one before. The
 * richtext_checks functions return an empty string when nothing is wrong, hence the comparisons
 * with "". Expected text sizes are computed from the application's normal font rather than written
 * as constants.
 */
#include <gmock/gmock.h>

#include "gui/richtext/layout_checks.h"
#include "gui/richtext/text_format.h"
#include "gui/richtext/text_layout.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/font.h"
#include "gui/toolkit/image.h"
#include "support/ui/test_ui.h"

namespace {

// From a single pixel, where a line can hardly take more than its first run, to the unbounded
// width, at which nothing wraps for lack of room.
constexpr int kWidths[] = {1, 40, 97, 300, 800, kTextUnbounded};

class Layout : public testing::Test {
 protected:
  // The returned reference belongs to the member layout, which the next call replaces. Finish with
  // one text, and with the blocks taken from it, before parsing another.
  CvTextLayout& Parse(std::u16string_view markup) {
    layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
    layout->parseMarkup(markup);
    layout->create();
    return *layout;
  }
  UiFont& font() { return *ui.app()->getNormalFont(); }
  int Width(std::u16string_view text) {
    return font().getTextWidth(text.data(), static_cast<int>(text.size()));
  }

  // Declared before layout and so destroyed after it: the layout is made with this object's shell.
  support::TestUi ui;
  Processor::AutoRef<CvTextLayout> layout;
};

TEST_F(Layout, EveryTagFamilyLaysOutAtEveryWidthAndKeepsItsInvariants) {
  CvTextLayout& text = Parse(
      u"<cml:text>\n<b>Жирный</b> <i>курсив</i> <u>подчёркнутый</u> <shadow>тень</shadow>\n"
      u"<indent value=2>Отступ</indent>\tтаб\n"
      u"<a href='#end'>ссылка</a> и <a style=flat href='x'>плоская</a>\n"
      u"<table width=100% cellspacing=2 cellpadding=1><tr><td colspan=2>a b c</td><td "
      u"rowspan=2>d</td></tr>"
      u"<tr><td width=30%>e</td><td>f g h i j</td></tr></table>"
      u"<hr/><hr type=gradient/><hr type=cyclegradient/><hr type=sunken/><vpad height=3/>"
      u"<div><table width=10><tr><td>x</td></tr></table><table "
      u"width=10><tr><td>y</td></tr></table></div>"
      u"<p align=center>Абзац по центру</p><anchor id=end>конец</anchor></cml:text>");
  for (const int width : kWidths) {
    // Neither value occurs in kWidths, so checkPasses always has a real change of width between
    // its two layouts.
    for (const int other : {7, 500}) {
      EXPECT_EQ(richtext_checks::checkPasses(text, width, other), "") << width << " " << other;
    }
    // The two checks below read the current geometry, so the width is set here rather than left to
    // wherever checkPasses ended.
    text.layout(width, 0, false);
    EXPECT_EQ(richtext_checks::checkLines(text, width), "") << width;
    EXPECT_EQ(richtext_checks::checkBlocks(text.root()), "") << width;
  }
}

TEST_F(Layout, RegistryHoldsEveryTagOnce) {
  Parse(u"");
  // Read once a layout exists, then again after a second one is made: an unchanged count shows
  // that the second construction registers nothing twice. The lookups show that find() wants the
  // lower-case name.
  const size_t size = CvTextFormat::registrySize();
  auto second = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
  EXPECT_EQ(size, 53u);
  EXPECT_EQ(CvTextFormat::registrySize(), 53u);
  EXPECT_NE(CvTextFormat::find(u"b"), nullptr);
  EXPECT_EQ(CvTextFormat::find(u"B"), nullptr);
}

}  // namespace

namespace {

// Lines as a greedy filler makes them from the runs and the font's widths alone.
struct ModelLine {
  // Both run indices are inclusive, and x[k] is the left edge of run first + k.
  int first = 0;
  int last = 0;
  std::vector<int> x;
};

// Works in two passes: the first cuts the runs into lines and places them from the left, the
// second moves each finished line for its alignment. Only the run boundaries and flags come from
// the layout under test; all positions are computed here.
std::vector<ModelLine> FillModel(const std::vector<TextRun>& runs, const std::u16string& text,
                                 UiFont& font, int width, int indent, bool nowrap, uint32_t align) {
  const auto measure = [&](int start, int end) {
    return font.getTextWidth(text.data() + start, end - start);
  };
  // Indents count in widths of "x", and tab stops stand eight of them apart.
  const int unit = font.getTextWidth(u"x", 1);
  std::vector<ModelLine> lines;
  size_t i = 0;
  while (i < runs.size()) {
    ModelLine line{static_cast<int>(i), static_cast<int>(i), {}};
    // Set anew for each line, so wrapped lines are indented like the first.
    int x = indent * unit;
    // The last run after which this line may end. While it is -1 no break is possible, so the
    // first run is taken however wide it is, and each round of the outer loop uses up at least one
    // run.
    int candidate = -1;
    size_t j = i;
    for (; j < runs.size(); ++j) {
      const TextRun& run = runs[j];
      // Goes to the next stop even when x is already on one: with a unit of 6 the stops are 48
      // apart, so 47 moves to 48 and 48 moves to 96.
      if (run.flags & RUN_AFTER_TAB) x = (x / (8 * unit) + 1) * 8 * unit;
      // Blanks at the end of a run do not count when asking whether it fits, but they do count in
      // the advance to the next run. At width 100, a run at 60 that measures 40 without its blank
      // and 44 with it still fits.
      int end = run.end;
      while (end > run.start && text[end - 1] == u' ') --end;
      const int trimmed = measure(run.start, end);
      // The sum is taken in 64 bits so that it cannot overflow. On overflow of the line, j goes
      // back to the last run that fitted.
      if (candidate >= 0 && width != kTextUnbounded && int64_t{x} + trimmed > width) {
        j = candidate;
        break;
      }
      line.x.push_back(x);
      if (run.flags & RUN_HARD_BREAK) break;
      // With nowrap the candidate stays -1, so only a hard break or the end of the runs closes a
      // line.
      if (!nowrap) candidate = static_cast<int>(j);
      x += measure(run.start, run.end);
    }
    // The runs ended without a break, which leaves j one past the last of them.
    if (j >= runs.size()) j = runs.size() - 1;
    line.last = static_cast<int>(j);
    line.x.resize(line.last - line.first + 1);
    lines.push_back(line);
    i = j + 1;
  }
  // Room is measured from the trimmed end of the last run, so blanks at a line's end do not hold
  // right-aligned text off the edge. It is zero at the unbounded width and negative for an
  // overlong run; neither line is moved.
  for (ModelLine& line : lines) {
    const TextRun& last = runs[line.last];
    int end = last.end;
    while (end > last.start && text[end - 1] == u' ') --end;
    const int free =
        width == kTextUnbounded ? 0 : width - (line.x.back() + measure(last.start, end));
    int gaps = 0;
    // The last run is left out: a gap at the end of the line has nothing after it to push.
    for (int r = line.first; r < line.last; ++r) gaps += (runs[r].flags & RUN_GAP) != 0;
    if (free > 0 && align == STYLE_ALIGN_CENTER) {
      for (int& x : line.x) x += free / 2;
    } else if (free > 0 && align == STYLE_ALIGN_RIGHT) {
      for (int& x : line.x) x += free;
    } else if (free > 0 && align == STYLE_ALIGN_JUSTIFY && gaps > 0 &&
               !(last.flags & RUN_HARD_BREAK) && free / gaps <= 2) {
      // A line is stretched only if it has gaps, does not end in a hard break and needs at most 2
      // whole pixels per gap; 11 over 4 gaps passes, 12 does not. Dividing the running total
      // spreads the remainder: 7 pixels over 3 gaps shift the following runs by 2, 4 and 7, so the
      // last run ends exactly at the edge.
      int shift = 0;
      int accumulated = 0;
      for (int r = line.first; r <= line.last; ++r) {
        line.x[r - line.first] += shift;
        if (runs[r].flags & RUN_GAP) {
          accumulated += free;
          shift = accumulated / gaps;
        }
      }
    }
  }
  return lines;
}

TEST_F(Layout, ParagraphsFillAsAGreedyModelDoes) {
  const struct {
    const char16_t* text;
    int indent;
    bool nowrap;
    uint32_t align;
  } cases[] = {
      {u"Резервная копия диска C: создана 28 декабря в 15:35, проверка прошла без ошибок.", 0,
       false, 0},
      {u"Имя\tЗначение\tЕщё\nДлинное имя\tx\n\nПосле пустой строки", 0, false, 0},
      {u"Слова по центру строки, которые переносятся не один раз при узкой ширине.", 0, false,
       STYLE_ALIGN_CENTER},
      {u"Слова справа, которые тоже переносятся не один раз при узкой ширине.", 0, false,
       STYLE_ALIGN_RIGHT},
      {u"Выровненный по ширине текст из коротких слов: а б в г д е ж з и к л м н о п р с т", 0,
       false, STYLE_ALIGN_JUSTIFY},
      {u"Строка с отступом, который держится у каждой строки после переноса.", 3, false, 0},
      {u"Текст без переноса остаётся одной строкой, как бы узко ни было.", 0, true, 0},
      {u"ОченьДлинноеСловоБезПробеловКотороеНеВлезаетНиВКакуюУзкуюСтроку а потом короткие", 0,
       false, 0},
  };
  // Indexed by the alignment flag's own value, so the order must follow the STYLE_ALIGN constants,
  // with 0 for no tag.
  const char16_t* aligns[] = {u"", u"<right>", u"<center>", u"<justify>"};
  for (const auto& test : cases) {
    std::u16string markup = aligns[test.align];
    // Builds a single digit, so an indent in the table above has to stay below 10.
    if (test.indent) markup += u"<indent value=" + std::u16string(1, u'0' + test.indent) + u">";
    if (test.nowrap) markup += u"<nobr>";
    markup += test.text;
    CvTextLayout& text = Parse(markup);
    for (const int width : kWidths) {
      text.layout(width, 0, false);
      const auto model =
          FillModel(text.runs(), text.text(), font(), width, test.indent, test.nowrap, test.align);
      const auto& lines = text.lines();
      // Must stop the test when the counts differ, because the loop indexes the model by the
      // layout's line numbers.
      ASSERT_EQ(lines.size(), model.size()) << UiString(test.text).toUtf8() << " at " << width;
      for (size_t l = 0; l < lines.size(); ++l) {
        EXPECT_EQ(lines[l].first_run, model[l].first) << l << " at " << width;
        EXPECT_EQ(lines[l].last_run, model[l].last) << l << " at " << width;
        // The bound by the model's last run matters when the check above has failed: the loop goes
        // on, and x has no entries beyond that run.
        for (int r = lines[l].first_run; r <= lines[l].last_run && r <= model[l].last; ++r) {
          EXPECT_EQ(text.runs()[r].x, model[l].x[r - model[l].first])
              << UiString(test.text).toUtf8() << " run " << r << " at " << width;
        }
        // No line is wider than the width unless it holds one run.
        const TextRun& last = text.runs()[lines[l].last_run];
        if (width != kTextUnbounded && lines[l].first_run != lines[l].last_run && !test.nowrap) {
          EXPECT_LE(last.x + last.trimmed, width) << l << " at " << width;
        }
      }
    }
  }
}

TEST_F(Layout, TablesInPixelsTakeTheRectanglesWorkedOutByHand) {
  // Cells of 40 and 60 pixels with spacing 2 and padding 3: each cell is its content plus 2 x 3,
  // the cells stand 2 apart.
  CvTextLayout& text = Parse(
      u"<table cellspacing=2px cellpadding=3><tr><td width=40></td><td width=60></td></tr>"
      u"<tr><td colspan=2 height=10></td></tr></table>");
  text.layout(500, 0, false);
  const TextBlock& table = *text.root().children.at(0);
  const TextBlock& first = *table.children.at(0);
  // 40 + 2 x 3 makes 46, and the next cell starts 2 further on, at 48. That cell is 60 + 2 x 3 =
  // 66 wide, so the table ends at 48 + 66 = 114: spacing stands between cells, not around them.
  EXPECT_EQ(first.children.at(0)->rect, (UiRectangle{0, 0, 46, first.rect.h}));
  EXPECT_EQ(first.children.at(1)->rect.x, 48);
  EXPECT_EQ(first.children.at(1)->rect.w, 66);
  EXPECT_EQ(table.rect.w, 114);
  const TextBlock& second = *table.children.at(1);
  EXPECT_EQ(second.rect.y, first.rect.bottom() + 2);
  EXPECT_EQ(second.children.at(0)->rect.w, 40 + 60 + 2 * 3 + 2 + 2 * 3);  // spans both columns
  // The given height is the whole height: the padding is not added to it, unlike with the widths.
  EXPECT_EQ(second.rect.h, 10);

  // 30 % and 30 % share what is left for percentages as 50 % and 50 % would.
  CvTextLayout& shared = Parse(
      u"<table width=100% cellspacing=0px><tr><td width=30%></td><td width=30%></td></tr></table>");
  // Each cell gets 30 of the 60 percent asked for, which is half of 400.
  shared.layout(400, 0, false);
  const auto& cells = shared.root().children.at(0)->children.at(0)->children;
  EXPECT_EQ(cells.at(0)->rect.w, 200);
  EXPECT_EQ(cells.at(1)->rect, (UiRectangle{200, 0, 200, cells.at(1)->rect.h}));

  // A table narrower than the room shrinks to its columns.
  CvTextLayout& narrow = Parse(u"<table cellspacing=1px><tr><td>a</td><td>b</td></tr></table>");
  narrow.layout(600, 0, false);
  // No padding is given, so just the two text widths and the one pixel between the cells remain.
  EXPECT_EQ(narrow.root().children.at(0)->rect.w, Width(u"a") + Width(u"b") + 1);

  // A hidden row takes no room.
  CvTextLayout& hidden = Parse(
      u"<table><tr><td>a</td></tr><tr visible=false><td>b</td></tr>"
      u"<tr><td>c</td></tr></table>");
  hidden.layout(300, 0, false);
  const TextBlock& rows = *hidden.root().children.at(0);
  // The hidden row keeps its place among the children but has no height. Only one spacing
  // separates the rows around it, not two; no cellspacing is given, and the default is one height
  // unit.
  EXPECT_EQ(rows.children.at(1)->rect.h, 0);
  EXPECT_EQ(rows.children.at(2)->rect.y,
            rows.children.at(0)->rect.bottom() + hidden.unitHeight(&rows));
}

// Laid out at the unbounded width, a right or centred table aligns in the width that the content
// takes, not at the end of the int range.
// Laid out at the unbounded width, a cell's right or centred tables align in the width that its
// content takes, not at the end of the int range.
TEST_F(Layout, TablesAlignInTheContentsWidthWhenTheRoomIsUnbounded) {
  // The divisor says how much of the spare width lies to the left: all of it for right, half for
  // center. With tables 100 and 20 wide the narrow one stands 80 or 40 further in.
  const std::pair<std::u16string_view, int> aligns[] = {{u"right", 1}, {u"center", 2}};
  for (const auto& [align, divisor] : aligns) {
    SCOPED_TRACE(divisor);
    CvTextLayout& text = Parse(u"<td align=" + std::u16string(align) +
                               u"><table>a</table><table>a much wider line</table></td>");
    const UiRectangle bounds = text.layout(kTextUnbounded, 0, false);
    EXPECT_EQ(richtext_checks::checkBlocks(text.root()), "");
    const TextBlock& cell = *text.root().children.at(0);
    ASSERT_EQ(cell.children.size(), 2u);
    const UiRectangle narrow = cell.children.at(0)->rect;
    const UiRectangle wide = cell.children.at(1)->rect;
    // The returned bounds end with the wider table, so the unbounded width itself does not show in
    // them.
    EXPECT_EQ(bounds.w, wide.right());
    EXPECT_GT(wide.w, narrow.w);
    EXPECT_EQ(narrow.x - wide.x, (wide.w - narrow.w) / divisor);
  }
}

// A run that no line holds, here in a row of a right-aligned cell, is moved by the alignment as
// the lines are: each pass must place it afresh, or it drifts with the widths laid out before.
TEST_F(Layout, ALayoutAtAWidthIsTheSameWhateverWasLaidOutBefore) {
  // The broken tags and attributes belong to the case: tidying the markup would change the block
  // tree that yields such a run.
  CvTextLayout& text = Parse(u"<ar>/td><td align=right va><table wpxdi><tr><td p\n>");
  // Goes through all widths first, so that a position carried over from pass to pass has had time
  // to drift.
  for (const int width : kWidths) text.layout(width, 0, false);
  EXPECT_EQ(richtext_checks::checkPasses(text, 50, 7), "");
  EXPECT_EQ(richtext_checks::checkPasses(text, 300, kTextUnbounded), "");
}

TEST_F(Layout, ElementsMeasureInTheirBlocksUnits) {
  CvTextLayout& text = Parse(
      u"<table cellspacing=0px><tr><td>x</td></tr></table><vpad height=3px/>"
      u"<vpad height=3/>");
  text.layout(300, 0, false);
  // A bare height counts in thirds of the font height, rounded down: for a font 16 high a third is
  // 5 and height=3 gives 15, not 16. With px the number is taken as pixels.
  const int third = font().getFontHeight() / 3;
  std::vector<int> pads;
  for (const auto& [position, element] : text.elements()) pads.push_back(element->getHeight());
  EXPECT_THAT(pads, testing::ElementsAre(3, 3 * third));
}

TEST_F(Layout, RepeatedLayoutsKeepTheirMemory) {
  std::u16string markup;
  for (int i = 0; i < 50; ++i) markup += u"Абзац <b>номер</b> с <a href=x>ссылкой</a> и словами.\n";
  markup += u"<table><tr><td>a b c</td><td><table><tr><td>d e</td></tr></table></td></tr></table>";
  CvTextLayout& text = Parse(markup);
  text.layout(300, 0, false);
  // Sizes after the first layout are the yardstick. The loop then goes through widths from 100 to
  // 803, with the last argument true on every third pass and a measuring call after each.
  const size_t lines = text.lines().size();
  const size_t styles = text.styles().size();
  const size_t cache = text.widthCacheSize();
  for (int i = 0; i < 20; ++i) {
    text.layout(100 + i * 37, 0, i % 3 == 0);
    text.heightForWidth(77 + i);
  }
  // Back to the first width before comparing, as the number of lines depends on it.
  text.layout(300, 0, false);
  EXPECT_EQ(text.lines().size(), lines);
  EXPECT_EQ(text.styles().size(), styles);
  // Other widths may add entries to the cache, so it gets a bound instead of an exact size.
  EXPECT_LE(text.widthCacheSize(), 2 * cache + 64);
}

}  // namespace

namespace {

// Pages into images, and notes where each page starts.
class ImagePrinter : public CvTextPrinter {
 public:
  ImagePrinter(UiApp* app, int width, int height) : page_{0, 0, width, height}, app_(app) {}
  UiRectangle pageRectangle() override { return page_; }
  // The device paints on the image just added, so the image is made first and stays in images
  // after the page ends. The vector may grow meanwhile, since it holds pointers and the images
  // themselves do not move. The returned reference is good until endPage.
  UiDC& beginPage(int) override {
    images.push_back(
        std::make_unique<UiImage>(app_, std::span<const uint8_t>{}, IMAGE_OWNED, page_.w, page_.h));
    device.reset(new UiPaintDevice(UiPaintDevice::forDrawable(*images.back())));
    return *device;
  }
  void endPage() override { device.reset(); }

  std::vector<std::unique_ptr<UiImage>> images;
  // Declared after images, so that a device still open is destroyed before the image it paints on.
  std::unique_ptr<UiPaintDevice> device;

 private:
  UiRectangle page_;
  UiApp* app_;
};

TEST_F(Layout, PrintsPageByPageAndCarriesACutLineOver) {
  std::u16string markup;
  for (int i = 0; i < 20; ++i) markup += u"Строка печати\n";
  CvTextLayout& text = Parse(markup);
  text.layout(300, 0, false);
  const int line = font().getFontHeight();
  const int total = text.getContentHeight();
  // Two and a half pages of whole lines.
  const int page = total * 2 / 5 / line * line;
  ImagePrinter whole(ui.app(), 300, page);
  // Rounds up. If 20 lines of 16 pixels make 320, a page is 128, or eight lines, and (320 + 127) /
  // 128 gives 3 pages.
  const int expected = (total + page - 1) / page;
  EXPECT_EQ(text.print(whole), expected);
  EXPECT_EQ(whole.images.size(), static_cast<size_t>(expected));
  // A page of three and a half lines prints three and leaves the cut one to the next: seven pages,
  // one more than the height alone asks for.
  ImagePrinter cut(ui.app(), 300, line * 7 / 2);
  // Three whole lines a page make 20 lines take seven pages. With lines of 16 pixels a page is 56
  // high, and 320 / 56 rounded up would be 6.
  EXPECT_EQ(text.print(cut), 7);
  EXPECT_EQ(text.lines().size(), 20u);  // the layout is back at its own width
}

}  // namespace
