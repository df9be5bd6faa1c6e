// What `list` shows is what is there: a GPT partition or a volume of dynamic disks under the disk
// or disks that it lies on, where it lies and what its scheme calls it, never under a stand-in disk
// of one sector; a FAT12 volume by that name; the free room of each table in its place.
#include "sample_machine.h"
#include "support/fat_layout.h"

namespace support {
namespace {

using Listing = SampleMachine;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Nothing of the engine's stand-in for the volumes that have no entry in an MBR.
void ExpectNoStandIn(const std::string& list) {
  EXPECT_THAT(list, Not(HasSubstr("512 байт, секторов 1")));
  EXPECT_THAT(list, Not(HasSubstr("Unused")));
  EXPECT_THAT(list, Not(HasSubstr("начало 0,")));
}

TEST_F(Listing, AGptDiskShowsItsPartitionsWhereTheyLie) {
  const Path disk = NewBlankDisk(64 * kMiB);
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:+16M", "-t", "1:0700", "-n",
                               "2:0:+16M", "-t", "2:0c01", "-n", "3:0:+8M", "-t", "3:8300", "-n",
                               "4:0:0", "-t", "4:ef00", disk}));
  ASSERT_TRUE(
      CommandSucceeds({"mkfs.fat", "-F", "16", "-n", "DATA", "--offset", "2048", disk, "16384"}));
  ASSERT_TRUE(CommandSucceeds({"mkfs.fat", "-F", "12", "--offset", "67584", disk, "8192"}));

  const std::string list = Launch({"--disk-ro", disk, "list"}).out;
  // The table's free room before the first partition is named, the reserved partition is not.
  EXPECT_THAT(list, HasSubstr("Диск 2: 64 Мб, секторов 131072 (только чтение)\n"
                              "  Свободно: 0,983 Мб, начало 34, секторов 2014\n"
                              "  --  D:  FAT16 (DATA), раздел GPT: основной раздел данных, 16 Мб, "
                              "начало 2048, секторов 32768\n"
                              "  --  E:  FAT12, раздел GPT: раздел данных Linux, 8 Мб, "
                              "начало 67584, секторов 16384\n"))
      << list;
  EXPECT_THAT(list, ContainsRegex("  --  F:  Нет, раздел GPT: системный раздел EFI, [^\n]*, "
                                  "начало 83968, секторов 47071\n$"))
      << list;
  ExpectNoStandIn(list);

  // An archive keeps no place for such a volume: it is listed by the number that plan-restore
  // takes, under a disk line that says what it holds.
  ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='E'/></backup>",
                                  {"--disk-ro", disk})));
  const std::string archived = Launch({"list", kArchivePath}).out;
  EXPECT_THAT(archived, HasSubstr("\n  Диск 1: тома разделов GPT и динамических дисков\n"
                                  "    1:1  E:  FAT12, 8 Мб, секторов 16384\n"))
      << archived;
  ExpectNoStandIn(archived);

  // Imaged whole, the disk keeps its partitions in its table: each is shown with the letter that a
  // restore of its files takes, but the reserved one, which holds no volume.
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  ASSERT_TRUE(Succeeded(BackUp(disk)));
  const std::string whole = Launch({"list", kArchivePath}).out;
  EXPECT_THAT(whole,
              HasSubstr("  Диск 1: 64 Мб, секторов 131072\n"
                        "    --  C:  раздел GPT: основной раздел данных, 16 Мб, начало 2048, "
                        "секторов 32768\n"
                        "    --  D:  раздел GPT: раздел данных Linux, 8 Мб, начало 67584, "
                        "секторов 16384\n"
                        "    --  E:  раздел GPT: системный раздел EFI, "))
      << whole;
  const CommandResult restored = RunScript(
      "<restore>" + ArchiveElement() +
      "<files><include>D:\\</include></files><destination>C:\\out</destination></restore>");
  EXPECT_TRUE(Succeeded(restored));
}

// The engine's free room lies on whole cylinders of 16065 sectors, so these partitions are laid
// on them: the free room is then every sector between and after them but the last part-cylinder.
TEST_F(Listing, AnMbrDiskNamesItsFreeRoomBetweenAndAfterItsPartitions) {
  constexpr uint64_t kCylinder = 255 * 63;
  const Path disk =
      NewDisk(128 * kMiB, {{{63, 2 * kCylinder - 63, 0x01}, VolumeType::kFat12, {}},
                           {{4 * kCylinder, kCylinder, 0x01}, VolumeType::kFat12, {}}});
  const uint64_t last_cylinder_end = 128 * kMiB / 512 / kCylinder * kCylinder;
  const std::string list = Launch({"--disk-ro", disk, "list"}).out;
  EXPECT_THAT(list, HasSubstr("(только чтение)\n"
                              "  2:1  D:  FAT12, 15,66 Мб, начало 63, секторов 32067\n"
                              "  Свободно: 15,69 Мб, начало 32130, секторов 32130\n"
                              "  2:2  E:  FAT12, 7,844 Мб, начало 64260, секторов 16065\n"
                              "  Свободно: 86,29 Мб, начало 80325, секторов " +
                              std::to_string(last_cylinder_end - 5 * kCylinder) + "\n"))
      << list;
  // A disk without a table is free room whole; the disk of the archives is full.
  const Path blank = NewBlankDisk(16 * kMiB);
  EXPECT_THAT(Launch({"--disk-ro", blank, "list"}).out,
              ContainsRegex("секторов 32768 \\(только чтение\\)\n  Свободно: [^\n]*, начало 63, "
                            "секторов 32067\n$"));
  EXPECT_EQ(Occurrences(list, "Свободно"), 2) << list;
}

// Each partition as what it is: ext4 by that name, one of no file system that the program knows
// as saved sector by sector, a FAT volume whose table is damaged by the label of its boot sector;
// and a logical table that cannot be read is said once, among the disk's lines, with nothing of it
// on standard error.
TEST_F(Listing, EachPartitionIsShownAsWhatItIs) {
  constexpr PartitionEntry kFat = {71680, 20480, 0x06};
  constexpr uint64_t kLogicalTable = 92160;
  const Path disk = NewDisk(
      80 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt4, {}, {"-L", "FOUR"}},
                  {{43008, 20480, 0xDA}},
                  {kFat, VolumeType::kFat16, {{"a.txt", RandomContent(9, 1)}}, {"-n", "TAG"}},
                  {{kLogicalTable, 40960, 0x05}},
                  {{kLogicalTable + 2048, 20480, 0x06}, VolumeType::kFat16, {}}});
  const FatLayout layout = ReadFatLayout(disk, kFat.start);
  for (uint32_t copy = 0; copy < 2; ++copy) {
    WriteFileRange(disk, layout.Table(copy) * 512, Bytes(512, 0xAB));
  }
  WriteFileRange(disk, layout.Root() * 512, Bytes(128, 'A'));  // the root's entries

  const ScopedEnvironment::Variables bad = {
      {"STELVARIN_BAD_READS",
       std::to_string(kLogicalTable * 512) + ":" + std::to_string(kLogicalTable * 512 + 1)}};
  const CommandResult list = LaunchWatched({"--disk-ro", disk, "list"}, disk, bad).result;
  // The four entries of the damaged root name no cluster of the volume: the backup of files leaves
  // them out, and list says so.
  EXPECT_EQ(list.status, 1) << list.out << list.err;
  EXPECT_EQ(Occurrences(list.out,
                        "Файл или папка будут пропущены: 'D:\\AAAAAAAA.AAA'. Файл "
                        "поврежден.\n"),
            4u)
      << list.out;
  EXPECT_THAT(list.out,
              ContainsRegex("  2:1  [D-Z]:  Ext4 \\(FOUR\\), 20 Мб, начало 2048, секторов 40960 — "
                            "будет сохранён посекторно"))
      << list.out;
  EXPECT_THAT(list.out, HasSubstr("  2:2  --  0xDA (Неизвестно), 10 Мб, начало 43008, секторов "
                                  "20480 — будет сохранён посекторно: файловая система не "
                                  "распознана\n"))
      << list.out;
  EXPECT_THAT(list.out, ContainsRegex("  2:3  [D-Z]:  FAT16 \\(TAG\\), 10 Мб, начало 71680, "
                                      "секторов 20480 — будет сохранён посекторно: файловая "
                                      "система повреждена\n"))
      << list.out;
  EXPECT_EQ(Occurrences(list.out, "прочитать не удалось (сектор 92160)"), 1u) << list.out;
  // The damaged FAT16 volume is counted first, as it is saved sector by sector for its damage; the
  // table that cannot be read last, as nothing is known of what it holds.
  EXPECT_EQ(list.err,
            "На дисках есть тома, которые резервная копия сохранит посекторно, так как их записи "
            "повреждены или не читаются: 1 (см. выше): проверьте эти тома.\n"
            "На томах есть файлы, папки и части папок, которые копия файлов пропустит, так как "
            "их не удалось прочитать: 4 (см. выше): проверьте эти тома.\n"
            "На дисках есть таблицы разделов, которые не удалось прочитать: 1 (см. выше): "
            "разделы из них не показаны, проверьте эти диски.\n");
}

TEST_F(Listing, AFat12VolumeIsCalledSo) {
  const Path disk = NewDisk(16 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {}}});
  EXPECT_THAT(Launch({"--disk-ro", disk, "list"}).out,
              HasSubstr("  2:1  D:  FAT12, 8 Мб, начало 2048, секторов 16384\n"));
}

// A swap area's label is shown as every other volume's, on the machine and in an archive; one
// without a label shows none.
TEST_F(Listing, ASwapAreaShowsItsLabel) {
  const Path disk = NewDisk(24 * kMiB, {{{2048, 16384, 0x82}, VolumeType::kSwap, {}, {"-L", "SWP"}},
                                        {{18432, 16384, 0x82}, VolumeType::kSwap, {}}});
  const std::string list = Launch({"--disk-ro", disk, "list"}).out;
  EXPECT_THAT(list, HasSubstr("  2:1  --  Linux Swap (SWP), 8 Мб, начало 2048, секторов 16384\n"
                              "  2:2  --  Linux Swap, 8 Мб, начало 18432, секторов 16384\n"))
      << list;

  ASSERT_TRUE(Succeeded(BackUp(disk)));
  const std::string archived = Launch({"list", kArchivePath}).out;
  EXPECT_THAT(archived, HasSubstr("Linux Swap (SWP)")) << archived;
}

TEST_F(Listing, ADynamicVolumeIsShownOnEachDiskThatHoldsAPieceOfIt) {
  const Path fat = NewBlankDisk(kMiB);
  ASSERT_TRUE(CommandSucceeds({"mkfs.fat", "-F", "12", fat}));
  const Path folder = scratch_ / "group";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(CommandSucceeds({"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--out",
                               folder.string(), "--content", "1=" + fat.string(), "--content",
                               "3=" + fat.string()}));
  Command command;
  for (int i = 0; i < 3; ++i) {
    command.push_back("--disk-ro");
    command.push_back((folder / ("disk" + std::to_string(i) + ".img")).string());
  }
  command.push_back("list");
  const std::string list = Launch(command).out;
  // The simple volume on the first disk, the spanned one over the first two; the striped one with
  // FAT on the first two as well.
  EXPECT_THAT(list, HasSubstr("  --  D:  FAT12, динамический том, простой, 1 Мб, начало 63, "
                              "секторов 2048\n"))
      << list;
  EXPECT_THAT(list, ContainsRegex("Диск 2: [^\n]*\n(  [^\n]*\n)*  --  E:  [^\n]*динамический "
                                  "том, составной, 1 Мб; на этом диске лежит его часть: "
                                  "начало 2111, секторов 1024\n"))
      << list;
  EXPECT_THAT(list, ContainsRegex("Диск 3: [^\n]*\n(  [^\n]*\n)*  --  E:  [^\n]*динамический "
                                  "том, составной, 1 Мб; на этом диске лежит его часть: "
                                  "начало 63, секторов 1024\n"))
      << list;
  EXPECT_THAT(list, HasSubstr("  --  F:  FAT12, динамический том, чередующийся, 1 Мб; на этом "
                              "диске лежит его часть: начало 3135, секторов 1024\n"))
      << list;
  // The free room of a dynamic disk is what its public region holds past its volumes, up to the
  // database in the last 2048 sectors.
  EXPECT_THAT(list, ContainsRegex("RAID-5, 1 Мб; на этом диске лежит его часть: начало 6207, "
                                  "секторов 1024\n  Свободно: [^\n]*, начало 7231, секторов " +
                                  std::to_string(32768 - 2048 - 7231) + "\nДиск 3: "))
      << list;
  EXPECT_THAT(list, HasSubstr("динамический том, зеркальный"));
  EXPECT_THAT(list, HasSubstr("динамический том, RAID-5"));
  ExpectNoStandIn(list);
}

}  // namespace
}  // namespace support
