/*
 * Builds the four fixed disk images and, on request, attaches them to a test machine. The
 * partition lists are given in MiB and handed to MakeDisk, and one volume is then damaged on
 * purpose. Sizes, types and order must agree with the layout described in the header and with the
 * partition numbers in DiskViewPartitions.
 */
#include "support/machine/disk_views.h"

#include "support/command.h"
#include "support/file_tree.h"

namespace support {
namespace {

constexpr uint64_t kSectorsPerMiB = kMiB / 512;

// Converts MiB to sectors, 2048 to each: AtMiB(121, 60, ...) starts at sector 247808 and has
// 122880.
PartitionEntry AtMiB(uint64_t start, uint64_t size, uint8_t type, bool active = false) {
  return {start * kSectorsPerMiB, size * kSectorsPerMiB, type, active};
}

PartitionContent Labelled(PartitionEntry entry, VolumeType type, Command options,
                          FileTree tree = {}) {
  return {entry, type, std::move(tree), std::move(options)};
}

std::vector<PartitionContent> FirstDisk() {
  return {
      Labelled(AtMiB(1, 100, 0x0C, true), VolumeType::kFat32, {"-n", "SYSTEM"}, SeededTree(11, 12)),
      Labelled(AtMiB(121, 60, 0x07), VolumeType::kNtfs, {"-L", "DATA"}, SeededTree(12, 6)),
      {AtMiB(201, 99, 0x05)},
      Labelled(AtMiB(202, 60, 0x83), VolumeType::kExt3, {"-L", "linux"}, SeededTree(13, 8)),
      Labelled(AtMiB(280, 17, 0x82), VolumeType::kSwap, {"-L", "swap"})};
}

std::vector<PartitionContent> SecondDisk() {
  return {Labelled(AtMiB(1, 24, 0xBC), VolumeType::kFat16, {"-n", "KEEPVAULT"}),
          Labelled(AtMiB(26, 16, 0x06), VolumeType::kFat16, {"-n", "BROKEN"}, SeededTree(14, 4))};
}

// The boot sector of the second partition counts twice the sectors that the partition has.
void Damage(const Path& image) {
  // Taken from the list that made the disk, so the position follows any change there.
  const PartitionEntry entry = SecondDisk()[1].entry;
  const uint64_t boot = entry.start * 512;
  Bytes sector = ReadFileRange(image, boot, 512);
  const uint64_t claimed = entry.size * 2;
  // A zero in the 16-bit count makes the 32-bit one at 0x20 valid. The partition has 32768
  // sectors; twice that is 65536, too many for 16 bits, and is stored as 00 00 01 00.
  sector[0x13] = sector[0x14] = 0;
  for (int index = 0; index < 4; ++index) {
    sector[0x20 + index] = static_cast<uint8_t>(claimed >> (8 * index));
  }
  WriteFileRange(image, boot, sector);
}

void MakeGpt(const Path& image) {
  MakeSparseFile(image, 32 * kMiB);
  EXPECT_TRUE(CommandSucceeds({"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", image}));
}

}  // namespace

void AddDiskViewDisks(TestMachine& machine, TestMachine::Access access) {
  const std::vector<Path> images = MakeDiskViewImages(machine.scratch().path());
  // Drives are numbered in the order of attachment, so the numbers in the header hold only for a
  // machine that had none before.
  for (const Path& image : images) machine.Attach(image, access);
}

std::vector<Path> MakeDiskViewImages(const Path& folder) {
  std::vector<Path> images;
  for (int drive = 1; drive <= 4; ++drive) {
    images.push_back(folder / ("disk-" + std::to_string(drive) + ".img"));
  }
  MakeDisk(images[0], 300 * kMiB, TestMachine::kFirstSignature, FirstDisk());
  MakeDisk(images[1], 64 * kMiB, TestMachine::kFirstSignature + 1, SecondDisk());
  // Must come after MakeDisk, which writes the boot sector that this changes.
  Damage(images[1]);
  MakeGpt(images[2]);
  MakeSparseFile(images[3], 16 * kMiB);
  return images;
}

}  // namespace support
