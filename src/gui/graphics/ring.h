// A queue of fixed size, for interrupt handlers to fill.
#pragma once

#include <array>
#include <cstddef>

// Holds up to `kSlots` - 1 items.
template <typename Item, size_t kSlots>
class GrRing {
 public:
  bool empty() const { return read_ == write_; }
  // How many more items fit.
  size_t room() const { return (read_ + kSlots - write_ - 1) % kSlots; }
  Item& front() { return slots_[read_]; }
  void pop() { read_ = (read_ + 1) % kSlots; }

  // False when the ring is full; the item is dropped then.
  bool push(const Item& item) {
    const size_t next = (write_ + 1) % kSlots;
    if (next == read_) return false;
    slots_[write_] = item;
    write_ = next;
    return true;
  }

 private:
  std::array<Item, kSlots> slots_{};
  size_t read_ = 0;
  size_t write_ = 0;
};
