// What an image backup lost where the user passed over a sector that could not be read, named from
// the image that it wrote, in a file or in the Keepvault: the bytes of the file that lie in the
// sector, the entries whose records it held, the sectors that no file holds as the volume's
// metadata, a volume held only as its sectors, and a walk that a limit stopped saying so. The disk
// is mended at the last Skip, as a sector that fails only so often would be: what the disk holds
// afterwards does not count, only what the image holds.
#include "operations/backup/sector_owners.h"

#include <algorithm>
#include <regex>

#include "disks/holders/holder.h"
#include "disks/holders/stddisk.h"
#include "framework/batch/commit_impl.h"
#include "framework/text/format_message.h"
#include "operations/backup/image_archive.h"
#include "script_fixture.h"
#include "support/disk_images.h"

namespace DaProcessor {
namespace {

using testing::HasSubstr;

constexpr support::PartitionEntry kArchives = {2048, 65536, 0x06};
constexpr support::PartitionEntry kKeepvault = {67584, 24576, 0xBC};
constexpr support::PartitionEntry kVolume = {2048, 40960, 0};
constexpr size_t kSourceDisk = 1;
const std::string kArchive = "<archive><file>C:\\a.svb</file></archive>";
const std::string kInKeepvault = "<archive><place>0</place></archive>";

// A sector's number as the program's locale writes a number, which this list does not test.
std::string SectorText(uint32_t sector) {
  return Processor::format_message(u"{0}", sector).ToUtf8();
}

// Answers Skip to each question about a sector, and OK to imaging a volume sector by sector. At
// the last Skip that it is to give the disk is mended, as if the sector had failed only so often.
class MendingAtLastSkip : public FakeMessenger {
 public:
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    requests.push_back(request);
    if (request.code == ToNumber(Stelvarin::ArchiveMessage::kSectorBySector)) {
      return MessageFlags::kOk;
    }
    if (skips == 0) return MessageFlags::kCancel;
    if (--skips == 0 && disk) disk->Repair();
    return MessageFlags::kSkip;
  }

  int skips = 0;
  support::TestMachine::Device* disk = nullptr;
};

struct OwnersCase {
  const char* name;
  VolumeType type;
  uint8_t partition_type;
};

void PrintTo(const OwnersCase& test, std::ostream* out) { *out << test.name; }

class SectorOwners : public ScriptTest, public testing::WithParamInterface<OwnersCase> {
 protected:
  static Bytes Wanted() { return support::RandomContent(96 * 1024, 7); }

  SectorOwners() {
    machine_.AddDisk(64 * kMiB,
                     {{kArchives, VolumeType::kFat16},
                      {kKeepvault, VolumeType::kFat16, {}, {"-s", "1", "-n", "CORVANE KV"}}});
    support::PartitionEntry entry = kVolume;
    entry.type = GetParam().partition_type;
    support::FileTree tree = support::SeededTree(3, 6, 8 * 1024);
    tree["deep/inner/wanted.bin"] = Wanted();
    source_ = &machine_.AddDisk(32 * kMiB, {{entry, GetParam().type, tree}});
    user_->disk = source_;
  }

  // The source disk's sector that holds the byte of wanted.bin at `offset`, which begins a sector.
  uint32_t SectorOfWanted(uint64_t offset) const {
    const Bytes disk = support::ReadFile(machine_.Image(kSourceDisk));
    const Bytes wanted = Wanted();
    const auto piece = wanted.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto found = std::search(disk.begin(), disk.end(), piece, piece + 512);
    EXPECT_NE(found, disk.end());
    return static_cast<uint32_t>((found - disk.begin()) / 512);
  }

  // The disk's sector that holds the inode of `path` of the ext2 volume, as debugfs tells.
  uint32_t SectorOfInode(const std::string& path) const {
    support::ScratchDir scratch;
    support::ExtractPartition(machine_.Image(kSourceDisk), {kVolume.start, kVolume.size, 0x83},
                              scratch / "volume");
    // "Inode 12 is part of block group 0\n\tlocated at block 5, offset 0x0580"
    const std::string where =
        support::OutputOf({"debugfs", "-R", "imap " + path, scratch / "volume"});
    std::smatch found;
    EXPECT_TRUE(std::regex_search(where, found, std::regex(R"(block (\d+), offset 0x([0-9a-f]+))")))
        << where;
    const std::string super = support::OutputOf({"dumpe2fs", "-h", (scratch / "volume").string()});
    std::smatch block_size;
    EXPECT_TRUE(std::regex_search(super, block_size, std::regex(R"(Block size:\s+(\d+))")));
    if (found.empty() || block_size.empty()) return 0;
    const uint64_t byte =
        std::stoull(found[1]) * std::stoull(block_size[1]) + std::stoull(found[2], nullptr, 16);
    return static_cast<uint32_t>(kVolume.start + byte / 512);
  }

  // The disk's first sector of the table of pointers of `path` of the ext2 volume, as debugfs
  // tells.
  uint32_t SectorOfTable(const std::string& path) const {
    support::ScratchDir scratch;
    support::ExtractPartition(machine_.Image(kSourceDisk), {kVolume.start, kVolume.size, 0x83},
                              scratch / "volume");
    const std::string stat =
        support::OutputOf({"debugfs", "-R", "stat " + path, (scratch / "volume").string()});
    std::smatch found;
    EXPECT_TRUE(std::regex_search(stat, found, std::regex(R"(\(IND\):(\d+))"))) << stat;
    // The volume's blocks are of 1 KiB.
    return found.empty() ? 0 : static_cast<uint32_t>(kVolume.start + std::stoull(found[1]) * 2);
  }

  // An image of D: whose reads of `sectors` fail until the user has answered Skip `skips` times;
  // what it lacks for them.
  LeftOut BackUpPassingOver(const std::vector<uint32_t>& sectors, int skips,
                            const std::string& archive = kArchive) {
    for (const uint32_t sector : sectors) {
      source_->FailSectors(platform::memory::Transfers::kReads, sector);
    }
    user_->skips = skips;
    Open();
    const auto backup = MakeRef<Stelvarin::Backup>();
    Read(Stelvarin::BackupScript(*backup), archive + R"(<source letter="D"/>)");
    const auto progress = MakeRef<Processor::ProgressCommitImpl>();
    progress->SetMessenger(user_);
    EXPECT_EQ(Run(*backup, progress.get()), BatchResult::kSucceeded) << log();
    EXPECT_EQ(user_->skips, 0) << log();
    return backup->GetLeftOut();
  }

  static std::string ZeroedLines(const LeftOut& left_out) {
    std::string lines;
    for (const String& line : left_out.ZeroedLines(SIZE_MAX)) lines += line.ToUtf8() + "\n";
    return lines;
  }

  SkippedRead Read(uint32_t sector) const {
    return {machine_.Partition(kSourceDisk, 1).OwnerDisk()->GetOrdinal(), sector};
  }
  using ScriptTest::Read;

  support::TestMachine::Device* source_ = nullptr;
  const AutoRef<MendingAtLastSkip> user_ = MakeRef<MendingAtLastSkip>();
};

TEST_P(SectorOwners, NameTheFileAndItsBytes) {
  // Two sectors of the file in a row fail in one read: one question, and one range.
  const LeftOut left_out =
      BackUpPassingOver({SectorOfWanted(40 * 1024), SectorOfWanted(40 * 1024 + 512)}, 1);
  const std::string lines = ZeroedLines(left_out);
  EXPECT_EQ(lines, "'D:\\deep\\inner\\wanted.bin': байты 40960–41983\n") << log();
  EXPECT_EQ(left_out.EntryCount(), 0u);
}

// The Keepvault opens the archive of a point: the walk reads the newest point of its newest image.
TEST_P(SectorOwners, NameTheFileAndItsBytesInTheKeepvaultsImage) {
  const LeftOut left_out = BackUpPassingOver({SectorOfWanted(40 * 1024)}, 1, kInKeepvault);
  EXPECT_EQ(ZeroedLines(left_out), "'D:\\deep\\inner\\wanted.bin': байты 40960–41471\n") << log();
}

// The walk itself is bounded, and says where it stopped: it is run here again, with a limit, over
// the image of a backup that passed over a sector of the file.
TEST_P(SectorOwners, AWalkStoppedByItsLimitSaysSo) {
  const uint32_t sector = SectorOfWanted(0);
  ASSERT_FALSE(BackUpPassingOver({sector}, 1).empty());
  const auto archive = MakeRef<ImageArchive>();
  ASSERT_TRUE(archive->SetFileLocation(u"C:\\a.svb"));
  ASSERT_FALSE(archive->GetStream()->OpenForRead({}));
  const std::shared_ptr<BackupImageReader> image = archive->GetStream()->TakeImageReader();
  ASSERT_NE(image, nullptr);
  LeftOut left_out;
  NameOwnersOfSkippedReads({Read(sector)}, image.get(), left_out,
                           OwnerSearchLimits{.entries = 2, .lookups = 1'000'000});
  const std::string lines = ZeroedLines(left_out);
  EXPECT_THAT(lines, testing::Not(HasSubstr("wanted.bin"))) << lines;
  EXPECT_THAT(lines, HasSubstr("том 'D:': " + SectorText(sector) +
                               " на диске 2 — чьи это данные, не выяснено: проверены только первые "
                               "2 файлов и папок тома\n"))
      << lines;
  // An image that did not open names nothing, and says why.
  LeftOut unopened;
  NameOwnersOfSkippedReads({Read(sector)}, nullptr, unopened);
  EXPECT_EQ(ZeroedLines(unopened), SectorText(sector) +
                                       " на диске 2 — чьи это данные, не выяснено: созданный архив "
                                       "не удалось открыть\n");
}

INSTANTIATE_TEST_SUITE_P(, SectorOwners,
                         testing::Values(OwnersCase{"Fat16", VolumeType::kFat16, 0x06},
                                         OwnersCase{"Ext2", VolumeType::kExt2, 0x83}),
                         testing::PrintToStringParamName());

class Ext2Owners : public SectorOwners {};

// The sector of the inode table that holds the inode of the folder deep was passed over: the image
// holds zeros there, though the disk reads it now. The folder is named once as not in the archive,
// with whatever else that sector held, and the sector by the inodes whose records it held, as the
// volume's check names it. A sector of the table past every inode in use holds records of free
// inodes alone, as the inode bitmap tells: it cost no file.
TEST_P(Ext2Owners, NameTheEntriesWhoseRecordsItHeldAndTheVolumesMetadata) {
  const uint32_t deep = SectorOfInode("/deep");
  ASSERT_NE(deep, 0u);
  const LeftOut left_out = BackUpPassingOver({deep, deep + 40}, 3);
  std::string entries;
  for (const String& line : left_out.EntryLines(SIZE_MAX)) entries += line.ToUtf8() + "\n";
  const std::string line =
      "'D:\\deep' Сведения об этом хранятся в секторе, который не удалось прочитать: в архиве они "
      "заменены нулями.\n";
  const size_t first = entries.find(line);
  EXPECT_NE(first, std::string::npos) << entries << log();
  EXPECT_EQ(entries.find(line, first + 1), std::string::npos) << entries;
  EXPECT_THAT(entries, testing::Not(HasSubstr("wanted.bin"))) << entries;
  EXPECT_EQ(ZeroedLines(left_out),
            "том 'D:': " + SectorText(deep) + " на диске 2 — сектор " +
                std::to_string(deep - kVolume.start) +
                " раздела в таблице i-node не прочитан, а в нем записи i-node 21–24: '\\deep' "
                "(i-node 21), i-node 22 (путь к нему не найден), i-node 23 (путь к нему не "
                "найден), '\\Документы' (i-node 24); в архиве эти записи заменены нулями\n"
                "том 'D:': " +
                SectorText(deep + 40) + " на диске 2 — сектор " +
                std::to_string(deep + 40 - kVolume.start) +
                " раздела в таблице i-node не прочитан, но в нем только записи свободных i-node "
                "181–184: ни один файл из-за него не потерян; в архиве эти записи заменены "
                "нулями\n");
}

// Where the inode bitmap was passed over too, it cannot tell that the table's sector holds free
// inodes alone, nor can their records: the sector is named by the walk, as one that no file that it
// reached holds, and the bitmap's sector as that bitmap's.
TEST_P(Ext2Owners, ATableSectorIsNotCalledFreeWithoutTheInodeBitmap) {
  const uint32_t deep = SectorOfInode("/deep");
  ASSERT_NE(deep, 0u);
  support::ScratchDir scratch;
  support::ExtractPartition(machine_.Image(kSourceDisk), {kVolume.start, kVolume.size, 0x83},
                            scratch / "volume");
  const std::string groups = support::OutputOf({"dumpe2fs", (scratch / "volume").string()});
  std::smatch bitmap;
  ASSERT_TRUE(std::regex_search(groups, bitmap, std::regex(R"(Inode bitmap at (\d+))"))) << groups;
  // The volume's blocks are of 1 KiB.
  const auto bitmap_sector = static_cast<uint32_t>(kVolume.start + std::stoull(bitmap[1]) * 2);
  const LeftOut left_out = BackUpPassingOver({bitmap_sector, deep + 40}, 3);
  const std::string lines = ZeroedLines(left_out);
  EXPECT_EQ(lines, "том 'D:': " + SectorText(bitmap_sector) + " на диске 2 — сектор " +
                       std::to_string(bitmap_sector - kVolume.start) +
                       " раздела в битовой карте i-node группы 0 не прочитан; в архиве эти записи "
                       "заменены нулями\nметаданные тома 'D:' (не данные файлов): " +
                       SectorText(deep + 40) + " на диске 2\n");
}

// The sector of wanted.bin's table of pointers was passed over at both of its reads, the check's
// before the image and the image's: the image holds zeros for it, so
// the file holds zeros in the image for the bytes that the table names, its first 12 blocks
// whole. The sector is named as that file's map, and the file is in the image, not left out.
TEST_P(Ext2Owners, NameTheFileWhoseMapASectorHeld) {
  const uint32_t table = SectorOfTable("/deep/inner/wanted.bin");
  ASSERT_NE(table, 0u);
  const LeftOut left_out = BackUpPassingOver({table}, 2);
  EXPECT_EQ(ZeroedLines(left_out),
            "'D:\\deep\\inner\\wanted.bin': байты 12288–98303\n"
            "том 'D:': " +
                SectorText(table) +
                " на диске 2 — 'D:\\deep\\inner\\wanted.bin': карта размещения данных этого "
                "файла, не сами данные; байты файла, которые она называет, в архиве заменены "
                "нулями\n")
      << log();
  EXPECT_EQ(left_out.EntryCount(), 0u);
}

// The check before the image passes over the inode's sector, which then reads whole as the volume
// is imaged sector by sector: the image holds what the disk did, and lacks nothing.
TEST_P(Ext2Owners, ASectorReadWholeLaterInTheRunLacksNothing) {
  const uint32_t deep = SectorOfInode("/deep");
  ASSERT_NE(deep, 0u);
  const LeftOut left_out = BackUpPassingOver({deep}, 1);
  EXPECT_TRUE(left_out.empty()) << ZeroedLines(left_out) << log();
}

// Neither the superblock nor its one copy, in the second of the volume's three groups, can be
// read: the volume is imaged sector by sector, and both are passed over. The image holds no file
// system that a driver could open, and the line says so.
TEST_P(Ext2Owners, AVolumeHeldAsItsSectorsWithoutItsFileSystemSaysSo) {
  const uint32_t super = kVolume.start + 2;
  const uint32_t copy = kVolume.start + 8193 * 2;
  const LeftOut left_out = BackUpPassingOver({super, copy}, 2);
  EXPECT_EQ(ZeroedLines(left_out), "том 'D:': " + SectorText(super) + " на диске 2, " +
                                       SectorText(copy) +
                                       " на диске 2 — чьи это данные, не выяснено: том сохранен в "
                                       "архиве посекторно, и его файлы в архиве прочитать нельзя\n")
      << log();
  EXPECT_EQ(left_out.EntryCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, Ext2Owners, testing::Values(OwnersCase{"Ext2", VolumeType::kExt2, 0x83}),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace DaProcessor
