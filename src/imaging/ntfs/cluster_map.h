// Where every stretch of a volume goes in a resize. Running out of room is FullCopyingRequired.
#pragma once

#include <set>

#include "imaging/ntfs/stretches.h"

namespace resizer::ntfs {

// Hands out the clear clusters of a bitmap, in as few runs as it can.
class ClusterAllocator {
 public:
  explicit ClusterAllocator(const Bitmap& unavailable);

  Runs Allocate(uint32_t count);

 private:
  std::set<std::pair<uint32_t, uint32_t>> gaps_;  // length and first cluster
};

struct Move {
  uint32_t source_sector;
  uint32_t sectors;  // of a plain copy; zeros fill up its last cluster
  uint32_t clusters;
  uint32_t lcn = 0;
  std::shared_ptr<const Stretch> assembly;  // null for a plain copy
  bool rewritten = false;                   // the resize writes over its contents at the new place

  static Move Of(Stretch stretch);
  std::vector<Piece> pieces() const;
};

// The moves ascend by source sector, so the first is that of the boot sector.
class ClusterMap {
 public:
  // In their old order, from cluster 0 on and without gaps. No run is split.
  static ClusterMap Packed(std::vector<Move> moves, const Geometry& target);
  // Leaves what it can where it is, and puts the rest where the source has nothing. Sector s of the
  // source is sector s + `offset` of the target.
  //
  // `kept`, when given, holds the clusters of the target under everything that the source uses, on
  // its system files too. Then a move that is rewritten goes elsewhere as well, and nothing else
  // may be given out there: a resize cut short before its boot sector leaves the source whole.
  // What lies on the clusters of `cleared` goes elsewhere too, and nothing is given out there.
  static ClusterMap InPlace(const std::vector<Move>& moves, const Geometry& target, int64_t offset,
                            const Bitmap* kept = nullptr, const Bitmap* cleared = nullptr);

  const std::vector<Move>& moves() const { return moves_; }
  const Bitmap& taken() const { return taken_; }
  // What may not be given out for the resize's own files: the taken clusters, and those of `kept`.
  const Bitmap& unavailable() const { return unavailable_; }

  Runs RemapStretch(const Stretch& stretch) const;
  // Nothing for a sector that is not copied.
  std::optional<uint32_t> RemapSector(uint32_t source_sector) const;

 private:
  explicit ClusterMap(const Geometry& target)
      : cluster_sectors_(target.cluster_sectors),
        taken_(target.clusters),
        unavailable_(target.clusters) {}

  // Places the clusters [first, first + run.length) of `move`.
  void Place(const Move& move, uint32_t first, ClusterRun run);
  void Relocate(const Move& move, uint32_t first, uint32_t end, ClusterAllocator& allocator);

  uint32_t cluster_sectors_;
  std::vector<Move> moves_;
  Bitmap taken_;
  Bitmap unavailable_;
};

// The clusters [first, end) of a target that a piece shares sectors with; see InPlace for `offset`.
std::pair<uint64_t, uint64_t> ClustersUnder(const Piece& piece, const Geometry& target,
                                            int64_t offset);

}  // namespace resizer::ntfs
