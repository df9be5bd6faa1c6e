// The volumes of dynamic disks are volumes of their own: listed with letters, backed up and
// checked like any partition, while the disks are left as they were.
#include "sample_machine.h"

namespace support {
namespace {

using DynamicVolumes = SampleMachine;
using testing::ContainsRegex;

TEST_F(DynamicVolumes, AreListedBackedUpAndChecked) {
  // One FAT volume of 2048 sectors, laid out by the fixture as a simple, a striped and a RAID-5
  // volume of one disk group on three disks.
  const Path fat = NewBlankDisk(kMiB);
  ASSERT_TRUE(CommandSucceeds({"mkfs.fat", "-F", "12", fat}));
  const Path note = NewFile("том динамического диска");
  ASSERT_TRUE(CommandSucceeds({"mcopy", "-i", fat, note, "::/note.txt"}));
  const Path folder = scratch_ / "group";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(CommandSucceeds({"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--out",
                               folder.string(), "--content", "1=" + fat.string(), "--content",
                               "3=" + fat.string(), "--content", "5=" + fat.string()}));
  std::vector<std::string> disks;
  std::vector<uint64_t> checksums;
  for (int i = 0; i < 3; ++i) {
    const Path image = folder / ("disk" + std::to_string(i) + ".img");
    disks.push_back("--disk-ro");
    disks.push_back(image.string());
    checksums.push_back(FileChecksum(image));
  }
  std::vector<std::string> list_command = disks;
  list_command.push_back("list");
  const std::string list = Launch(list_command).out;
  // The simple, spanned, striped, mirrored and RAID-5 volumes, the first, third and last with FAT,
  // each with its piece on the first disk.
  EXPECT_THAT(list, ContainsRegex("D:  FAT[^\n]*простой[^\n]*секторов 2048\n[^\n]*E:  [^\n]*\n"
                                  "[^\n]*F:  FAT[^\n]*\n[^\n]*G:  [^\n]*\n"
                                  "[^\n]*H:  FAT[^\n]*RAID-5[^\n]*секторов 1024\n"))
      << list;

  ASSERT_TRUE(
      Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='H'/></backup>", disks)));
  EXPECT_TRUE(Succeeded(Check()));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(FileChecksum(folder / ("disk" + std::to_string(i) + ".img")), checksums[i]);
}

TEST_F(DynamicVolumes, KeepRedundantOnesWhenADiskIsMissing) {
  const Path fat = NewBlankDisk(kMiB);
  ASSERT_TRUE(CommandSucceeds({"mkfs.fat", "-F", "12", fat}));
  const Path folder = scratch_ / "group";
  std::filesystem::create_directories(folder);
  // The second disk is not attached: the spanned and the striped volume fail.
  ASSERT_TRUE(
      CommandSucceeds({"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--out",
                       folder.string(), "--missing", "1", "--content", "5=" + fat.string()}));
  const Command disks = {"--disk-ro", (folder / "disk0.img").string(), "--disk-ro",
                         (folder / "disk2.img").string()};
  Command list_command = disks;
  list_command.push_back("list");
  const std::string list = Launch(list_command).out;
  // The simple volume, the mirror and the RAID-5 volume, whose last piece is on the last disk.
  EXPECT_THAT(list,
              ContainsRegex("D:  [^\n]*секторов 2048\n[^\n]*E:  [^\n]*секторов 2048\n"
                            "[^\n]*F:  FAT[^\n]*секторов 1024\n  Свободно: [^\n]*\nДиск 3: [^\n]*\n"
                            "[^\n]*F:  FAT[^\n]*RAID-5[^\n]*секторов 1024\n  Свободно: [^\n]*\n$"))
      << list;
  ASSERT_TRUE(
      Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='F'/></backup>", disks)));
  EXPECT_TRUE(Succeeded(Check()));
}

}  // namespace
}  // namespace support
