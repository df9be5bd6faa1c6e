/*
 * Turns a chain of errors into text, either one line a record or with parameters and tag below.
 * Both forms share JoinChain, which walks from the error to its causes and takes the writer of one
 * record and the test for skipped ones as functions. Parameters pass through a Variant, whose type
 * decides how they are written. WithoutErrorTags works on the finished text and relies on the
 * indented tag line that Block writes.
 */
#include "framework/text/error_format.h"

#include <algorithm>
#include <utility>

#include "framework/text/number_format.h"
#include "runtime/base/code_page.h"
#include "runtime/base/file_error.h"

namespace Processor {
namespace {

constexpr char16_t kDetailLine[] = u"\n    ";

String Prefixed(uint64_t number) { return u"0x" + FormatNumberText(fmt_type::kHex, number); }

String Headline(const ErrorRef& error) {
  if (IsFoundNote(error)) return ErrorDisplayText(error);
  return WithErrorCode(ErrorDisplayText(error), error.Code());
}

// Quotation marks set texts apart from numbers; an empty value gets none.
String ParameterLine(const ErrorRef& error, const ErrorParameter& parameter) {
  String value = ErrorParameterText(error, parameter.name);
  if (!value.isEmpty() && !std::holds_alternative<int64_t>(parameter.value)) {
    value = u'"' + value + u'"';
  }
  return kDetailLine + String(parameter.name) + u" = " + value;
}

String Block(const ErrorRef& error) {
  String text = Headline(error);
  if (error) {
    bool first = true;
    for (const ErrorParameter& parameter : error.Record()->parameters) {
      if (parameter.IsMark()) continue;
      // The comma goes to the end of the line before, so the last parameter has none.
      if (!std::exchange(first, false)) text += u',';
      text += ParameterLine(error, parameter);
    }
  }
  return text + kDetailLine + u"Tag = " + ErrorTagText(error);
}

// Passes over the records that `told` says their causes tell.
String JoinChain(const ErrorRef& error, String (*describe)(const ErrorRef&),
                 bool (*told)(const ErrorRef&)) {
  String text;
  bool first = true;
  for (ErrorRef link = error;; link = link.Cause()) {
    // The last record is written even if `told` would skip it, since no cause follows to speak for
    // it.
    const bool last = !link.Cause() || link.Record()->GetNumber(kCausesUntoldMark) == 1;
    if (last || !told(link)) {
      if (!std::exchange(first, false)) text += u'\n';
      text += describe(link);
    }
    if (last) return text;
  }
}

}  // namespace

String ErrorDisplayText(const ErrorRef& error) {
  const String text = error.GetText();
  return text.isEmpty() ? String(FileErrorText(error.Code())) : text;
}

String ErrorCodeText(const ErrorRef& error) { return Prefixed(error.Code()); }

String ErrorTagText(const ErrorRef& error) { return Prefixed(error.Location()); }

String WithErrorCode(const String& text, uint32_t code) {
  // A text that ends in a line break would otherwise put the code on a line of its own.
  std::u16string_view shown = text.View();
  while (!shown.empty() && (shown.back() == u' ' || shown.back() == u'\n')) shown.remove_suffix(1);
  return String(shown) + u" (" + Prefixed(code) + u")";
}

Variant ErrorParameterValue(const ErrorRef& error, std::string_view name) {
  if (!error) return uint64_t{0};
  // UTF-16 text is tried first, then 8-bit text; a parameter that is neither is read as a number.
  if (const char16_t* text = error.Record()->GetTextW(name)) return text;
  if (const char* text = error.Record()->GetTextA(name)) return Identifier{text};
  return static_cast<uint64_t>(error.Record()->GetNumber(name));
}

String ErrorParameterText(const ErrorRef& error, std::string_view name) {
  const Variant value = ErrorParameterValue(error, name);
  switch (value.GetType()) {
    case Variant::TString:
      return value.GetString();
    case Variant::TIdentifier:
      return CodePage().ToUnicode(value.GetIdentifier()).value_or(u"");
    default:
      return FormatNumberText(fmt_type::kHex, value);
  }
}

bool ToldByItsRefusal(const ErrorRef& error) {
  // A record with a text of its own stays, as that text may say more than the cause does.
  return error.Is(FileError::kReadOnly) && error.GetText().isEmpty() &&
         error.Cause().Is(VolumeError::kRefusesChanges);
}

String FormatErrorChain(const ErrorRef& error) {
  return error ? JoinChain(error, Headline, ToldByItsRefusal) : String();
}

String FormatErrorFull(const ErrorRef& error) { return JoinChain(error, Block, ToldByItsRefusal); }

String WithoutErrorTags(const String& text) {
  constexpr std::u16string_view kTag = u"Tag = 0x";
  const std::u16string_view all = text.View();
  std::u16string kept;
  bool any = false;
  for (size_t begin = 0;;) {
    const size_t end = std::min(all.find(u'\n', begin), all.size());
    const std::u16string_view line = all.substr(begin, end - begin);
    const size_t start = line.find_first_not_of(u' ');
    // Only an indented line goes: a headline that itself begins with "Tag = 0x" stays, and so do
    // blank lines.
    if (start == 0 || start == std::u16string_view::npos || !line.substr(start).starts_with(kTag)) {
      // `any` and not the emptiness of `kept` decides on the line break, since the first line kept
      // may be empty.
      if (std::exchange(any, true)) kept += u'\n';
      kept += line;
    }
    if (end == all.size()) break;
    begin = end + 1;
  }
  return String(kept);
}

}  // namespace Processor
