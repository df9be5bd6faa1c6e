// The files that hold the sectors that an image backup read as zeros, found through the volume's
// own driver: the bytes of the file that lie in a sector, the sectors that no file holds as the
// volume's metadata, and a walk that a limit stopped saying so.
#include "operations/backup/sector_owners.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <regex>

#include "disks/holders/stddisk.h"
#include "operations/engine_fixture.h"

namespace DaProcessor {
namespace {

using testing::HasSubstr;

constexpr PartitionEntry kVolume = {2048, 40960, 0};

struct OwnersCase {
  const char* name;
  VolumeType type;
  uint8_t partition_type;
  uint32_t metadata;  // A sector of the volume that no file holds: its boot sector or superblock.
};

void PrintTo(const OwnersCase& test, std::ostream* out) { *out << test.name; }

class SectorOwners : public EngineFixture, public testing::WithParamInterface<OwnersCase> {
 protected:
  static Bytes Wanted() { return support::RandomContent(96 * 1024, 7); }

  void SetUp() override {
    PartitionEntry entry = kVolume;
    entry.type = GetParam().partition_type;
    support::FileTree tree = support::SeededTree(3, 6, 8 * 1024);
    tree["deep/inner/wanted.bin"] = Wanted();
    disk_ = &machine_.AddDisk(32 * kMiB, {{entry, GetParam().type, tree}});
    OpenEngine();
  }

  // The disk's sector that holds the byte of wanted.bin at `offset`, which begins a sector.
  uint32_t SectorOfWanted(uint64_t offset) const {
    const Bytes disk = support::ReadFile(machine_.Image(0));
    const Bytes wanted = Wanted();
    const auto piece = wanted.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto found = std::search(disk.begin(), disk.end(), piece, piece + 512);
    EXPECT_NE(found, disk.end());
    return static_cast<uint32_t>((found - disk.begin()) / 512);
  }

  SkippedRead Read(uint32_t sector) const {
    return {machine_.Partition(0, 1).OwnerDisk()->GetOrdinal(), sector};
  }

  std::string Lines(const std::set<SkippedRead>& reads, const OwnerSearchLimits& limits = {}) {
    LeftOut left_out;
    NameOwnersOfSkippedReads(reads, left_out, limits);
    std::string lines;
    for (const String& line : left_out.ZeroedLines(SIZE_MAX)) lines += line.ToUtf8() + "\n";
    return lines;
  }

  platform::memory::MemoryDisk* disk_ = nullptr;
};

TEST_P(SectorOwners, NameTheFileAndItsBytesAndTheVolumesMetadata) {
  const uint32_t first = SectorOfWanted(40 * 1024);
  const uint32_t second = SectorOfWanted(40 * 1024 + 512);
  const uint32_t metadata = kVolume.start + GetParam().metadata;
  const std::string lines = Lines({Read(first), Read(second), Read(metadata)});
  // Two sectors of the file in a row make one range.
  EXPECT_THAT(lines, HasSubstr(":\\deep\\inner\\wanted.bin': байты 40960–41983\n")) << lines;
  EXPECT_THAT(lines, testing::ContainsRegex("метаданные тома '[C-Z]:' \\(не данные файлов\\): "
                                            "[0-9  ]+ на диске [0-9]+\n"))
      << lines;
  EXPECT_THAT(lines, testing::Not(HasSubstr("не выяснено"))) << lines;
}

TEST_P(SectorOwners, AWalkStoppedByItsLimitSaysSo) {
  const std::string lines =
      Lines({Read(SectorOfWanted(0))}, OwnerSearchLimits{.entries = 2, .lookups = 1'000'000});
  EXPECT_THAT(lines, testing::Not(HasSubstr("wanted.bin"))) << lines;
  EXPECT_THAT(lines, HasSubstr("чьи это данные, не выяснено: проверены только первые 2 файлов и "
                               "папок тома\n"))
      << lines;
}

class InodeTableOwners : public SectorOwners {};

// The sector of the inode table that holds the inode of the folder deep still fails as the volume
// is walked: the folder is named once as not in the archive, with whatever else that sector held,
// and the sector as one whose owners could not be told, since those entries cannot be read.
TEST_P(InodeTableOwners, NameTheEntriesWhoseRecordsItHeld) {
  support::ScratchDir scratch;
  support::ExtractPartition(machine_.Image(0), {kVolume.start, kVolume.size, 0x83},
                            scratch / "volume");
  // "Inode 12 is part of block group 0\n\tlocated at block 5, offset 0x0580"
  const std::string where = support::OutputOf({"debugfs", "-R", "imap /deep", scratch / "volume"});
  std::smatch found;
  ASSERT_TRUE(std::regex_search(where, found, std::regex(R"(block (\d+), offset 0x([0-9a-f]+))")))
      << where;
  const std::string super = support::OutputOf({"dumpe2fs", "-h", (scratch / "volume").string()});
  std::smatch block_size;
  ASSERT_TRUE(std::regex_search(super, block_size, std::regex(R"(Block size:\s+(\d+))")));
  const uint64_t byte =
      std::stoull(found[1]) * std::stoull(block_size[1]) + std::stoull(found[2], nullptr, 16);
  const auto sector = static_cast<uint32_t>(kVolume.start + byte / 512);
  disk_->FailSectors(platform::memory::Transfers::kReads, sector);

  LeftOut left_out;
  NameOwnersOfSkippedReads({Read(sector)}, left_out);
  std::string entries;
  for (const String& line : left_out.EntryLines(SIZE_MAX)) entries += line.ToUtf8() + "\n";
  const std::string line =
      ":\\deep' Сведения о нем хранятся в секторе, который не удалось прочитать: в архиве они "
      "заменены нулями.\n";
  const size_t first = entries.find(line);
  EXPECT_NE(first, std::string::npos) << entries;
  EXPECT_EQ(entries.find(line, first + 1), std::string::npos) << entries;
  EXPECT_THAT(entries, testing::Not(HasSubstr("wanted.bin"))) << entries;
  const std::vector<String> zeroed = left_out.ZeroedLines(SIZE_MAX);
  ASSERT_EQ(zeroed.size(), 1u);
  EXPECT_THAT(zeroed[0].ToUtf8(), HasSubstr("не выяснено: часть файлов и папок тома не удалось "
                                            "прочитать"));
}

INSTANTIATE_TEST_SUITE_P(, InodeTableOwners,
                         testing::Values(OwnersCase{"Ext2", VolumeType::kExt2, 0x83, 2}),
                         testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(, SectorOwners,
                         testing::Values(OwnersCase{"Fat16", VolumeType::kFat16, 0x06, 0},
                                         OwnersCase{"Ext2", VolumeType::kExt2, 0x83, 2}),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace DaProcessor
