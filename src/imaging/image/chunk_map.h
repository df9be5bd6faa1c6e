// Where each chunk of a stream is stored, by slot. A stream of a large volume has millions of
// chunks, so a slot takes 12 bytes, where an Extent would take 16 with its padding: with the chunk
// hashes, 28 bytes a chunk.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "imaging/image/descriptions.h"

namespace resizer {

class ChunkMap {
 public:
  // Walks the slots by value: an Extent is made from the stored words as it is read.
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Extent;
    using difference_type = std::ptrdiff_t;
    using reference = Extent;

    Iterator() = default;
    Iterator(const ChunkMap* map, size_t slot) : map_(map), slot_(slot) {}

    Extent operator*() const { return (*map_)[slot_]; }
    Extent operator[](difference_type step) const { return (*map_)[slot_ + step]; }
    Iterator& operator++() { return ++slot_, *this; }
    Iterator operator++(int) { return {map_, slot_++}; }
    Iterator& operator--() { return --slot_, *this; }
    Iterator operator--(int) { return {map_, slot_--}; }
    Iterator& operator+=(difference_type step) { return slot_ += step, *this; }
    Iterator& operator-=(difference_type step) { return slot_ -= step, *this; }
    friend Iterator operator+(Iterator at, difference_type step) { return at += step; }
    friend Iterator operator+(difference_type step, Iterator at) { return at += step; }
    friend Iterator operator-(Iterator at, difference_type step) { return at -= step; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.slot_) - static_cast<difference_type>(b.slot_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.slot_ <=> b.slot_; }

   private:
    const ChunkMap* map_ = nullptr;
    size_t slot_ = 0;
  };

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

  Extent operator[](size_t slot) const {
    const Words& words = slots_[slot];
    return {words[0] | uint64_t{words[1]} << 32, words[2]};
  }
  Extent back() const { return (*this)[size() - 1]; }

  void Set(size_t slot, const Extent& extent) { slots_[slot] = WordsOf(extent); }
  void push_back(const Extent& extent) { slots_.push_back(WordsOf(extent)); }
  void pop_back() { slots_.pop_back(); }
  // New slots are empty.
  void resize(size_t count) { slots_.resize(count); }
  void reserve(size_t count) { slots_.reserve(count); }
  void clear() { slots_.clear(); }

 private:
  using Words = std::array<uint32_t, 3>;
  static Words WordsOf(const Extent& extent) {
    return {static_cast<uint32_t>(extent.offset), static_cast<uint32_t>(extent.offset >> 32),
            extent.size};
  }

  std::vector<Words> slots_;
};

static_assert(sizeof(std::array<uint32_t, 3>) == 12);
static_assert(std::random_access_iterator<ChunkMap::Iterator>);

}  // namespace resizer
