// The messages that wait for their turn: timers for their time, chores for an idle moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "gui/base/message.h"

// Names a timer or a chore until it has fired or is removed. An empty one names none.
template <UiMessageType Type>
struct UiTicket {
  uint64_t serial = 0;

  explicit operator bool() const { return serial != 0; }
  friend bool operator==(UiTicket, UiTicket) = default;
};
using UiTimer = UiTicket<SEL_TIMEOUT>;
using UiChore = UiTicket<SEL_CHORE>;

// One list of them, in the order in which they will fire.
class UiSchedule {
 public:
  using Time = std::chrono::nanoseconds;

  struct Item {
    UiObject* target;
    UiMessageId id;
    Time due{};
    uint64_t serial = 0;
  };

  // Both return the item's serial. Of items with one due time, the last inserted fires first.
  uint64_t insertByTime(Item item);
  uint64_t append(Item item);
  // These two also reach parked items.
  bool remove(uint64_t serial);
  void removeTarget(const UiObject* target);

  bool empty() const { return live_.empty(); }
  std::optional<Time> nextDue() const;
  Item takeNext();

  // Sets the items aside, and puts them back behind those that were added meanwhile.
  void park();
  void unpark();

 private:
  std::deque<Item> live_;
  std::deque<Item> parked_;
  uint64_t last_serial_ = 0;
};
