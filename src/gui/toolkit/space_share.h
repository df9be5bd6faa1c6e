// How layouts share room among the children that stretch.
#pragma once

#include <cstdint>

// First add every stretching child, then take their shares in the same order. Shares are in
// proportion to the sizes, or equal when all are 0, and together they use up the room.
class UiSpaceShare {
 public:
  void add(int size) {
    total_ += size;
    ++count_;
  }

  int take(int size, int room) {
    const int64_t divisor = total_ > 0 ? total_ : count_;
    const int64_t dividend = total_ > 0 ? int64_t{size} * room : room;
    remainder_ += dividend % divisor;
    if (remainder_ < divisor) return dividend / divisor;
    remainder_ -= divisor;
    return dividend / divisor + 1;
  }

 private:
  int total_ = 0;
  int count_ = 0;
  int64_t remainder_ = 0;
};
