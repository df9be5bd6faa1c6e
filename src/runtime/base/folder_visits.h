// The folders that one walk over a tree has entered. A damaged volume may hold two entries for one
// folder, in one folder or in many: a walk that entered each of them again would go through its
// tree as often as there are ways down to it, which doubles at every level of such a tree. A walk
// that asks here before it goes into a folder enters each one once, and names the other entries as
// damage.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "runtime/base/directory.h"

struct FolderIdentity {
  const void* volume = nullptr;
  uint64_t folder = 0;

  bool operator==(const FolderIdentity&) const = default;
};

// What identifies the folder on its volume, where its provider knows. Leaves the folder without an
// error: one whose path cannot be resolved fails again as the walk opens or lists it.
std::optional<FolderIdentity> IdentityOf(i_dir& folder);

class FolderVisits {
 public:
  // Whether the walk has entered the folder already. A folder that cannot say what it is never
  // counts as entered.
  bool Entered(i_dir& folder);
  bool Entered(const std::optional<FolderIdentity>& identity) const;
  // Remembers the folder as entered.
  void Enter(i_dir& folder);
  void Enter(const std::optional<FolderIdentity>& identity);

  size_t size() const { return entered_.size(); }

 private:
  struct Hash {
    size_t operator()(const FolderIdentity& identity) const;
  };
  std::unordered_set<FolderIdentity, Hash> entered_;
};
