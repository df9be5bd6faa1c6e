// Writes a tree into the clusters of a new layout, which may overlap the volume it came from.
#pragma once

#include "imaging/fat/allocation_table.h"
#include "imaging/fat/copy_plan.h"

namespace resizer::fat {

class TreeCopier {
 public:
  // Plans the whole copy and takes all the memory that it needs; writes nothing. The arguments
  // must outlive the copier.
  TreeCopier(const Tree& tree, FSProcessor& target, const Layout& layout, const ShortName& label,
             bool copy_on_write);

  uint32_t used_clusters() const { return stream_.GetBlockCount(); }
  uint32_t bad_clusters() const { return plan_.bad_clusters.Count(); }
  uint32_t moving_clusters() const { return plan_.moving_blocks.size(); }
  uint32_t root_cluster() const { return layout_.is_fat32 ? plan_.remap.Get(0) : 0; }

  // Where that sector of the device, which lies in a file of `volume`, ends up; otherwise 0.
  uint32_t RemapSector(const FSProcessor& volume, uint32_t sector) const;

  void CopyClusters();
  // The allocation tables and a fixed root directory. They may lie over the source's data, so they
  // come after CopyClusters.
  void WriteTables();
  // FAT32: one copy of the allocation table.
  void WriteTable(uint32_t index) const { table_.WriteCopy(target_, index); }

 private:
  void BuildFatFromRemap();
  // Stores as many entries of the directory, from `first` on, as `room` takes.
  void ConvertDirectory(uint32_t node, size_t first, ByteSpan room) const;
  DirEntry ConvertEntry(const Tree::Entry& entry) const;
  // These take a stretch of the plan's moving blocks.
  void ReadBlocks(uint32_t first, uint32_t end, ByteSpan buffer) const;
  void WriteBlocks(uint32_t first, uint32_t end, ConstByteSpan buffer);
  // Whether no volume of the tree lies on the target's device.
  bool ReadsApart() const;
  void CopyInOneSweep();

  FSProcessor& target_;
  const Layout& layout_;
  const size_t cluster_bytes_;
  const DirEntry label_entry_;
  const BlockStream stream_;
  const CopyPlan plan_;
  AllocationTable table_;
  AlignedBuffer buffer_;
};

}  // namespace resizer::fat
