// An NTFS image, made by the formatting tool and mounted with our driver.
#pragma once

#include <gmock/gmock.h>

#include "files/ntfs/create_ntfs_driver.h"
#include "files/ntfs/ntfs_directory.h"
#include "files/ntfs/ntfs_driver.h"
#include "support/directory_access.h"
#include "support/errors.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace support {

struct NtfsVolume {
  explicit NtfsVolume(const FileTree& tree = {}, const Command& options = {},
                      uint64_t size = 24 * kMiB) {
    MakeVolume(image, VolumeType::kNtfs, size, tree, options);
    disk.emplace(image);
    Mount();
  }

  void Unmount() {
    root.reset();
    driver.reset();
  }

  // `root` is null when the driver refuses the volume.
  void Mount() {
    Unmount();
    driver = std::static_pointer_cast<ntfs::NTFSDriver>(
        create_ntfs_driver(*disk, 0, disk->sector_count()));
    if (driver) root = driver->GetRoot();
  }

  // These change the image behind the driver's back.
  void RunTool(const Command& command) {
    Unmount();
    OutputOf(command);
    Mount();
  }
  void Patch(uint64_t offset, ConstByteSpan bytes) {
    Unmount();
    WriteFileRange(image, offset, bytes);
    Mount();
  }

  // Of a file in the root.
  ntfs::RecordPtr Record(std::u16string_view name) const {
    const auto entry = driver->GetDirectory(ntfs::kRootRecord)->names().Find(name);
    return driver->records().OpenRecord(entry.value().file);
  }
  // Where a byte of an attribute lies in the image.
  uint64_t OffsetIn(uint32_t record, ntfs::AttributeKey key, uint64_t offset = 0) const {
    const ntfs::RecordPtr file = driver->records().OpenRecord(record);
    return ntfs::Attribute::Require(*file, key).SectorOf(offset) * 512 + offset % 512;
  }
  uint64_t OffsetOfRecord(uint32_t record) const {
    return OffsetIn(ntfs::kMftRecord, {ntfs::AttributeType::kData}, record * 1024);
  }

  // Returns the number of bytes that fitted.
  size_t FillUp(std::u16string_view name) const {
    const auto file = root->CreateFile(name, false);
    return file->Write(Bytes(root->GetSpaceInfo().total, 0xAA));
  }

  // Dismounts, with the driver still alive, and lets the tools judge.
  void ExpectClean() const {
    EXPECT_TRUE(Succeeded(Dismount(*root)));
    EXPECT_TRUE(VolumeIsClean(image, VolumeType::kNtfs));
  }
  void ExpectHolds(const FileTree& tree) const {
    ExpectClean();
    EXPECT_TRUE(SameTree(ExtractTree(image, VolumeType::kNtfs), tree));
  }
  Bytes Cat(const std::string& path, const Command& options = {}) const {
    Command command{"ntfscat", "-f", image, path};
    command.insert(command.end(), options.begin(), options.end());
    const std::string content = OutputOf(command);
    return {content.begin(), content.end()};
  }
  std::string Describe(const std::string& path) const {
    return OutputOf({"ntfsinfo", "-f", "-v", "-F", path, image});
  }

  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  std::optional<FileDisk> disk;
  std::shared_ptr<ntfs::NTFSDriver> driver;
  std::unique_ptr<rio_dir> root;
};

inline std::u16string Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

}  // namespace support
