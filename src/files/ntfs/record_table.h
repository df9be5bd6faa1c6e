// Values by record number in an open-addressed table: a power of two slots, at most half of them
// taken, probed in turn from a slot that the number hashes to. Putting and erasing allocate nothing
// until the table doubles.

#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace ntfs {

template <class Value>
class RecordTable {
 public:
  explicit RecordTable(size_t first_slots) : first_slots_(first_slots) {}

  size_t size() const { return used_; }

  // Null where the number has no value.
  Value* Find(uint32_t number) {
    if (used_ == 0) return nullptr;
    for (size_t place = Home(number);; place = Next(place)) {
      Slot& slot = slots_[place];
      if (!slot.used) return nullptr;
      if (slot.number == number) return &slot.value;
    }
  }

  void Put(uint32_t number, Value value) {
    if (Value* known = Find(number)) {
      *known = std::move(value);
      return;
    }
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t place = Home(number);
    while (slots_[place].used) place = Next(place);
    slots_[place] = {number, true, std::move(value)};
    ++used_;
  }

  // Those behind it in its run move up where they may, so that no search stops at the hole short
  // of its number.
  void Erase(uint32_t number) {
    if (used_ == 0) return;
    size_t hole = Home(number);
    for (;; hole = Next(hole)) {
      if (!slots_[hole].used) return;
      if (slots_[hole].number == number) break;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t next = Next(hole); slots_[next].used; next = Next(next)) {
      // One whose home lies after the hole, up to it, round the table, would be lost there.
      if (((next - Home(slots_[next].number)) & mask) >= ((next - hole) & mask)) {
        slots_[hole] = std::move(slots_[next]);
        hole = next;
      }
    }
    slots_[hole] = Slot{};
    --used_;
  }

  // In no set order; `visit` must not change the table.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_) {
      if (slot.used) visit(slot.number, slot.value);
    }
  }

 private:
  struct Slot {
    uint32_t number = 0;
    bool used = false;
    Value value{};
  };

  // Fibonacci hashing scatters the runs of numbers that a walk opens over the whole table: in
  // slots next to each other they would make one long run, which every miss searches to its end.
  size_t Home(uint32_t number) const {
    return static_cast<size_t>((uint64_t{number} * 0x9E3779B97F4A7C15ULL) >> 32) &
           (slots_.size() - 1);
  }
  size_t Next(size_t place) const { return (place + 1) & (slots_.size() - 1); }

  void Grow() {
    const size_t size =
        slots_.empty() ? std::bit_ceil(std::max<size_t>(first_slots_, 2)) : 2 * slots_.size();
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    used_ = 0;
    for (Slot& slot : old) {
      if (slot.used) Put(slot.number, std::move(slot.value));
    }
  }

  const size_t first_slots_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace ntfs
