/*
 * Parses switches, counts and sizes from script text and reports values that do not fit. A parser
 * answers nullopt for bad input and traces nothing itself; the caller can then pick a Refuse
 * function, which writes an error trace and returns kFailed, ready to be the answer of
 * ProcessPair.
 */
#include "framework/script/value_check.h"

#include <charconv>
#include <cmath>

#include "framework/text/size_format.h"
#include "framework/text/trace.h"
#include "texts/scripts.h"

namespace Processor {
namespace {

// Not below the error level, which is what reaches the user.
constexpr int kTraceBadValue = 1;

}  // namespace

std::optional<bool> ParseSwitch(const String& text) {
  String folded(text);
  // ` ON ` becomes `on` and means true; an empty text or `yes` matches neither list and gives
  // nullopt, which is not the same as off.
  folded.trim().foldCase();
  for (const std::u16string_view on : {u"1", u"on", u"true"}) {
    if (folded.View() == on) return true;
  }
  for (const std::u16string_view off : {u"0", u"off", u"false"}) {
    if (folded.View() == off) return false;
  }
  return std::nullopt;
}

std::optional<uint64_t> ParseCount(const String& text, uint64_t least, uint64_t most) {
  String trimmed(text);
  trimmed.trim();
  const std::string digits = trimmed.ToUtf8();
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // `12x` stops at the x, short of the end, and is refused; so are `-1`, because an unsigned
  // number takes no minus sign, and a number too large for 64 bits.
  if (digits.empty() || digits.front() == '+' || error != std::errc() ||
      end != digits.data() + digits.size() || number < least || number > most) {
    return std::nullopt;
  }
  return number;
}

std::optional<uint64_t> ParseSize(const String& text, uint64_t least, uint64_t most) {
  const ParsedSize size = ParseSizeByUnitName(text);
  if (!size.whole || !std::isfinite(size.bytes)) return std::nullopt;
  // Rounding down comes before the limits: with a most of 10, 10.7 bytes pass as 10, and with a
  // least of 1, 0.9 bytes become 0 and are refused.
  const double bytes = std::floor(size.bytes);
  if (!(bytes >= static_cast<double>(least)) || !(bytes <= static_cast<double>(most))) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(bytes);
}

ScriptResult RefuseValue(const CvXMLParser::tag& element, std::string_view name,
                         const String& value, const String& allowed) {
  // Masked before it enters the message, so that a value named password does not reach the trace.
  const String shown = TraceableValue(element, name, value);
  const String element_name(element.name());
  // An empty name stands for a piece of text, so there is no attribute to mention.
  if (name.empty()) {
    trace_format(kTraceError, kTraceScript, kTraceBadValue, texts::kBadScriptText, element_name,
                 shown, allowed);
  } else {
    trace_format(kTraceError, kTraceScript, kTraceBadValue, texts::kBadScriptAttribute,
                 element_name, String(name), shown, allowed);
  }
  return ScriptResult::kFailed;
}

ScriptResult RefuseSwitch(const CvXMLParser::tag& element, std::string_view name,
                          const String& value) {
  return RefuseValue(element, name, value, String(texts::kExpectedSwitch));
}

ScriptResult RefuseWord(const CvXMLParser::tag& element, std::string_view name, const String& value,
                        std::span<const std::u16string_view> words) {
  String list;
  for (const std::u16string_view word : words) {
    if (!list.isEmpty()) list.append(u", ");
    list.append(String(word));
  }
  return RefuseValue(element, name, value, format_message(texts::kExpectedWords, list));
}

ScriptResult RefuseCount(const CvXMLParser::tag& element, std::string_view name,
                         const String& value, uint64_t least, uint64_t most) {
  return RefuseValue(element, name, value, format_message(texts::kExpectedCount, least, most));
}

ScriptResult RefuseAttribute(const CvXMLParser::tag& element, std::string_view name) {
  // Shows the names alone: the value is not among the parameters, so there is nothing to mask.
  trace_format(kTraceError, kTraceScript, kTraceBadValue, texts::kUnknownScriptAttribute,
               String(element.name()), String(name));
  return ScriptResult::kFailed;
}

ScriptResult RefuseSize(const CvXMLParser::tag& element, std::string_view name, const String& value,
                        uint64_t least, uint64_t most) {
  const auto shown = [](uint64_t bytes) {
    return DaProcessor::FormatSize(static_cast<double>(bytes));
  };
  return RefuseValue(element, name, value,
                     format_message(texts::kExpectedSize, shown(least), shown(most)));
}

}  // namespace Processor
