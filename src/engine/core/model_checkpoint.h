// Makes changes to the model that can be taken back without a replay.
#pragma once

#include <memory>
#include <vector>

#include "disks/holders/table_holder.h"
#include "engine/core/selection.h"

namespace engine {

class ModelCheckpoint {
 public:
  // Call it before the disk is changed. The disk gets a copy of its holders to work on.
  void Cover(stddisk& disk);
  // Brings the very same holders back.
  void Restore();
  // Keeps the changes.
  void Release() { disks_.clear(); }

 private:
  struct SavedDisk {
    stddisk* disk;
    disks::LetterSet free_letters;
    std::unique_ptr<disks::table_holder> tree;
    // Easy volumes have no tree, and only their data changes.
    std::vector<std::pair<uint32_t, std::unique_ptr<disks::user_holder_data>>> volume_data;
  };

  std::vector<SavedDisk> disks_;
};

}  // namespace engine
