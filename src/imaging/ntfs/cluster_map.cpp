/*
 * Decides where each stretch of source clusters goes on the target volume and answers where a
 * source sector has ended up. Packed lays the moves end to end from cluster 0, while InPlace
 * leaves what it can where it already lies and takes other clusters from a ClusterAllocator. Both
 * record the result as moves with their target LCN, next to a bitmap of taken clusters. The remap
 * methods then search those moves, and RemapStretch needs them in the order of their source
 * sectors. When a layout cannot be made, FullCopyingRequired is thrown.
 */
#include "imaging/ntfs/cluster_map.h"

namespace resizer::ntfs {

ClusterAllocator::ClusterAllocator(const Bitmap& unavailable) {
  for (uint64_t first = unavailable.NextClear(0); first < unavailable.size();) {
    const uint64_t end = unavailable.NextSet(first);
    // Keyed by length first, so that the set is ordered by size and, among equals, by position.
    gaps_.emplace(end - first, first);
    first = unavailable.NextClear(end);
  }
}

Runs ClusterAllocator::Allocate(uint32_t count) {
  Runs runs;
  while (count != 0) {
    if (gaps_.empty()) throw FullCopyingRequired();
    // Takes the smallest gap that holds the whole count, or else the largest gap in full, and goes
    // on with the rest. With gaps of 3 and 10 clusters, a request for 12 takes the 10 and then 2
    // of the 3, which leaves a gap of 1.
    auto gap = gaps_.lower_bound({count, 0});
    if (gap == gaps_.end()) --gap;
    // A copy, because the entry is erased before the values are used.
    const auto [length, first] = *gap;
    const uint32_t used = std::min(length, count);
    gaps_.erase(gap);
    if (used < length) gaps_.emplace(length - used, first + used);
    runs.push_back({first, used});
    count -= used;
  }
  return runs;
}

Move Move::Of(Stretch stretch) {
  // These fields are read before the stretch is moved from below.
  Move move{stretch.key(), stretch.pieces[0].sectors, stretch.clusters};
  // The boot code goes to cluster 0 whatever lies there, so it must wait its turn like an assembly.
  if (!stretch.IsPlainCopy() || stretch.key() == 0) {
    // Shared, so copies of the move refer to the same pieces.
    move.assembly = std::make_shared<Stretch>(std::move(stretch));
  }
  return move;
}

std::vector<Piece> Move::pieces() const {
  return assembly ? assembly->pieces : std::vector{Piece{source_sector, sectors, 0}};
}

std::pair<uint64_t, uint64_t> ClustersUnder(const Piece& piece, const Geometry& target,
                                            int64_t offset) {
  // Signed, because a negative offset can put a piece before the start of the target. What lies
  // outside is cut off.
  const auto inside = [&](int64_t sector) {
    return std::clamp<int64_t>(sector, 0, target.sectors());
  };
  const int64_t first = piece.source_sector + offset;
  // Rounds outwards to whole clusters. With 8 sectors per cluster, 10 sectors from source sector
  // 100 at offset -90 cover [10, 20), which touches clusters [1, 3).
  return {inside(first) / target.cluster_sectors,
          DivideRoundingUp(inside(first + piece.sectors), target.cluster_sectors)};
}

ClusterMap ClusterMap::Packed(std::vector<Move> moves, const Geometry& target) {
  ClusterMap map(target);
  uint32_t next = 0;
  for (Move& move : moves) {
    if (!RangeFits(next, move.clusters, target.clusters)) throw FullCopyingRequired();
    // The exchange yields the old value: moves of 3 and 5 clusters go to LCN 0 and 3, and the next
    // would go to 8.
    move.lcn = std::exchange(next, next + move.clusters);
  }
  map.moves_ = std::move(moves);
  map.taken_.SetRange(0, next);
  map.unavailable_ = map.taken_;
  return map;
}

ClusterMap ClusterMap::InPlace(const std::vector<Move>& moves, const Geometry& target,
                               int64_t offset, const Bitmap* kept, const Bitmap* cleared) {
  const Move& boot = moves.front();
  // Also ensures that `first` does not exceed `end` below.
  if (boot.clusters > target.clusters) throw FullCopyingRequired();
  Bitmap occupied(target.clusters);
  if (kept) {
    // Only at the same place is the boot code that goes there what lies there already.
    if (offset != 0 && kept->Count(0, boot.clusters) != 0) throw FullCopyingRequired();
    occupied |= *kept;
  }
  if (cleared) {
    if (cleared->Count(0, boot.clusters) != 0) throw FullCopyingRequired();
    occupied |= *cleared;
  }
  occupied.SetRange(0, boot.clusters);
  // Clusters under source data are not handed out, so a relocated part cannot overwrite data that
  // is still to be read or take the place of a part that stays.
  for (const Move& move : moves) {
    for (const Piece& piece : move.pieces()) {
      const auto [first, end] = ClustersUnder(piece, target, offset);
      occupied.SetRange(first, end);
    }
  }
  ClusterAllocator allocator(occupied);

  ClusterMap map(target);
  map.Place(boot, 0, {0, boot.clusters});
  const int64_t size = target.cluster_sectors;
  for (const Move& move : std::span(moves).subspan(1)) {
    const int64_t sector = move.source_sector + offset;
    // A move can stay only if it is a plain copy that starts and ends on cluster boundaries of the
    // target, and, with kept clusters, is not rewritten.
    const bool on_grid = !move.assembly && !(kept && move.rewritten) && sector % size == 0 &&
                         move.sectors % size == 0;
    // The clusters [first, end) of the move lie between the boot code and the end of the target.
    const int64_t lcn = sector / size;
    // With 2 boot clusters and a target of 100, a move of 10 clusters at LCN 95 has first 0 and
    // end 5: five stay and five are relocated. One at LCN -3 has first 5. Off the grid both are 0,
    // so the last Relocate takes the whole move.
    const uint32_t first = on_grid ? std::clamp<int64_t>(boot.clusters - lcn, 0, move.clusters) : 0;
    const uint32_t end = on_grid ? std::clamp<int64_t>(target.clusters - lcn, 0, move.clusters) : 0;
    map.Relocate(move, 0, first, allocator);
    for (uint32_t at = first; at < end;) {
      const uint64_t cluster = lcn + at;
      const bool clears = cleared && cleared->Test(cluster);
      // Each step runs to the next change in `cleared`, so every part is either placed or
      // relocated as a whole. The parts are added in source order, which the search in
      // RemapStretch depends on.
      uint64_t next = lcn + end;
      if (cleared)
        next = std::min(next, clears ? cleared->NextClear(cluster) : cleared->NextSet(cluster));
      const auto stop = static_cast<uint32_t>(next - lcn);
      if (clears) {
        map.Relocate(move, at, stop, allocator);
      } else {
        map.Place(move, at, {static_cast<uint32_t>(cluster), stop - at});
      }
      at = stop;
    }
    map.Relocate(move, end, move.clusters, allocator);
  }
  map.unavailable_ = map.taken_;
  if (kept) map.unavailable_ |= occupied;
  return map;
}

void ClusterMap::Place(const Move& move, uint32_t first, ClusterRun run) {
  Move part = move;
  part.lcn = run.lcn;
  if (run.length != move.clusters) {
    // An assembly is built from several pieces and cannot be split over separate runs.
    if (move.assembly) throw FullCopyingRequired();
    const uint32_t passed = first * cluster_sectors_;
    part.source_sector += passed;
    // The last cluster may be partly filled. For 20 sectors in 3 clusters of 8, the part at
    // cluster 2 has passed 16 sectors and keeps 4.
    part.sectors = std::min(move.sectors - passed, run.length * cluster_sectors_);
    part.clusters = run.length;
  }
  if (taken_.Count(run.lcn, run.lcn + run.length) != 0) {
    ThrowInternal("NTFS block remap function is incorrect");
  }
  taken_.SetRange(run.lcn, run.lcn + run.length);
  moves_.push_back(std::move(part));
}

void ClusterMap::Relocate(const Move& move, uint32_t first, uint32_t end,
                          ClusterAllocator& allocator) {
  for (const ClusterRun& run : allocator.Allocate(end - first)) {
    Place(move, std::exchange(first, first + run.length), run);
  }
}

Runs ClusterMap::RemapStretch(const Stretch& stretch) const {
  auto move = std::ranges::lower_bound(moves_, stretch.key(), {}, &Move::source_sector);
  Runs runs;
  for (uint32_t done = 0; done != stretch.clusters; ++move) {
    // The parts of a split move must follow each other without a gap in the source, starting at
    // the key of the stretch.
    if (move == moves_.end() || move->source_sector != stretch.key() + done * cluster_sectors_) {
      ThrowInternal("free block in NTFSProcessor::RemapBlock");
    }
    runs.push_back({move->lcn, move->clusters});
    done += move->clusters;
  }
  return runs;
}

std::optional<uint32_t> ClusterMap::RemapSector(uint32_t source_sector) const {
  for (const Move& move : moves_) {
    for (const Piece& piece : move.pieces()) {
      const uint32_t passed = source_sector - piece.source_sector;
      // The subtraction is unsigned: a sector before the piece wraps to a huge number and fails
      // the same test as one behind it.
      if (passed < piece.sectors) return move.lcn * cluster_sectors_ + piece.offset + passed;
    }
  }
  return std::nullopt;
}

}  // namespace resizer::ntfs
