// A walk over the entries of a tree of tables, depth first in entry order, without recursion: a
// chain may be thousands of tables deep.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "disks/holders/table_sector.h"

namespace disks {

// `visit(frame, index)` handles entry `index` of the table that `frame` stands for, and returns
// the frame of a table to walk before the next entry, if any. A frame is what the walk carries
// for one table; the reference that `visit` gets is good only during that call.
template <typename Frame, typename Visit>
void WalkEntries(Frame root, Visit visit) {
  struct Place {
    Frame frame;
    uint8_t next_entry = 0;
  };
  std::vector<Place> places{{std::move(root)}};
  while (!places.empty()) {
    Place& place = places.back();
    if (place.next_entry == kTableEntries) {
      places.pop_back();
      continue;
    }
    const uint8_t index = place.next_entry++;
    std::optional<Frame> next = visit(std::as_const(place.frame), index);
    if (next) places.push_back({std::move(*next)});  // `place` is stale from here.
  }
}

}  // namespace disks
