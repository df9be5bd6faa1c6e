// A FAT volume left in use, its clean-shutdown bit clear, with a chain of clusters that no entry
// names: the run that first writes to it, a backup whose archive lands on it or a restore of files
// onto it, keeps the chain's bytes as fsck.fat -a keeps them on a copy, as FSCK0000.REC in the
// root, and leaves a volume that the checker finds clean; a chain made a ring is broken where the
// checker breaks it.
#include <algorithm>

#include "sample_machine.h"
#include "support/fat_layout.h"
#include "support/scratch.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr uint64_t kSector = 512;
constexpr PartitionEntry kVolume = {2048, 2 * 40960, 0x06};

enum class Road { kBackupOntoItself, kBackupOfAnotherOntoIt, kRestoreOntoIt };

struct LeftInUse {
  VolumeType type;
  Road road;
  bool ring = false;  // The lost chain's last cluster links back to its first.
};

void PrintTo(const LeftInUse& param, std::ostream* out) {
  *out << (param.type == VolumeType::kFat32 ? "Fat32" : "Fat16")
       << (param.road == Road::kBackupOntoItself        ? "BackupOntoItself"
           : param.road == Road::kBackupOfAnotherOntoIt ? "BackupOfAnotherOntoIt"
                                                        : "RestoreOntoIt")
       << (param.ring ? "Ring" : "");
}

const FileTree kFiles = {{"LOST.BIN", RandomContent(60'000, 1)},
                         {"KEPT.BIN", RandomContent(20'000, 2)},
                         {"DOCS/N.TXT", RandomContent(3000, 3)}};

// Every copy of the table of the volume at `start` loses its clean-shutdown bit.
void ClearCleanBit(const Path& disk, uint64_t start, VolumeType type) {
  const FatLayout layout = ReadFatLayout(disk, start);
  const bool fat32 = type == VolumeType::kFat32;
  const size_t width = fat32 ? 4 : 2;
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    const uint64_t entry = layout.Table(copy) * kSector + width;
    Bytes value = ReadFileRange(disk, entry, width);
    value[width - 1] &= fat32 ? ~0x08 : ~0x80;
    WriteFileRange(disk, entry, value);
  }
}

// The root's short entry of LOST.BIN is deleted by hand, which leaves its chain to no entry (made a
// ring where asked), and every copy of the table loses its clean-shutdown bit.
void LoseAndLeaveInUse(const Path& disk, uint64_t start, VolumeType type, bool ring) {
  const FatLayout layout = ReadFatLayout(disk, start);
  const std::vector<uint32_t> chain = ClustersOf(disk, "LOST.BIN", start);
  const uint64_t root =
      type == VolumeType::kFat32 ? layout.Cluster(layout.root_cluster) : layout.Root();
  const Bytes sector = ReadFileRange(disk, root * kSector, kSector);
  const std::string_view name = "LOST    BIN";
  bool deleted = false;
  for (size_t at = 0; at < kSector && !deleted; at += 32) {
    if (std::equal(name.begin(), name.end(), sector.begin() + at)) {
      WriteFileRange(disk, root * kSector + at, Bytes{0xE5});
      deleted = true;
    }
  }
  ASSERT_TRUE(deleted);
  ClearCleanBit(disk, start, type);
  if (!ring) return;
  const size_t width = type == VolumeType::kFat32 ? 4 : 2;
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    Bytes first(width);
    for (size_t at = 0; at < width; ++at) first[at] = static_cast<uint8_t>(chain.front() >> 8 * at);
    WriteFileRange(disk, layout.Table(copy) * kSector + chain.back() * width, first);
  }
}

class FatLeftInUse : public SampleMachine, public testing::WithParamInterface<LeftInUse> {
 protected:
  // What fsck.fat -a saves of the volume at `start` of `disk`, on a copy: FSCKnnnn.REC of its root.
  static FileTree SavedByTheChecker(const Path& disk, uint64_t start, uint64_t sectors) {
    const ScratchDir folder;
    WriteFile(folder / "volume", ReadFileRange(disk, start * kSector, sectors * kSector));
    RunCommand({"fsck.fat", "-a", folder / "volume"});
    FileTree saved;
    for (auto& [name, bytes] : ExtractTree(folder / "volume", GetParam().type)) {
      if (name.starts_with("FSCK") && name.ends_with(".REC")) saved.emplace(name, bytes);
    }
    return saved;
  }
};

INSTANTIATE_TEST_SUITE_P(
    , FatLeftInUse,
    testing::Values(LeftInUse{VolumeType::kFat16, Road::kBackupOntoItself},
                    LeftInUse{VolumeType::kFat16, Road::kRestoreOntoIt},
                    LeftInUse{VolumeType::kFat16, Road::kBackupOfAnotherOntoIt},
                    LeftInUse{VolumeType::kFat32, Road::kBackupOfAnotherOntoIt},
                    LeftInUse{VolumeType::kFat32, Road::kBackupOntoItself},
                    LeftInUse{VolumeType::kFat32, Road::kRestoreOntoIt},
                    LeftInUse{VolumeType::kFat16, Road::kRestoreOntoIt, true},
                    LeftInUse{VolumeType::kFat32, Road::kBackupOfAnotherOntoIt, true}),
    [](const auto& info) { return testing::PrintToString(info.param); });

TEST_P(FatLeftInUse, TheFirstWriteKeepsItsLostChainAsTheCheckerDoes) {
  const auto [type, road, ring] = GetParam();
  const uint64_t size = type == VolumeType::kFat32 ? 64 * kMiB : 40 * kMiB;
  const PartitionEntry entry = {2048, size / kSector, PartitionTypeOf(type)};
  Path disk;
  CommandResult run;
  if (road != Road::kRestoreOntoIt) {
    UseArchiveDisk(type, size, kFiles);
    disk = archives_;
    LoseAndLeaveInUse(disk, entry.start, type, ring);
  } else {
    const FileTree restored = {{"NEW.BIN", RandomContent(50'000, 4)}};
    const Path other = NewDisk(64 * kMiB, {{kVolume, VolumeType::kFat16, restored}});
    ASSERT_TRUE(Succeeded(
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", other})));
    disk = NewDisk(size + kMiB, {{entry, type, kFiles}});
    LoseAndLeaveInUse(disk, entry.start, type, ring);
  }
  const FileTree saved = SavedByTheChecker(disk, entry.start, entry.size);
  ASSERT_EQ(saved.size(), 1u);
  // Every byte of its clusters, the lost file's first; a ring, broken at its first cluster, the
  // lowest, begins with the second and ends with the first.
  const Bytes& lost = kFiles.at("LOST.BIN");
  const Bytes& kept = saved.begin()->second;
  ASSERT_GE(kept.size(), lost.size());
  if (ring) {
    const uint64_t cluster = ReadFatLayout(disk, entry.start).cluster_sectors * kSector;
    ASSERT_TRUE(std::equal(lost.begin() + cluster, lost.end(), kept.begin()));
    ASSERT_TRUE(std::equal(lost.begin(), lost.begin() + cluster, kept.end() - cluster));
  } else {
    ASSERT_TRUE(std::equal(lost.begin(), lost.end(), kept.begin()));
  }

  if (road == Road::kBackupOntoItself) {
    run = RunScript(
        "<backup><archive><file>C:\\files.svb</file></archive><files><include>C:\\"
        "</include></files></backup>");
    // The archive keeps the chain as found, where it was read before the archive's first write.
    EXPECT_EQ(run.status, 1) << run.err;
  } else if (road == Road::kBackupOfAnotherOntoIt) {
    // The archive's medium is the volume left in use: its saved chain is named, and the run is no
    // whole one.
    const Path other = NewDisk(
        64 * kMiB, {{kVolume, VolumeType::kFat16, {{"NEW.BIN", RandomContent(50'000, 4)}}}});
    run =
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", other});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.out + run.err,
                HasSubstr("'C:\\FSCK0000.REC': " + std::to_string(saved.at("FSCK0000.REC").size()) +
                          " байт"));
  } else {
    run = RestoreFiles(disk, "D:\\new");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.out + run.err,
                HasSubstr("'D:\\FSCK0000.REC': " + std::to_string(saved.at("FSCK0000.REC").size()) +
                          " байт"));
  }

  const ScratchDir folder;
  ExtractPartition(disk, entry, folder / "volume");
  EXPECT_TRUE(VolumeIsClean(folder / "volume", type));
  const FileTree after = ExtractTree(folder / "volume", type);
  ASSERT_TRUE(after.contains("FSCK0000.REC")) << testing::PrintToString(after);
  EXPECT_EQ(after.at("FSCK0000.REC"), saved.at("FSCK0000.REC"));
  EXPECT_EQ(after.at("KEPT.BIN"), kFiles.at("KEPT.BIN"));
  if (road == Road::kRestoreOntoIt) {
    ASSERT_TRUE(after.contains("new/Drive(D)/NEW.BIN")) << testing::PrintToString(after);
    EXPECT_EQ(after.at("new/Drive(D)/NEW.BIN"), RandomContent(50'000, 4));
  } else if (road == Road::kBackupOntoItself) {
    // Restored elsewhere, the archive holds the chain among the found, byte for byte.
    const Path target = NewDisk(64 * kMiB, {{kVolume, VolumeType::kFat16, {}}});
    const CommandResult restored = RunScript(
        "<restore><archive><file>C:\\files.svb</file></archive><files><include/></files>"
        "<destination>D:\\</destination></restore>",
        {"--disk", target});
    EXPECT_EQ(restored.status, 1) << restored.err;
    ExtractPartition(target, kVolume, folder / "target");
    const FileTree copied = ExtractTree(folder / "target", VolumeType::kFat16);
    const std::string found = "Drive(C)/[найденные файлы и папки]/FSCK0000.REC";
    ASSERT_TRUE(copied.contains(found)) << testing::PrintToString(copied);
    EXPECT_EQ(copied.at(found), saved.at("FSCK0000.REC"));
  }
}

// A FAT volume left in use whose table holds more lost chains than it can save: `lost` one-cluster
// chains at the end of the volume, more than the free slots of a FAT16 root, of which `filled` are
// taken by empty files before it, or than the checker's names FSCK0000.REC to FSCK9999.REC, where a
// FAT32 root grows. A restore written into one of its folders saves as many as the root and the
// names take, names them in one line, by the first and the last with their count, and counts those
// that it left taken as they were, which the checker finds lost after it; the run ends 1.
struct RootTooSmall {
  const char* name;
  VolumeType type;
  uint32_t lost;
  uint32_t filled;
};

constexpr uint32_t kCheckerNames = 10'000;

class FatLeftInUseRootTooSmall : public SampleMachine,
                                 public testing::WithParamInterface<RootTooSmall> {};

INSTANTIATE_TEST_SUITE_P(, FatLeftInUseRootTooSmall,
                         testing::Values(RootTooSmall{"SomeSaved", VolumeType::kFat16, 600, 0},
                                         RootTooSmall{"NoneSaved", VolumeType::kFat16, 3, 512},
                                         RootTooSmall{"MoreThanNames", VolumeType::kFat32,
                                                      kCheckerNames + 50, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FatLeftInUseRootTooSmall, NamesTheSavedInOneLineAndCountsTheRest) {
  const auto [name, type, lost, filled] = GetParam();
  const FileTree restored = {{"NEW.BIN", RandomContent(50'000, 4)}};
  const Path other = NewDisk(64 * kMiB, {{kVolume, VolumeType::kFat16, restored}});
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", other})));
  const uint64_t size = type == VolumeType::kFat32 ? 64 * kMiB : 40 * kMiB;
  const PartitionEntry entry = {2048, size / kSector, PartitionTypeOf(type)};
  const Path disk = NewDisk(size + kMiB, {{entry, type, kFiles}});
  const FatLayout layout = ReadFatLayout(disk, entry.start);
  uint32_t room = kCheckerNames;
  if (type == VolumeType::kFat16) {
    // The free slots of the root, `filled` of them (at most all) given empty files.
    Bytes root = ReadFileRange(disk, layout.Root() * kSector, layout.root_entries * 32);
    uint32_t free_slots = 0;
    for (size_t at = 0; at < root.size(); at += 32) {
      if (root[at] != 0 && root[at] != 0xE5) continue;
      if (free_slots < filled) {
        const std::string short_name = "E" + std::to_string(10'000'000 + at / 32).substr(1) + "TXT";
        std::fill(root.begin() + at, root.begin() + at + 32, 0);
        std::copy(short_name.begin(), short_name.end(), root.begin() + at);
        root[at + 11] = 0x20;
      }
      ++free_slots;
    }
    WriteFileRange(disk, layout.Root() * kSector, root);
    room = free_slots - std::min(free_slots, filled);
  }
  ASSERT_LT(room, lost);
  // The last `lost` clusters are each a chain of its own, which no entry names.
  const uint64_t clusters = layout.DataClusters() + 2;
  const size_t width = type == VolumeType::kFat32 ? 4 : 2;
  Bytes ends(size_t{lost} * width, 0xFF);
  if (type == VolumeType::kFat32) {
    for (size_t at = width - 1; at < ends.size(); at += width) ends[at] = 0x0F;
  }
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    WriteFileRange(disk, layout.Table(copy) * kSector + (clusters - lost) * width, ends);
  }
  ClearCleanBit(disk, entry.start, type);

  const CommandResult run = RestoreFiles(disk, "D:\\DOCS\\new");
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string said = run.out + run.err;
  if (room != 0) {
    EXPECT_THAT(said, HasSubstr("с 'D:\\FSCK0000.REC' по 'D:\\FSCK" +
                                std::to_string(10'000 + room - 1).substr(1) +
                                ".REC', файлов: " + std::to_string(room) + ", байт: "))
        << said;
  } else {
    EXPECT_THAT(said, HasSubstr("в корне тома не нашлось места или свободного имени от "
                                "FSCK0000.REC до FSCK9999.REC для их файлов"))
        << said;
  }
  EXPECT_THAT(said, HasSubstr("не нашлось места или свободного имени от FSCK0000.REC до "
                              "FSCK9999.REC"))
      << said;
  EXPECT_THAT(said, HasSubstr("цепочек: " + std::to_string(lost - room))) << said;
  EXPECT_THAT(said, testing::Not(HasSubstr(".REC': "))) << said;

  const ScratchDir folder;
  ExtractPartition(disk, entry, folder / "volume");
  const CommandResult checked = RunCommand({"fsck.fat", "-n", folder / "volume"});
  EXPECT_THAT(checked.out, HasSubstr("Reclaimed " + std::to_string(lost - room) + " unused"))
      << checked.out;
  const FileTree after = ExtractTree(folder / "volume", type);
  size_t saved = 0;
  for (const auto& [path, bytes] : after) saved += path.starts_with("FSCK") ? 1 : 0;
  EXPECT_EQ(saved, room);
  EXPECT_EQ(after.at("KEPT.BIN"), kFiles.at("KEPT.BIN"));
  ASSERT_TRUE(after.contains("DOCS/new/Drive(D)/NEW.BIN")) << testing::PrintToString(after);
  EXPECT_EQ(after.at("DOCS/new/Drive(D)/NEW.BIN"), RandomContent(50'000, 4));
}

}  // namespace
}  // namespace support
