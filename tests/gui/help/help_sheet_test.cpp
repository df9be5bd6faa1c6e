// The transformation sheet: which rule an element gets, and the texts it makes.
#include "gui/help/help_sheet.h"

#include <gtest/gtest.h>

#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"

namespace {

using Element = CvXMLParser::tag;

// Runs the sheet on small documents written in the code, so each expected text can be traced by
// hand. The tests move from choosing a rule, through filling in a single text, to building a whole
// page, and end with a sheet that has no rules. Parse turns the strings into trees, and a
// HelpSheet takes over the tree it is built from. Find then picks the element for each case by its
// id.
std::unique_ptr<Element> Parse(std::string_view text) {
  auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::unique_ptr<Element> root;
  EXPECT_TRUE(load_xml_document(root, *file)) << text;
  return root;
}

// An unknown id is recorded as a failure and the root is returned, because a reference has to
// refer to something; the test then runs on with the wrong element.
const Element& Find(const Element& root, std::string_view id) {
  std::vector<const Element*> pending{&root};
  while (!pending.empty()) {
    const Element* at = pending.back();
    pending.pop_back();
    if (at->GetNarrowAttribute("id") == id) return *at;
    for (const Element& child : at->children()) pending.push_back(&child);
  }
  ADD_FAILURE() << "no element " << id;
  return root;
}

// Holds traps beside the rules: a second "emphasis" rule that must lose to the first, and an
// "other" element naming "para" that must not count as a rule.
constexpr std::string_view kSheet = R"(<transform>
  <tag name="emphasis" before="[i]" after="[/i]">
    <switch by="attribute" name="role">
      <case value="bold" before="[b]" after="[/b]"/>
      <case value="" before="[empty]"/>
    </switch>
  </tag>
  <tag name="emphasis" before="second rule"/>
  <tag name="title" before="[plain]">
    <switch by="owner">
      <case value="section" before="[banner]">
        <switch by="owner-attribute" name="role">
          <case value="para" before="[small]"/>
        </switch>
      </case>
    </switch>
  </tag>
  <tag name="para" before="[p]">
    <switch by="nonsense" name="role"><case value="x" before="[never]"/></switch>
  </tag>
  <tag name="section" context="1" before="[s]"/>
  <tag name="lonely" before="[l]"><switch by="owner"><case value="x"/></switch></tag>
  <other name="para" before="[ignored]"/>
</transform>)";

// The "small" section sits inside "banner" so that both titles match the "section" case. Only the
// inner owner has role "para", so its title goes one switch deeper to "[small]", while the outer
// title stops at "[banner]".
constexpr std::string_view kDocument = R"(<article>
  <emphasis id="bold" role="bold">a</emphasis>
  <emphasis id="italic">b</emphasis>
  <emphasis id="dollar" role="$empty">c</emphasis>
  <section id="banner"><title id="banner-title">T</title>
    <section id="small" role="para"><title id="small-title">t</title></section>
  </section>
  <title id="plain-title">x</title>
  <para id="para" role="x">y</para>
  <lonely id="lonely"/>
  <unknown id="unknown"/>
</article>)";

TEST(HelpSheet, FindsTheEffectiveRule) {
  const HelpSheet sheet(Parse(kSheet));
  const auto document = Parse(kDocument);
  const struct {
    const char* id;
    const char* before;  // of the effective rule; null for none
  } cases[] = {
      {"bold", "[b]"},               // switch by attribute
      {"italic", "[i]"},             // no such attribute: the rule itself
      {"dollar", "[empty]"},         // "$empty" matches a case without value
      {"banner-title", "[banner]"},  // by owner
      {"small-title", "[small]"},    // nested: by the owner's attribute
      {"plain-title", "[plain]"},    // owner without a case
      {"para", "[p]"},               // an unknown "by" never matches
      {"lonely", "[l]"},             // no case matches
      {"unknown", nullptr},          // no rule
  };
  for (const auto& test : cases) {
    // When a case matches, the result is that case element and not the tag around it, so the
    // "before" text shows how far the search went.
    const Element* rule = sheet.effectiveRule(Find(*document, test.id));
    if (!test.before) {
      EXPECT_EQ(rule, nullptr) << test.id;
      continue;
    }
    ASSERT_NE(rule, nullptr) << test.id;
    EXPECT_EQ(rule->GetNarrowAttribute("before"), test.before) << test.id;
  }
}

TEST(HelpSheet, ReplacesTokens) {
  // The child splits the text in two, and $text$ gives only the piece before it, "Text". A token
  // with an empty name gives a dollar sign: in "a$$b$:x$c" both "$$" and "$:x$" do, which leaves
  // "a$b$c".
  const auto document = Parse(R"(<link linkend="ID:100012" fileref="pic.png">Text<b/>more</link>)");
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"<link url='$attribute:linkend$'>", u"<link url='ID:100012'>"},
      {u"$attribute:fileref$", u"pic.png"},
      {u"$attribute:href$", u"href"},  // missing: the name itself
      {u"mailto:$text$", u"mailto:Text"},
      {u"$$", u"$"},
      {u"a$$b$:x$c", u"a$b$c"},
      {u"$attribute:link:end$", u"ID:100012"},  // a further colon is dropped: "linkend"
      {u"$other:x$", u"other"},
      {u"open $attribute:linkend", u"open "},  // an unclosed token is dropped
  };
  for (const auto& test : cases) {
    EXPECT_EQ(HelpSheet::expand(Processor::String(test.text), *document).view(),
              std::u16string_view(test.expected))
        << Processor::String(test.text).ToUtf8();
  }
}

TEST(HelpSheet, BuildsPageMarkup) {
  const HelpSheet sheet(Parse(R"(<transform>
    <tag name="section" context="1" before="[s]" after="[/s]"/>
    <tag name="title" block="1" before="[t]" after="[/t]"/>
    <tag name="b" before="[b]" after="[/b]"/>
    <tag name="p" block="1" before="[p]" after="[/p]"/>
  </transform>)"));
  // The reader makes each run of blanks one, so the blanks beside the block are single.
  const auto document = Parse(
      R"(<section id="top"><title>Head <b>bold</b> tail</title>one <p>two</p> three <b>four</b>)"
      R"( <section id="sub"><title>Sub</title>hidden</section> five<dropped>gone</dropped> end</section>)");
  const Element* rule = sheet.effectiveRule(*document);
  // The blanks beside the block "p" go, while those around the inline "b" stay. The nested section
  // is a page of its own and is left out, and "dropped" has no rule, so its text goes too. Two
  // blanks stand before "five": one from each side of the omitted section. The anchor opens before
  // the section's "before" text and closes ahead of its "after" text.
  EXPECT_EQ(sheet.pageMarkup(*document, rule).toUtf8(),
            "<anchor id=\"top\">[s][t]Head [b]bold[/b] tail[/t]one[p]two[/p]three [b]four[/b]"
            "  five end</anchor>[/s]");
}

TEST(HelpSheet, WithoutRulesAPageIsItsText) {
  const HelpSheet sheet;
  const auto document = Parse(R"(<article id="a">one <section>two</section> three</article>)");
  EXPECT_TRUE(sheet.empty());
  EXPECT_EQ(sheet.effectiveRule(*document), nullptr);
  // A null rule is accepted and adds no text around the content; the anchor is still written. The
  // inner section has no rule either and drops out, leaving the blanks from both its sides.
  EXPECT_EQ(sheet.pageMarkup(*document, nullptr).toUtf8(), "<anchor id=\"a\">one  three</anchor>");
}

}  // namespace
