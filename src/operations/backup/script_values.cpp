/*
 * Converts between the text of script values and the types that the operations use, with small
 * writers that leave out what is empty.
 */
#include "operations/backup/script_values.h"

#include "framework/text/size_format.h"
#include "operations/backup/helpers.h"

namespace DaProcessor {

bool parse_script_bool(const String& text) {
  const String folded = String(text).foldCase();
  return folded == u"1" || folded == u"on" || folded == u"true";
}

std::optional<uint64_t> ParseScriptNumber(const String& text) {
  const Processor::ParsedSize size = Processor::ParseSizeByUnitName(text);
  // Written as a negated comparison so that a NaN is refused along with negative numbers.
  if (!size.whole || !(size.bytes >= 0)) return std::nullopt;
  // Larger values are capped, which also keeps the cast below in range.
  if (size.bytes >= static_cast<double>(INT64_MAX)) return INT64_MAX;
  return static_cast<uint64_t>(size.bytes);
}

String PlainText(const String& text) {
  String plain;
  return AssignProtected(plain, text) ? plain : text;
}

String ElementText(const CvXMLParser::tag& element) {
  String text;
  // An element with n children has n + 1 pieces of text around them, hence <=: "a<b/>c" gives
  // "ac".
  for (size_t piece = 0; piece <= element.child_count(); ++piece) text.append(element.text(piece));
  return text;
}

void SetIfPresent(const Processor::ScopedElement& element, std::string_view name,
                  const String& value) {
  if (!value.isEmpty()) element.Set(name, value);
}

void WriteTextElements(Processor::XMLScript& writer, const std::string& name,
                       std::span<const String> texts) {
  for (const String& text : texts) Processor::ScopedElement(writer, name).SetText(text);
}

}  // namespace DaProcessor
