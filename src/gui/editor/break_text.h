// Giving the editor's text to a break iterator.
#pragma once

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <string_view>

// The iterator keeps reading the units themselves, which stay valid until the next change of the
// text, so it is given the text anew after each change. It keeps no reference to a string object.
inline void uiSetBreakText(icu::BreakIterator& iterator, std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UText shallow = UTEXT_INITIALIZER;
  utext_openUChars(&shallow, text.data(), static_cast<int64_t>(text.size()), &status);
  iterator.setText(&shallow, status);
  utext_close(&shallow);
}
