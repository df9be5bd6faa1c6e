// The clusters of the files of a mounted FAT volume whose chains have been followed, each as far
// as its entry counts bytes, by the file that holds them.
//
// Two files whose chains cross share the clusters after the crossing. Neither can tell which bytes
// are its own, so both are kept as they read and each is named with the other, as a checker names
// such files.

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/driver/file_system_driver.h"
#include "files/fat/entry_table.h"

namespace fat {

class FileClaims {
 public:
  struct Owner {
    FileSystemDriver::DirectoryId folder = 0;
    Slot slot = 0;
    std::u16string name;
  };

  // Claims the clusters for `owner`: the other file that holds some of them too, if any. What was
  // noted holds only as long as the volume does not change: `changes` is its count of changes now.
  std::optional<Owner> Claim(const std::vector<ClusterRun>& runs, const Owner& owner,
                             uint64_t changes) {
    if (changes != changes_) {
      runs_.clear();
      owners_.clear();
      by_place_.clear();
      changes_ = changes;
    }
    const auto [place, added] = by_place_.try_emplace({owner.folder, owner.slot}, owners_.size());
    if (!added) {
      // Met again, as by another listing: what it crossed then.
      const std::optional<size_t> crossed = owners_[place->second].crossed;
      return crossed ? std::optional(owners_[*crossed].owner) : std::nullopt;
    }
    const size_t index = owners_.size();
    owners_.push_back({owner, std::nullopt});
    std::optional<size_t> other;
    for (const ClusterRun run : runs) {
      if (const std::optional<size_t> holder = HolderWithin(run)) {
        other = other ? other : holder;
        continue;
      }
      runs_.emplace(run.first, std::pair(run.end, index));
    }
    if (!other) return std::nullopt;
    owners_[index].crossed = *other;
    if (!owners_[*other].crossed) owners_[*other].crossed = index;
    return owners_[*other].owner;
  }

 private:
  // The owner of some cluster of `run`, if any.
  std::optional<size_t> HolderWithin(ClusterRun run) const {
    auto after = runs_.lower_bound(run.end);
    if (after == runs_.begin()) return std::nullopt;
    const auto& [first, end_and_owner] = *std::prev(after);
    if (end_and_owner.first > run.first) return end_and_owner.second;
    return std::nullopt;
  }

  struct Claimed {
    Owner owner;
    std::optional<size_t> crossed;  // The first file met that shares its clusters.
  };
  // Runs never overlap: those of a later file that do are not kept.
  std::map<Cluster, std::pair<Cluster, size_t>> runs_;
  std::vector<Claimed> owners_;
  std::map<std::pair<FileSystemDriver::DirectoryId, Slot>, size_t> by_place_;
  uint64_t changes_ = 0;
};

}  // namespace fat
