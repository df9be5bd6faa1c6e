// The shipped help document and sheet: valid DocBook, read by our own reader, mapped by the rules
// that the sheet promises, and turned into pages that hold only known markup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <span>
#include <sstream>

#include "gui/help/help_browser.h"
#include "gui/richtext/text_format.h"
#include "gui/richtext/text_layout.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "support/command.h"
#include "support/ui/test_ui.h"
#include "texts/help.h"

namespace {

using Element = CvXMLParser::tag;

// The plain tests load the two files from HELP_FOLDER through Load and inspect the element trees
// with Walk. The ShippedHelp tests go a level higher: they ask a browser for topics by context,
// turn them into page markup and lay that out to resolve the links. No state passes from one test
// to the next. The name sets and counts mirror the sheet and the contexts mirror the program, so a
// change to either has to be made here as well.
const std::string kDocument = HELP_FOLDER "/help.xml";
const std::string kSheet = HELP_FOLDER "/help-text.xml";

// Every context that a window, dialog or wizard page of the product names.
std::vector<uint32_t> ProductContexts() {
  // Kept by hand: a context that is not added here is not checked for a topic.
  std::vector<uint32_t> contexts{
      1000,   100009, 100010, 100011, 100012, 100014, 100015, 100019, 100020, 100021, 100022,
      100024, 100025, 100028, 100029, 100100, 100101, 100104, 100120, 100130, 100131, 100132,
      100133, 100134, 100140, 100150, 100160, 100170, 100180, 100190, 100191, 100192, 100195,
      100199, 100206, 100207, 100208, 100209, 100210, 100211, 100212, 100500, 100600, 100610,
      100615, 100620, 100630, 100635, 100640, 100645, 100650, 100670, 100680, 100685, 100686,
      100700, 100801, 100841, 100842, 100843, 101001, 101002, 101009, 101010};
  // Adds the 21 even numbers 100800, 100802 and so on to 100840; 100801 and 100841 to 100843 stand
  // in the list above.
  for (uint32_t context = 100800; context <= 100840; context += 2) contexts.push_back(context);
  return contexts;
}

// Binary mode keeps the bytes as they are on disk, so a byte order mark reaches the caller. A file
// that cannot be opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A failed read is a non-fatal failure that names the path, line and column. The root starts out
// null and is returned whatever the outcome.
std::unique_ptr<Element> Load(const std::string& path) {
  const std::string text = Slurp(path);
  // The text is declared before the file made over its bytes, and so outlives it.
  std::unique_ptr<rio_file> file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::unique_ptr<Element> root;
  XmlPosition position;
  EXPECT_TRUE(load_xml_document(root, *file, &position))
      << path << ":" << position.line << ":" << position.column;
  return root;
}

// Visits the root and all its descendants with a stack of its own instead of recursion. A parent
// comes before its children, but the last child comes first: for children A and B the order is
// root, B with its descendants, then A. Visitors must therefore not rely on document order. The
// visitor is taken by value, so results have to leave it through captured references.
template <typename Visit>
void Walk(const Element& root, Visit visit) {
  std::vector<const Element*> pending{&root};
  while (!pending.empty()) {
    const Element* at = pending.back();
    pending.pop_back();
    visit(*at);
    for (const Element& child : at->children()) pending.push_back(&child);
  }
}

bool HoldsMarkup(std::u16string_view text) {
  for (const char16_t unit : text) {
    // Both ends of the range count. A unit that passes here could otherwise reach a page and be
    // taken for markup instead of text.
    if (unit == u'<' || unit == u'>' || (unit >= 0xF800 && unit <= 0xF808)) return true;
  }
  return false;
}

TEST(HelpDocuments, AreValidDocBookAndXml) {
  EXPECT_TRUE(
      support::CommandSucceeds({"xmllint", "--noout", "--dtdvalid", DOCBOOK_DTD, kDocument}));
  // Only well-formedness is asked of the sheet; no DTD is given for it.
  EXPECT_TRUE(support::CommandSucceeds({"xmllint", "--noout", kSheet}));
  EXPECT_EQ(Slurp(kDocument).substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(Load(kDocument), nullptr);
  EXPECT_NE(Load(kSheet), nullptr);
}

TEST(HelpDocuments, DocumentHoldsNoMarkupOfItsOwn) {
  const auto document = Load(kDocument);
  ASSERT_NE(document, nullptr);
  int elements = 0;
  Walk(*document, [&](const Element& element) {
    ++elements;
    // An element with n children has n + 1 pieces of text: before, between and after them.
    // Stopping below child_count() would miss the text after the last child and the whole text of
    // a childless element.
    for (size_t piece = 0; piece <= element.child_count(); ++piece) {
      EXPECT_FALSE(HoldsMarkup(element.text(piece).View()))
          << element.name() << ": " << element.text(piece).ToUtf8();
    }
    // Attribute values matter too, since the sheet's tokens can copy them into the markup, as
    // happens with an image's fileref.
    for (const auto& [name, value] : element.attributes()) {
      EXPECT_FALSE(HoldsMarkup(value.View())) << element.name() << " " << name;
    }
  });
  // Guards against passing on a nearly empty tree, where the walk would have nothing to object to.
  EXPECT_GT(elements, 500);
}

TEST(HelpDocuments, SheetMapsEachKindOfElementAsPromised) {
  const HelpSheet sheet(Load(kSheet));
  // The sheet object takes ownership of the tree it is given, so a second copy is read for direct
  // inspection.
  const auto sheet_root = Load(kSheet);
  int rules = 0, switches = 0, cases = 0;
  Walk(*sheet_root, [&](const Element& element) {
    rules += element.name() == "tag";
    switches += element.name() == "switch";
    cases += element.name() == "case";
  });
  // The four name sets below add up to the same number: 6 topics, 29 blocks, 12 inline and 3 empty
  // make 50. A new rule needs this count raised and its name put into one set.
  EXPECT_EQ(rules, 50);
  EXPECT_EQ(switches, 20);
  EXPECT_EQ(cases, 43);

  const std::set<std::string> topics{"article", "book", "chapter", "part", "section", "set"};
  const std::set<std::string> blocks{
      "bridgehead",    "entry",        "example",      "formalpara",    "important",
      "informaltable", "itemizedlist", "listitem",     "literallayout", "programlisting",
      "mediaobject",   "note",         "para",         "procedure",     "row",
      "sidebar",       "step",         "substeps",     "synopsis",      "table",
      "tbody",         "term",         "tgroup",       "thead",         "tip",
      "title",         "variablelist", "varlistentry", "warning"};
  const std::set<std::string> inline_rules{"email",     "emphasis",    "envar", "filename",
                                           "imagedata", "interface",   "link",  "literal",
                                           "parameter", "replaceable", "ulink", "userinput"};
  const std::set<std::string> empty_rules{"beginpage", "imageobject", "inlinemediaobject"};
  for (const Element& rule : sheet_root->children()) {
    const std::string name = rule.GetNarrowAttribute("name");
    // Asks whether either attribute is present, not what it holds.
    const bool has_text = rule.FindAttribute("before") || rule.FindAttribute("after");
    // Equality checks both directions: a listed name must be a topic rule, and a name outside the
    // set must not be one. The block check works the same way.
    EXPECT_EQ(HelpSheet::isTopicRule(&rule), topics.contains(name)) << name;
    EXPECT_EQ(HelpSheet::isBlockRule(&rule), blocks.contains(name)) << name;
    EXPECT_EQ(has_text, !empty_rules.contains(name)) << name;
    // An inline name has no check of its own. The comparisons above already require it to be
    // neither topic nor block and to have text.
    EXPECT_TRUE(topics.contains(name) || blocks.contains(name) || inline_rules.contains(name) ||
                empty_rules.contains(name))
        << name;
  }

  // Every element of the document has a rule, and the document uses every kind that it should.
  const auto document = Load(kDocument);
  std::set<std::string> used;
  Walk(*document, [&](const Element& element) {
    used.insert(element.name());
    EXPECT_NE(sheet.effectiveRule(element), nullptr) << element.name();
    if (element.name() == "imagedata") {
      // Goes through the effective rule, so a matching case would count. For fileref "pic.png" the
      // expected text is <image file='pic.png'/>.
      const UiString before =
          HelpSheet::expand(*sheet.effectiveRule(element)->FindAttribute("before"), element);
      EXPECT_EQ(before.toUtf8(), "<image file='" + element.GetNarrowAttribute("fileref") + "'/>");
    }
  });
  for (const char* kind : {"article",       "section",
                           "title",         "para",
                           "itemizedlist",  "listitem",
                           "link",          "interface",
                           "emphasis",      "note",
                           "tip",           "important",
                           "warning",       "procedure",
                           "step",          "substeps",
                           "replaceable",   "userinput",
                           "bridgehead",    "formalpara",
                           "informaltable", "inlinemediaobject",
                           "imageobject",   "imagedata",
                           "variablelist"}) {
    EXPECT_TRUE(used.contains(kind)) << kind;
  }
}

// The names of the tags of a markup text.
std::vector<std::u16string> TagNames(std::u16string_view markup) {
  std::vector<std::u16string> names;
  for (size_t at = markup.find(u'<'); at != markup.npos; at = markup.find(u'<', at + 1)) {
    size_t start = at + 1;
    // Skips the slash of a closing tag, so </b> gives "b" just as <b> does.
    if (start < markup.size() && markup[start] == u'/') ++start;
    size_t end = start;
    // A slash also ends the name, so <image/> gives "image". A '<' at the very end gives an empty
    // name without reading past the text.
    while (end < markup.size() && markup[end] != u' ' && markup[end] != u'>' &&
           markup[end] != u'/') {
      ++end;
    }
    names.emplace_back(markup.substr(start, end - start));
  }
  return names;
}

class ShippedHelp : public testing::Test {
 protected:
  ShippedHelp() : browser(Processor::MakeRef<CvHelpBrowser>(ui.app(), nullptr)) {}

  // Must stay above the browser: members are built in this order and the browser is made from the
  // UI's application. It is also destroyed after the browser.
  support::TestUi ui;
  Processor::AutoRef<CvHelpBrowser> browser;
};

TEST_F(ShippedHelp, EveryContextOfTheProductHasATitledTopic) {
  ASSERT_NE(browser->getRoot(), nullptr);
  const UiString untitled(texts::kHelpUntitled);
  const auto root = browser->findByContext(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(browser->getText(*root).toUtf8(), "Corvane Stelvarin Davu");
  for (const uint32_t context : ProductContexts()) {
    const auto topic = browser->findByContext(context);
    ASSERT_NE(topic, nullptr) << context;
    EXPECT_TRUE(topic->isTopic()) << context;
    EXPECT_NE(browser->getText(*topic), untitled) << context;
  }
  // An unknown context must give null and not fall back to some other topic, or the loop above
  // could not notice a missing one.
  EXPECT_EQ(browser->findByContext(4242), nullptr);
}

TEST_F(ShippedHelp, EveryPageHoldsKnownMarkupAndLinksThatLead) {
  std::set<std::u16string> topic_ids;
  std::vector<std::unique_ptr<CvHelpItem>> topics;
  // Every topic, through the walk that the contents tree takes.
  std::vector<std::unique_ptr<CvHelpItem>> pending;
  pending.push_back(browser->findByContext(0));
  while (!pending.empty()) {
    std::unique_ptr<CvHelpItem> topic = std::move(pending.back());
    pending.pop_back();
    // All ids are gathered before any page is checked, because a page may link to a topic that the
    // walk reaches later.
    topic_ids.insert(std::u16string(topic->getId().view()));
    for (auto walk = browser->createIterator(topic.get()); walk && walk->isValid(); walk->next()) {
      auto* child = dynamic_cast<CvHelpItem*>(walk->current());
      if (child && child->isTopic()) {
        // The clone lets the child outlive the iterator. The dynamic_cast above has proved the
        // type, so the released pointer can be cast down and owned again by the list.
        pending.emplace_back(static_cast<CvHelpItem*>(child->clone().release()));
      }
    }
    // Moved away only now, since the iterator above was created from this topic.
    topics.push_back(std::move(topic));
  }
  EXPECT_GE(topics.size(), 90u);
  // The markup fuzzer starts from these pages: its seeds ask for them by this variable.
  const char* seeds = std::getenv("STELVARIN_HELP_PAGES");
  size_t largest = 0;
  int links = 0;
  for (const auto& topic : topics) {
    const UiString page = browser->pageOf(*topic);
    largest = std::max<size_t>(largest, page.length());
    if (seeds) {
      std::string name = topic->getId().toUtf8();
      // The topic "ID:100012" is written as help-ID-100012.txt. Without the variable no file is
      // written.
      std::replace(name.begin(), name.end(), ':', '-');
      std::ofstream file(std::string(seeds) + "/help-" + name + ".txt", std::ios::binary);
      // Raw UTF-16 units in the host's byte order, with no byte order mark.
      file.write(reinterpret_cast<const char*>(page.text()), page.length() * sizeof(char16_t));
    }
    for (const std::u16string& name : TagNames(page.view())) {
      EXPECT_NE(CvTextFormat::find(UiString(name).lower()), nullptr)
          << topic->getId().toUtf8() << ": <" << UiString(name).toUtf8() << ">";
    }
    auto layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
    layout->parseMarkup(page.view());
    // A '<' left in the laid-out text would mean that the parser took a tag for plain text.
    EXPECT_EQ(layout->text().find(u'<'), std::u16string::npos) << topic->getId().toUtf8();
    EXPECT_NE(layout->findAnchor(topic->getId()), nullptr) << topic->getId().toUtf8();
    // The first record stands for no link.
    for (const TextAnchor& link : std::span(layout->links()).subspan(1)) {
      // The target is the style's at the link's first character.
      const auto& styles = layout->styles();
      // Styles are keyed by where their run starts. With runs at 0, 12 and 20 and a link at 12,
      // upper_bound gives 20 and the step back gives 12. With lower_bound the step back would land
      // on the run at 0.
      const UiString url = std::prev(styles.upper_bound(link.start))->second.link;
      ++links;
      const bool topic_link = topic_ids.contains(std::u16string(url.view()));
      // A link may lead to another topic or to an anchor within the same page.
      EXPECT_TRUE(topic_link || layout->findAnchor(url))
          << topic->getId().toUtf8() << " links to '" << url.toUtf8() << "'";
    }
  }
  EXPECT_GT(largest, 1000u);
  // Without a floor, pages that lost their links would pass the loop unchecked.
  EXPECT_GT(links, 25);
}

}  // namespace
