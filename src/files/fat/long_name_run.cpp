/*
 * Builds a long name from slots that arrive last part first: Take extends or restarts the run, and
 * TakeNameOf uses it only if Names matches it to the short entry.
 */
#include "files/fat/long_name_run.h"

#include <algorithm>

#include "files/fat/fat_names.h"

namespace fat {

LongNameRun::Step LongNameRun::Take(LongNameSlot slot) {
  const uint32_t order = slot.order & ~LongNameSlot::kLastPart;
  const bool last_part = (slot.order & LongNameSlot::kLastPart) != 0;
  // Without the test of `next_`, order 0 would match a finished run and Keep's `order - 1` would
  // wrap.
  if (!last_part && next_ != 0 && order == next_ && slot.checksum == checksum_ &&
      slot.cluster == 0) {
    Keep(slot, order);
    return Step::kWentOn;
  }
  Reset();
  if (!last_part || order == 0 || order > LongNameSlot::kMaxSlots || slot.cluster != 0) {
    return Step::kStray;
  }
  begun_ = true;
  checksum_ = slot.checksum;
  // Name stops at this filler when the text has no terminator.
  units_.fill(0xFFFF);
  Keep(slot, order);
  return Step::kBegan;
}

void LongNameRun::Keep(LongNameSlot slot, uint32_t order) {
  for (size_t unit = 0; unit < LongNameSlot::kUnits; ++unit) {
    units_[(order - 1) * LongNameSlot::kUnits + unit] = slot.unit(unit);
  }
  next_ = order - 1;
}

bool LongNameRun::Names(const DirEntry& entry) const {
  // `next_` is 0 after Reset too, so `begun_` tells a whole run from none.
  return begun_ && next_ == 0 && checksum_ == LongNameChecksum(entry.name);
}

std::u16string LongNameRun::Name() const {
  const auto end =
      std::ranges::find_if(units_, [](char16_t unit) { return unit == u'\0' || unit == 0xFFFF; });
  return {units_.begin(), end};
}

std::u16string LongNameRun::TakeNameOf(const DirEntry& entry) {
  std::u16string name;
  if (Names(entry)) name = Name();
  if (name.empty()) name = ShortDisplayName(entry.name, entry.letter_case);
  Reset();
  return name;
}

}  // namespace fat
