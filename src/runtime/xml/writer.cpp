/*
 * Saves a tree as binary or as text; a null tree writes nothing. Text is built whole in out_ and
 * checked before it goes to the file, so a refused tree sets an error and leaves no partial
 * output. WriteElement() recurses over the tree, WritePiece() settles the line breaks around each
 * text, and WriteContent() picks between CDATA and escaped text.
 */
#include <algorithm>
#include <optional>

#include "runtime/xml/binary_form.h"
#include "runtime/xml/document.h"
#include "runtime/xml/text_form.h"

namespace {

using CvXMLParser::tag;
using Processor::String;

constexpr char kDeclaration[] = R"(<?xml version="1.0" encoding="UTF-8" ?>)";

bool HoldsOnlyXmlCharacters(const String& text) {
  // Steps by code points, so a surrogate pair is judged as the one character it encodes.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    if (!IsXmlCharacter(text.char32At(i))) return false;
  }
  return true;
}

// CDATA cannot hold references, so control characters, '\r' among them, rule it out, and "]]>"
// would end it early. Text without a line break is escaped instead.
bool SuitsCdata(std::u16string_view text) {
  const auto is_control = [](char16_t unit) { return unit < ' ' && unit != '\t' && unit != '\n'; };
  return text.find(u'\n') != text.npos && text.find(u"]]>") == text.npos &&
         std::ranges::none_of(text, is_control);
}

class TextWriter {
 public:
  explicit TextWriter(XmlSaveFlags flags) : flags_(flags) {}

  // Nothing for a tree that the reader would refuse.
  std::optional<std::string> Write(const tag& root) {
    if (HasFlag(flags_, XmlSaveFlags::kByteOrderMark)) out_ += u'\uFEFF';
    if (!HasFlag(flags_, XmlSaveFlags::kNoDeclaration)) {
      out_ += String(kDeclaration);
      BreakLine(0);
    }
    // Checking out_ covers names, values and texts at once. Control characters from the tree pass,
    // since they are references by now.
    if (!WriteElement(root, 0) || !HoldsOnlyXmlCharacters(out_)) return std::nullopt;
    BreakLine(0);
    return out_.ToUtf8();
  }

 private:
  enum class Place { kContent, kAttribute };

  bool indented() const { return HasFlag(flags_, XmlSaveFlags::kIndent); }

  void BreakLine(int level) {
    out_ += u"\r\n";
    if (indented()) out_.padTrailing(out_.length() + level, u'\t');
  }

  bool WriteElement(const tag& element, int level) {
    // The root is level 0 here and depth 1 in the reader, so both stop at the same nesting.
    if (level >= kDeepestXmlNesting || !IsXmlName(element.name())) return false;
    out_ += u'<' + String(element.name());
    for (const auto& [name, value] : element.attributes()) {
      if (!IsXmlName(name)) return false;
      out_ += u' ' + String(name) + u"=\"";
      WriteEscaped(value.View(), Place::kAttribute);
      out_ += u'"';
    }
    if (element.child_count() == 0 && element.text().isEmpty()) {
      out_ += u" />";
      return true;
    }
    out_ += u'>';
    for (size_t i = 0; i < element.child_count(); ++i) {
      WritePiece(element, i, level);
      if (!WriteElement(element.child(i), level + 1)) return false;
    }
    WritePiece(element, element.child_count(), level);
    out_ += u"</" + String(element.name()) + u'>';
    return true;
  }

  // The reader makes a blank of a line break beside a child, so such a blank becomes one again.
  // Right behind the start tag it makes nothing of it.
  void WritePiece(const tag& element, size_t index, int level) {
    std::u16string_view text = element.text(index).View();
    const bool child_follows = index < element.child_count();
    // A piece 0 of just one blank keeps it and goes out as "&#32;", because a break there would be
    // lost.
    const bool blank_after = child_follows && text.ends_with(u' ') && (index > 0 || text != u" ");
    if (blank_after) text.remove_suffix(1);
    // The size check keeps a last remaining blank in the text. Of two blanks between children, one
    // becomes the break behind and the other "&#32;"; stripped here, it would vanish, since the
    // break in front is written for remaining text only.
    const bool blank_before = index > 0 && text.size() > 1 && text.starts_with(u' ');
    if (blank_before) text.remove_prefix(1);

    if (!text.empty()) {
      if (blank_before || indented()) BreakLine(level + 1);
      WriteContent(text);
    }
    // With kIndent the break comes whether or not a blank stood there. Behind the last piece it
    // uses the element's own level, which lines the end tag up with the start tag.
    if (blank_after || indented()) BreakLine(child_follows ? level + 1 : level);
  }

  void WriteContent(std::u16string_view text) {
    if (!SuitsCdata(text)) return WriteEscaped(text, Place::kContent);
    // SuitsCdata() has ruled out '\r', so no line break ends up with two.
    out_ += String(kCdataStart) + String(text).findAndReplace(u"\n", u"\r\n") + String(kCdataEnd);
  }

  void WriteEscaped(std::u16string_view text, Place place) {
    bool blank_would_vanish = true;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t unit = text[i];
      // A blank stays plain only between other characters: "a  b" becomes "a &#32;b", as the
      // second blank follows a plain one. Leading and trailing blanks become references, as do
      // tabs and line breaks.
      const bool plain_blank = unit == u' ' && !blank_would_vanish && i + 1 < text.size();
      blank_would_vanish = plain_blank;
      if (unit <= u' ' && !plain_blank) {
        out_ += String("&#" + std::to_string(unit) + ";");
      } else if (unit == u'<') {
        out_ += u"&lt;";
      } else if (unit == u'&') {
        out_ += u"&amp;";
      } else if (unit == u'"' && place == Place::kAttribute) {
        out_ += u"&quot;";
      } else if (unit == u'>' && place == Place::kContent && text.substr(0, i).ends_with(u"]]")) {
        out_ += u"&gt;";  // Standard XML forbids "]]>" here.
      } else {
        out_ += unit;
      }
    }
  }

  XmlSaveFlags flags_;
  String out_;
};

}  // namespace

bool save_xml_document(const tag* root, o_file& file, XmlSaveFlags flags) {
  if (!root) return file.ok();
  if (HasFlag(flags, XmlSaveFlags::kBinary)) {
    write_bxml_document(*root, file);
  } else if (const auto text = TextWriter(flags).Write(*root)) {
    stream_write_exact(file, TextBytes(*text));
  } else if (file.ok()) {
    // Set only on a file without an error, so an earlier one is not overwritten.
    file.SetError(FileError::kNotSupported);
  }
  if (file.ok()) file.Flush();
  return file.ok();
}
