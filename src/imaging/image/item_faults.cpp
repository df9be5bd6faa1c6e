/*
 * Turns a fault found in an image's item table into an error that tells the user which item or
 * record is damaged and what is wrong with it. RefuseValue and ValueRefused state what is wrong
 * with a value; OfItem then takes that text and sets it into a sentence that names the item by its
 * place in the list. OfRecord does the like for a record, from the number, kind and point that its
 * caller gives.
 */
#include "imaging/image/item_faults.h"

#include "runtime/base/flags.h"
#include "texts/imaging_errors.h"

namespace resizer {
namespace {

// Counted from 1, as the user sees them.
struct ItemPlace {
  uint32_t point = 0;
  uint32_t disk = 0;  // Among the disks of its point.
};

// Counts up to and including `index`. In the list point, disk, disk, point, disk, index 2 is disk
// 2 of point 1 and index 4 is disk 1 of point 2. An item before the first point gets point 0.
ItemPlace PlaceOf(const ImageList& list, uint32_t index) {
  ItemPlace place;
  for (uint32_t item = 0; item <= index && item < list.items.size(); ++item) {
    if (list.Find<PointItem>(item)) {
      ++place.point;
      place.disk = 0;
    } else if (list.Find<DiskItem>(item)) {
      ++place.disk;
    }
  }
  return place;
}

// What the fault says of the value; a fault that says no more than that the image is damaged
// belongs to the item's stored data.
Processor::String ValueText(const ErrorRef& fault) {
  const Processor::String text = fault.GetText();
  const char16_t* generic = CatalogueTextOf(fault);
  if (text.isEmpty() || (generic && text == Processor::String(generic))) {
    return Processor::String(CatalogueText(texts::kItemDataDamaged));
  }
  return text;
}

}  // namespace

uint32_t PointNumberOf(const ImageList& list, uint32_t index) { return PlaceOf(list, index).point; }

ErrorRef ValueRefused(const Processor::String& value, const ErrorRef& cause, SourcePlace place) {
  return make_error_wtext({ErrorCode::kImageCorrupted, ErrorLocation(place)}, value)
      .CausedBy(cause);
}

// Hands `place` on, so that the error is tagged with the caller's position and not with this one.
void RefuseValue(const Processor::String& value, const ErrorRef& cause, SourcePlace place) {
  throw Error(ValueRefused(value, cause, place));
}

// The new error takes over the cause of `fault`, not `fault` itself, whose text is already part of
// the sentence.
ErrorRef OfItem(const ImageList& list, uint32_t index, const ErrorRef& fault) {
  if (!fault.Is(ErrorCode::kImageCorrupted)) return fault;
  const ItemPlace place = PlaceOf(list, index);
  const Processor::String value = ValueText(fault);
  Processor::String said;
  if (const auto* partition = list.Find<PartitionItem>(index)) {
    said = Said(texts::kErrorPartitionItemDamaged, ToNumber(partition->partition.type),
                uint64_t{partition->partition.start_sector},
                uint64_t{partition->partition.partition_sectors}, place.point, value);
  } else if (const auto* disk = list.Find<DiskItem>(index)) {
    // Widened before the addition, so that the count of sectors cannot wrap to 0: a last sector of
    // 999 gives 1000.
    said = Said(texts::kErrorDiskItemDamaged, place.disk,
                uint64_t{disk->description.last_sector} + 1, place.point, value);
  } else {
    // Items of other kinds have no sentence of their own, so the fault passes unchanged.
    return fault;
  }
  // The place where the fault was found stays its tag.
  return make_error_wtext({ErrorCode::kImageCorrupted, ErrorLocation(fault.Location())}, said)
      .CausedBy(fault.Cause());
}

ErrorRef OfRecord(uint32_t record, ItemKind kind, uint32_t point, const ErrorRef& fault) {
  TextId value;
  if (fault.Is(ErrorCode::kImageCorrupted)) {
    value = texts::kItemRecordMalformed;
  } else if (fault.Is(ErrorCode::kUnsupportedImageVersion)) {
    value = texts::kItemRecordUnknown;
  } else {
    return fault;
  }
  const Processor::String said = Said(texts::kErrorItemRecordDamaged, record, ToNumber(kind), point,
                                      Processor::String(CatalogueText(value)));
  return make_error_wtext({fault.Code(), ErrorLocation(fault.Location())}, said)
      .CausedBy(fault.Cause());
}

}  // namespace resizer
