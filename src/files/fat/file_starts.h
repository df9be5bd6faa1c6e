// The first clusters that the file entries of a mounted FAT volume name, of the folders read so
// far.
//
// The cluster that a file's entry names as its first is that file's: a folder's chain that leads
// into it has run on into the file's clusters through a bad link, and the entries read there would
// be the file's bytes. So a folder's chain is cut before such a cluster, as a checker cuts it, and
// the file is kept whole. Only what was read since the volume last changed counts: a file deleted
// or written since may have let go of its cluster, which a folder may hold rightly now.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "files/fat/fat_format.h"

namespace fat {

class FileStarts {
 public:
  // `changes` is the cache's count of changes as the entry was read.
  void Note(Cluster first, const ShortName& name, uint64_t changes) {
    Follow(changes);
    starts_.try_emplace(first, name);
  }
  // The short name of a file whose entry names `cluster` as its first.
  std::optional<ShortName> FileStartingAt(Cluster cluster, uint64_t changes) {
    Follow(changes);
    const auto found = starts_.find(cluster);
    if (found == starts_.end()) return std::nullopt;
    return found->second;
  }

 private:
  void Follow(uint64_t changes) {
    if (changes == changes_) return;
    starts_.clear();
    changes_ = changes;
  }

  std::unordered_map<Cluster, ShortName> starts_;
  uint64_t changes_ = 0;
};

}  // namespace fat
