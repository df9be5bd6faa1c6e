// Byte forms of text in which every UTF-16 unit stands for itself. Stored formats use them; for
// real UTF-8, as in host file names, see Processor::String.
#pragma once

#include <string>
#include <string_view>

// The low byte of each unit: the reverse of the string's 8-bit constructor.
std::string narrow_string(std::u16string_view text);

// One to three bytes for each unit, so six for a surrogate pair.
void append_utf8(std::string& bytes, char16_t unit);
// Stops at a NUL.
std::string Utf16ToUtf8(std::u16string_view text);

struct DecodedText {
  std::u16string text;
  bool valid = true;
};

// Stops at a NUL. A byte that begins no sequence of the form above becomes '?'.
DecodedText Utf8ToUtf16(std::string_view bytes);
