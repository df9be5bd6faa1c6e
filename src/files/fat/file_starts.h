// The first clusters that the file entries of a mounted FAT volume name, of the folders read so
// far.
//
// The cluster that a file's entry names as its first is that file's: a folder's chain that leads
// into it has run on into the file's clusters through a bad link, and the entries read there would
// be the file's bytes. So a folder's chain is cut before such a cluster, as a checker cuts it, and
// the file is kept whole. Only what was read since the volume last changed counts: a file deleted
// or written since may have let go of its cluster, which a folder may hold rightly now.
//
// So is a folder's chain that runs into a later cluster of a file whose chain, from the first
// cluster that its entry names, holds just the clusters that its size needs: that chain is whole
// on its own, and the folder's is the one that a bad link led into it. The files are known by the
// last clusters of such whole chains, walked only where a folder of more than one cluster asks.

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/fat/fat_format.h"

namespace fat {

class FileStarts {
 public:
  // `changes` is the cache's count of changes as the entry was read.
  void Note(Cluster first, const ShortName& name, uint32_t size, uint64_t changes) {
    Follow(changes);
    if (starts_.try_emplace(first, Start{name, size}).second) unwalked_.push_back(first);
  }
  // The short name of a file whose entry names `cluster` as its first.
  std::optional<ShortName> FileStartingAt(Cluster cluster, uint64_t changes) {
    Follow(changes);
    const auto found = starts_.find(cluster);
    if (found == starts_.end()) return std::nullopt;
    return found->second.name;
  }
  // Of a file's chain from `first`: its last cluster where it holds just the clusters of `size`
  // bytes, none where it holds more or fewer, loops or cannot be read.
  using WholeEnd = std::function<std::optional<Cluster>(Cluster first, uint32_t size)>;
  // The first clusters of the files whose whole chains end at `last`.
  std::span<const Cluster> WholeChainsEndingAt(Cluster last, uint64_t changes,
                                               const WholeEnd& whole_end) {
    Follow(changes);
    for (const Cluster first : std::exchange(unwalked_, {})) {
      if (const std::optional<Cluster> end = whole_end(first, starts_.at(first).size)) {
        whole_by_last_[*end].push_back(first);
      }
    }
    const auto found = whole_by_last_.find(last);
    if (found == whole_by_last_.end()) return {};
    return found->second;
  }

 private:
  struct Start {
    ShortName name;
    uint32_t size = 0;
  };

  void Follow(uint64_t changes) {
    if (changes == changes_) return;
    starts_.clear();
    unwalked_.clear();
    whole_by_last_.clear();
    changes_ = changes;
  }

  std::unordered_map<Cluster, Start> starts_;
  std::vector<Cluster> unwalked_;
  std::unordered_map<Cluster, std::vector<Cluster>> whole_by_last_;
  uint64_t changes_ = 0;
};

}  // namespace fat
