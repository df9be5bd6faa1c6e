// The present time in the unit of file times: milliseconds since 1970.

#pragma once

#include <cstdint>

uint64_t CurrentTimeMs();

// UTC minus local time, daylight saving included.
int64_t TimeZoneOffsetMs();

// How sector images store their times: as UTC together with the zone offset, or (false, the
// default) as local time without one.
void SetRecordZoneOffset(bool record);
bool RecordZoneOffset();
