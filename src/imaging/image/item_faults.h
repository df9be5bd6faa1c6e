// A stored value of an item that the rest of the image, or what a restore needs, refutes. No
// checksum covers the item table, so such a value is all that tells of its damage, and the user
// learns which item and which value it is:
//
//   RefuseValue(Said(texts::kItemFsBeyondPartition, sectors));
//   throw Error(OfItem(list, index, fault));
#pragma once

#include "framework/text/format_message.h"
#include "imaging/image/image_list.h"
#include "runtime/catalogue/text.h"

namespace resizer {

// The catalogue's pattern `text` filled with `arguments`.
template <typename... Arguments>
Processor::String Said(TextId text, const Arguments&... arguments) {
  return Processor::format_message(Processor::String(CatalogueText(text)), arguments...);
}

// kImageCorrupted with `value`, which says what is wrong with a value, as its text.
ErrorRef ValueRefused(const Processor::String& value, const ErrorRef& cause = {},
                      SourcePlace place = SourcePlace::current());
// Throws it.
[[noreturn]] void RefuseValue(const Processor::String& value, const ErrorRef& cause = {},
                              SourcePlace place = SourcePlace::current());

// The number of the point that the item at `index` belongs to, counted from 1.
uint32_t PointNumberOf(const ImageList& list, uint32_t index);

// `fault`, met while the item at `index` was held to the rest of the image, said of that item: any
// damage becomes kImageCorrupted that names the item and what is wrong with it. Other errors, such
// as a failed read or a cancellation, stay as they are.
ErrorRef OfItem(const ImageList& list, uint32_t index, const ErrorRef& fault);

// `fault`, met while the record at `record` of the item table (counted from 1, as the user sees
// them) was read: it tells of an item of `kind`, or kNone where the record cannot say, in the point
// `point`. Damage and values that this version does not know keep their codes and name the record;
// other errors stay as they are.
ErrorRef OfRecord(uint32_t record, ItemKind kind, uint32_t point, const ErrorRef& fault);

// Runs `check`, and throws what it throws said of the item at `index`. Checks of one item do not
// nest, or the item would be named twice.
template <typename Check>
decltype(auto) CheckItem(const ImageList& list, uint32_t index, Check&& check) {
  try {
    return check();
  } catch (const Common::Error& fault) {
    throw Error(OfItem(list, index, fault));
  }
}

}  // namespace resizer
