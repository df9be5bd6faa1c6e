/*
 * Parses markup strings and element trees into a layout and checks what comes out: the stored
 * text, the style at each position, the block tree, links, named blocks and scripts. Many tests
 * stop after parsing; those that need elements or geometry call create() or layout() themselves.
 * Styles are looked up by position in the stored text, where tags take no room, so test texts use
 * short pieces whose positions can be counted. The last tests run the program's own message
 * catalogue through the same parser and check its tags and indents.
 */
#include <gmock/gmock.h>

#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "gui/richtext/text_format.h"
#include "gui/richtext/text_layout.h"
#include "gui/toolkit/app.h"
#include "runtime/xml/tag.h"
#include "support/ui/test_ui.h"

namespace {

using CvXMLParser::tag;

class Markup : public testing::Test {
 protected:
  // Stops after parsing, without create(), so a test sees the parser's result alone. The reference
  // is to the member layout, which the next call replaces.
  CvTextLayout& Parse(std::u16string_view markup) {
    layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
    layout->parseMarkup(markup);
    return *layout;
  }
  // The style that applies at a position of the text.
  const TextStyle& StyleAt(int position) {
    const auto& styles = layout->styles();
    auto it = styles.upper_bound(position);
    return std::prev(it)->second;
  }
  // The text as stored, with the placeholder characters of elements and pads; wholeText() leaves
  // them out.
  static std::u16string Visible(const CvTextLayout& layout) { return layout.text(); }

  support::TestUi ui;
  Processor::AutoRef<CvTextLayout> layout;
};

TEST_F(Markup, CutsTextAndTags) {
  // The cases fix some uneven rules. One line feed right after <cml:text> is dropped and a second
  // one stays; inside <html> line feeds are dropped altogether. <br/> and </br> break the line but
  // a plain <br> does not. A tag that is never closed swallows the rest, and the character U+F800
  // on both sides makes tags plain text.
  const struct {
    const char16_t* markup;
    const char16_t* text;
  } cases[] = {
      {u"a<b>c", u"ac"},
      {u"x<<b>y", u"xb>y"},  // the second "<" ends an empty tag
      {u"\uF800<b>\uF800", u"<b>"},
      {u"a > b", u"a > b"},
      {u"<cml:text>\nx", u"x"},
      {u"<cml:text>\n\nx", u"\nx"},
      {u"<p>a</p>\nb", u"a\u2028\uF805\u2028b"},  // the pad after a paragraph; no line feed
      {u"a<br/>\nb", u"a\n\nb"},
      {u"a<br>b", u"ab"},
      {u"a</br>b", u"a\nb"},
      {u"<html>a\nb<br/>c</html>",
       u"a"
       u"b\nc"},
      {u"<B>x</B>", u"x"},
      {u"<unknown a=1>x", u"x"},
      {u"<tooltip name='t'>hidden</tooltip>shown", u"shown"},
      {u"<tooltip name='t'>a\nb</tooltip>c", u"\nc"},  // line feeds still break
      {u"<img src=none.png>x", u"x"},
      {u"<b", u""},
  };
  for (const auto& [markup, text] : cases) {
    EXPECT_EQ(Visible(Parse(markup)), std::u16string(text)) << UiString(markup).toUtf8();
  }
}

TEST_F(Markup, TagsSetAndClearStyleFlags) {
  // Each letter takes one position and tags take none, so "a" is at 0 and "h" at 7.
  Parse(u"a<b>b<i>c</i></b>d<center>e<right>f</right>g</center><nobr>h</nobr>");
  EXPECT_EQ(StyleAt(0).flags & STYLE_FONT_BITS, 0u);
  EXPECT_EQ(StyleAt(1).flags & STYLE_FONT_BITS, STYLE_BOLD);
  EXPECT_EQ(StyleAt(2).flags & STYLE_FONT_BITS, STYLE_BOLD | STYLE_ITALIC);
  EXPECT_EQ(StyleAt(3).flags & STYLE_FONT_BITS, 0u);
  EXPECT_EQ(StyleAt(4).flags & STYLE_ALIGN_MASK, STYLE_ALIGN_CENTER);
  // The mask of "right" keeps the centre bit: the lines are justified, and its end goes back.
  EXPECT_EQ(StyleAt(5).flags & STYLE_ALIGN_MASK, STYLE_ALIGN_JUSTIFY);
  EXPECT_EQ(StyleAt(6).flags & STYLE_ALIGN_MASK, STYLE_ALIGN_CENTER);
  EXPECT_TRUE(StyleAt(7).flags & STYLE_NOWRAP);
}

TEST_F(Markup, ReadsAttributeValues) {
  Parse(
      u"<indent>a</indent><indent value=2>b</indent><tabpoint>c</tabpoint>"
      u"<textcolor value=#FF0000>d</textcolor><textcolor value=0x0000FF>e</textcolor>"
      u"<textcolor value=0xFF0000>f</textcolor><textcolor value=0xFF00>g</textcolor>"
      u"<textcolor value=forecolor>h</textcolor>");
  // The tag without a value gives 4 for the indent, and 8 for the tab interval.
  EXPECT_EQ(StyleAt(0).indent, 4);
  EXPECT_EQ(StyleAt(1).indent, 2);
  EXPECT_EQ(StyleAt(2).tab_interval, 8);
  EXPECT_EQ(StyleAt(3).text_color.value(), uiRgb(255, 0, 0));
  EXPECT_EQ(StyleAt(4).text_color.value(), uiRgb(255, 0, 0));  // 0x... is BBGGRR
  EXPECT_EQ(StyleAt(5).text_color.value(), uiRgb(0, 0, 255));
  EXPECT_EQ(StyleAt(6).text_color.value(), 0u);  // four digits name no colour
  // A colour can also be named; this one is the application's own text colour.
  EXPECT_EQ(StyleAt(7).text_color.value(), ui.app()->getForeColor().value());
}

TEST_F(Markup, KeepsTheFirst22TokensOfATag) {
  std::u16string markup = u"<a";
  // Sixty tokens in 30 pairs, each of the first 26 with its own letter, so the value that survives
  // tells which pair was read last.
  for (int i = 0; i < 30; ++i) markup += u" href x" + std::u16string(1, u'a' + i % 26);
  markup += u">z</a>";
  // The 12th pair is cut: the last href the link reads is that of the 11th.
  Parse(markup);
  // 22 tokens are 11 pairs. The last of them has i = 10, and 'a' + 10 is 'k'. The tag's name does
  // not count as a token.
  EXPECT_EQ(StyleAt(0).link, UiString(u"xk"));
  Parse(u"<a href=first url=second>z</a>");
  // Both attributes set the link, and the later one wins.
  EXPECT_EQ(StyleAt(0).link, UiString(u"second"));
  // Two blanks make an empty token: pairs go wrong, single lookups still find their value.
  Parse(u"<a  href=x><font  stock=bold>z</font></a>");
  EXPECT_EQ(StyleAt(0).link, UiString());
  EXPECT_EQ(StyleAt(0).font_face, UiString(u"bold"));
}

TEST_F(Markup, BlocksNestAndClose) {
  CvTextLayout& text = Parse(
      u"<table><tr><td colspan=3>a</td><td>b</td></tr>"
      u"<tr><td rowspan=2>c</td><td>d</td></tr><tr><td>e</td></tr></table>");
  const TextBlock& table = *text.root().children.at(0);
  ASSERT_TRUE(table.is(BLOCK_TABLE));
  // Continuations stand where the spanned columns are, so a child's index is its column: with
  // colspan=3 in column 0, "b" is child 3.
  const auto& first = table.children.at(0)->children;
  ASSERT_EQ(first.size(), 4u);  // the spanning cell, two continuations, the other cell
  EXPECT_TRUE(first[1]->is(BLOCK_CONTINUATION));
  EXPECT_TRUE(first[2]->is(BLOCK_CONTINUATION));
  EXPECT_FALSE(first[3]->is(BLOCK_CONTINUATION));
  const auto& third = table.children.at(2)->children;
  ASSERT_EQ(third.size(), 2u);  // the row span reaches down into the third row's first column
  EXPECT_TRUE(third[0]->is(BLOCK_CONTINUATION));
  // A continuation points back to the cell that covers it, here the "c" of the row above.
  EXPECT_EQ(third[0]->spanning, table.children.at(1)->children.at(0).get());
}

TEST_F(Markup, EndTagsWithOnlyTheRootOpenChangeNothing) {
  CvTextLayout& text = Parse(u"a</td></table></div></p></hr></vpad>b<div>c</div>");
  // None of the stray end tags opens a block or closes the root: its one child is the div that
  // follows, and its range still reaches the end of the text.
  EXPECT_EQ(text.root().children.size(), 1u);
  EXPECT_EQ(text.root().end, text.textLength());
  EXPECT_TRUE(text.root().children.back()->is(BLOCK_DIV));
}

TEST_F(Markup, BoundsNestingSizesAndSpans) {
  std::u16string deep;
  for (int i = 0; i < 100000; ++i) deep += u"<div>";
  deep += u"x";
  for (int i = 0; i < 100000; ++i) deep += u"</div>";
  deep += u"y";
  CvTextLayout& text = Parse(deep);
  int depth = 0;
  // Follows the first child down, which is enough because each div here holds at most one block.
  for (const TextBlock* at = &text.root(); !at->children.empty(); at = at->children.front().get())
    ++depth;
  // Divs beyond the limit add no blocks, so neither parsing nor a walk down the tree goes deeper
  // than this.
  EXPECT_EQ(depth, CvTextLayout::kDeepestBlock);
  text.layout(300, 0, false);
  EXPECT_EQ(text.root().children.size(), 1u);

  CvTextLayout& wide = Parse(u"<table width=2000000000px><tr><td>x</td></tr></table>");
  // Widths in pixels are stored as negative numbers, so the upper limit shows up with a minus
  // sign.
  EXPECT_EQ(wide.root().children.at(0)->width, -CvTextLayout::kLargestSize);

  std::u16string spans = u"<table>";
  for (int r = 0; r < 40; ++r) {
    spans += u"<tr>";
    // Each of the 1600 cells asks for 255 x 255 = 65025 places, about 104 million in all if
    // nothing held them back.
    for (int c = 0; c < 40; ++c) spans += u"<td colspan=255 rowspan=255>x</td>";
    spans += u"</tr>";
  }
  CvTextLayout& many = Parse(spans + u"</table>");
  size_t cells = 0;
  for (const auto& row : many.root().children.at(0)->children) cells += row->children.size();
  // The limit bounds the continuations, while the 40 x 40 cells written in the markup may come on
  // top of it.
  EXPECT_LE(cells, static_cast<size_t>(CvTextLayout::kMostCells) + 40 * 40);
  // There is nothing to compare here; laying out a table of this size just has to come to an end.
  many.layout(400, 0, false);
}

TEST_F(Markup, PlaceholdersOfPlainTextShowNothing) {
  // A catalogue text inserted by "tag" may hold one.
  CvTextLayout& text = Parse(u"a\uF805b \uF805");
  text.create();
  text.layout(200, 0, false);
  for (const TextRun& run : text.runs()) {
    // U+F805 marks the place of an element. These came in as plain characters with no element
    // behind them, so a run may carry the flag but must take no width.
    if (run.flags & RUN_ELEMENT) {
      EXPECT_EQ(run.width, 0);
    }
  }
  // The expected text lacks both placeholders and also the blank before the last one.
  EXPECT_EQ(text.wholeText(), UiString(u"ab"));
}

TEST_F(Markup, ImagesAreResourcesByRelativeName) {
  // Absolute paths, steps up the tree, a drive letter and a network share. Each is tried through
  // the tag and by calling loadImage directly, since the refusal must hold on both ways in.
  for (const char16_t* name :
       {u"/dev/zero", u"../../etc/passwd", u"a/../../b.png", u"C:x.png", u"\\\\host\\share.png"}) {
    Parse(u"<img src='" + std::u16string(name) + u"'/>");
    EXPECT_TRUE(layout->elements().empty()) << UiString(name).toUtf8();
    EXPECT_EQ(layout->loadImage(name, false), nullptr);
  }
}

TEST_F(Markup, LinksAnchorsAndTooltips) {
  CvTextLayout& text = Parse(
      u"<tooltip name='tip'>hint</tooltip><a href=x tooltip=#tip>one</a> "
      u"<a style=flat href=y>two</a> <anchor id=z>three</anchor>");
  // The anchor counts as a link too. The tooltip's own text is not shown and takes no positions,
  // so "one", "two" and "three" start at 0, 4 and 8.
  ASSERT_EQ(text.links().size(), 3u);
  EXPECT_TRUE(text.hasLinks());
  const TextStyle& one = StyleAt(0);
  EXPECT_EQ(one.link, UiString(u"x"));
  EXPECT_TRUE(one.flags & STYLE_UNDERLINE);
  EXPECT_EQ(one.text_color.value(), text.getLinkColor().value());
  // The "#" refers to a tooltip by its name, which is defined earlier in the markup.
  ASSERT_NE(one.tooltip, nullptr);
  EXPECT_EQ(one.tooltip->text, UiString(u"hint"));
  const TextStyle& two = StyleAt(4);
  EXPECT_EQ(two.flags & (STYLE_FLAT_LINK | STYLE_LINK), STYLE_FLAT_LINK | STYLE_LINK);
  EXPECT_EQ(two.text_color.value(), 0u);  // a flat link keeps the colours around it
  ASSERT_NE(text.findAnchor(u"z"), nullptr);
  EXPECT_EQ(text.findAnchor(u"z")->start, 8);
}

TEST_F(Markup, StyleClassesApplyByTagAndClass) {
  CvTextLayout& text = Parse(
      u"<style name=td bgcolor=#00FF00/><style class=base bgcolor=#0000FF/>"
      u"<style name=td class=note baseclass=base font-color=#FF0000/>"
      u"<table><tr><td>a</td><td class=note>b</td></tr></table>");
  // The first cell matches only the rule for its tag. The second has a class: the blue of the base
  // class beats the green of the plain td rule, and the class adds its own text colour.
  const auto& cells = text.root().children.at(0)->children.at(0)->children;
  EXPECT_EQ(cells.at(0)->back_color.value(), uiRgb(0, 255, 0));
  EXPECT_EQ(cells.at(1)->back_color.value(), uiRgb(0, 0, 255));  // from its base class
  EXPECT_EQ(cells.at(1)->text_color.value(), uiRgb(255, 0, 0));
}

TEST_F(Markup, TableBlockAttributes) {
  CvTextLayout& text = Parse(
      u"<table width=30 cellpadding=2 cellspacing=3><tr><td width=5 colspan=2>a</td>"
      u"<td colspan=2 width=5>b</td><td cellpadding=9 height=50%>c</td></tr></table>"
      u"<table width=50%><tr><td transparent=false>d</td><td transparent=true>e</td>"
      u"</tr></table>");
  const TextBlock& fixed = *text.root().children.at(0);
  // Pixels are negative here too. A percentage is stored as a positive number along with a flag,
  // as the second table shows with 50.
  EXPECT_EQ(fixed.width, -30);
  EXPECT_EQ(fixed.padding, 2);
  EXPECT_EQ(fixed.spacing, 3);
  // Five children: "a", its continuation, "b", its continuation and "c". That is why "b" has index
  // 2.
  const auto& cells = fixed.children.at(0)->children;
  EXPECT_EQ(cells.at(0)->width, 0);  // a span zeroes the width, before or after it
  EXPECT_EQ(cells.at(2)->width, 0);
  const TextBlock& last = *cells.back();
  EXPECT_EQ(last.padding, 2);  // inherited; its own cellpadding is the table's alone
  EXPECT_TRUE(last.is(BLOCK_HEIGHT_PERCENT));
  const TextBlock& relative = *text.root().children.at(1);
  EXPECT_EQ(relative.width, 50);
  EXPECT_TRUE(relative.is(BLOCK_WIDTH_PERCENT));
  EXPECT_TRUE(relative.children.at(0)->children.at(0)->is(BLOCK_OPAQUE));
  EXPECT_FALSE(relative.children.at(0)->children.at(1)->is(BLOCK_OPAQUE));
}

TEST_F(Markup, VerbScripts) {
  CvTextLayout& text = Parse(
      u"<div id=a>a</div><div id=b>b</div><div id=c>c</div>"
      u"<div id=page1>1</div><div id=page2>2</div><div id=mypage>3</div>");
  // Hidden beforehand, so that show(c) in the script has something to change.
  text.hide(u"c");
  EXPECT_EQ(text.runVerbScript(u"{ hide(a, b); show(c); }"), UiString());
  EXPECT_TRUE(text.namedBlock(u"a")->is(BLOCK_HIDDEN));
  EXPECT_TRUE(text.namedBlock(u"b")->is(BLOCK_HIDDEN));
  EXPECT_FALSE(text.namedBlock(u"c")->is(BLOCK_HIDDEN));
  // The argument of handle() is handed back to the caller instead of being carried out; the
  // scripts that only show or hide give an empty string.
  EXPECT_EQ(text.runVerbScript(u"{handle(done);}"), UiString(u"done"));
  // The braces stand the wrong way round, and the result is empty.
  EXPECT_EQ(text.runVerbScript(u"} show(a); {"), UiString());
  EXPECT_EQ(text.runVerbScript(u"{ show(a); show(b) }"), UiString());
  EXPECT_FALSE(text.namedBlock(u"a")->is(BLOCK_HIDDEN));
  EXPECT_TRUE(text.namedBlock(u"b")->is(BLOCK_HIDDEN));  // no ";": not run
  // The family is matched anywhere in the id, not only at its start, so "mypage" goes as well.
  text.runVerbScript(u"{hideFamily(page);}");
  for (const char16_t* id : {u"page1", u"page2", u"mypage"}) {
    EXPECT_TRUE(text.namedBlock(id)->is(BLOCK_HIDDEN)) << UiString(id).toUtf8();
  }
}

TEST_F(Markup, OutsideTextInAPatternShowsAsItStands) {
  CvTextLayout& text = Parse(
      u"Метка <b>" + std::u16string(Processor::MarkupLiteral(u"<i>Диск</i>").View()) + u"</b>");
  EXPECT_EQ(Visible(text), u"Метка <i>Диск</i>");
  // "Метка " is six characters, so position 7 is the "i" inside the literal's "<i>". The literal's
  // own tags are shown as text, while the bold tag around it still applies.
  EXPECT_TRUE(StyleAt(7).flags & STYLE_BOLD);
}

// ---- Element trees.

std::unique_ptr<tag> Tree(const std::string& name, std::initializer_list<std::u16string> pieces) {
  // Needs at least one piece, as the first is read without a check. text(0) stands before the
  // first child and text(1) after it.
  auto root = std::make_unique<tag>(name);
  root->text(0) = Processor::String(*pieces.begin());
  return root;
}

TEST_F(Markup, LoadsElementTrees) {
  // " a " <b>x</b> " c ": the outline format takes the blanks next to it.
  for (const auto& [child, text] :
       {std::pair{"b", u"a x c"}, std::pair{"left", u" a x c "}, std::pair{"B", u" a <B> c "}}) {
    // Tag names in trees are matched by exact case, unlike in parsed markup: "B" is unknown and
    // shows as "<B>" in place of its content. The load still succeeds as long as the root is
    // known.
    auto root = Tree("cml:text", {u" a "});
    tag& inner = root->AppendChild(child);
    inner.text(0) = Processor::String(u"x");
    root->text(1) = Processor::String(u" c ");
    layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
    EXPECT_TRUE(layout->loadElement(*root));
    EXPECT_EQ(Visible(*layout), std::u16string(text)) << child;
  }
  // An unknown root does make the load fail, yet its name is shown. This goes into the layout of
  // the last round, whose text is replaced, not added to.
  auto unknown = Tree("B", {u"x"});
  EXPECT_FALSE(layout->loadElement(*unknown));
  EXPECT_EQ(Visible(*layout), u"<B>");
}

TEST_F(Markup, ReplacesTheContentOfANamedBlock) {
  CvTextLayout& text = Parse(u"head<div id=old><b>old</b> text</div>tail<a href=t>link</a>");
  text.create();
  text.layout(300, 0, false);
  const int before = text.textLength();
  // The replacement is refused before the old block is touched, so the text length and the block's
  // id must be as before.
  auto bad = Tree("nonsense", {u"x"});
  EXPECT_FALSE(text.replaceBlockContent(u"old", bad.get()));
  EXPECT_EQ(text.textLength(), before);  // nothing changed
  EXPECT_NE(text.namedBlock(u"old"), nullptr);

  auto fresh = Tree("div", {u"new"});
  fresh->SetAttribute("id", Processor::String(u"fresh"));
  EXPECT_TRUE(text.replaceBlockContent(u"old", fresh.get()));
  EXPECT_EQ(text.namedBlock(u"old"), nullptr);  // the removed block's id is gone
  ASSERT_NE(text.namedBlock(u"fresh"), nullptr);
  // Replacing content changes the text, so the geometry has to be laid out again before it is
  // used.
  text.layout(300, 0, false);
  EXPECT_EQ(text.wholeText(), UiString(u"headnewtaillink"));
  // The new content is shorter than the old, so the styles behind it have to move with the text.
  // The last character must still carry the link.
  EXPECT_EQ(StyleAt(text.textLength() - 1).link, UiString(u"t"));
  EXPECT_TRUE(text.replaceBlockContent(u"fresh", nullptr));
  text.layout(300, 0, false);
  EXPECT_EQ(text.wholeText(), UiString(u"headnewtaillink"));  // the text stays with the parent
}

}  // namespace

namespace {

// The tag names of a markup text, outside its literal sections.
std::vector<std::u16string> TagNames(std::u16string_view text) {
  std::vector<std::u16string> names;
  bool literal = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // The marker both opens and closes a literal section, so each one flips the state. A "<"
    // inside such a section is not a tag.
    if (text[i] == u'\uF800') literal = !literal;
    if (literal || text[i] != u'<') continue;
    // The name runs to the next blank, "/" or ">", or to the end of the text: "<br/>" gives "br".
    const size_t end = text.find_first_of(u" />", i + 1);
    std::u16string name(text.substr(i + 1, (end == text.npos ? text.size() : end) - i - 1));
    // For an end tag such as "</td>" the search stops at once on the slash, leaving an empty name;
    // the name is then read from behind the slash.
    if (name.empty() && end != text.npos && text[end] == u'/') {
      const size_t close = text.find_first_of(u" >", end + 1);
      name = text.substr(end + 1, (close == text.npos ? text.size() : close) - end - 1);
    }
    names.push_back(name);
  }
  return names;
}

// An inner indent's end clears the indent: the summaries take theirs up again, so that every row
// after an indented value stands where the rows before it stand.
TEST_F(Markup, SummaryRowsAfterAnIndentedValueKeepTheirIndent) {
  // The rows are found by their labels, so it does not matter that every inserted value is 1.
  const std::vector<Processor::Variant> arguments(16, Processor::Variant(1));
  const struct {
    uint32_t text;
    const char16_t* row;
  } cases[] = {
      {1343, u"Сжатие"},        {1344, u"Число инкр. архивов"},
      {1344, u"Тип архива"},    {1344, u"Описание архива"},
      {1347, u"Описание:"},     {3382, u"Использование драйверов ОС"},
      {3382, u"Принудительно"},
  };
  for (const auto& [number, row] : cases) {
    const Processor::String shown =
        Processor::vformat_message(Processor::String(TextId{number}), arguments);
    const std::u16string text = Visible(Parse(shown.View()));
    const size_t at = text.find(row);
    // Has to end the test when a label is missing, because the position is used for the style
    // lookup next.
    ASSERT_NE(at, text.npos) << number;
    EXPECT_EQ(StyleAt(int(at)).indent, 4) << number << ": " << UiString(row).toUtf8();
  }
}

TEST_F(Markup, CatalogueTextsWithMarkupUseOnlyKnownTags) {
  const std::vector<Processor::Variant> arguments(16, Processor::Variant(1));
  int checked = 0;
  for (uint32_t number = 0; number < 22000; ++number) {
    const Processor::String pattern(TextId{number});
    // A text holds markup when a tag's name follows a "<"; a button's "< Назад" holds none.
    const std::u16string_view view = pattern.View();
    // A "<" at the very end is treated as if a blank followed it, so it does not count as markup.
    bool markup = false;
    for (size_t at = view.find(u'<'); at != view.npos && !markup; at = view.find(u'<', at + 1)) {
      const char16_t next = at + 1 < view.size() ? view[at + 1] : u' ';
      markup = (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') || next == u'/';
    }
    if (!markup) continue;
    // Names are collected from the finished text, after the arguments are in place, which is also
    // what gets parsed.
    const Processor::String shown = Processor::vformat_message(pattern, arguments);
    for (std::u16string name : TagNames(shown.View())) {
      // find() takes only lower-case names while the parser accepts either case, so the name is
      // trimmed and lowered before the lookup.
      UiString lowered(name);
      lowered.trim().lower();
      EXPECT_NE(CvTextFormat::find(lowered), nullptr) << number << ": <" << lowered.toUtf8() << ">";
    }
    CvTextLayout& text = Parse(shown.View());
    text.create();
    text.layout(300, 0, false);
    EXPECT_FALSE(text.lines().empty()) << number;
    ++checked;
  }
  // Without a lower bound the test would also pass if no text were recognised as markup and the
  // loop checked nothing.
  EXPECT_GE(checked, 8);
}

}  // namespace
