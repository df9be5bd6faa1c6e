// What the ext2 tests share.
#pragma once

#include "support/volume_fixture/volume_fixture.h"

namespace support {

inline std::string Debugfs(const Path& image, const std::string& script) {
  return OutputOf({"debugfs", "-w", "-f", "-", image}, script);
}

// e2fsck does not fail for wrong totals in the superblock, but it asks about them.
inline testing::AssertionResult IsFlawless(const Path& image, const FileTree& tree) {
  const CommandResult check = RunCommand({"e2fsck", "-fn", image});
  if (check.status != 0 || check.out.find('?') != std::string::npos) {
    return testing::AssertionFailure() << check.out << check.err;
  }
  return SameTree(ExtractTree(image, VolumeType::kExt2), tree);
}

// Adds the file /journalled to an ext3 volume with 1 KiB blocks, but only in its journal. A revoked
// and an uncommitted transaction there would wipe the file's first block.
void LeaveFileInJournal(const Path& image, const Bytes& content);

}  // namespace support
