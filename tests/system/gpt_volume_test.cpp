// The partitions of a GPT disk are volumes of their own: listed with letters, backed up and checked
// like any partition, while the disk is left as it was.
#include "sample_machine.h"

namespace support {
namespace {

using GptVolumes = SampleMachine;
using testing::ContainsRegex;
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

}  // namespace
}  // namespace support
