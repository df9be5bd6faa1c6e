// Chains of clusters that the table of a FAT volume holds taken but that no file or folder reaches:
// the rest of a file cut from its entry, or the chain of an entry that was lost. A checker links
// each into the root as a file of its own, FSCK0000.REC and on, with every byte of its clusters;
// they are offered so too, under a folder of their own at the root.
//
// A chain begins at a taken cluster that no taken cluster links to, and goes on by the links
// through clusters that nothing reached, each cluster once. Clusters that link only among
// themselves in a ring have no beginning and stay where they are, as with the checker.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/fat/cluster_run.h"
#include "files/fat/fat_format.h"

namespace fat {

class Table;
struct Geometry;

struct LostChain {
  Cluster first = 0;
  uint32_t clusters = 0;
};

struct LostChains {
  // The most that are offered, as many as the checker's names can count; a volume whose table is
  // garbage would make millions.
  static constexpr size_t kMostOffered = 10000;

  std::vector<LostChain> chains;  // By their first clusters, at most kMostOffered.
  uint64_t more = 0;              // Found beyond those, not offered.
};

// One pass over the table, and one step along each lost chain: `reached` holds, by cluster, those
// that the walk of every folder from the root met. An entry of the table that no copy reads is
// free where the run has passed over its sector (see Table::EntryPassedOver); else it throws its
// error, as the search cannot tell what it holds.
LostChains FindLostChains(Table& table, const Geometry& geometry, const std::vector<bool>& reached);

// The checker's name of the chain at `index` among those found: "FSCK0000.REC".
std::u16string LostChainName(size_t index);

}  // namespace fat
