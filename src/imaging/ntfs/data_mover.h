// Carries out a cluster map without overwriting anything that has yet to be read.
//
// Plain copies either keep their order or go where the source has nothing. So those that move up
// are safe from the highest down, and after them the others from the lowest up. Assemblies follow
// no order: they are written last, and those whose pieces would be gone by then are read first.
#pragma once

#include <map>

#include "imaging/ntfs/cluster_map.h"
#include "imaging/volume/fs_processor.h"

namespace resizer::ntfs {

class DataMover {
 public:
  // Sector s of the source is sector s + `offset` of the target; none when they do not overlap.
  // Throws FullCopyingRequired for what would make Run fail half-way, but for errors of the
  // devices.
  DataMover(const FSProcessor& source, const ClusterMap& map, const Geometry& target,
            std::optional<int64_t> offset);

  uint32_t SectorsToWrite() const;
  // Whether all but the boot code stays where it is.
  bool MovesOnlyBootCode() const;
  void Run(FSProcessor& target);

 private:
  enum class Direction { kStays, kUp, kDown };

  Direction DirectionOf(const Move& copy) const;
  bool IsEndangered(const Stretch& assembly) const;
  Bytes Assemble(const Stretch& assembly) const;
  void CopyAll(Direction direction, FSProcessor& target) const;
  void CopyInOneSweep(FSProcessor& target) const;
  void WriteAssemblies(FSProcessor& target);

  const FSProcessor& source_;
  const ClusterMap& map_;
  Geometry target_;
  std::optional<int64_t> offset_;
  std::map<uint32_t, Bytes> held_;  // assemblies, by their new cluster
};

}  // namespace resizer::ntfs
