#include "gui/browser/pattern_text.h"

#include "framework/text/format_message.h"

UiString cvFormatText(TextId pattern, const UiString& first, const UiString& second) {
  return UiString(Processor::format_message(Processor::String(CatalogueText(pattern)),
                                            Processor::String(first.view()),
                                            Processor::String(second.view())));
}
