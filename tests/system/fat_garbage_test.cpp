// FAT volumes whose root and table hold what no writer writes: each is a damaged file system, which
// list and the image keep sector by sector, never a volume of files whose first clusters were lost.
#include "sample_machine.h"
#include "support/fat_layout.h"
#include "support/scratch.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr uint64_t kSector = 512;

struct GarbageCase {
  const char* name;
  VolumeType volume;
  PartitionEntry entry;
  // Spoils the volume of `disk` that begins at `layout.start`.
  void (*spoil)(const Path& disk, const FatLayout& layout);
};

FileTree SomeFiles() {
  return {{"A.BIN", RandomContent(5000, 1)},
          {"B.BIN", RandomContent(700, 2)},
          {"DOCS/C.BIN", RandomContent(20000, 3)}};
}

// The first sector of the root: FAT12/16's own, or FAT32's first cluster.
uint64_t RootSector(const FatLayout& layout) {
  return layout.root_cluster != 0 ? layout.Cluster(layout.root_cluster) : layout.Root();
}

void WriteEveryTable(const Path& disk, const FatLayout& layout, uint64_t at, ConstByteSpan bytes) {
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    WriteFileRange(disk, layout.Table(copy) * kSector + at, bytes);
  }
}

// Random bytes over the first sector of the table, in every copy, and of the root.
void RandomRootAndTable(const Path& disk, const FatLayout& layout) {
  WriteEveryTable(disk, layout, 0, RandomContent(kSector, 7));
  WriteFileRange(disk, RootSector(layout) * kSector, RandomContent(kSector, 8));
}

// The same byte over and over: a table's first sector and the root's first four entries.
void RepeatedBytes(const Path& disk, const FatLayout& layout) {
  WriteEveryTable(disk, layout, 0, Bytes(kSector, 0xAB));
  WriteFileRange(disk, RootSector(layout) * kSector, Bytes(128, 'A'));
}

// The root's first entry, A.BIN, at byte `at` of it, and its first cluster past the volume.
void SetRootEntry(const Path& disk, const FatLayout& layout, size_t at, ConstByteSpan bytes) {
  const uint64_t entry = RootSector(layout) * kSector;
  WriteFileRange(disk, entry + at, bytes);
  const uint32_t past = layout.DataClusters() + 12;
  WriteFileRange(disk, entry + 26, Bytes{uint8_t(past & 0xFF), uint8_t(past >> 8)});
  WriteFileRange(disk, entry + 20, Bytes{uint8_t(past >> 16), uint8_t(past >> 24)});
}

// A.BIN's entry, whose first cluster lies past the volume, has a name or attributes that no
// writer writes, or a size larger than the volume.
void ForeignName(const Path& disk, const FatLayout& layout) {
  SetRootEntry(disk, layout, 0, Bytes{'A', '?', 0x01});
}
void ForeignAttributes(const Path& disk, const FatLayout& layout) {
  SetRootEntry(disk, layout, 11, Bytes{0xC1});
}
void NonsenseSize(const Path& disk, const FatLayout& layout) {
  SetRootEntry(disk, layout, 28, Bytes{0xF0, 0xFF, 0xFF, 0x7F});
}
// A.BIN's entry, whose first cluster lies past the volume, is all that stands written in a root
// sector whose other entries are random bytes.
void AmidGarbage(const Path& disk, const FatLayout& layout) {
  WriteFileRange(disk, RootSector(layout) * kSector + 32, RandomContent(kSector - 32, 9));
  SetRootEntry(disk, layout, 0, Bytes{'A'});
}
// The table's first entry holds a media byte other than the boot sector's, and A.BIN's first
// cluster lies past the volume.
void MediaByteDisagrees(const Path& disk, const FatLayout& layout) {
  WriteEveryTable(disk, layout, 0, Bytes{0xF0});
  SetRootEntry(disk, layout, 0, Bytes{'A'});
}

constexpr PartitionEntry kFat12 = {2048, 4096, 0x01};
constexpr PartitionEntry kFat16 = {2048, 40960, 0x06};
// Of fewer clusters than 0x4141, which the repeated bytes name.
constexpr PartitionEntry kSmallFat16 = {2048, 8192, 0x06};
constexpr PartitionEntry kFat32 = {2048, 133120, 0x0C};

const GarbageCase kGarbage[] = {
    {"Fat12RandomRootAndTable", VolumeType::kFat12, kFat12, RandomRootAndTable},
    {"Fat16RandomRootAndTable", VolumeType::kFat16, kFat16, RandomRootAndTable},
    {"Fat32RandomRootAndTable", VolumeType::kFat32, kFat32, RandomRootAndTable},
    {"Fat16RepeatedBytes", VolumeType::kFat16, kSmallFat16, RepeatedBytes},
    {"Fat32RepeatedBytes", VolumeType::kFat32, kFat32, RepeatedBytes},
    {"Fat16ForeignName", VolumeType::kFat16, kFat16, ForeignName},
    {"Fat16ForeignAttributes", VolumeType::kFat16, kFat16, ForeignAttributes},
    {"Fat12NonsenseSize", VolumeType::kFat12, kFat12, NonsenseSize},
    {"Fat16NonsenseSize", VolumeType::kFat16, kFat16, NonsenseSize},
    {"Fat16AmidGarbage", VolumeType::kFat16, kFat16, AmidGarbage},
    {"Fat32AmidGarbage", VolumeType::kFat32, kFat32, AmidGarbage},
    {"Fat16MediaByteDisagrees", VolumeType::kFat16, kFat16, MediaByteDisagrees},
    {"Fat32MediaByteDisagrees", VolumeType::kFat32, kFat32, MediaByteDisagrees},
};

class GarbageVolumes : public SampleMachine, public testing::WithParamInterface<GarbageCase> {};

// Nothing is kept empty, nor named as emptied: list and the image copy the volume sector by sector
// for its damaged file system, as before any such rule.
TEST_P(GarbageVolumes, AreDamagedFileSystemsKeptSectorBySector) {
  const GarbageCase& row = GetParam();
  const Path disk = NewDisk((row.entry.start + row.entry.size) * kSector + kMiB,
                            {{row.entry, row.volume, SomeFiles(), {"-s", "1"}}});
  row.spoil(disk, ReadFatLayout(disk, row.entry.start));
  const auto expect_no_file_emptied = [](const CommandResult& run) {
    EXPECT_THAT(run.out + run.err, testing::Not(HasSubstr("Первый кластер файла"))) << run.err;
    EXPECT_THAT(run.out + run.err, testing::Not(HasSubstr("первый кластер файла"))) << run.err;
    EXPECT_THAT(run.out + run.err, testing::Not(HasSubstr(", 0 из "))) << run.out << run.err;
  };

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_THAT(list.out, testing::ContainsRegex("  2:1  D:  FAT[0-9 (LBA)]+, [^\n]* — будет "
                                               "сохранён посекторно: файловая система "
                                               "повреждена\n"))
      << list.out;
  expect_no_file_emptied(list);
  // A file that the garbage names in no cluster of the volume is left out and named, never kept
  // as a sound file of no bytes.
  const CommandResult files = BackUpAnew(disk, /*of_files=*/true);
  EXPECT_EQ(files.status, 1) << files.out << files.err;
  expect_no_file_emptied(files);
  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, HasSubstr("\nРаздел будет сохранён посекторно; при восстановлении его "
                                   "размер нельзя будет изменить.\n"))
      << image.err;
  expect_no_file_emptied(image);
}

INSTANTIATE_TEST_SUITE_P(, GarbageVolumes, testing::ValuesIn(kGarbage),
                         [](const auto& info) { return std::string(info.param.name); });

class FatFolderPastWhatIsRead : public SampleMachine {};

// A FAT32 folder whose chain runs on through more zeroed clusters than a folder may hold (a FAT
// folder holds at most 2 MiB of entries), which the checker passes over: the image reads the
// folder up to its entries' end, keeps the volume by its used blocks, names the folder so, and
// ends 1.
TEST_F(FatFolderPastWhatIsRead, TheImageNamesTheFolderCutWhereItsEntriesEnd) {
  const PartitionEntry entry = {2048, 64 * kMiB / kSector, PartitionTypeOf(VolumeType::kFat32)};
  const Path disk = NewDisk(65 * kMiB, {{entry, VolumeType::kFat32, SomeFiles(), {"-s", "1"}}});
  const FatLayout layout = ReadFatLayout(disk, entry.start);
  const std::vector<uint32_t> folder = ClustersOf(disk, "DOCS", entry.start);
  ASSERT_EQ(folder.size(), 1u);
  // 17 MiB of the free clusters at the volume's end, which mkfs left zeroed, go on from it.
  constexpr uint32_t kLonger = 17 * kMiB / kSector;
  const uint32_t end = layout.DataClusters() + 2;
  ASSERT_GT(end - kLonger, folder.front() + 100);
  Bytes links(size_t{kLonger} * 4);
  for (uint32_t at = 0; at < kLonger; ++at) {
    const uint32_t next = at + 1 == kLonger ? 0x0FFFFFFF : end - kLonger + at + 1;
    for (size_t byte = 0; byte < 4; ++byte) links[at * 4 + byte] = uint8_t(next >> 8 * byte);
  }
  const uint32_t first = end - kLonger;
  const Bytes link = {uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16), 0};
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    WriteFileRange(disk, layout.Table(copy) * kSector + uint64_t{first} * 4, links);
    WriteFileRange(disk, layout.Table(copy) * kSector + uint64_t{folder.front()} * 4, link);
  }

  const CommandResult image = BackUpAnew(disk, /*of_files=*/false);
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err,
              HasSubstr("Раздел D: сохранён по занятым блокам таким, как прочитан: папка '\\DOCS': "
                        "список кластеров папки слишком длинный для ее записей (кластеров: " +
                        std::to_string(kLonger + 1) + "), и папка прочитана до кластера "))
      << image.err;
  EXPECT_THAT(image.err, testing::Not(HasSubstr("посекторно"))) << image.err;
  EXPECT_THAT(image.err,
              testing::EndsWith("\nВыполнено, но тома с повреждениями, названными выше, "
                                "сохранены такими, как прочитаны: проверьте эти тома.\n"))
      << image.err;
  EXPECT_TRUE(Succeeded(Check()));
}

}  // namespace
}  // namespace support
