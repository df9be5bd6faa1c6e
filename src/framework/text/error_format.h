// Error chains as people read them.
#pragma once

#include <string_view>

#include "framework/text/variant.h"

namespace Processor {

// The record's own text; for a file error without one, the text of its code.
String ErrorDisplayText(const ErrorRef& error);
// "0x40002"
String ErrorCodeText(const ErrorRef& error);
// "Not found (0x40002)": a text that tells an error with the error's code after it, as every box
// and line that tells one writes it. Blanks at the end of the text go.
String WithErrorCode(const String& text, uint32_t code);
String ErrorTagText(const ErrorRef& error);

// A TString for a UTF-16 parameter, a TIdentifier for an 8-bit one, otherwise a TULong64.
Variant ErrorParameterValue(const ErrorRef& error, std::string_view name);
// A number is written in hexadecimal.
String ErrorParameterText(const ErrorRef& error, std::string_view name);

// Marks an error whose own text tells the user all that its causes would: they stay for the code
// that handles the error, and both chains below end with it.
inline constexpr char kCausesUntoldMark[] = "_CausesUntold";

// Whether the error is the bare "read-only" that a write meets on a volume which refuses every
// change, whose cause, the volume's refusal, says why: the user reads only the cause.
bool ToldByItsRefusal(const ErrorRef& error);

// One line for each record: "Not found (0x40002)"; a note of entries found again, which tells no
// failure, without the code. A record that its refusal tells has none. Empty for no error.
String FormatErrorChain(const ErrorRef& error);
// The same with each record's parameters and tag on indented lines below it.
String FormatErrorFull(const ErrorRef& error);
// A text that holds a FormatErrorFull without its tags' lines, which tell the developers where an
// error was made and mean nothing to the user; whatever else such a line held goes with it.
String WithoutErrorTags(const String& text);

}  // namespace Processor
