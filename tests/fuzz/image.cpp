// A hostile image is listed, checked, and its partitions read and restored, as stored and fitted.
#include "imaging/image/image_reader.h"
#include "imaging/media/multi_file_reader.h"
#include "medium.h"
#include "support/test_disk.h"

namespace {

// Limits the partitions that are restored, since each target disk is held in memory: 32768 sectors
// of 512 bytes are 16 MiB.
constexpr uint32_t kMostSectors = 32768;

// Calls the reader for each item according to its kind. Most results are ignored, because a
// refusal is a proper answer to a hostile image and the calls after it must cope all the same.
void Explore(BackupImageReader& reader) {
  using namespace resizer;
  std::ignore = reader.GetListError();
  std::ignore = reader.GetComment();
  std::ignore = reader.GetDataEnd();
  const uint32_t count = std::min(reader.GetItemCount(), 64u);
  for (uint32_t i = 0; i < count; ++i) {
    switch (reader.GetItemKind(i)) {
      case ItemKind::kPoint:
        std::ignore = reader.GetPointKind(i);
        std::ignore = reader.GetPointComment(i);
        std::ignore = reader.GetPointId(i);
        break;
      case ItemKind::kDisk: {
        DiskDescription description;
        Extent stream;
        std::ignore = reader.GetDiskInfo(i, description, stream);
        if (const auto disk = reader.OpenDisk(i)) {
          Bytes sectors(8 * disk->sector_size());
          std::ignore = disk->Read(0, sectors);
        }
        break;
      }
      case ItemKind::kHideMode: {
        HideMode mode;
        std::ignore = reader.GetHideMode(i, mode);
        break;
      }
      case ItemKind::kPartition: {
        PartitionParameters partition;
        FsDescription description;
        // A true result is a failure. The break leaves only the switch, so the next item is still
        // explored.
        if (reader.GetPartitionInfo(i, partition, description)) break;
        std::ignore = reader.AnalysePartition(i, partition);
        if (const auto device = reader.OpenPartition(i)) {
          Bytes sectors(8 * 512);
          std::ignore = device->Read(0, sectors);
        }
        // The size comes from the image, so it is checked before a target of that size is
        // allocated.
        if (partition.partition_sectors == 0 || partition.partition_sectors > kMostSectors) break;
        // Restores the partition onto a new zeroed disk of the given size. The disk lives only for
        // this call, so the two restores below do not see each other's sectors.
        const auto place = [&](uint32_t sectors, FsType type) {
          support::MemoryDisk target(Bytes(size_t{sectors} * 512, 0));
          PartitionParameters placed = {
              .device = &target, .sector_size = 512, .partition_sectors = sectors};
          std::ignore = reader.PlacePartition(i, placed, {.FS = type, .DoNotFixGeometry = true});
        };
        // With no file system named and the size unchanged, the partition is restored as stored.
        place(partition.partition_sectors, FsType::kNone);
        // Onto a larger partition its volume is fitted by the resizer, which reads the stream
        // ahead of its requests.
        if (partition.type != FsType::kNone) {
          // An eighth larger and one sector more: 8000 sectors become 9001. The extra sector keeps
          // the target larger even when the partition has fewer than 8 sectors.
          place(partition.partition_sectors + partition.partition_sectors / 8 + 1, partition.type);
        }
        break;
      }
      default:
        break;
    }
  }
  // Runs after the items, whatever became of them.
  std::ignore = reader.CheckArchive(nullptr, {});
}

}  // namespace

FUZZ_TARGET(image) {
  support::Medium medium = fuzz::VolumesOf(input);
  const auto folder = support::OpenDirectory(medium);
  ErrorRef error;
  auto file =
      backupmedia::MultiFileArchiveReader::Open(*folder, fuzz::kArchiveName, nullptr, error);
  if (!file) return;
  std::unique_ptr<BackupImageReader> reader;
  // The reader takes over the file. A true result is a failure, and a missing reader is treated
  // the same way.
  if (CreateReader(std::move(file), reader) || !reader) return;
  Explore(*reader);
}
