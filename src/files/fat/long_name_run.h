// The slots of a long name, met one by one as a folder is read forward, across its clusters. A run
// counts only where it is whole and in order: from the slot that marks the last part down to the
// first, each naming no cluster and bearing one checksum, which must be that of the short entry
// that follows.

#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "files/fat/fat_format.h"

namespace fat {

class LongNameRun {
 public:
  // What a slot did to the run. A slot that does not go on with the run under way breaks it; one
  // that begins none either stands alone.
  enum class Step { kBegan, kWentOn, kStray };
  Step Take(LongNameSlot slot);
  // Whether the run is whole and names `entry`, the short entry that follows it.
  bool Names(const DirEntry& entry) const;
  // Of a whole run, the name up to its end.
  std::u16string Name() const;
  // The long name that the run gives `entry`, or else its short name; the run is over then.
  std::u16string TakeNameOf(const DirEntry& entry);
  void Reset() {
    next_ = 0;
    begun_ = false;
  }

 private:
  void Keep(LongNameSlot slot, uint32_t order);

  std::array<char16_t, LongNameSlot::kMaxSlots * LongNameSlot::kUnits> units_{};
  uint32_t next_ = 0;  // The order of the slot awaited; 0 where none is.
  uint8_t checksum_ = 0;
  bool begun_ = false;
};

}  // namespace fat
