// The places where the writes of a commit can end, for tests that end them at each in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/simple_disk.h"

namespace support {

// A commit ended after `made` of its writes, as a failing medium or the end of the program would
// end it; or, when `flush_fails`, one whose writes were all made and whose flush fails. With
// `torn`, the power failed in the middle of the next write, and only its first `torn` sectors
// reached the medium (see `TestDisk::torn_sectors`).
struct WriteCut {
  uint64_t made = 0;
  bool flush_fails = false;
  uint64_t torn = 0;

  std::string Name() const {
    if (flush_fails) return "failing flush";
    const std::string name = std::to_string(made) + " written";
    return torn == 0 ? name : name + ", then " + std::to_string(torn) + " sectors of the next";
  }

  // Asked before each transfer of the commit: true fails it.
  std::function<bool(Fdisk::IoCode)> Fails() const {
    auto seen = std::make_shared<uint64_t>(0);
    return [seen, cut = *this](Fdisk::IoCode code) {
      if (code == Fdisk::IoCode::kFlush) return cut.flush_fails;
      return code == Fdisk::IoCode::kWrite && !cut.flush_fails && ++*seen > cut.made;
    };
  }
};

// Every cut of a commit that makes `writes` writes when nothing fails.
inline std::vector<WriteCut> WriteCuts(uint64_t writes) {
  std::vector<WriteCut> cuts;
  for (uint64_t made = 0; made < writes; ++made) cuts.push_back({made, false});
  cuts.push_back({writes, true});
  return cuts;
}

// The cuts inside the short writes of a commit, whose sizes in sectors are `sizes`, in order: at
// each boundary of `unit` sectors, where the medium writes a unit whole, in each write of at most
// `most_units` units, such as a superblock and the tables behind it.
inline std::vector<WriteCut> TornCuts(const std::vector<uint64_t>& sizes, uint64_t unit,
                                      uint64_t most_units = 16) {
  std::vector<WriteCut> cuts;
  for (uint64_t made = 0; made < sizes.size(); ++made) {
    const uint64_t units = sizes[made] / unit;
    if (units > most_units) continue;
    for (uint64_t kept = 1; kept < units; ++kept)
      cuts.push_back({.made = made, .torn = kept * unit});
  }
  return cuts;
}

}  // namespace support
