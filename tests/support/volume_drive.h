// A drive letter of a MountManager over a volume's root directory, as the program mounts one.
#pragma once

#include <memory>
#include <string_view>

#include "files/driver/mount_manager.h"

namespace support {

struct VolumeDrive final : MountManager::DriveHandler {
  explicit VolumeDrive(rio_dir& root) : root(root) {}
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    return root.OpenDir(path);
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }
  ErrorRef Dismount() override { return NoError; }
  rio_dir& root;
};

}  // namespace support
