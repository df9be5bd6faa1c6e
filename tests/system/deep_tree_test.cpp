// A sound tree thousands of folders deep, on ext2, FAT16, FAT32 and NTFS, comes back whole on every
// road: list, the backup of files and its restore, the image with its check and a whole restore,
// and files out of the image; the volume's own checker finds the source and the restored volume
// clean. One deeper than an archive's tree may be is named as lying deeper than that, not as
// damage.
#include <sys/resource.h>

#include <algorithm>

#include "sample_machine.h"
#include "support/fat_layout.h"

namespace support {
namespace {

constexpr PartitionEntry kTarget = {2048, 40960, 0x06};
constexpr uint64_t kSector = 512;

struct DeepCase {
  const char* name;
  VolumeType type;
  PartitionEntry entry;
  uint64_t disk_size;
  const char* listed;  // What list says of the volume first.
  // Of the sound tree. The NTFS tree is written through a folder of the host, whose paths hold no
  // more than 4,096 bytes, and which wimlib captures whole only below that.
  int depth = 3000;
};

const DeepCase kDeepCases[] = {
    {"Ext2", VolumeType::kExt2, {2048, 40960, 0x83}, 24 * kMiB, "D:  Ext2, "},
    {"Fat16", VolumeType::kFat16, {2048, 40960, 0x06}, 24 * kMiB, "D:  FAT16,"},
    {"Fat32", VolumeType::kFat32, {2048, 133120, 0x0C}, 66 * kMiB, "D:  FAT32 (LBA),"},
    {"Ntfs", VolumeType::kNtfs, {2048, 43008, 0x07}, 40 * kMiB, "D:  NTFS, ", 1500},
};

std::string Chain(int depth) {
  std::string path;
  for (int level = 0; level < depth; ++level) path += "a/";
  return path;
}

void Store16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = value & 0xFF;
  bytes[at + 1] = value >> 8 & 0xFF;
}
void Store32(Bytes& bytes, size_t at, uint32_t value) {
  Store16(bytes, at, value & 0xFFFF);
  Store16(bytes, at + 2, value >> 16);
}

// A short entry of a FAT folder, written on 2020-01-01.
void PutEntry(Bytes& cluster, size_t at, const char (&name)[12], uint8_t attributes, uint32_t first,
              uint32_t size) {
  std::copy_n(name, 11, cluster.begin() + static_cast<ptrdiff_t>(at));
  cluster[at + 11] = attributes;
  constexpr uint32_t kDate = (2020 - 1980) << 9 | 1 << 5 | 1;
  for (const size_t field : {16, 18, 24}) Store16(cluster, at + field, kDate);
  Store16(cluster, at + 20, first >> 16);
  Store16(cluster, at + 26, first & 0xFFFF);
  Store32(cluster, at + 28, size);
}

// On a FAT16 or FAT32 volume of a sector a cluster, fresh from mkfs: `depth` folders 'A', one in
// the other, in the first free clusters, and the file 'LEAF' in the last, each of one cluster.
void MakeDeepFatTree(const Path& volume, int depth) {
  const FatLayout layout = ReadFatLayout(volume);
  ASSERT_EQ(layout.cluster_sectors, 1u);
  ASSERT_GT(layout.DataClusters(), uint64_t(depth) + 2);
  const bool fat32 = layout.root_cluster != 0;
  const uint32_t first = fat32 ? layout.root_cluster + 1 : 2;
  const auto folder_cluster = [&](int level) { return first + static_cast<uint32_t>(level); };
  const uint32_t leaf = folder_cluster(depth);
  const uint64_t root = (fat32 ? layout.Cluster(layout.root_cluster) : layout.Root()) * kSector;
  Bytes root_bytes = ReadFileRange(volume, root, kSector);
  size_t free_slot = 0;
  while (free_slot < kSector && root_bytes[free_slot] != 0) free_slot += 32;
  ASSERT_LT(free_slot, kSector);
  PutEntry(root_bytes, free_slot, "A          ", 0x10, folder_cluster(0), 0);
  WriteFileRange(volume, root, root_bytes);
  for (int level = 0; level < depth; ++level) {
    Bytes cluster(kSector);
    PutEntry(cluster, 0, ".          ", 0x10, folder_cluster(level), 0);
    PutEntry(cluster, 32, "..         ", 0x10, level == 0 ? 0 : folder_cluster(level - 1), 0);
    if (level + 1 < depth) {
      PutEntry(cluster, 64, "A          ", 0x10, folder_cluster(level + 1), 0);
    } else {
      PutEntry(cluster, 64, "LEAF       ", 0x20, leaf, 4);
    }
    WriteFileRange(volume, layout.Cluster(folder_cluster(level)) * kSector, cluster);
  }
  Bytes data(kSector);
  std::copy_n("leaf", 4, data.begin());
  WriteFileRange(volume, layout.Cluster(leaf) * kSector, data);
  // Each cluster taken ends its own chain, in every copy of the table.
  const uint64_t width = fat32 ? 4 : 2;
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    const uint64_t from = (layout.Table(copy) - layout.start) * kSector + folder_cluster(0) * width;
    Bytes entries = ReadFileRange(volume, from, uint64_t(depth + 1) * width);
    for (int index = 0; index <= depth; ++index) {
      if (fat32) {
        Store32(entries, size_t(index) * 4, 0x0FFFFFFF);
      } else {
        Store16(entries, size_t(index) * 2, 0xFFFF);
      }
    }
    WriteFileRange(volume, from, entries);
  }
  if (!fat32) return;
  // The free count of the FSInfo sector and its copy, no longer true, become unknown.
  for (const uint64_t sector : {1, 7}) {
    Bytes info = ReadFileRange(volume, sector * kSector, kSector);
    Store32(info, 488, 0xFFFFFFFF);
    Store32(info, 492, 0xFFFFFFFF);
    WriteFileRange(volume, sector * kSector, info);
  }
}

class DeepTree : public SampleMachine, public testing::WithParamInterface<DeepCase> {
 protected:
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer each frame of the walks takes several times its room: the program
  // gets the stack that its release build needs at the usual 8 MiB.
  DeepTree() {
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    kept_ = limit;
    constexpr rlim_t kSanitizedStack = rlim_t{256} << 20;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kSanitizedStack) {
      limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kSanitizedStack
                                                       : std::min(kSanitizedStack, limit.rlim_max);
      setrlimit(RLIMIT_STACK, &limit);
    }
  }
  ~DeepTree() override { setrlimit(RLIMIT_STACK, &kept_); }
  rlimit kept_{};
#endif

  // Makes `depth` folders, one in the other, and the leaf in the last; the checker finds the
  // volume clean.
  Path DeepDisk(int depth) {
    const DeepCase& row = GetParam();
    const Path leaf = NewFile("leaf");
    if (row.type == VolumeType::kExt2) {
      const Path disk = NewDisk(row.disk_size, {{row.entry, row.type, {}, {"-N", "4500"}}});
      std::string commands;
      for (int level = 0; level < depth; ++level) commands += "mkdir a\ncd a\n";
      EditExtPartition(disk, row.entry, commands + "write " + leaf.string() + " leaf\n");
      ExpectSourceClean(disk);
      return disk;
    }
    if (row.type == VolumeType::kNtfs) {
      // mkdir -p makes a chain longer than the library's own walk will.
      const Path disk = NewDisk(row.disk_size, {{row.entry, row.type, {}}});
      const ScratchDir folder;
      const Path tree = folder / "tree";
      OutputOf({"mkdir", "-p", tree / Chain(depth)});
      std::filesystem::copy_file(leaf, tree / (Chain(depth) + "leaf"));
      ExtractPartition(disk, row.entry, folder / "volume");
      OutputOf({"wimlib-imagex", "capture", tree, folder / "tree.wim", "--compress=none"});
      OutputOf({"wimlib-imagex", "apply", folder / "tree.wim", folder / "volume"});
      ReplacePartition(disk, row.entry, folder / "volume");
      ExpectSourceClean(disk);
      return disk;
    }
    const Path disk = NewDisk(row.disk_size, {{row.entry, row.type, {}, {"-s", "1"}}});
    const ScratchDir folder;
    ExtractPartition(disk, row.entry, folder / "volume");
    MakeDeepFatTree(folder / "volume", depth);
    ReplacePartition(disk, row.entry, folder / "volume");
    ExpectSourceClean(disk);
    return disk;
  }

  static void ExpectSourceClean(const Path& disk) {
    const ScratchDir folder;
    ExtractPartition(disk, GetParam().entry, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", GetParam().type));
  }

  // The volume restored whole is clean and holds the leaf below all its folders.
  static void ExpectRestoredVolumeHoldsTheLeaf(const Path& disk, int depth) {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk, GetParam().entry, volume);
    EXPECT_TRUE(VolumeIsClean(volume, GetParam().type));
    const std::string path = "/" + Chain(depth) + "leaf";
    const VolumeType type = GetParam().type;
    EXPECT_EQ(type == VolumeType::kExt2   ? OutputOf({"debugfs", "-R", "cat " + path, volume})
              : type == VolumeType::kNtfs ? OutputOf({"ntfscat", "-f", volume, path})
                                          : OutputOf({"mtype", "-i", volume.string(), "::" + path}),
              "leaf");
  }

  // The target's FAT volume is sound and holds the leaf below all its folders.
  static void ExpectLeaf(const Path& target, int depth) {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(target, kTarget, volume);
    EXPECT_TRUE(VolumeIsClean(volume, VolumeType::kFat16));
    EXPECT_EQ(OutputOf({"mtype", "-i", volume.string(), "::/Drive(D)/" + Chain(depth) + "leaf"}),
              "leaf");
  }
};

TEST_P(DeepTree, ComesBackWholeOnEveryRoad) {
  const int kDepth = GetParam().depth;
  const Path source = DeepDisk(kDepth);
  const CommandResult list = Launch({"--disk-ro", source, "list"});
  ASSERT_TRUE(Succeeded(list));
  EXPECT_THAT(list.out, testing::HasSubstr(GetParam().listed)) << list.out;
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source});
  ASSERT_TRUE(Succeeded(backup));
  const Path files = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  ASSERT_TRUE(Succeeded(RestoreFiles(files)));
  ExpectLeaf(files, kDepth);

  ASSERT_TRUE(Succeeded(BackUpAnew(source, false)));
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(source);
  const Path whole = NewBlankDisk(GetParam().disk_size);
  ASSERT_TRUE(Succeeded(Restore(whole)));
  ExpectRestoredVolumeHoldsTheLeaf(whole, kDepth);
  const Path out_of_image = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  ASSERT_TRUE(Succeeded(RestoreFiles(out_of_image)));
  ExpectLeaf(out_of_image, kDepth);
}

INSTANTIATE_TEST_SUITE_P(, DeepTree, testing::ValuesIn(kDeepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Of the volumes on which a tree that deep can be made here.
class DeeperThanAnArchive : public DeepTree {};

TEST_P(DeeperThanAnArchive, AFolderDeeperThanAnArchiveHoldsIsNamedAsSuch) {
  const Path source = DeepDisk(4100);
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source});
  EXPECT_EQ(backup.status, 1);
  EXPECT_EQ(Occurrences(backup.err,
                        "Папка лежит глубже 4096 уровней вложенности, которые хранит "
                        "архив: она и все, что в ней, не сохранены. (0x4000E)"),
            1u)
      << backup.err.substr(backup.err.size() - std::min<size_t>(backup.err.size(), 2000));
  EXPECT_THAT(backup.err, testing::Not(testing::HasSubstr("поврежден")));
}

INSTANTIATE_TEST_SUITE_P(, DeeperThanAnArchive, testing::Values(kDeepCases[0], kDeepCases[2]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace support
