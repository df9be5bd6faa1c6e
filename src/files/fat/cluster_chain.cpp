/*
 * Holds a chain as pieces of consecutive clusters, each with its index in the file, so that a
 * lookup is a binary search and not a walk of the table. Reading, growing and rebuilding all add
 * runs through Append, which keeps the pieces and size_ in step. CutTo and ReplaceHead relink the
 * table and rebuild the pieces before they free clusters.
 */
#include "files/fat/cluster_chain.h"

#include <algorithm>

namespace fat {

ClusterChain::ClusterChain(Table& table, Cluster first) : table_(table) {
  table.ReadChain(first, [this](ClusterRun run) { Append(run); });
}

ClusterChain::ClusterChain(Table& table, Cluster first, CutAtLoop) : table_(table) {
  for (const ClusterRun run : table.ReadChainCutAtLoop(first, loop_)) Append(run);
}

ClusterChain::ClusterChain(Table& table, Cluster first, CutAtLoss) : table_(table) {
  for (const ClusterRun run : table.ReadChainCutAtLoss(first, loop_, lost_)) Append(run);
}

ClusterRun ClusterChain::RunAt(uint32_t index) const {
  if (index >= size_) throw Common::Error(FileError::kDamaged);
  // With pieces {10, 13} at index 0 and {20, 25} at index 3, index 4 gives {21, 25}.
  const Piece& piece = *std::prev(std::ranges::upper_bound(pieces_, index, {}, &Piece::index));
  return {piece.run.first + (index - piece.index), piece.run.end};
}

void ClusterChain::Grow(uint32_t most) {
  Append(table_.AllocateRun(most, pieces_.empty() ? 0 : pieces_.back().run.end - 1));
}

void ClusterChain::CutTo(uint32_t count) {
  if (count >= size_) return;
  // Copied first, as Assign drops the pieces that name these clusters.
  const std::vector<ClusterRun> tail = Runs(count, size_);
  if (count > 0) table_.SetEntry(RunAt(count - 1).first, Table::kEndOfChain);
  Assign(Runs(0, count));
  for (const ClusterRun run : tail) table_.FreeRun(run);
}

std::vector<ClusterRun> ClusterChain::Release(uint32_t count) {
  std::vector<ClusterRun> runs = Runs(0, std::min(count, size_));
  Assign({});
  return runs;
}

void ClusterChain::ReplaceHead(ClusterRun run) {
  // Throws kDamaged, before anything is changed, where `run` is longer than the chain.
  const std::vector<ClusterRun> old_head = Runs(0, run.size());
  std::vector<ClusterRun> runs = Runs(run.size(), size_);
  if (!runs.empty()) table_.SetEntry(run.end - 1, runs.front().first);
  runs.insert(runs.begin(), run);
  Assign(runs);
  for (const ClusterRun old : old_head) table_.FreeRun(old);
}

void ClusterChain::Append(ClusterRun run) {
  // A run that follows on directly widens the last piece, whose index stays right.
  if (!pieces_.empty() && pieces_.back().run.end == run.first) {
    pieces_.back().run.end = run.end;
  } else {
    pieces_.push_back({size_, run});
  }
  size_ += run.size();
}

// The clusters with the indices [from, to).
std::vector<ClusterRun> ClusterChain::Runs(uint32_t from, uint32_t to) const {
  std::vector<ClusterRun> runs;
  while (from < to) {
    ClusterRun run = RunAt(from);
    // The last run is trimmed to end at `to`.
    run.end = run.first + std::min(run.size(), to - from);
    runs.push_back(run);
    from += run.size();
  }
  return runs;
}

void ClusterChain::Assign(const std::vector<ClusterRun>& runs) {
  pieces_.clear();
  size_ = 0;
  for (const ClusterRun run : runs) Append(run);
}

}  // namespace fat
