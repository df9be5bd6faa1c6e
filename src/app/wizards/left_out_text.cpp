/*
 * Builds the closing box's words about data that a run did not bring over whole. Paragraphs and
 * notices are joined with a blank line between them, and an empty result means that there is
 * nothing to tell. Their lines pass through MarkupLiteral, so that a name is not taken for markup.
 * DamageKeptText() composes nothing: it picks one of the caller's ready lines.
 */
#include "app/wizards/left_out_text.h"

#include <utility>
#include <vector>

#include "framework/text/markup_literal.h"

namespace {

// A box scrolls a text taller than the screen: it names all that the run kept, as the script
// does, and counts the rest.
constexpr size_t kNamedInBox = DaProcessor::LeftOut::kMostKept;

// The heading and its lines, each shown as it stands, never read as markup.
UiString Paragraph(const Processor::String& heading, const std::vector<Processor::String>& lines) {
  UiString text(heading);
  for (const Processor::String& line : lines) {
    text += u"\n" + UiString(Processor::MarkupLiteral(line));
  }
  return text;
}

}  // namespace

UiString LeftOutText(const DaProcessor::LeftOut& left_out) {
  UiString text;
  for (const DaProcessor::LeftOut::Paragraph& paragraph : left_out.Paragraphs(kNamedInBox)) {
    if (!text.empty()) text += u"\n\n";
    text += Paragraph(paragraph.heading, paragraph.lines);
  }
  return text;
}

TextId DamageKeptText(const DaProcessor::LeftOut* left_out, const DamageKeptLines& lines,
                      bool as_read_too, std::optional<TextId> beside) {
  // A null list counts as having kept nothing, which leaves the choice to `as_read_too` and
  // `beside`.
  const auto has = [&](Kept how) { return left_out && left_out->KeptCount(how) != 0; };
  // Four ways of keeping share the line of as_read, so a mix of them still counts as one. The
  // fallback in the last row merely fills the pair: the row is skipped when `beside` is absent.
  const std::pair<bool, TextId> ways[] = {
      {as_read_too || has(Kept::kAsRead) || has(Kept::kThroughCopy) || has(Kept::kWithout) ||
           has(Kept::kMended),
       lines.as_read},
      {has(Kept::kWithZeros), lines.with_zeros},
      {has(Kept::kCut), lines.cut},
      {has(Kept::kWhole), lines.whole},
      {has(Kept::kFound), lines.found},
      {beside.has_value(), beside.value_or(lines.as_read)},
  };
  std::optional<TextId> only;
  for (const auto& [present, text] : ways) {
    if (!present) continue;
    // A second way present settles the choice: zeros and cut together give in_ways, cut alone
    // gives the line of cut.
    if (only) return lines.in_ways;
    only = text;
  }
  return only.value_or(lines.as_read);
}

namespace {

UiString Notices(const std::vector<Processor::String>& notices) {
  UiString text;
  for (const Processor::String& notice : notices) {
    if (!text.empty()) text += u"\n\n";
    text += UiString(Processor::MarkupLiteral(notice));
  }
  return text;
}

}  // namespace

UiString SavedChainsText(const DaProcessor::LeftOut& left_out) {
  return Notices(left_out.SavedChainsNotices());
}

UiString NamesStoodInText(const DaProcessor::LeftOut& left_out) {
  return Notices(left_out.NamesStoodInNotices());
}
