/*
 * Converts times between FileTimes and the stored BackupTimesRecord; the way back takes records of
 * differing length and throws for one that is too short or out of range.
 */
#include "files/layer/backup_stream.h"

#include <algorithm>

#include "runtime/base/file_error.h"

BackupTimesRecord TimesRecordOf(const FileTimes& times) {
  return {.write = times.write,
          .creation = times.creation,
          .access = times.access,
          .write_ns = times.write_ns,
          .creation_ns = times.creation_ns,
          .access_ns = times.access_ns,
          .birth = times.birth,
          .birth_ns = times.birth_ns};
}

FileTimes TimesOfRecord(ConstByteSpan record) {
  if (record.size() < BackupTimesRecord::kShortSize) throw Common::Error(FileError::kDamaged);
  // Zeroed first, so that fields past the end of a short record read as 0: one of 36 bytes fills
  // all up to access_ns and leaves birth and birth_ns at 0.
  BackupTimesRecord whole{};
  // Bytes past the 48 known ones are ignored.
  const size_t size = std::min(record.size(), sizeof(whole));
  std::ranges::copy(record.first(size), WritableBytesOf(whole).begin());
  const FileTimes times{.write = whole.write,
                        .creation = whole.creation,
                        .access = whole.access,
                        .write_ns = whole.write_ns,
                        .creation_ns = whole.creation_ns,
                        .access_ns = whole.access_ns,
                        .birth = whole.birth,
                        .birth_ns = whole.birth_ns};
  // Fields that the record did not hold are 0 and pass.
  for (const uint32_t ns : {times.write_ns, times.creation_ns, times.access_ns, times.birth_ns}) {
    if (ns >= FileTimes::kNanosecondsPerMs) throw Common::Error(FileError::kDamaged);
  }
  return times;
}
