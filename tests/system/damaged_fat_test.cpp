// FAT volumes damaged as the file system's own checker finds them, and one whose table has a sector
// that neither copy reads: the file backup, and files restored out of the image, keep every file
// that the damage does not touch, name each one that it does, and end with status 1.
#include <regex>
#include <sstream>

#include "sample_machine.h"
#include "support/scratch.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr uint64_t kSector = 512;
constexpr PartitionEntry kFat = {2048, 40960, 0x06};

std::string BackUpFilesOf(const std::string& path) {
  return "<backup>" + ArchiveElement() + "<files><include>" + path + "</include></files></backup>";
}

const std::string kRestoreAll =
    "<restore>" + ArchiveElement() +
    "<files><include/></files><destination>D:\\</destination></restore>";

// The clusters of a file or folder, as mtools reads its chain.
std::vector<uint32_t> ClustersOf(const Path& volume, const std::string& path) {
  const std::string shown = OutputOf({"mshowfat", "-i", volume, "::/" + path});
  std::vector<uint32_t> clusters;
  const std::regex run(R"(<(\d+)(?:-(\d+))?>)");
  for (auto at = std::sregex_iterator(shown.begin(), shown.end(), run);
       at != std::sregex_iterator(); ++at) {
    const uint32_t first = std::stoul((*at)[1]);
    const uint32_t last = (*at)[2].matched ? std::stoul((*at)[2]) : first;
    for (uint32_t cluster = first; cluster <= last; ++cluster) clusters.push_back(cluster);
  }
  EXPECT_FALSE(clusters.empty()) << path << ": " << shown;
  return clusters;
}

uint32_t Word(const Bytes& bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }

class DamagedFat : public SampleMachine {
 protected:
  // Restores every file of the archive onto a new FAT16 disk, which must then hold `expected`
  // below Drive(D).
  void ExpectArchiveHolds(const FileTree& expected) {
    const Path target = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, {}}});
    ASSERT_TRUE(Succeeded(RunScript(kRestoreAll, {"--disk", target})));
    FileTree below;
    for (const auto& [name, content] : expected) below.emplace("Drive(D)/" + name, content);
    EXPECT_TRUE(PartitionHolds(target, kFat, VolumeType::kFat16, below));
  }
};

// A FAT16 volume of 112 items whose files lie one after another; the sector of its table that
// holds the entry of R100.BIN's first cluster fails in both copies.
class LostTableSector : public DamagedFat {
 protected:
  static FileTree Tree() {
    FileTree tree;
    for (int index = 0; index < 4; ++index) {
      tree["DOCS/D" + std::to_string(index) + ".BIN"] = RandomContent(2000, 100 + index);
    }
    for (int index = 0; index < 111; ++index) {
      char name[16];
      std::snprintf(name, sizeof(name), "R%03d.BIN", index);
      tree[name] = RandomContent(1500 + 37 * index, index);
    }
    return tree;
  }

  LostTableSector() {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    ExtractPartition(disk_, kFat, volume);
    const Bytes boot = ReadFileRange(volume, 0, kSector);
    const uint32_t entries_per_sector = kSector / 2;
    const uint32_t lost = ClustersOf(volume, "R100.BIN").front() / entries_per_sector;
    const uint64_t first_fat = kFat.start + Word(boot, 14);
    bad_sector_ = first_fat + lost;
    failing_ =
        NewFile(disk_.string() + " " + std::to_string(bad_sector_) + " 1\n" + disk_.string() + " " +
                std::to_string(bad_sector_ + Word(boot, 22)) + " 1\n");
    for (const auto& [name, content] : tree_) {
      const std::vector<uint32_t> clusters = ClustersOf(volume, name);
      const bool through = std::ranges::any_of(
          clusters, [&](uint32_t cluster) { return cluster / entries_per_sector == lost; });
      (through ? cut_ : kept_).emplace(name, content);
    }
    for (const uint32_t cluster : ClustersOf(volume, "DOCS")) {
      EXPECT_NE(cluster / entries_per_sector, lost);
    }
  }

  // The reads of the active copy's bad sector that failed, as the disk logged them.
  size_t ReadsOfBadSector() const {
    size_t reads = 0;
    if (!std::filesystem::exists(reads_)) return 0;
    const Bytes log = ReadFile(reads_);
    std::istringstream lines(std::string(log.begin(), log.end()));
    std::string path;
    uint64_t first = 0;
    uint64_t count = 0;
    while (lines >> path >> first >> count) {
      if (first <= bad_sector_ && bad_sector_ < first + count) ++reads;
    }
    return reads;
  }

  ScopedEnvironment Failing() const {
    return ScopedEnvironment(
        {{"STELVARIN_FAILING_SECTORS", failing_.string()}, {"STELVARIN_FAILED_READS", reads_}});
  }

  const FileTree tree_ = Tree();
  const Path disk_ = NewDisk(24 * kMiB, {{kFat, VolumeType::kFat16, tree_, {"-s", "1"}}});
  uint64_t bad_sector_ = 0;
  Path failing_;
  const std::string reads_ = (scratch_ / "reads.log").string();
  FileTree kept_;
  FileTree cut_;
};

TEST_F(LostTableSector, CostsOnlyTheChainsThroughIt) {
  ASSERT_GE(cut_.size(), 3u);
  ASSERT_GE(kept_.size(), 80u);
  CommandResult backup;
  {
    const ScopedEnvironment failing = Failing();
    backup = RunScript(BackUpFilesOf("D:\\"), {"--disk-ro", disk_});
  }
  EXPECT_EQ(backup.status, 1) << backup.err;
  const std::string reason = "Таблицу FAT в секторе тома " +
                             std::to_string(bad_sector_ - kFat.start) +
                             " не удалось прочитать ни в одной из ее копий";
  for (const auto& [name, content] : cut_) {
    std::string path = name;
    std::ranges::replace(path, '/', '\\');
    EXPECT_THAT(backup.err,
                HasSubstr("Не удалось скопировать файл или папку: 'D:\\" + path + "'.\n" + reason));
  }
  EXPECT_THAT(backup.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: " +
                                            std::to_string(cut_.size()) + ".\n"));
  // Once for the whole window of the table and a few times alone, whatever the count of files.
  EXPECT_LE(ReadsOfBadSector(), 8u);
  EXPECT_GE(ReadsOfBadSector(), 1u);
  ExpectArchiveHolds(kept_);
}

TEST_F(LostTableSector, AFolderOutsideItIsBackedUpWhole) {
  {
    const ScopedEnvironment failing = Failing();
    ASSERT_TRUE(Succeeded(RunScript(BackUpFilesOf("D:\\DOCS"), {"--disk-ro", disk_})));
  }
  FileTree docs;
  for (const auto& [name, content] : tree_) {
    if (name.starts_with("DOCS/")) docs.emplace(name, content);
  }
  ExpectArchiveHolds(docs);
}

}  // namespace
}  // namespace support
