// FAT time stamps: local time, from 1980 to 2107.

#pragma once

#include <array>
#include <cstdint>

#include "files/fat/fat_format.h"
#include "runtime/base/file_request.h"

namespace fat {

struct Stamp {
  uint16_t date = 0;
  uint16_t time = 0;       // In steps of two seconds.
  uint8_t hundredths = 0;  // Beyond `time`.
};

// 0 when date and time are both 0.
int64_t FromStamp(Stamp stamp);
// Reads stamps as FromStamp does, and keeps the last ones read, as the files of a folder often
// share their dates: the local time of a stamp stays the same while a volume is mounted, as the
// zone does.
class StampReader {
 public:
  int64_t Read(Stamp stamp);
  // The entry's times, each 0 where its stamp is. Its creation is the time it was made, its birth.
  FileTimes TimesOf(const DirEntry& entry);

 private:
  struct Known {
    uint32_t date_and_time = 0;
    int64_t ms = 0;  // Of the stamp without its hundredths.
  };
  std::array<Known, 256> known_{};
};

// A time that is not known leaves its fields as they are; one before 1980 or after 2107 is written
// as the first or last that FAT holds, and the answer is true.
bool SetEntryTimes(DirEntry& entry, const FileTimes& times);

}  // namespace fat
