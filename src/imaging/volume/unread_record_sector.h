// A sector of a volume's records of files that cannot be read, as a reading of the volume names
// it for the zeros that an image holds in its place.
#pragma once

#include <cstdint>
#include <string>

namespace resizer {

struct UnreadRecordSector {
  uint64_t sector = 0;  // From the volume's start.
  std::u16string text;  // The words that name the records that it held.
  // The volume's maps say that it held the records of free files alone: its zeros cost no file.
  bool free_alone = false;
};

}  // namespace resizer
