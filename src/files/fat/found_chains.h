// Chains of clusters that the table of a FAT volume holds taken but that no file or folder reaches:
// the rest of a file cut from its entry, or the chain of an entry that was lost. A checker links
// each into the root as a file of its own, FSCK0000.REC and on, with every byte of its clusters;
// they are offered so too, under a folder of their own at the root.
//
// A chain begins at a taken cluster that no taken cluster links to, and goes on by the links
// through clusters that nothing reached, each cluster once. Clusters that link only among
// themselves in a ring have no beginning: each ring is broken as the checker's repair breaks it, at
// its lowest cluster, which then ends a chain that begins at the cluster it linked to. Such a chain
// ends where the table links back into it, as every found chain ends where its link returns to
// what was taken: a read of it takes that link as cut.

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
  // Sought where the run passed over a place that could not be read, a sector of the table or of
  // a folder: the chains may be what that place linked or named.
  bool behind_passed_over = false;
};

// What the search needs of one entry of a table: whether the table holds the cluster taken (neither
// free nor bad), and the cluster of the volume that it links to, 0 where it links to none.
struct ChainLink {
  bool taken = false;
  Cluster next = 0;
};

// The search itself, over the clusters from kFirstCluster to `end`: `link_of(cluster)` gives its
// ChainLink, `was_reached(cluster)` whether a walk of the folders met it. One pass over the table,
// and two steps along each lost chain, whichever table holds the entries.
template <typename LinkOf, typename WasReached>
LostChains SearchLostChains(Cluster end, LinkOf&& link_of, WasReached&& was_reached) {
  // Taken clusters that nothing reached, and the clusters that a taken one links to.
  std::vector<bool> lost(end);
  std::vector<bool> linked(end);
  bool any = false;
  for (Cluster cluster = kFirstCluster; cluster < end; ++cluster) {
    const ChainLink link = link_of(cluster);
    if (!link.taken) continue;
    if (link.next >= kFirstCluster && link.next < end) linked[link.next] = true;
    if (!was_reached(cluster)) {
      lost[cluster] = true;
      any = true;
    }
  }
  LostChains found;
  if (!any) return found;
  // What the chains from their beginnings do not reach lies in rings: in ascending order the
  // first cluster met of each is its lowest, and the cluster after it becomes a beginning.
  // Each cluster is met once; the walk gives back where it stopped.
  std::vector<bool> met(end);
  const auto follow = [&](Cluster cluster) {
    while (cluster >= kFirstCluster && cluster < end && lost[cluster] && !met[cluster]) {
      met[cluster] = true;
      cluster = link_of(cluster).next;
    }
    return cluster;
  };
  for (Cluster start = kFirstCluster; start < end; ++start) {
    if (lost[start] && !linked[start]) follow(start);
  }
  for (Cluster lowest = kFirstCluster; lowest < end; ++lowest) {
    if (!lost[lowest] || met[lowest] || follow(lowest) != lowest) continue;
    linked[link_of(lowest).next] = false;
  }
  for (Cluster start = kFirstCluster; start < end; ++start) {
    if (!lost[start] || linked[start]) continue;
    if (found.chains.size() == LostChains::kMostOffered) {
      ++found.more;
      continue;
    }
    LostChain chain{.first = start};
    // Each cluster is taken once: a link back into the chain, or into another one, ends it.
    for (Cluster cluster = start; cluster >= kFirstCluster && cluster < end && lost[cluster];) {
      lost[cluster] = false;
      ++chain.clusters;
      cluster = link_of(cluster).next;
    }
    found.chains.push_back(chain);
  }
  return found;
}

// One pass over the table, and one step along each lost chain: `reached` holds, by cluster, those
// that the walk of every folder from the root met. An entry of the table that no copy reads is
// free where the run has passed over its sector (see Table::EntryPassedOver); else it throws its
// error, as the search cannot tell what it holds.
LostChains FindLostChains(Table& table, const Geometry& geometry, const std::vector<bool>& reached);

// The checker's name of the chain at `index` among those found: "FSCK0000.REC".
std::u16string LostChainName(size_t index);

// The entry that the checker makes for the chain at `index`, of `clusters` clusters of
// `cluster_size` bytes: an archived file of every byte of them, up to the most that an entry can
// count. Its first cluster is left for the caller, whose volume numbers it.
DirEntry LostChainEntry(size_t index, uint64_t clusters, uint32_t cluster_size);

}  // namespace fat
