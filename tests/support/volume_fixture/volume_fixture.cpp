/*
 * Lays volumes on a disk file filled with noise and takes them off again, for tests of code that
 * works on partitions. An image goes in whole through Put, or by its used sectors alone through
 * Restore. Both return the parameters of the new partition, and Extract turns such a partition
 * back into an image that IsCleanAndHolds can judge.
 */
#include "support/volume_fixture/volume_fixture.h"

#include <random>

namespace support {
namespace {

using resizer::PartitionParameters;

Path MakeNoise(const Path& file, uint64_t size) {
  const Bytes noise = RandomContent(kMiB, 1);
  MakeSparseFile(file, size);
  for (uint64_t offset = 0; offset < size; offset += noise.size()) {
    WriteFileRange(file, offset, std::span(noise).first(std::min(kMiB, size - offset)));
  }
  return file;
}

void CopySectors(Fdisk::SimpleDisk& from, uint64_t first, Fdisk::SimpleDisk& to, uint64_t start,
                 uint64_t count) {
  AlignedBuffer buffer(count * kDefaultSectorSize);
  ThrowIfError(from.Read(first, buffer));
  ThrowIfError(to.Write(start, buffer));
}

}  // namespace

PartitionParameters PartitionOn(Fdisk::SimpleDisk& disk, uint32_t start, uint32_t sectors) {
  return {.device = &disk,
          .sector_size = disk.sector_size(),
          .start_sector = start,
          .partition_sectors = sectors,
          .candidate_types = resizer::kAllFsTypes};
}

PartitionParameters WholeDisk(Fdisk::SimpleDisk& disk) {
  return PartitionOn(disk, 0, disk.sector_count());
}

resizer::FormatParameters WithLabel(std::string_view label, resizer::FormatParameters rest) {
  rest.SetVolumeLabel = true;
  std::ranges::copy(label, rest.VolumeLabel.begin());
  return rest;
}

// Members are built in the order scratch_, path_, device_: the file must be there, full of noise,
// before device_ opens it.
NoisyDisk::NoisyDisk(uint32_t sectors)
    : path_(MakeNoise(scratch_ / "disk", uint64_t{sectors} * kDefaultSectorSize)), device_(path_) {}

PartitionParameters NoisyDisk::Put(const Path& image, uint32_t start) {
  FileDisk volume(image);
  CopySectors(volume, 0, device_, start, volume.sector_count());
  return Partition(start, volume.sector_count());
}

Path NoisyDisk::Extract(const PartitionParameters& partition) const {
  const Path image = scratch_ / "extracted";
  const uint64_t size = uint64_t{partition.partition_sectors} * kDefaultSectorSize;
  std::filesystem::remove(image);
  MakeSparseFile(image, size);
  CopyFileRange(path_, uint64_t{partition.start_sector} * kDefaultSectorSize, image, 0, size);
  return image;
}

void NoisyDisk::ConfineWritesTo(const PartitionParameters& partition) {
  const uint64_t start = partition.start_sector;
  const uint64_t end = start + partition.partition_sectors;
  // The end is exclusive: for start 100 and 50 sectors, a write of one sector at 149 passes and
  // one of two fails. Reads pass anywhere.
  device_.fails = [=](Fdisk::IoCode code, uint64_t first, uint64_t count) {
    return code == Fdisk::IoCode::kWrite && (first < start || first + count > end);
  };
}

PartitionParameters NoisyDisk::Restore(const Path& image, uint32_t start, bool skip_swap_files) {
  FileDisk volume(image);
  PartitionParameters information = WholeDisk(volume);
  resizer::NumberArray areas;
  Bitmap used;
  resizer::ReadSnapshotBitmap(information, areas, used, skip_swap_files);

  const auto copy = [&](uint64_t first, uint64_t end) {
    CopySectors(volume, first, device_, start + first, end - first);
  };
  // Areas are pairs of first and end sectors, then one last entry, the sector where block 0
  // begins. With 8 there and 4 sectors a block, used blocks 2 to 4 are sectors 16 to 27.
  for (uint32_t i = 0; i + 1 < areas.size(); i += 2) copy(areas.Get(i), areas.Get(i + 1));
  const auto sector_of = [&](uint64_t block) {
    return areas.Get(areas.size() - 1) + block * information.block_size;
  };
  for (uint64_t block = used.NextSet(0); block < used.size();) {
    const uint64_t end = used.NextClear(block);
    copy(sector_of(block), sector_of(end));
    block = used.NextSet(end);
  }

  // The local volume dies with this call, so the parameters must point to device_ before they are
  // returned.
  information.device = &device_;
  information.start_sector = start;
  resizer::UpdateRestoredBootRecord(information, {.FS = information.type});
  return information;
}

testing::AssertionResult IsCleanAndHolds(const Path& image, VolumeType type, const FileTree& tree) {
  if (auto clean = VolumeIsClean(image, type); !clean) return clean;
  return SameTree(ExtractTree(image, type), tree);
}

FileTree NumberedFiles(const std::string& prefix, size_t total, size_t largest) {
  // The seed comes from the arguments alone, so the sizes repeat from run to run. `largest` must
  // not be 0. The last file is cut to fit: for a total of 10, draws of 4, 4 and 3 give 4, 4 and 2.
  std::mt19937_64 random(total ^ largest ^ prefix.size());
  FileTree tree;
  for (size_t done = 0; done < total;) {
    const size_t size = std::min(1 + random() % largest, total - done);
    tree.emplace(prefix + std::to_string(tree.size()), RandomContent(size, random()));
    done += size;
  }
  return tree;
}

}  // namespace support
