// A piece of a chain of clusters that lie one after another.

#pragma once

#include <cstdint>

#include "files/fat/fat_format.h"

namespace fat {

// The consecutive clusters from `first` up to, but without, `end`.
struct ClusterRun {
  Cluster first = 0;
  Cluster end = 0;

  uint32_t size() const { return end - first; }
};

}  // namespace fat
