/*
 * Remembers sector ranges whose reads failed, and counts how often each stretch of them was read.
 * Places are the ranges as they were noted; runs are disjoint stretches, each with one count, so
 * overlapping places share their counts. Note adds to both, Mended takes places away, and the
 * queries leave both unchanged. Ranges are half-open, so neighbours that only touch do not meet.
 */
#include "files/driver/failed_reads.h"

#include <algorithm>

void FailedReads::SplitAt(uint64_t sector) {
  // The run that could hold the sector is the last one starting at or before it. Splitting [10,
  // 20) at 15 gives [10, 15) and [15, 20), both with the old count.
  auto run = reads_.upper_bound(sector);
  if (run == reads_.begin()) return;
  --run;
  if (run->first == sector || run->second.end_sector <= sector) return;
  const Run tail{run->second.end_sector, run->second.reads};
  run->second.end_sector = sector;
  reads_.emplace(sector, tail);
}

void FailedReads::KeepReadsOfPlaces() {
  std::map<uint64_t, Run> kept;
  // Once cut at the bounds of every place, a run lies wholly inside a place or wholly outside it,
  // so the test below loses no counted part.
  for (const Place& place : places_) {
    SplitAt(place.first_sector);
    SplitAt(place.end_sector);
  }
  for (const auto& [first, run] : reads_) {
    const bool held = std::ranges::any_of(places_, [&](const Place& place) {
      return place.first_sector <= first && run.end_sector <= place.end_sector;
    });
    if (held) kept.emplace(first, run);
  }
  reads_ = std::move(kept);
}

void FailedReads::Note(uint64_t first_sector, uint64_t end_sector, bool asked) {
  if (first_sector >= end_sector) return;
  SplitAt(first_sector);
  SplitAt(end_sector);
  uint64_t at = first_sector;
  for (auto run = reads_.lower_bound(first_sector); run != reads_.end() && run->first < end_sector;
       ++run) {
    // A gap gets its first count. With [10, 20) read once, noting [15, 25) leaves [10, 15) at 1,
    // [15, 20) at 2 and [20, 25) at 1.
    if (at < run->first) reads_.emplace(at, Run{run->first, 1});
    ++run->second.reads;
    at = run->second.end_sector;
  }
  if (at < end_sector) reads_.emplace(at, Run{end_sector, 1});

  const auto same = std::ranges::find_if(places_, [&](const Place& place) {
    return place.first_sector == first_sector && place.end_sector == end_sector;
  });
  if (same != places_.end()) {
    same->asked = same->asked || asked;
    return;
  }
  places_.push_back({first_sector, end_sector, asked});
  if (places_.size() > kKept) {
    // The place noted first goes; noting a place again does not renew its turn.
    places_.erase(places_.begin());
    KeepReadsOfPlaces();
  }
}

void FailedReads::Mended(uint64_t first_sector, uint64_t end_sector) {
  const size_t places = places_.size();
  // A place that is mended only in part stays whole.
  std::erase_if(places_, [&](const Place& place) {
    return first_sector <= place.first_sector && place.end_sector <= end_sector;
  });
  if (places_.size() != places) KeepReadsOfPlaces();
}

bool FailedReads::Meets(uint64_t first_sector, uint64_t end_sector) const {
  return std::ranges::any_of(places_, [&](const Place& place) {
    return place.first_sector < end_sector && first_sector < place.end_sector;
  });
}

bool FailedReads::MeetsAsked(uint64_t first_sector, uint64_t end_sector) const {
  return std::ranges::any_of(places_, [&](const Place& place) {
    return place.asked && place.first_sector < end_sector && first_sector < place.end_sector;
  });
}

bool FailedReads::Holds(uint64_t first_sector, uint64_t end_sector) const {
  return std::ranges::any_of(places_, [&](const Place& place) {
    return first_sector <= place.first_sector && place.end_sector <= end_sector;
  });
}

bool FailedReads::ReadEnough(uint64_t first_sector, uint64_t end_sector) const {
  const auto read_enough = [this](const Place& place) {
    auto run = reads_.upper_bound(place.first_sector);
    // The run before may reach into the place; the loop checks its end.
    if (run != reads_.begin()) --run;
    for (; run != reads_.end() && run->first < place.end_sector; ++run) {
      // One stretch read that often is enough for the whole place.
      if (run->second.end_sector > place.first_sector && run->second.reads >= kMostReads) {
        return true;
      }
    }
    return false;
  };
  return std::ranges::any_of(places_, [&](const Place& place) {
    return place.asked && first_sector <= place.first_sector && place.end_sector <= end_sector &&
           read_enough(place);
  });
}
