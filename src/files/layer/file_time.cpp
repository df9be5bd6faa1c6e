/*
 * Reads time and zone from the platform clock and holds one process-wide flag for zone offsets.
 */
#include "files/layer/file_time.h"

#include "platform/clock.h"

namespace {

constinit bool record_zone_offset = false;

}  // namespace

uint64_t CurrentTimeMs() { return platform::UnixTimeMs(); }

int64_t TimeZoneOffsetMs() {
  const std::chrono::seconds east(platform::ZoneAt(platform::UnixTime()).seconds_east);
  // One hour east, 3600 seconds, gives -3600000.
  return -std::chrono::milliseconds(east).count();
}

void SetRecordZoneOffset(bool record) { record_zone_offset = record; }

bool RecordZoneOffset() { return record_zone_offset; }
