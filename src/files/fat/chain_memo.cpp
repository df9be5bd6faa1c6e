#include "files/fat/chain_memo.h"

#include <cassert>

namespace fat {
namespace {

// Runs kept at most, some 64 MiB: a volume of more fragments walks the rest as before.
constexpr size_t kMostKeptRuns = size_t{1} << 20;
// A walk of fewer clusters that ends on its own is read again for less than keeping it costs: most
// files of a sound volume are such walks, and each one kept took a few hundred bytes.
constexpr uint64_t kLeastKeptClusters = 16;

uint64_t ClustersOf(std::span<const ClusterRun> runs) {
  uint64_t clusters = 0;
  for (const ClusterRun run : runs) clusters += run.size();
  return clusters;
}

}  // namespace

std::optional<ChainMemo::Place> ChainMemo::Find(Cluster cluster) const {
  if (cluster >= held_.size() || !held_[cluster]) return std::nullopt;
  const auto after = runs_.upper_bound(cluster);
  assert(after != runs_.begin());
  const auto [walk, run] = std::prev(after)->second;
  assert(cluster < walks_[walk].runs[run].end);
  return Place{.walk = walk, .run = run, .cluster = cluster};
}

ChainMemo::Rest ChainMemo::RestFrom(const Place& place) const {
  const Walk& walk = walks_[place.walk];
  // Once round, from wherever it is entered.
  if (walk.cycle) return walk.rest;
  const ClusterRun& run = walk.runs[place.run];
  Rest rest = walk.rest;
  rest.clusters -= walk.before[place.run] + (place.cluster - run.first);
  return rest;
}

std::optional<ChainLoop> ChainMemo::Replay(const Place& place,
                                           const std::function<void(ClusterRun)>& take) const {
  for (std::optional<Place> at = place; at;) {
    const Walk& walk = walks_[at->walk];
    const ClusterRun& entered = walk.runs[at->run];
    take({at->cluster, entered.end});
    for (size_t run = at->run + 1; run < walk.runs.size(); ++run) take(walk.runs[run]);
    if (!walk.cycle) {
      at = walk.into;
      continue;
    }
    // Round to the cluster where the cycle was entered, which the one before it links back to.
    for (size_t run = 0; run < at->run; ++run) take(walk.runs[run]);
    if (at->cluster != entered.first) {
      take({entered.first, at->cluster});
      return ChainLoop{.from = at->cluster - 1, .to = at->cluster};
    }
    const ClusterRun& before = walk.runs[at->run == 0 ? walk.runs.size() - 1 : at->run - 1];
    return ChainLoop{.from = before.end - 1, .to = at->cluster};
  }
  return std::nullopt;
}

// A walk that holds a cluster of one kept is not kept, so that each cluster has one rest.
bool ChainMemo::CanKeep(std::span<const ClusterRun> runs, size_t pieces) const {
  if (runs.empty() || kept_runs_ + pieces > kMostKeptRuns) return false;
  for (const ClusterRun run : runs) {
    for (Cluster cluster = run.first; cluster < run.end; ++cluster) {
      if (cluster >= end_cluster_ || (!held_.empty() && held_[cluster])) return false;
    }
  }
  return true;
}

void ChainMemo::Keep(std::span<const ClusterRun> runs, const std::optional<Place>& into) {
  if ((into || ClustersOf(runs) >= kLeastKeptClusters) && CanKeep(runs, runs.size())) {
    Add(runs, into, /*cycle=*/false);
  }
}

void ChainMemo::KeepLooped(std::span<const ClusterRun> runs, const ChainLoop& loop) {
  if (!CanKeep(runs, runs.size() + 1)) return;
  // The cycle from the cluster that the loop comes back to, and the tail before it.
  std::vector<ClusterRun> tail;
  std::vector<ClusterRun> cycle;
  for (const ClusterRun run : runs) {
    if (!cycle.empty()) {
      cycle.push_back(run);
    } else if (run.first <= loop.to && loop.to < run.end) {
      if (run.first != loop.to) tail.push_back({run.first, loop.to});
      cycle.push_back({loop.to, run.end});
    } else {
      tail.push_back(run);
    }
  }
  // A loop that is not the walk's own is not kept.
  if (cycle.empty() || cycle.back().end - 1 != loop.from) return;
  const uint32_t entered = Add(cycle, std::nullopt, /*cycle=*/true);
  if (!tail.empty()) Add(tail, Place{.walk = entered, .run = 0, .cluster = loop.to}, false);
}

uint32_t ChainMemo::Add(std::span<const ClusterRun> runs, const std::optional<Place>& into,
                        bool cycle) {
  if (held_.empty()) held_.resize(end_cluster_);
  const auto index = static_cast<uint32_t>(walks_.size());
  Walk& walk = walks_.emplace_back();
  walk.runs.assign(runs.begin(), runs.end());
  walk.into = into;
  walk.cycle = cycle;
  uint64_t clusters = 0;
  for (uint32_t at = 0; at < runs.size(); ++at) {
    const ClusterRun run = runs[at];
    walk.before.push_back(clusters);
    clusters += run.size();
    runs_.emplace(run.first, std::pair(index, at));
    for (Cluster cluster = run.first; cluster < run.end; ++cluster) held_[cluster] = true;
  }
  kept_runs_ += runs.size();
  walk.rest = {.last = runs.back().end - 1, .clusters = clusters, .loops = cycle};
  if (into) {
    const Rest rest = RestFrom(*into);
    walk.rest = {.last = rest.last, .clusters = clusters + rest.clusters, .loops = rest.loops};
  }
  return index;
}

// Only the clusters that were held are cleared, which costs what keeping them cost.
void ChainMemo::Clear() {
  for (const Walk& walk : walks_) {
    for (const ClusterRun run : walk.runs) {
      for (Cluster cluster = run.first; cluster < run.end; ++cluster) held_[cluster] = false;
    }
  }
  walks_.clear();
  runs_.clear();
  kept_runs_ = 0;
}

}  // namespace fat
