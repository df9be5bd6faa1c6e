/*
 * Drops U+F800 to U+F808 from the text before enclosing it, so nothing inside can end the section
 * early.
 */
#include "framework/text/markup_literal.h"

namespace Processor {

String MarkupLiteral(const String& text) {
  String literal(kMarkupFirstControl);
  for (const char16_t unit : text.View()) {
    if (unit < kMarkupFirstControl || unit > kMarkupLastControl) literal.append(unit);
  }
  literal.append(kMarkupFirstControl);
  return literal;
}

}  // namespace Processor
