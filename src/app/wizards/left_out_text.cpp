#include "app/wizards/left_out_text.h"

#include <vector>

#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "texts/file_backup.h"

namespace {

// What a box can show without growing past the screen; the script lists all.
constexpr size_t kNamedInBox = 10;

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
  if (left_out.ZeroedFileCount() != 0) {
    text = Paragraph(Processor::String(texts::kZeroedFiles), left_out.ZeroedLines(kNamedInBox));
  }
  if (left_out.EntryCount() != 0) {
    if (!text.empty()) text += u"\n\n";
    text += Paragraph(Processor::format_message(texts::kLeftOutEntries,
                                                static_cast<int64_t>(left_out.EntryCount())),
                      left_out.EntryLines(kNamedInBox));
  }
  return text;
}
