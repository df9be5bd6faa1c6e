#include "files/driver/failed_reads.h"

#include <algorithm>

void FailedReads::Note(uint64_t first_sector, uint64_t end_sector, bool asked) {
  const auto same = std::ranges::find_if(places_, [&](const Place& place) {
    return place.first_sector == first_sector && place.end_sector == end_sector;
  });
  if (same != places_.end()) {
    same->asked = same->asked || asked;
    ++same->reads;
    return;
  }
  if (places_.size() == kKept) places_.erase(places_.begin());
  places_.push_back({first_sector, end_sector, asked, 1});
}

void FailedReads::Mended(uint64_t first_sector, uint64_t end_sector) {
  std::erase_if(places_, [&](const Place& place) {
    return first_sector <= place.first_sector && place.end_sector <= end_sector;
  });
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
  return std::ranges::any_of(places_, [&](const Place& place) {
    return place.asked && place.reads >= kMostReads && first_sector <= place.first_sector &&
           place.end_sector <= end_sector;
  });
}
