// The partitions of a GPT disk are volumes of their own: listed with letters, backed up and checked
// like any partition, while the disk is left as it was; and files come back out of the disk's
// image, whether it holds the disk whole or one partition.
#include <sstream>

#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

using GptVolumes = SampleMachine;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

TEST_F(GptVolumes, AreListedBackedUpAndChecked) {
  const Path disk = NewBlankDisk(64 * kMiB);
  // A basic data partition, a Microsoft reserved one and another basic data partition.
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+16M", "-t", "1:0700", "-n",
                               "2:0:+16M", "-t", "2:0c01", "-n", "3:0:0", "-t", "3:0700", disk}));
  ASSERT_TRUE(CommandSucceeds({"mkfs.fat", "-F", "16", "--offset", "2048", disk, "16384"}));
  ASSERT_TRUE(CommandSucceeds({"mkfs.fat", "-F", "16", "--offset", "67584", disk, "31727"}));
  const Path file = NewFile("содержимое раздела");
  ASSERT_TRUE(CommandSucceeds({"mcopy", "-i", disk.string() + "@@1M", file, "::/note.txt"}));
  const uint64_t checksum = FileChecksum(disk);

  const std::string list = Launch({"--disk-ro", disk, "list"}).out;
  EXPECT_THAT(list, ContainsRegex("D:  [^\n]*FAT16[^\n]*секторов 32768\n[^\n]*E:  [^\n]*FAT16"
                                  "[^\n]*секторов 63455"));
  EXPECT_THAT(list, Not(ContainsRegex("F:  ")));  // The reserved partition has no volume.

  ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='D'/></backup>",
                                  {"--disk-ro", disk})));
  EXPECT_TRUE(Succeeded(Check()));
  EXPECT_THAT(Launch({"list", kArchivePath}).out, ContainsRegex("Копия 1: [-0-9A-F]{36}, полная"));
  EXPECT_EQ(FileChecksum(disk), checksum);
}

// A FAT16 and an ext3 partition with the Microsoft reserved one between them. Imaged whole, the
// disk keeps no letters of its partitions: they come as the first free ones, C and D; imaged alone,
// the partition keeps its own.
TEST_F(GptVolumes, GiveTheirFilesBackOutOfTheDisksImage) {
  constexpr PartitionEntry kFat = {2048, 16 * kMiB / 512, 0};
  constexpr PartitionEntry kExt = {2048 + 32 * kMiB / 512, 16 * kMiB / 512, 0};
  const Path disk = NewBlankDisk(64 * kMiB);
  ASSERT_TRUE(
      CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+16M", "-t", "1:0700", "-n", "2:0:+16M", "-t",
                       "2:0c01", "-n", "3:0:+16M", "-t", "3:8300", disk}));
  const FileTree fat_tree = SeededTree(31, 6);
  const FileTree ext_tree = SeededTree(32, 6);
  {
    const ScratchDir folder;
    for (const auto& [entry, type, tree] : {std::tuple(kFat, VolumeType::kFat16, fat_tree),
                                            std::tuple(kExt, VolumeType::kExt3, ext_tree)}) {
      MakeVolume(folder / "volume", type, entry.size * 512, tree);
      CopyFileRange(folder / "volume", 0, disk, entry.start * 512, entry.size * 512);
    }
  }
  const auto in_folder = [](const std::string& folder, const FileTree& tree) {
    FileTree placed;
    for (const auto& [name, bytes] : tree) placed[folder + "/" + name] = bytes;
    return placed;
  };
  FileTree whole = in_folder("Drive(C)", fat_tree);
  whole.merge(in_folder("Drive(D)", ext_tree));
  const struct {
    const char* name;
    const char* source;
    FileTree restored;
  } cases[] = {{"whole disk", "<source disk='2'/>", whole},
               {"one partition", "<source letter='E'/>", in_folder("Drive(E)", ext_tree)}};
  constexpr PartitionEntry kTarget = {2048, 80000, 0x0B};
  for (const auto& [name, source, restored] : cases) {
    SCOPED_TRACE(name);
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    ASSERT_TRUE(Succeeded(
        RunScript("<backup>" + ArchiveElement() + source + "</backup>", {"--disk-ro", disk})));
    const Path target = NewDisk(48 * kMiB, {{kTarget, VolumeType::kFat32, {}}});
    ASSERT_TRUE(Succeeded(
        RunScript("<restore>" + ArchiveElement() +
                      "<files><include/></files><destination>D:\\</destination></restore>",
                  {"--disk", target})));
    const ScratchDir folder;
    ExtractPartition(target, kTarget, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat32));
    EXPECT_EQ(ExtractTree(folder / "volume", VolumeType::kFat32), restored);
  }
}

// Two files of an ext2 partition of a GPT disk whose maps name one block. list of the disk names
// both beneath the partition's drive, D:, and list of the disk's image names them alike beneath the
// partition that the image holds among the disk's sectors, by the letter that a restore of files
// out of it gives that partition, C:; both fail.
TEST_F(GptVolumes, TheDisksImageNamesTheFilesKeptAsReadByTheLettersThatItGives) {
  constexpr PartitionEntry kExt = {2048, 16 * kMiB / 512, 0};
  const Path disk = NewBlankDisk(32 * kMiB);
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+16M", "-t", "1:8300", disk}));
  {
    const ScratchDir folder;
    const Path volume = folder / "volume";
    MakeVolume(volume, VolumeType::kExt2, kExt.size * 512,
               {{"a.bin", RandomContent(3000, 1)}, {"b.bin", RandomContent(3000, 2)}});
    const std::string block =
        std::to_string(std::stoull(OutputOf({"debugfs", "-R", "bmap a.bin 0", volume})));
    OutputOf({"debugfs", "-w", "-R", "sif b.bin block[0] " + block, volume});
    CopyFileRange(volume, 0, disk, kExt.start * 512, kExt.size * 512);
  }
  const auto kept_lines = [](const std::string& listed) {
    std::vector<std::string> lines;
    std::istringstream rest(listed);
    for (std::string line; std::getline(rest, line);) {
      if (line.find("Файл будет взят таким, как прочитан: ") != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  };
  const CommandResult of_disk = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(of_disk.status, 1) << of_disk.err;
  const std::vector<std::string> named = kept_lines(of_disk.out);
  ASSERT_EQ(named.size(), 2u) << of_disk.out;
  for (const char* file : {"a.bin", "b.bin"}) {
    EXPECT_THAT(of_disk.out, HasSubstr("\n    Файл будет взят таким, как прочитан: 'D:\\[общие "
                                       "блоки " +
                                       std::string(file) + "]'. "))
        << of_disk.out;
  }

  ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source disk='2'/></backup>",
                                  {"--disk-ro", disk})));
  const CommandResult of_image = Launch({"list", kArchivePath});
  EXPECT_EQ(of_image.status, 1) << of_image.err;
  std::vector<std::string> expected;
  for (std::string line : named) {
    line.replace(line.find("'D:\\"), 4, "'C:\\");
    expected.push_back("  " + line);
  }
  EXPECT_EQ(kept_lines(of_image.out), expected) << of_image.out;
  EXPECT_THAT(of_image.out, ContainsRegex("\n    --  C:  [^\n]*\n      Файл будет взят"))
      << of_image.out;
  EXPECT_THAT(of_image.err, HasSubstr("восстановление файлов из него возьмет такими, как прочитаны "
                                      "(их байты могут быть чужими): 2 (см. выше)"))
      << of_image.err;
}

}  // namespace
}  // namespace support
