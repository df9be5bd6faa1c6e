// What the walks of a FAT table's chains found, kept until the table may have changed.
//
// A link names one next cluster, so two chains that share a cluster share every one after it: the
// chain from any cluster of a chain walked before is the rest of that chain. A walk that reaches a
// cluster of an earlier walk stops reading there and goes on by what the earlier one found, so
// that a damaged volume whose entries name one long chain thousands of times, each at another of
// its clusters, reads the table once for the chain and not once for each entry.
//
// A chain that comes back to a cluster of its own is a tail and a cycle. The cycle is kept as a
// walk of its own, from the cluster where the tail enters it; a chain that enters the cycle at any
// of its clusters goes once round it and is cut where it would come back to that cluster.
//
// Walks that a failed read ended are not kept, nor a short walk that ends on its own, which costs
// less to read again than to keep; each walk keeps only the clusters that no earlier one holds:
// every cluster is in one walk at most. A walk whose first cluster the table
// marks free or bad is not kept either, as a chain that meets that cluster after its first ends
// before it.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "files/fat/cluster_run.h"

namespace fat {

// Where a chain first comes back to a cluster of its own: the link of `from` leads to `to`.
struct ChainLoop {
  Cluster from = 0;
  Cluster to = 0;
};

class ChainMemo {
 public:
  // A cluster of a kept walk: the walk, the run of it that holds the cluster, and the cluster.
  struct Place {
    uint32_t walk = 0;
    uint32_t run = 0;
    Cluster cluster = 0;
  };
  // The chain from a place, up to its end or, where it loops, up to where it comes back.
  struct Rest {
    Cluster last = 0;  // Where it does not loop.
    uint64_t clusters = 0;
    bool loops = false;
  };

  // Clusters below `end_cluster` only.
  explicit ChainMemo(Cluster end_cluster) : end_cluster_(end_cluster) {}

  // Where a kept walk holds the cluster; none where none does.
  std::optional<Place> Find(Cluster cluster) const;
  Rest RestFrom(const Place& place) const;
  // The runs from the place to the chain's end, or once round its cycle, in order, each as long
  // as the kept walks hold it; where the chain loops, where it is cut.
  std::optional<ChainLoop> Replay(const Place& place,
                                  const std::function<void(ClusterRun)>& take) const;
  // Keeps a walk whose own clusters are `runs`, none of them held by a kept walk, and that went on
  // into the rest of a kept walk at `into`, where it did. Past a bound nothing more is kept.
  void Keep(std::span<const ClusterRun> runs, const std::optional<Place>& into);
  // Keeps a walk that held no cluster of a kept one and came back to its own as `loop` says.
  void KeepLooped(std::span<const ClusterRun> runs, const ChainLoop& loop);
  // Forgets every walk.
  void Clear();
  bool empty() const { return walks_.empty(); }

 private:
  struct Walk {
    std::vector<ClusterRun> runs;
    std::vector<uint64_t> before;  // The walk's clusters before each run.
    std::optional<Place> into;
    bool cycle = false;  // Its last cluster links back to its first.
    Rest rest;           // From the walk's first cluster.
  };

  // Whether the walk of `runs` is to be kept in `pieces` runs.
  bool CanKeep(std::span<const ClusterRun> runs, size_t pieces) const;
  uint32_t Add(std::span<const ClusterRun> runs, const std::optional<Place>& into, bool cycle);

  const Cluster end_cluster_;
  std::vector<Walk> walks_;
  // By each kept run's first cluster: its walk and its index there.
  std::map<Cluster, std::pair<uint32_t, uint32_t>> runs_;
  // Whether a kept walk holds the cluster, which most clusters that a walk meets answer at once.
  std::vector<bool> held_;
  size_t kept_runs_ = 0;
};

}  // namespace fat
