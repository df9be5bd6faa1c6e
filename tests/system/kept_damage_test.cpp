// What an image backup read of damage in a volume that it saved by its used blocks, a file or
// folder kept as read, is kept with its point: every later check, listing and restore names it
// again in the backup's words, a restore that writes the volume anew at another size too, though
// nothing of that damage is left in the volume that it writes. Archives from before such damage was
// kept read as they did.
#include <regex>

#include "sample_machine.h"
#include "support/fat_layout.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr PartitionEntry kFat = {2048, 40960, 0x06};
constexpr PartitionEntry kExt2 = {2048, 40960, 0x83};
constexpr PartitionEntry kNtfs = {2048, 61440, 0x07};

const std::string kCheckedSound = "Архив C:\\a.svb проверен: копий 1, повреждений нет.\n";
const std::string kKeptHeading =
    "При создании копии {0} тома с повреждениями файловой системы сохранены по занятым блокам "
    "такими, как прочитаны:\n";

std::string KeptHeading(int point) {
  std::string heading = kKeptHeading;
  heading.replace(heading.find("{0}"), 3, std::to_string(point));
  return heading;
}

// A.BIN keeps the first cluster of its chain, and the rest is freed, as fsck.fat would truncate it.
void CutFatChain(const Path& volume) {
  const FatLayout layout = ReadFatLayout(volume);
  const std::vector<uint32_t> clusters = ClustersOf(volume, "A.BIN");
  ASSERT_GT(clusters.size(), 1u);
  for (uint32_t copy = 0; copy < layout.tables; ++copy) {
    const uint64_t table = layout.Table(copy) * layout.sector_size;
    WriteFileRange(volume, table + 2 * clusters[0], Bytes{0xFF, 0xFF});
    for (size_t index = 1; index < clusters.size(); ++index) {
      WriteFileRange(volume, table + 2 * clusters[index], Bytes{0, 0});
    }
  }
}

// A folder of two blocks whose size says none: e2fsck reads it by its blocks.
void ZeroFolderSize(const Path& volume) {
  OutputOf({"debugfs", "-w", "-R", "sif d size 0", volume});
}

// The data of victim.bin says fifty times the size that its clusters hold.
void NtfsSizePastClusters(const Path& volume) {
  Bytes bytes = ReadFile(volume);
  const uint64_t data = FindNonResident(bytes, "victim.bin", 0x80);
  ASSERT_NE(data, 0u);
  uint64_t size = 0;
  for (size_t byte = 8; byte-- > 0;) size = size << 8 | bytes[data + 0x30 + byte];
  size *= 50;
  for (size_t byte = 0; byte < 8; ++byte) bytes[data + 0x30 + byte] = uint8_t(size >> 8 * byte);
  WriteFile(volume, bytes);
}

FileTree FolderOfTwoBlocks() {
  FileTree tree = {{"top.bin", RandomContent(20000, 1)}};
  for (int index = 0; index < 40; ++index) {
    tree["d/entry_with_a_long_name_" + std::to_string(100 + index)] =
        RandomContent(200 + index, 10 + index);
  }
  return tree;
}

struct KeptCase {
  const char* name;
  VolumeType type;
  PartitionEntry entry;
  FileTree tree;
  void (*damage)(const Path& volume);
};

std::ostream& operator<<(std::ostream& stream, const KeptCase& tried) {
  return stream << tried.name;
}

class KeptDamage : public SampleMachine, public testing::WithParamInterface<KeptCase> {
 protected:
  KeptDamage() { EditPartition(source_, GetParam().entry, GetParam().damage); }

  // The partition of the image restored onto a blank disk, at a size other than its own.
  CommandResult RestoreAtAnotherSize(const Path& target) {
    const uint64_t sectors = GetParam().entry.size + 2 * 16065;
    return Restore(target, {"--from", "1:1", "--to", "2", "--size", std::to_string(sectors)});
  }

  const Path source_ = NewDisk(40 * kMiB, {{GetParam().entry, GetParam().type, GetParam().tree}});
};

TEST_P(KeptDamage, EveryLaterRunNamesItAsTheBackupDid) {
  const CommandResult image = BackUp(source_);
  ASSERT_EQ(image.status, 1) << image.err;
  static const std::regex said(
      "Раздел D: сохранён по занятым блокам таким, как прочитан: ([^\n]*)\\.\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(image.err, match, said)) << image.err;
  const std::string kept = "'D:': " + match[1].str() + "\n";
  const CommandResult increment = BackUp(source_, "<options incremental='true'/>");
  ASSERT_EQ(increment.status, 1) << increment.err;

  // The archive is sound, and holds what each point's backup kept.
  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.err, Not(HasSubstr("повреждений нет")));
  for (const int point : {1, 2}) {
    EXPECT_THAT(check.err, HasSubstr(KeptHeading(point) + "  " + kept)) << check.err;
  }

  const CommandResult list = Launch({"list", kArchivePath});
  for (const int point : {1, 2}) {
    EXPECT_THAT(list.out, HasSubstr("  " + KeptHeading(point) + "    " + kept)) << list.out;
  }

  // Written anew, the volume is sound to its checker, and holds the files as the backup read them.
  const Path target = NewBlankDisk(48 * kMiB);
  const CommandResult fitted = RestoreAtAnotherSize(target);
  EXPECT_TRUE(RestoredAnewWithItsDamage(fitted, match[1].str()));
  const std::vector<PartitionEntry> written = DataPartitions(target);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_GT(written[0].size, GetParam().entry.size);
  const ScratchDir folder;
  ExtractPartition(target, written[0], folder / "volume");
  EXPECT_TRUE(VolumeIsClean(folder / "volume", GetParam().type));

  EXPECT_TRUE(RestoredAsStored(Restore(NewBlankDisk(40 * kMiB)), LastImageSaid()));
}

INSTANTIATE_TEST_SUITE_P(Volumes, KeptDamage,
                         testing::Values(KeptCase{"FatFilePastItsChain",
                                                  VolumeType::kFat16,
                                                  kFat,
                                                  {{"A.BIN", RandomContent(5000, 1)},
                                                   {"B.BIN", RandomContent(3000, 2)}},
                                                  CutFatChain},
                                         KeptCase{"Ext2FolderOfSizeZero", VolumeType::kExt2, kExt2,
                                                  FolderOfTwoBlocks(), ZeroFolderSize},
                                         KeptCase{"NtfsSizePastClusters",
                                                  VolumeType::kNtfs,
                                                  kNtfs,
                                                  {{"victim.bin", RandomContent(45000, 7)},
                                                   {"b.txt", RandomContent(30000, 9)}},
                                                  NtfsSizePastClusters}),
                         [](const auto& info) { return std::string(info.param.name); });

// An archive that a backup wrote before it kept the damage that it read: the same FAT16 volume, of
// A.BIN (5000 bytes, its chain cut after its first cluster of 2048) and B.BIN (3000 bytes), each
// byte at n of them (7n + 3) mod 251 and (13n + 5) mod 241. Its check finds it sound, its list
// names what the volume in it holds, and it restores as it did.
TEST_F(SampleMachine, AnArchiveFromBeforeKeptDamageChecksListsAndRestoresAsItDid) {
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB,
                 {{"a.svb", ReadFile(Path(PROJECT_FOLDER) /
                                     "tests/system/archives/fat16_file_past_its_chain.svb")}});
  const CommandResult check = Check();
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.err, HasSubstr(kCheckedSound));
  EXPECT_THAT(check.err, Not(HasSubstr("по занятым блокам")));

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, HasSubstr("Файл или папка будут взяты до места повреждения: "
                                  "'D:\\[конец файла A.BIN]'. Файл A.BIN длиннее своего списка "
                                  "кластеров: сохранены байты, которые в нем есть, 2048 из 5000."));

  const auto pattern = [](size_t size, int step, int start, int modulus) {
    Bytes bytes(size);
    for (size_t at = 0; at < size; ++at) bytes[at] = uint8_t((step * at + start) % modulus);
    return bytes;
  };
  const Path target = NewBlankDisk(48 * kMiB);
  const CommandResult fitted =
      Restore(target, {"--from", "1:1", "--to", "2", "--size", std::to_string(40960 + 2 * 16065)});
  EXPECT_TRUE(Succeeded(fitted));
  const std::vector<PartitionEntry> written = DataPartitions(target);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(
      PartitionHolds(target, written[0], VolumeType::kFat16,
                     {{"A.BIN", pattern(2048, 7, 3, 251)}, {"B.BIN", pattern(3000, 13, 5, 241)}}));

  EXPECT_TRUE(RestoredWithItsDamage(Restore(NewBlankDisk(24 * kMiB)),
                                    "файл '\\A.BIN': файл длиннее своего списка кластеров"));
}

}  // namespace
}  // namespace support
