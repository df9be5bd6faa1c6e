/*
 * Keeps waiting messages in firing order in one queue and set-aside ones in a second, with serials
 * that let a caller remove an item from either.
 */
#include "gui/toolkit/schedule.h"

#include <algorithm>

uint64_t UiSchedule::insertByTime(Item item) {
  // Counting up first makes the first serial 1, which leaves 0 for the empty ticket.
  item.serial = ++last_serial_;
  // With dues 10, 20 and 20 in the list, a new 20 goes in before the first 20.
  live_.insert(
      std::ranges::find_if(live_, [&](const Item& other) { return other.due >= item.due; }), item);
  return item.serial;
}

uint64_t UiSchedule::append(Item item) {
  item.serial = ++last_serial_;
  return live_.emplace_back(item).serial;
}

bool UiSchedule::remove(uint64_t serial) {
  const auto matches = [&](const Item& item) { return item.serial == serial; };
  // The sum, unlike ||, runs both erasures whatever the first one finds.
  return std::erase_if(live_, matches) + std::erase_if(parked_, matches) != 0;
}

void UiSchedule::removeTarget(const UiObject* target) {
  const auto matches = [&](const Item& item) { return item.target == target; };
  std::erase_if(live_, matches);
  std::erase_if(parked_, matches);
}

std::optional<UiSchedule::Time> UiSchedule::nextDue() const {
  if (live_.empty()) return std::nullopt;
  return live_.front().due;
}

UiSchedule::Item UiSchedule::takeNext() {
  // Needs a list that is not empty.
  const Item item = live_.front();
  live_.pop_front();
  return item;
}

void UiSchedule::park() { parked_ = std::exchange(live_, {}); }

void UiSchedule::unpark() {
  live_.insert(live_.end(), parked_.begin(), parked_.end());
  parked_.clear();
}
