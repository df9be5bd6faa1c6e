/*
 * Remembers failed places for one probe at a time: lookups and new failures go through Begin,
 * which empties the list when the probe changes.
 */
#include "disks/holders/probe_failures.h"

#include <algorithm>

namespace disks {

void ProbeFailures::Begin(uint64_t probe) {
  if (probe == probe_) return;
  probe_ = probe;
  places_.clear();
}

ErrorRef ProbeFailures::Covered(uint64_t probe, uint64_t first, uint64_t count) {
  Begin(probe);
  for (const Place& place : places_) {
    // Subtracting first avoids a sum that could wrap. Sectors 10 and 11 lie within four from 8,
    // since 10 - 8 + 2 is 4.
    if (first <= place.first && place.first - first + place.count <= count) return place.error;
  }
  return NoError;
}

ErrorRef ProbeFailures::FailedAlone(uint64_t probe, uint64_t sector) {
  Begin(probe);
  for (const Place& place : places_) {
    if (place.alone && place.first == sector) return place.error;
  }
  return NoError;
}

void ProbeFailures::NoteFailed(uint64_t probe, uint64_t first, uint64_t count,
                               const ErrorRef& error, bool alone) {
  Begin(probe);
  std::erase_if(places_,
                [&](const Place& place) { return place.first == first && place.count == count; });
  // The same place was removed above, so only a new one pushes out the oldest.
  if (places_.size() == kMostPlaces) places_.erase(places_.begin());
  places_.push_back({first, count, error, alone});
}

void ProbeFailures::NoteSucceeded(uint64_t first, uint64_t count) {
  std::erase_if(places_, [&](const Place& place) {
    // One shared sector is enough to drop the whole place.
    return place.first < first + count && first < place.first + place.count;
  });
}

}  // namespace disks
