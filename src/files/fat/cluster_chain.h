// The clusters of one open file, by their index in the file.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "files/fat/fat_table.h"

namespace fat {

// Changes go to the table at once. Storing first() in the directory entry is the owner's business.
class ClusterChain {
 public:
  ClusterChain(Table& table, Cluster first);
  // One that comes back to a cluster of its own is cut there, where the plain one throws kDamaged.
  struct CutAtLoop {};
  ClusterChain(Table& table, Cluster first, CutAtLoop);
  // One that is cut at a loop too, and before the cluster whose link lies in a sector of the table
  // that no copy gives back, where the others throw that read's failure.
  struct CutAtLoss {};
  ClusterChain(Table& table, Cluster first, CutAtLoss);

  // Where a chain read so was cut.
  const std::optional<Table::Loop>& loop() const { return loop_; }
  // Why a chain read so was cut short of its end: a sector of the table that no copy gives back.
  const ErrorRef& lost() const { return lost_; }

  uint32_t size() const { return size_; }
  // 0 for an empty chain.
  Cluster first() const { return pieces_.empty() ? 0 : pieces_.front().run.first; }
  // 0 for an empty chain. Two chains that share a cluster share the rest, and so this one.
  Cluster last() const { return pieces_.empty() ? 0 : pieces_.back().run.end - 1; }

  // The clusters that lie consecutively from that index on; kDamaged beyond the chain's end.
  ClusterRun RunAt(uint32_t index) const;

  // Appends 1 to `most` clusters, or throws kDiskFull.
  void Grow(uint32_t most);
  // Frees all but the first `count` clusters.
  void CutTo(uint32_t count);
  // Lets go of every cluster without freeing any, and returns the first `count` of them for the
  // caller to free: those after belong to another chain too.
  std::vector<ClusterRun> Release(uint32_t count = UINT32_MAX);
  // Puts `run`, a chain of its own, in place of as many leading clusters, and frees those.
  void ReplaceHead(ClusterRun run);

 private:
  struct Piece {
    uint32_t index;
    ClusterRun run;
  };

  void Append(ClusterRun run);
  std::vector<ClusterRun> Runs(uint32_t from, uint32_t to) const;
  void Assign(const std::vector<ClusterRun>& runs);

  Table& table_;
  std::vector<Piece> pieces_;
  uint32_t size_ = 0;
  std::optional<Table::Loop> loop_;
  ErrorRef lost_;
};

}  // namespace fat
