/*
 * Turns message requests into trace lines and error records into text for the user. TraceRequest
 * and TraceAnswer both start from FormatMessageText, which puts message, details and buttons into
 * one text, so an answer is logged together with its question. ButtonsText names the buttons for
 * both. The free functions keep no state and work from their arguments and the text catalogue.
 */
#include "framework/batch/messenger.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

#include "framework/object/framework_error.h"
#include "framework/text/error_format.h"
#include "framework/text/trace.h"
#include "texts/messenger.h"

namespace Processor {
namespace {

using enum MessageFlags;

// Both options together write a label such as "S&kip" as "sKip", so the trace still shows the
// accelerator.
constexpr ButtonsTextOptions kTracedButtons =
    ButtonsTextOptions::kStripAccelerators | ButtonsTextOptions::kCapitalizeAccelerators;

// A message that the user may switch off is traced only for debugging.
TraceLevel TraceLevelOf(MessageFlags flags) {
  // The offer bit stays in the switched value on purpose: an error icon with the offer gives 1 | 8
  // = 9, which matches no case and so falls to the debug level.
  switch (flags & (kIconMask | kOfferDontShow)) {
    case kIconError:
      return kTraceError;
    case kIconQuestion:
    case kIconWarning:
      return kTraceWarning;
    case kIconInformation:
      return kTraceInfo;
    default:
      return kTraceDebug;
  }
}

void Trace(TraceLevel level, const MessageRequest& request, const String& text) {
  trace_format(level, error_facility(request.code), error_number(request.code), text);
}

String StripAccelerators(String line, bool capitalize) {
  // Lowering has to come before the loop, or it would undo the capitals set there.
  if (capitalize) line.toLower();
  // After the removal `at` is the character that followed the mark, and the search goes on behind
  // it. A doubled "&&" therefore leaves one ampersand.
  for (int32_t at = line.indexOf(u'&'); at >= 0; at = line.indexOf(u'&', at + 1)) {
    line.remove(at, 1);
    if (capitalize && at < line.length()) line.setCharAt(at, u_toupper(line[at]));
  }
  return line;
}

// The records of these facilities say nothing that their cause does not.
bool OnlyWrapsItsCause(const ErrorRef& error) {
  constexpr uint32_t kWrappingFacilities[] = {14, 18};
  return std::ranges::count(kWrappingFacilities, error_facility(error.Code())) != 0;
}

}  // namespace

void Messenger::TraceRequest(const MessageRequest& request) {
  Trace(TraceLevelOf(request.flags), request, FormatMessageText(request));
}

void Messenger::TraceAnswer(const MessageRequest& request, MessageFlags answer) {
  Trace(kTraceInfo, request,
        format_message(texts::kTracedAnswer, FormatMessageText(request),
                       ButtonsText(answer, kTracedButtons)));
}

String ButtonLabel(MessageFlags button) {
  static constexpr std::pair<MessageFlags, TextId> kLabels[] = {
      {kOk, texts::kButtonOk},           {kYes, texts::kButtonYes},
      {kNo, texts::kButtonNo},           {kReboot, texts::kButtonReboot},
      {kRetry, texts::kButtonRetry},     {kSkip, texts::kButtonSkip},
      {kSkipAll, texts::kButtonSkipAll}, {kExit, texts::kButtonExit},
      {kCancel, texts::kButtonCancel}};
  for (const auto& [labelled, label] : kLabels) {
    if (labelled == button) return CatalogueText(label);
  }
  return {};
}

MessageFlags DefaultButton(MessageFlags flags) {
  // The default bits form a small number: kDefaultThird / kDefaultSecond is 2, which means two
  // present buttons are passed over.
  uint32_t index = ToNumber(flags & kDefaultMask) / ToNumber(kDefaultSecond);
  for (const MessageFlags button : kButtonOrder) {
    // The index drops only for buttons that are present, because the flag is tested first. Yes, No
    // and Cancel with kDefaultSecond start at 1: Yes lowers it to 0, and No is returned.
    if (HasFlag(flags, button) && index-- == 0) return button;
  }
  return kNone;
}

String ButtonsText(MessageFlags flags, ButtonsTextOptions options) {
  const bool strip = HasFlag(options, ButtonsTextOptions::kStripAccelerators);
  const MessageFlags marked =
      HasFlag(options, ButtonsTextOptions::kMarkDefault) ? DefaultButton(flags) : kNone;
  String line;
  // Goes by bit value, not by kButtonOrder, so No is listed before Retry here although the default
  // is counted the other way round.
  for (uint32_t bit = ToNumber(kOk); bit <= ToNumber(kCancel); bit <<= 1) {
    const MessageFlags button{bit};
    if (!HasFlag(flags, button)) continue;
    line += ButtonLabel(button);
    if (button == marked) {
      // The mark put before the key's name is taken out again by StripAccelerators, which can then
      // capitalize the name's first letter in the lowered line.
      line += String(strip ? u"(&" : u"(") + String(CatalogueText(texts::kEnterKey)) + u')';
    }
    line += u'/';
  }
  // Also what the trace shows as the answer when a box was closed without a button.
  if (line.isEmpty()) return u"None";
  line.truncate(line.length() - 1);
  if (!strip) return line;
  return StripAccelerators(line, HasFlag(options, ButtonsTextOptions::kCapitalizeAccelerators));
}

String FormatMessageText(const MessageRequest& request) {
  return format_message(texts::kTracedMessage, request.message + u'\n' + request.details,
                        ButtonsText(request.flags, kTracedButtons));
}

uint32_t ErrorTexts(const ErrorRef& error, String& message, String& advice) {
  // Ends the recursion below too, when a chain of causes comes down to a code of 0.
  if (error.Code() == 0) {
    message = CatalogueText(texts::kInternalError);
    return ToNumber(FrameworkError::kInternal);
  }
  if (OnlyWrapsItsCause(error)) return ErrorTexts(error.Cause(), message, advice);

  message = ErrorDisplayText(error);
  if (message.isEmpty()) {
    constexpr int32_t kNoDetails = 0;
    message = format_message(texts::kInternalErrorPattern, texts::kFinishedWithErrors, kNoDetails,
                             String());
  }
  // The narrow text is read only if the record has no wide one.
  if (const char16_t* wide = error.Record()->GetTextW("advice")) {
    advice = wide;
  } else if (const char* narrow = error.Record()->GetTextA("advice")) {
    advice = narrow;
  }
  return error.Code();
}

}  // namespace Processor
