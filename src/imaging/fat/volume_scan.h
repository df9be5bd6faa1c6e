// Reads the allocation table and the directories of a FAT volume and checks them against each
// other. Harmless faults are repaired in memory and noted in the state flags; nothing is written.
#pragma once

#include <optional>
#include <string>

#include "imaging/fat/allocation_table.h"
#include "imaging/fat/tree.h"

namespace resizer::fat {

struct ScanOptions {
  // Leaves the subdirectories unread, so every allocated cluster counts as used.
  bool quick = false;
  bool skip_swap_files = false;
  bool compare_copies = false;
  bool touch_bad_clusters = false;  // lets a snapshot take them in
  bool keep_tree = false;
  bool make_digests = false;
  // Sorted byte positions of the entries of files that get no digest.
  std::span<const uint64_t> open_files;
};

// Changes whenever the entry or the place of a file, or the contents of a directory, change.
struct ItemDigest {
  uint32_t first_cluster;
  MetadataDigest digest;
};

struct VolumeScan {
  explicit VolumeScan(const Layout& layout) : table(layout) {}

  AllocationTable table;
  Bitmap used_clusters;
  uint32_t bad_clusters = 0;
  uint32_t state_flags = 0;
  uint32_t files = 0;
  uint32_t directories = 0;
  uint64_t file_bytes = 0;
  Needs needs{.clusters = {}};
  LabelBytes label{};
  // Where boot managers keep copies of the boot sector in files, as sectors of the device.
  std::vector<uint32_t> boot_sector_files;
  Tree tree;
  std::vector<ItemDigest> digests;
  // Where mirrored copies of the table differ: the first cluster, as the table numbers it, whose
  // entry in `other_copy` is not the one read.
  struct CopiesDiffer {
    uint32_t cluster = 0;
    uint32_t other_copy = 0;
  };
  std::optional<CopiesDiffer> copies_differ;
  // A file whose chain runs into that of a file met before: both by their paths, and the cluster,
  // as the table numbers it, where it meets the other's.
  struct Crossing {
    std::u16string file;
    uint32_t cluster = 0;
    std::u16string other;
  };
  // In the order in which the files were met.
  std::vector<Crossing> crossings;
  // Of each chain that the reading cut where a checker cuts it, at a loop or where it ends before
  // its file does, what the image keeps of its folder or file, in the order met: the first
  // FoundDamage::kMostTold, and how many there are.
  std::vector<Processor::String> cut_chains;
  uint32_t cut_chain_count = 0;
  // The chains that no entry reaches, which the tree holds as files of the folder of found files,
  // named so at the root; and how many more there are than it keeps.
  uint32_t found_chains = 0;
  uint64_t found_chains_beyond = 0;
  std::u16string found_folder;
};

VolumeScan ScanVolume(const FSProcessor& volume, const Layout& layout, const ScanOptions& options);

}  // namespace resizer::fat
