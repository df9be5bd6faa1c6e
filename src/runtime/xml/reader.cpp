/*
 * Turns a file into a tag tree by recursive descent with one token of lookahead: token_ is the
 * token being judged, and lexer_ holds its name or text until the next Advance(). A file that
 * begins with the binary magic goes to the binary reader instead. Text succeeds only with one root
 * element, nothing but the end behind it and a file without errors. The position is reported
 * either way.
 */
#include "runtime/xml/binary_form.h"
#include "runtime/xml/document.h"
#include "runtime/xml/lexer.h"

namespace {

using CvXMLParser::tag;

class Parser {
 public:
  explicit Parser(i_file& file) : file_(file), lexer_(file) {}

  bool ParseDocument(std::unique_ptr<tag>& root) {
    Advance();
    if (token_ == XmlToken::kBinaryMagic) return read_bxml_document(root, file_);
    if (token_ != XmlToken::kStartTag) return false;
    root = std::make_unique<tag>(lexer_.name());
    return ParseElement(*root, 1) && token_ == XmlToken::kEnd && file_.ok();
  }

  XmlPosition position() const { return lexer_.position(); }

 private:
  void Advance() { token_ = lexer_.Next(); }

  bool Accept(XmlToken expected) {
    if (token_ != expected) return false;
    Advance();
    return true;
  }

  void AppendText(Processor::String& text) {
    for (; token_ == XmlToken::kText; Advance()) text += lexer_.text();
  }

  // From the element's start tag to the token behind its end.
  bool ParseElement(tag& element, int depth) {
    // The root comes in as depth 1, so kDeepestXmlNesting levels pass and the recursion stays
    // bounded.
    if (depth > kDeepestXmlNesting) return false;
    Advance();
    if (!ParseAttributes(element)) return false;
    if (Accept(XmlToken::kEmptyEnd)) return true;
    if (!Accept(XmlToken::kTagEnd)) return false;
    AppendText(element.text());
    while (token_ == XmlToken::kStartTag) {
      if (!ParseElement(element.AppendChild(lexer_.name()), depth + 1)) return false;
      // AppendChild() has just added an empty piece behind the child, so after the first child
      // this fills piece 1.
      AppendText(element.text(element.child_count()));
    }
    // The name is compared first, while the end tag is still the current token; Accept() moves the
    // lexer on.
    return lexer_.name() == element.name() && Accept(XmlToken::kEndTag) &&
           Accept(XmlToken::kTagEnd);
  }

  bool ParseAttributes(tag& element) {
    while (token_ == XmlToken::kAttributeName) {
      std::string name = lexer_.name();
      // A repeated attribute fails the whole document instead of replacing the first value.
      if (element.FindAttribute(name)) return false;
      Advance();
      if (!Accept(XmlToken::kValueStart)) return false;
      Processor::String value;
      AppendText(value);
      element.SetAttribute(std::move(name), std::move(value));
    }
    return true;
  }

  i_file& file_;
  XmlLexer lexer_;
  XmlToken token_ = XmlToken::kError;
};

}  // namespace

bool load_xml_document(std::unique_ptr<tag>& root, i_file& file, XmlPosition* position) {
  root.reset();
  Parser parser(file);
  const bool loaded = parser.ParseDocument(root);
  if (position) *position = parser.position();
  return loaded;
}
