// Names, paths and descriptions that come from disks and users, made ready for the markup
// patterns in which operations describe themselves.
#pragma once

#include "framework/text/markup_literal.h"

namespace DaProcessor {

// The text as one literal section, so that its "<" is shown as it stands. An empty text stays
// empty: the patterns choose by the length of their arguments whether a line is shown at all.
inline Processor::String SummaryLiteral(const Processor::String& text) {
  return text.isEmpty() ? text : Processor::MarkupLiteral(text);
}

}  // namespace DaProcessor
