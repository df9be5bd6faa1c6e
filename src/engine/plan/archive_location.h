// Where the archive lies from which a restore reads. A restore must never overwrite that place.
#pragma once

#include <optional>

#include "engine/plan/survey.h"

namespace plan {

struct ArchiveLocation {
  // For archive files in that directory.
  static ArchiveLocation InDirectory(file_object& directory);
  // For an archive in the Keepvault, which the caller has selected.
  static ArchiveLocation InSelectedPlace();

  bool IsOnDisk(uint32_t disk) const { return partition && partition->disk == disk; }
  bool IsIn(const Extent& extent) const { return partition && partition->name == extent.name; }
  // Whether this is the Keepvault, and the only partition of `disk`.
  bool IsOnlyPartitionOf(uint32_t disk) const;

  std::optional<Extent> partition;  // None when it lies on no disk of this computer.
  bool is_place = false;
};

enum class UnsupportedVolume { kNone, kDynamicDisk, kGptDisk, kOther };

// The kind of disk on which a file or directory lies, where that is one the model does not support.
UnsupportedVolume ClassifyArchiveVolume(file_object* object);

}  // namespace plan
