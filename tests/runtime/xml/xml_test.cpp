/*
 * Tests reading, writing and editing of XML trees in the text and binary forms. Load and Save go
 * through memory files, and RandomTree feeds them trees full of characters that need care. The
 * central rule is that whatever is saved loads back equal, which makes the writer protect whatever
 * the reader would normalise. Input that breaks the rules must fail to load, and a tree that could
 * not be loaded again must fail to save; xmllint gives an outside opinion.
 */
#include <gtest/gtest.h>

#include <random>

#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "support/command.h"

namespace {

using CvXMLParser::tag;
using Processor::String;
using enum XmlSaveFlags;
using namespace std::string_literals;

// Null when the load fails.
std::unique_ptr<tag> Load(std::string_view bytes, XmlPosition* position = nullptr) {
  std::unique_ptr<tag> root;
  return load_xml_document(root, *NewMemoryFile(TextBytes(bytes)), position) ? std::move(root)
                                                                             : nullptr;
}

std::string Save(const tag& root, XmlSaveFlags flags = kNoDeclaration) {
  const auto file = NewMemoryFile();
  EXPECT_TRUE(save_xml_document(&root, *file, flags));
  file->Rewind();
  return std::string(BytesAsText(stream_read_rest(*file)));
}

String Pieces(const tag& element) {
  String joined = element.text();
  // An element with n children has n + 1 pieces of text: piece 0 comes before the first child and
  // piece i after child i.
  for (size_t i = 1; i <= element.child_count(); ++i) joined += u'|' + element.text(i);
  return joined;
}

String RandomText(std::mt19937& random) {
  static constexpr const char16_t* kParts[] = {u" ",  u" ", u"x", u"я",   u"€", u"😀",  u"\n",
                                               u"\t", u"<", u"&", u"]]>", u"]", u"\"", u"'"};
  String text;
  for (int count = random() % 5; count > 0; --count) text += kParts[random() % std::size(kParts)];
  return text;
}

std::unique_ptr<tag> RandomTree(std::mt19937& random, int depth) {
  auto element = std::make_unique<tag>(random() % 2 ? "item" : "a-b.c");
  if (random() % 2) element->SetAttribute("value", RandomText(random));
  // Depth 0 gives a remainder by 1, hence no children, and so ends the recursion.
  for (int count = random() % (depth + 1); count > 0; --count) {
    element->AppendChild(RandomTree(random, depth - 1));
  }
  // Comes after the children, since their number decides how many pieces there are.
  for (size_t i = 0; i <= element->child_count(); ++i) element->text(i) = RandomText(random);
  return element;
}

TEST(XmlReader, NormalisesText) {
  // Runs of white space shrink to one space and vanish at the element's two ends, but stay between
  // children: hence "| |". CDATA keeps its spaces and has only its line ends changed. A comment
  // left open after the root is tolerated.
  const std::pair<const char*, const char16_t*> kCases[] = {
      {"<a> x  y </a>", u"x y"},
      {"<a>\n <b/>\n <c/>\n</a>", u"| |"},
      {"<a>&#65;&#x42;&lt; &amp;&#x1F600;😀</a>", u"AB< &😀😀"},
      {"<a><![CDATA[x\r\ny ]]]></a>", u"x\ny ]"},
      {"<a>x <!-- -- --> <![CDATA[y]]> </a >", u"x y"},
      {"\xEF\xBB\xBF<?xml version='1.0'?><!--c--> <cml:a>\xEF\xBF\xBD</cml:a> <!-- open",
       u"\uFFFD"},
  };
  for (const auto& [xml, pieces] : kCases) {
    const auto root = Load(xml);
    ASSERT_TRUE(root) << xml;
    EXPECT_EQ(Pieces(*root), pieces);
  }
  EXPECT_EQ(Load("<a v = ' x \n\"y\" '/>")->GetAttribute("v"), u"x \"y\"");
}

TEST(XmlReader, RefusesWhatIsNotWellFormed) {
  // Among the less obvious: 4294967361 is 2^32 + 65 and would pass for 'A' if it overflowed 32
  // bits, ED A0 80 encodes half a surrogate pair, and C0 80 is an overlong zero.
  for (const char* xml : {"",
                          "x",
                          "<a>",
                          "<a></b>",
                          "<a/>x",
                          "<a/><b/>",
                          "<!DOCTYPE a><a/>",
                          "<a v/>",
                          "<a v=1/>",
                          "<a v='1' v='2'/>",
                          "<a v='<'/>",
                          "<a v='",
                          "<a>&</a>",
                          "<a>&nbsp;</a>",
                          "<a>&#;</a>",
                          "<a>&#X41;</a>",
                          "<a>&#xFFFE;</a>",
                          "<a>&#xD800;</a>",
                          "<a>&#4294967361;</a>",
                          "<a>\x01</a>",
                          "<a>\xEF\xBF\xBF</a>",
                          "<a>\xED\xA0\x80</a>",
                          "<a>\xC0\x80</a>",
                          "<a><![CDATA[x",
                          "<a><!--\x01--></a>"}) {
    EXPECT_FALSE(Load(xml)) << xml;
  }
}

TEST(XmlReader, TellsWhereItStoppedAndKeepsWhatItRead) {
  std::unique_ptr<tag> root;
  XmlPosition position;
  // Calls the loader directly, because Load would drop the partial tree. The tab moves to column
  // 9, 'x' and 'y' take 9 and 10, and the bad byte stands at 11.
  EXPECT_FALSE(load_xml_document(root, *NewMemoryFile(TextBytes("<a><b/>\n\txy\xFF")), &position));
  EXPECT_EQ(position.line, 2);
  EXPECT_EQ(position.column, 11);
  EXPECT_TRUE(root->FindChild("b"));
}

TEST(XmlReader, SurvivesEndlessNesting) {
  std::string text;
  std::string binary = "BXML\1\1\0\1a"s;
  for (int i = 0; i < 200'000; ++i) {
    text += "<a>";
    binary += "\0\2\0\0"s;
  }
  // Both inputs are also cut short, so the result is false in either case; what counts is
  // returning at all instead of exhausting the stack.
  EXPECT_FALSE(Load(text));
  EXPECT_FALSE(Load(binary));
}

TEST(XmlWriter, LaysOutAndEscapes) {
  tag root("a");
  EXPECT_EQ(Save(root, kReadable),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<a />\r\n");
  tag& child = root.AppendChild("b");
  // The first, last and doubled spaces must be written as &#32;, or reading would trim or merge
  // them. Quotes need escaping in the attribute but not in text.
  child.text() = u" x  \"y\" ";
  child.SetAttribute("z", -1);
  child.SetAttribute("q", u"\"\n");
  EXPECT_EQ(Save(root, kIndent | kNoDeclaration),
            "<a>\r\n\t<b q=\"&quot;&#10;\" z=\"-1\">\r\n\t\t&#32;x &#32;\"y\"&#32;\r\n\t</b>\r\n"
            "</a>\r\n");
  // A line break inside text is kept by CDATA. The control character in the next case may appear
  // only as a reference, which CDATA cannot hold, so the writer escapes both.
  EXPECT_EQ(Save(*Load("<a>x&#10;y</a>")), "<a><![CDATA[x\r\ny]]></a>\r\n");
  EXPECT_EQ(Save(*Load("<a>x&#10;&#1;</a>")), "<a>x&#10;&#1;</a>\r\n");
}

TEST(XmlWriter, EveryTreeReadsBackInBothForms) {
  std::mt19937 random(1);
  for (int round = 0; round < 500; ++round) {
    const auto tree = RandomTree(random, 3);
    for (const XmlSaveFlags flags : {kNone, kBinary}) {
      const auto copy = Load(Save(*tree, flags));
      ASSERT_TRUE(copy && *copy == *tree) << Save(*tree);
    }
  }
}

TEST(XmlWriter, AgreesWithXmllint) {
  std::mt19937 random(2);
  tag forest("forest");
  // A document has one root, so a common parent lets a single xmllint run check 200 trees.
  for (int i = 0; i < 200; ++i) forest.AppendChild(RandomTree(random, 3));
  EXPECT_TRUE(support::CommandSucceeds({"xmllint", "--noout", "-"}, Save(forest, kReadable)));

  tag root("a");
  root.SetAttribute("v", u"<я> & \"😀\"");
  root.AppendChild("b").text() = u"x]]> '€'\r😀";
  EXPECT_EQ(support::OutputOf({"xmllint", "--xpath", "concat(/a/@v,/a/b)", "-"}, Save(root, kNone)),
            "<я> & \"😀\"x]]> '€'\r😀\n");
  // Makes xmllint turn the non-ASCII characters into references, which must read back as the same
  // text.
  const auto rewritten = Load(support::OutputOf({"xmllint", "--encode", "ascii", "-"}, Save(root)));
  EXPECT_TRUE(rewritten && *rewritten == root);
}

TEST(XmlWriter, RefusesWhatWouldNotLoadAndReportsAFullFile) {
  tag half_pair("a");
  half_pair.text() = String(char16_t{0xD800});
  tag crowded("a");
  // One attribute more than a byte can count. The binary form refuses it, while the text form
  // below fails only for lack of room.
  for (int i = 0; i < 256; ++i) crowded.SetAttribute("v" + std::to_string(i), i);
  tag bad_name("1a");
  tag bad_attribute("a");
  bad_attribute.SetAttribute(std::string("b\0", 2), 1);
  for (const auto& [root, flags] : {std::pair{&half_pair, kNone},
                                    {&crowded, kBinary},
                                    {&bad_name, kNone},
                                    {&bad_name, kBinary},
                                    {&bad_attribute, kNone},
                                    {&bad_attribute, kBinary}}) {
    const auto file = NewMemoryFile();
    EXPECT_FALSE(save_xml_document(root, *file, flags));
    // The refusal has to come before the first byte is written.
    EXPECT_EQ(file->GetSize(), 0);
  }
  const auto full = NewMemoryFile();
  full->SeekSet(kMemoryFileLimit);
  EXPECT_FALSE(save_xml_document(&crowded, *full, kNone));
  EXPECT_TRUE(full->failed_with(FileError::kDiskFull));
}

TEST(BinaryXml, HasItsStoredForm) {
  tag root("a");
  root.AppendChild("a").text() = String(std::string(300, 'x'));
  // The length 300 takes two bytes of seven bits each, lowest first: 0xAC gives 44 and 2 * 128
  // adds 256.
  const std::string stored = "BXML\1\1\0\1a\0\2\0\0\0\1\xAC\2"s + std::string(300, 'x') + '\0';
  EXPECT_EQ(Save(root, kBinary | kReadable), stored);
  // Every shorter prefix, the empty one included, must be refused.
  for (size_t size = 0; size < stored.size(); ++size) EXPECT_FALSE(Load(stored.substr(0, size)));

  EXPECT_TRUE(Load("BXML\1\7\5\1a\0\1\0"s)) << "any second byte, any id";
  EXPECT_FALSE(Load("BXML\2\1\0\1a\0\1\0"s)) << "version";
  EXPECT_FALSE(Load("BXML\1\1\0\1a\0\0\0"s)) << "no pieces";
  EXPECT_FALSE(Load("BXML\1\1\0\1a\0\1\xFF\xFF\xFF\xFF\x0F"s)) << "a text of 4 GiB";
  EXPECT_FALSE(Load("BXML\1\1\0\1a\1\1\1\0\0\1\0"s)) << "a name that text cannot hold";
  EXPECT_FALSE(Load("BXML\1\1\0\0\0\1\0"s)) << "an empty name";
}

TEST(Tag, KeepsPiecesInStepWithChildren) {
  const auto root = Load("<r>1<a/>2<b k='v'/>3</r>");
  const auto copy = tag::Clone(root.get());
  // The new child goes after the text "2", while InsertChildBeforeText puts its child ahead of
  // "1". Removing <a/> then joins the pieces on either side of it into "12".
  root->InsertChild(1, std::make_unique<tag>("c"));
  root->InsertChildBeforeText(0, std::make_unique<tag>("d"));
  EXPECT_TRUE(root->RemoveChild(root->FindChild("a")));
  // Equal content is not enough: this child belongs to the copy.
  EXPECT_FALSE(root->RemoveChild(copy->FindChild("b")));
  EXPECT_EQ(Save(*root), "<r><d />12<c /><b k=\"v\" />3</r>\r\n");
  EXPECT_EQ(copy->FindChild("b", "k", u"v")->parent(), copy.get());
  EXPECT_FALSE(copy->FindChild("b", "k", u"V"));
}

TEST(Tag, ConvertsAttributesAndBytes) {
  // Digits are read up to the first other character, and too large a number stops at the limit.
  // The default serves for an absent attribute, not for one without digits, which gives 0.
  const auto root = Load("<r n='-12px' big='99999999999' word='x'/>");
  EXPECT_EQ(root->GetAttribute("n", 7), -12);
  EXPECT_EQ(root->GetAttribute("big", 7u), UINT32_MAX);
  EXPECT_EQ(root->GetAttribute("word", 7), 0);
  EXPECT_EQ(root->GetAttribute("absent", 7), 7);

  const Bytes bytes(5000, 0xA7);
  ASSERT_TRUE(root->SetBinary(*NewMemoryFile(bytes)));
  EXPECT_EQ(stream_read_rest(*Load(Save(*root, kReadable))->GetBinary()), bytes);
  EXPECT_FALSE(Load("<r>not base64!</r>")->GetBinary());
}

}  // namespace
