// A stop during the write-back of deletions, at every write: what the drivers of ext2 and NTFS must
// survive without a reference to freed space or a kept file that no longer reads whole.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/base/directory.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {

// A mounted volume's root, with whatever must live as long as it (the driver).
struct MountedRoot {
  std::shared_ptr<void> owner;
  std::unique_ptr<rio_dir> root;
};
using MountRoot = std::function<MountedRoot(FileDisk& disk)>;

// Four kept files under "keep", four under "gone", and "single", large enough for indirect blocks.
FileTree DeletionSweepTree();

// What a run that `reported` a failure, or none, leaves of `tree` on the volume: every file under
// "keep" reads whole, any other one that is still there reads whole too, and a run that reported
// nothing leaves a clean volume with the four kept files alone.
void ExpectKeptFilesWhole(const Path& image, VolumeType type, const FileTree& tree, bool reported);

// For n = 1, 1 + stride, ...: fails every write from the n-th on while deleting "gone" with its
// files and "single" and dismounting, until a run meets no failure. After each run `damage` (what
// the volume's checker finds that must not stay) is empty, every kept file reads whole, and a run
// that reported nothing leaves a clean volume with the four kept files alone.
void SweepFailedDeletions(const Path& image, VolumeType type, const MountRoot& mount,
                          const std::function<std::string(const Path&)>& damage, uint64_t stride);

}  // namespace support
