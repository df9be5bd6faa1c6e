// A walk of the engine's selection over the holders, from the one selected now, by `step`
// (`next_sort`, `next_full`, ...). The body runs with each holder of the kind selected in turn:
//
//   const DaProcessor::PushSelection saved;
//   da_api_set(DaId::cur_disk, disk);
//   for (const DaValue& partition : HolderWalk(HolderKind::kPartition)) ...
//
// The walk ends after the last holder, or at the first one that it meets again: each holder is
// visited at most once, so a model whose order leads round in a ring cannot hold a wizard in a
// loop.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "engine/core/da_id.h"
#include "engine/core/da_value.h"

enum class HolderKind { kAny, kPartition, kFree };

class HolderWalk {
 public:
  class Iterator {
   public:
    using value_type = DaValue;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    // The holder selected now, as `holder` gives it.
    const DaValue& operator*() const { return walk_->holder_; }
    Iterator& operator++() {
      walk_->advance();
      return *this;
    }
    void operator++(int) { walk_->advance(); }
    bool operator==(std::default_sentinel_t) const { return walk_->holder_ == 0; }

   private:
    friend class HolderWalk;
    explicit Iterator(HolderWalk* walk) : walk_(walk) {}
    HolderWalk* walk_ = nullptr;
  };

  explicit HolderWalk(HolderKind kind = HolderKind::kAny, DaId step = DaId::next_sort)
      : kind_(kind), step_(step) {}
  HolderWalk(const HolderWalk&) = delete;
  HolderWalk& operator=(const HolderWalk&) = delete;

  // Takes the first step: a walk is gone through once.
  Iterator begin() {
    advance();
    return Iterator(this);
  }
  std::default_sentinel_t end() const { return {}; }

 private:
  void advance();
  bool selectedIsOfKind() const;

  HolderKind kind_;
  DaId step_;
  DaValue holder_;
  std::vector<DaValue> visited_;
};
