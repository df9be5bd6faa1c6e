// A FAT image, made by the formatting tool and mounted with our driver.
#pragma once

#include <gmock/gmock.h>

#include "files/fat/create_fat_driver.h"
#include "support/directory_access.h"
#include "support/errors.h"
#include "support/test_disk.h"
#include "support/volumes.h"

struct FatVolume {
  explicit FatVolume(support::VolumeType volume_type = support::VolumeType::kFat16,
                     const support::FileTree& tree = {}, const support::Command& options = {},
                     uint64_t size = 0, uint32_t sector_size = kDefaultSectorSize)
      : type(volume_type) {
    if (size == 0) size = (type == support::VolumeType::kFat12 ? 12 : 40) * kMiB;
    support::MakeVolume(image, type, size, tree, options);
    disk.emplace(image, sector_size);
    Mount();
  }

  // `root` is null when the driver refuses the volume.
  void Mount() {
    root.reset();
    const auto driver = CreateFATDriver(*disk, 0, disk->sector_count());
    if (driver) root = driver->GetRoot();
  }

  // Changes the image behind the driver's back.
  void Patch(uint64_t offset, const Bytes& bytes) {
    root.reset();
    support::WriteFileRange(image, offset, bytes);
    Mount();
  }

  // Changes every copy of the table alike, at `offset` from the start of each.
  void PatchTables(uint64_t offset, const Bytes& bytes) {
    root.reset();
    const Bytes boot = support::ReadFileRange(image, 0, 512);
    const uint64_t reserved = boot[14] | boot[15] << 8;
    const uint64_t small_size = boot[22] | boot[23] << 8;
    const uint64_t size =
        small_size != 0 ? small_size
                        : boot[36] | boot[37] << 8 | boot[38] << 16 | uint64_t{boot[39]} << 24;
    for (uint32_t copy = 0; copy < boot[16]; ++copy) {
      support::WriteFileRange(image, (reserved + copy * size) * 512 + offset, bytes);
    }
    Mount();
  }

  // Where the entry's short name lies in the image.
  uint64_t EntryOffset(std::u16string_view name) const { return root->Find(name)->GetFileId(); }

  // Dismounts, with the driver still alive, and lets the tools judge.
  void ExpectHolds(const support::FileTree& tree) const {
    EXPECT_TRUE(support::Succeeded(support::Dismount(*root)));
    EXPECT_TRUE(support::VolumeIsClean(image, type));
    EXPECT_TRUE(support::SameTree(support::ExtractTree(image, type), tree));
  }

  const support::VolumeType type;
  const support::ScratchDir scratch;
  const support::Path image = scratch / "volume.img";
  std::optional<support::FileDisk> disk;
  std::unique_ptr<rio_dir> root;
};
