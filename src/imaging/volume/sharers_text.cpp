/*
 * Builds one message in two nested passes: for each file, a list of its sharers joined by commas,
 * then the formatted entries joined by semicolons and set into the outer text.
 */
#include "imaging/volume/sharers_text.h"

#include "framework/text/format_message.h"
#include "texts/imaging_errors.h"

namespace resizer {

Processor::String SeveralSharersText(const std::map<uint32_t, std::set<uint32_t>>& others,
                                     const std::set<uint32_t>& crowded, size_t most, TextId each,
                                     TextId whole,
                                     const std::function<Processor::String(uint32_t)>& shown) {
  const Processor::String more(CatalogueText(texts::kSharedBlockFilesMore));
  Processor::String files;
  size_t told = 0;
  for (const auto& [one, sharing] : others) {
    // Tested before the entry is formatted, so with a `most` of 2 and three files, two are told
    // and the third only adds the closing words.
    if (told++ == most) {
      files.append(u"; ").append(more);
      break;
    }
    Processor::String with;
    for (const uint32_t other : sharing) {
      if (!with.isEmpty()) with.append(u", ");
      with.append(shown(other));
    }
    if (crowded.contains(one)) with.append(u" ").append(more);
    if (!files.isEmpty()) files.append(u"; ");
    files.append(Processor::format_message(CatalogueText(each), shown(one), with));
  }
  return Processor::format_message(CatalogueText(whole), files);
}

}  // namespace resizer
