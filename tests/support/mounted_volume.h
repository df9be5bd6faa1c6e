// A volume image mounted through the driver that the factory finds for it.
#pragma once

#include <memory>
#include <optional>

#include "files/factory/driver_factory.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {

struct MountedVolume {
  MountedVolume() = default;
  MountedVolume(VolumeType type, const FileTree& tree, uint64_t size = 16 * kMiB) {
    Make(type, tree, size);
  }

  // Formats the image with `tree` on it and mounts it.
  void Make(VolumeType type, const FileTree& tree, uint64_t size = 16 * kMiB) {
    MakeVolume(image, type, size, tree);
    Mount();
  }

  // `driver` and `root` are null when no driver takes the volume.
  void Mount() {
    root.reset();
    driver.reset();
    disk.emplace(image);
    driver = create_fs_driver(*disk, 0, disk->sector_count());
    if (driver) root = driver->GetRoot();
  }

  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  std::optional<FileDisk> disk;
  std::shared_ptr<FileSystemDriver> driver;
  std::unique_ptr<rio_dir> root;
};

}  // namespace support
