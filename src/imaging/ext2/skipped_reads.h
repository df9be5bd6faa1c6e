// Reads that a Skip answered with zeros in place of sectors that could not be read, told apart
// from reads that got the volume's own bytes.
#pragma once

#include <optional>
#include <utility>

#include "disks/holders/zeroed_reads.h"

namespace resizer::ext2 {

// What `load` gives; `passed_over` says whether its reads gave zeros in place of sectors that they
// could not read, as a Skip gives them, which are no record that was read: it could not be. Those
// reads stay noted for whoever watches the reads around these.
template <typename Load>
auto WatchingSkips(bool& passed_over, Load&& load) {
  uint64_t zeroed = 0;
  const auto note_again = [&] {
    for (uint64_t count = 0; count < zeroed; ++count) disks::NoteZeroedRead();
    passed_over = zeroed != 0;
  };
  std::optional<disks::ZeroedReadWatch> watch(std::in_place);
  try {
    auto loaded = std::forward<Load>(load)();
    zeroed = watch->Take();
    watch.reset();
    note_again();
    return loaded;
  } catch (...) {
    zeroed = watch->Take();
    watch.reset();
    note_again();
    throw;
  }
}

}  // namespace resizer::ext2
