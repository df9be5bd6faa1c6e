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
// end it; or, when `flush_fails`, one whose writes were all made and whose flush fails.
struct WriteCut {
  uint64_t made = 0;
  bool flush_fails = false;

  std::string Name() const {
    return flush_fails ? "failing flush" : std::to_string(made) + " written";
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

}  // namespace support
