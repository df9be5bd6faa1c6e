// A volume written on a whole disk, without a partition table, as a floppy or a stick formatted
// whole: listed as the one volume of its disk and never as free room, its files reached by every
// road, and no partition restored over it.
#include "sample_machine.h"
#include "support/volumes.h"

namespace support {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

constexpr std::string_view kWholeDisk = "том на весь диск, без таблицы разделов";

struct WholeDiskCase {
  const char* name;
  VolumeType type;
  uint64_t size;
  const char* listed_type;
  // A boot sector's bytes where a table's entries lie, that would make no table: an entry that
  // runs past the disk.
  bool stray_entry = false;
  // The record lost where the volume is read through its copy: its bytes, and its name.
  uint64_t lost_at = 0;
  uint64_t lost_bytes = 512;
  const char* lost_record = "загрузочный сектор";
};

void PrintTo(const WholeDiskCase& volume, std::ostream* out) { *out << volume.name; }

class WholeDiskVolumes : public SampleMachine, public testing::WithParamInterface<WholeDiskCase> {
 protected:
  // The disk is the volume itself.
  Path NewWholeDiskVolume(const FileTree& tree) {
    const WholeDiskCase& volume = GetParam();
    const Path disk = NewBlankDisk(volume.size);
    MakeVolume(disk, volume.type, volume.size, tree);
    if (volume.stray_entry) {
      const uint8_t entry[16] = {0x80, 1, 1, 0, 0x06, 0xFE, 0xFF, 0xFF, 63, 0, 0, 0, 0, 0, 0, 0x40};
      WriteFileRange(disk, 0x1BE, entry);
    }
    return disk;
  }

  // A partition's image restored onto `disk` is refused, and the disk stays as it was.
  void ExpectNoPartitionRestoredOnto(const Path& disk) {
    const uint64_t checksum = FileChecksum(disk);
    constexpr PartitionEntry kSmall = {63, 2048, 0x01};
    const Path source = NewDisk(4 * kMiB, {{kSmall, VolumeType::kFat12, SeededTree(9, 2)}});
    ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='D'/></backup>",
                                    {"--disk-ro", source})));
    const CommandResult plan = PlanRestore(disk, {"--from", "1:1", "--to", "2"});
    EXPECT_EQ(plan.status, 1);
    EXPECT_THAT(plan.err,
                HasSubstr("На диске 2 нет таблицы разделов: его целиком занимает один том. "
                          "Раздел на этот диск не восстанавливается"))
        << plan.err;
    EXPECT_EQ(FileChecksum(disk), checksum);
  }

  // Every file of the archive restored into the root of a new FAT32 volume, by the folder of the
  // drive that each came from; the restore ends with `status`.
  FileTree RestoredFiles(int status = 0) {
    constexpr PartitionEntry kTarget = {2048, 400000, 0x0C};
    const Path target = NewDisk(256 * kMiB, {{kTarget, VolumeType::kFat32, {}}});
    const CommandResult restore = RestoreFiles(target);
    EXPECT_EQ(restore.status, status) << restore.err;
    const ScratchDir folder;
    ExtractPartition(target, kTarget, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat32));
    return ExtractTree(folder / "volume", VolumeType::kFat32);
  }
};

FileTree InFolder(const std::string& folder, const FileTree& tree) {
  FileTree placed;
  for (const auto& [name, bytes] : tree) placed[folder + "/" + name] = bytes;
  return placed;
}

TEST_P(WholeDiskVolumes, AreOneVolumeOnEveryRoad) {
  const WholeDiskCase& volume = GetParam();
  const FileTree tree = SeededTree(7, 12, 40 * kKiB);
  const Path disk = NewWholeDiskVolume(tree);
  const uint64_t checksum = FileChecksum(disk);
  const std::string sectors = std::to_string(volume.size / 512);

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(
      list.out,
      ContainsRegex("Диск 2: [^\n]*\n  --  D:  " + std::string(volume.listed_type) + ", " +
                    std::string(kWholeDisk) + ", [^\n]*, начало 0, секторов " + sectors + "\n"))
      << list.out;
  EXPECT_THAT(list.out, Not(HasSubstr("Свободно"))) << list.out;

  // The files of its drive.
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk})));
  EXPECT_EQ(RestoredFiles(), InFolder("Drive(D)", tree));

  // The volume's image alone.
  UseArchiveDisk(VolumeType::kFat32, 256 * kMiB);
  ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='D'/></backup>",
                                  {"--disk-ro", disk})));
  EXPECT_THAT(Launch({"list", kArchivePath}).out,
              HasSubstr("\n  Диск 1: " + std::string(kWholeDisk) +
                        "\n    1:1  D:  " + volume.listed_type + ", "));
  EXPECT_EQ(RestoredFiles(), InFolder("Drive(D)", tree));

  // The disk's image, and the files out of it.
  UseArchiveDisk(VolumeType::kFat32, 256 * kMiB);
  ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source disk='2'/></backup>",
                                  {"--disk-ro", disk})));
  EXPECT_TRUE(Succeeded(Check()));
  const CommandResult of_image = Launch({"list", kArchivePath});
  EXPECT_THAT(of_image.out, ContainsRegex("\n    --  C:  " + std::string(kWholeDisk) +
                                          ", [^\n]*, начало 0, секторов " + sectors + "\n"))
      << of_image.out;
  EXPECT_EQ(RestoredFiles(), InFolder("Drive(C)", tree));

  // Whole onto a blank disk of its size: the volume comes back as it was.
  const Path whole = NewBlankDisk(volume.size);
  ASSERT_TRUE(Succeeded(Restore(whole)));
  EXPECT_TRUE(VolumeIsClean(whole, volume.type));
  EXPECT_EQ(ExtractTree(whole, volume.type), tree);
  EXPECT_EQ(FileChecksum(whole), checksum);
  EXPECT_EQ(FileChecksum(disk), checksum);
}

// A partition's image has no place on such a disk: its free room would be the volume's files.
TEST_P(WholeDiskVolumes, TakeNoPartitionOverThem) {
  const FileTree tree = SeededTree(8, 4, 8 * kKiB);
  const Path disk = NewWholeDiskVolume(tree);
  ExpectNoPartitionRestoredOnto(disk);
  EXPECT_TRUE(VolumeIsClean(disk, GetParam().type));
  EXPECT_EQ(ExtractTree(disk, GetParam().type), tree);
}

// The disk's image goes back whole onto a disk no smaller, also of another geometry: the volume at
// its start as it was, the sectors behind it as the target had them, and nothing left of the
// target's own GPT; the checkers find it whole. Onto a smaller disk it is refused, and the disk
// stays as it was. The volume's image alone, as the window makes it, goes back so too.
TEST_P(WholeDiskVolumes, GoBackWholeOntoADiskNoSmaller) {
  const WholeDiskCase& volume = GetParam();
  const FileTree tree = SeededTree(10, 6, 16 * kKiB);
  const Path disk = NewWholeDiskVolume(tree);
  constexpr std::string_view kDiskImage = "<source disk='2'/>";
  for (const std::string_view source : {kDiskImage, std::string_view("<source letter='D'/>")}) {
    SCOPED_TRACE(source);
    UseArchiveDisk(VolumeType::kFat32, 256 * kMiB);
    ASSERT_TRUE(Succeeded(RunScript(
        "<backup>" + ArchiveElement() + std::string(source) + "</backup>", {"--disk-ro", disk})));

    // Onto a blank disk of its size: the disk as it was. From the volume's image an ext2 gets
    // the copies of its superblock written afresh from the primary one, as a partition does.
    const Path same = NewBlankDisk(volume.size);
    ASSERT_TRUE(Succeeded(Restore(same)));
    EXPECT_TRUE(VolumeIsClean(same, volume.type));
    if (volume.type != VolumeType::kExt2 || source == kDiskImage) {
      EXPECT_EQ(FileChecksum(same), FileChecksum(disk));
    }

    const uint64_t larger = volume.size * 2 + 16 * kMiB;
    const Path target = NewBlankDisk(larger);
    ASSERT_TRUE(CommandSucceeds({"sgdisk", "-o", "-n", "1:2048:0", "-t", "1:0700", target}));
    const Bytes behind(512, 0x5A);
    const uint64_t behind_at = volume.size + 4 * kMiB;
    WriteFileRange(target, behind_at, behind);
    const CommandResult restore = Restore(target);
    ASSERT_TRUE(Succeeded(restore)) << restore.err;
    EXPECT_TRUE(VolumeIsClean(target, volume.type));
    EXPECT_EQ(ExtractTree(target, volume.type), tree);
    EXPECT_EQ(ReadFileRange(target, 0, 512), ReadFileRange(disk, 0, 512));
    EXPECT_EQ(ReadFileRange(target, behind_at, 512), behind);
    // Where the GPT kept its alternate header, NTFS keeps the copy of its boot sector, as on a
    // volume that fills its disk.
    EXPECT_EQ(ReadFileRange(target, larger - 512, 512),
              volume.type == VolumeType::kNtfs ? ReadFileRange(disk, 0, 512) : Bytes(512, 0));
    // The volume of its own size, the sectors behind it no part of it.
    const CommandResult list = Launch({"--disk-ro", target, "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out,
                ContainsRegex("Диск 2: [^\n]*\n  --  D:  " + std::string(volume.listed_type) +
                              ", " + std::string(kWholeDisk) + ", [^\n]*, начало 0, секторов " +
                              std::to_string(volume.size / 512) + "\n"))
        << list.out;
    EXPECT_THAT(list.out, Not(HasSubstr("Свободно"))) << list.out;

    const Path smaller = NewBlankDisk(volume.size - 1 * kMiB);
    const uint64_t checksum = FileChecksum(smaller);
    const CommandResult refused = PlanRestore(smaller, {"--from", "1", "--to", "2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(
        refused.err,
        HasSubstr("Этот диск можно восстановить только целиком, на диск не меньшего размера."))
        << refused.err;
    EXPECT_EQ(FileChecksum(smaller), checksum);

    // The image of that larger disk names the volume so too.
    UseArchiveDisk(VolumeType::kFat32, 256 * kMiB);
    ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source disk='2'/></backup>",
                                    {"--disk-ro", target})));
    const CommandResult of_image = Launch({"list", kArchivePath});
    EXPECT_THAT(of_image.out, ContainsRegex("\n    --  C:  " + std::string(kWholeDisk) +
                                            ", [^\n]*, начало 0, секторов " +
                                            std::to_string(volume.size / 512) + "\n"))
        << of_image.out;
    // It holds nothing of what lay behind the volume: restored onto a disk of that size, the
    // sectors there stay as that disk had them.
    const Path again = NewBlankDisk(larger);
    const Bytes other(512, 0xA5);
    WriteFileRange(again, behind_at, other);
    ASSERT_TRUE(Succeeded(Restore(again)));
    EXPECT_EQ(ReadFileRange(again, behind_at, 512), other);
    EXPECT_EQ(ExtractTree(again, volume.type), tree);
  }
}

// The volume's image alone, restored onto a blank disk as a partition, lands as an ordinary
// partition's image of that volume does: a primary partition at the first track, of the same size
// and type, where it was a logical one behind a track left empty, and smaller.
TEST_P(WholeDiskVolumes, GoBackAloneAsAPrimaryPartitionOntoABlankDisk) {
  const WholeDiskCase& volume = GetParam();
  const FileTree tree = SeededTree(11, 5, 12 * kKiB);
  const uint64_t blank = volume.size + 8 * kMiB;
  const auto restored_table = [&](const Path& source) {
    UseArchiveDisk(VolumeType::kFat32, 256 * kMiB);
    EXPECT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='D'/></backup>",
                                    {"--disk-ro", source})));
    const Path target = NewBlankDisk(blank);
    const CommandResult restore = Restore(target, {"--from", "1:1", "--to", "2"});
    EXPECT_TRUE(Succeeded(restore)) << restore.err;
    return std::pair{target, ReadPartitionTable(target)};
  };

  // The types that the restore gives a volume that had none, by its file system and size.
  const std::map<VolumeType, uint8_t> kTypes = {{VolumeType::kFat12, 0x01},
                                                {VolumeType::kFat16, 0x06},
                                                {VolumeType::kFat32, 0x0B},
                                                {VolumeType::kNtfs, 0x07},
                                                {VolumeType::kExt2, 0x83}};
  const PartitionEntry entry = {63, volume.size / 512, kTypes.at(volume.type)};
  const auto [ordinary, expected] =
      restored_table(NewDisk(blank, {{entry, volume.type, SeededTree(12, 2)}}));
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(expected[0].start, entry.start);

  const auto [target, table] = restored_table(NewWholeDiskVolume(tree));
  EXPECT_EQ(table, expected);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_TRUE(PartitionHolds(target, table[0], volume.type, tree));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, WholeDiskVolumes,
    testing::Values(WholeDiskCase{"Fat12Floppy", VolumeType::kFat12, 1474560, "FAT12"},
                    WholeDiskCase{"Fat16", VolumeType::kFat16, 32 * kMiB, "FAT16"},
                    WholeDiskCase{"Fat16WithAStrayEntry", VolumeType::kFat16, 32 * kMiB, "FAT16",
                                  true},
                    WholeDiskCase{"Fat32", VolumeType::kFat32, 100 * kMiB, "FAT32"},
                    WholeDiskCase{"Ntfs", VolumeType::kNtfs, 16 * kMiB, "NTFS"},
                    WholeDiskCase{"Ext2", VolumeType::kExt2, 16 * kMiB, "Ext2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Its boot sector lost, such a volume is still told by the copy that FAT32 keeps in sector 6, or
// NTFS in the disk's last sector, and ext2 without its primary superblock by the superblock's copy
// in group 1: it is read through that copy, which every road names, and its disk is no free room.
class WholeDiskVolumesWithoutBootSector : public WholeDiskVolumes {};

TEST_P(WholeDiskVolumesWithoutBootSector, AreReadThroughTheCopy) {
  const FileTree tree = SeededTree(11, 6, 20 * kKiB);
  const Path disk = NewWholeDiskVolume(tree);
  const WholeDiskCase& volume = GetParam();
  WriteFileRange(disk, volume.lost_at, Bytes(volume.lost_bytes, 0));
  const std::string lost = std::string("'D:\\[") + volume.lost_record + "]'";

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, ContainsRegex("\n  --  D:  [^\n]*" + std::string(kWholeDisk) +
                                      "[^\n]*\n    Том будет прочитан по копии потерянной записи: "
                                      "'D:\\\\\\[" +
                                      volume.lost_record + "\\]'"))
      << list.out;
  EXPECT_THAT(list.out, Not(HasSubstr("Свободно"))) << list.out;

  const CommandResult files =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr(lost)) << files.err;
  // The restores name the copy that the files were read through.
  EXPECT_EQ(RestoredFiles(1), InFolder("Drive(D)", tree));

  // The disk's image keeps every sector, the lost one too, and names it as the volume's does.
  UseArchiveDisk(VolumeType::kFat32, 256 * kMiB);
  const CommandResult image =
      RunScript("<backup>" + ArchiveElement() + "<source disk='2'/></backup>", {"--disk-ro", disk});
  EXPECT_EQ(image.status, 1) << image.err;
  EXPECT_THAT(image.err, ContainsRegex("Раздел D: сохранён посекторно таким, как прочитан: [^\n]*" +
                                       std::string(volume.lost_record)))
      << image.err;
  EXPECT_EQ(RestoredFiles(1), InFolder("Drive(C)", tree));

  // That image whole onto a larger disk: still the volume, read through the copy, of the size
  // that the copy says, never free room that a partition could be put in over its files.
  const uint64_t larger_size = GetParam().size * 2;
  const uint64_t behind_at = GetParam().size + 4 * kMiB;
  const Path larger = NewBlankDisk(larger_size);
  WriteFileRange(larger, behind_at, Bytes(512, 0x5A));
  ASSERT_TRUE(Succeeded(Restore(larger)));
  const std::string sectors = std::to_string(volume.size / 512);
  const CommandResult restored = Launch({"--disk-ro", larger, "list"});
  EXPECT_EQ(restored.status, 1) << restored.err;
  EXPECT_THAT(restored.out, ContainsRegex("\n  --  D:  [^\n]*" + std::string(kWholeDisk) +
                                          "[^\n]*, начало 0, секторов " + sectors +
                                          "\n    Том будет прочитан по копии потерянной записи"))
      << restored.out;
  EXPECT_THAT(restored.out, Not(HasSubstr("Свободно"))) << restored.out;

  // The image of that larger disk keeps only the volume's sectors, and names the lost record.
  UseArchiveDisk(VolumeType::kFat32, 256 * kMiB);
  const CommandResult of_larger = RunScript(
      "<backup>" + ArchiveElement() + "<source disk='2'/></backup>", {"--disk-ro", larger});
  EXPECT_EQ(of_larger.status, 1) << of_larger.err;
  EXPECT_THAT(of_larger.err, HasSubstr(volume.lost_record)) << of_larger.err;
  EXPECT_THAT(Launch({"list", kArchivePath}).out,
              ContainsRegex("\n    --  C:  " + std::string(kWholeDisk) +
                            ", [^\n]*, начало 0, секторов " + sectors + "\n"));
  // Restored onto a disk larger still, it is that volume again, the copy that tells it in place.
  const Path again = NewBlankDisk(larger_size + 8 * kMiB);
  const Bytes other(512, 0xA5);
  WriteFileRange(again, behind_at, other);
  ASSERT_TRUE(Succeeded(Restore(again)));
  EXPECT_EQ(ReadFileRange(again, behind_at, 512), other);
  EXPECT_EQ(ReadFileRange(again, 512, volume.size - 512),
            ReadFileRange(disk, 512, volume.size - 512));
  const CommandResult listed_again = Launch({"--disk-ro", again, "list"});
  EXPECT_THAT(listed_again.out, ContainsRegex("\n  --  D:  [^\n]*" + std::string(kWholeDisk) +
                                              "[^\n]*, начало 0, секторов " + sectors + "\n"))
      << listed_again.out;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  EXPECT_EQ(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", larger})
          .status,
      1);
  EXPECT_EQ(RestoredFiles(1), InFolder("Drive(D)", tree));
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, WholeDiskVolumesWithoutBootSector,
    testing::Values(WholeDiskCase{"Fat32", VolumeType::kFat32, 100 * kMiB, "FAT32"},
                    WholeDiskCase{"Ntfs", VolumeType::kNtfs, 16 * kMiB, "NTFS"},
                    WholeDiskCase{"Ext2", VolumeType::kExt2, 16 * kMiB, "Ext2", false, 1024, 1024,
                                  "основной суперблок"}),
    [](const auto& info) { return std::string(info.param.name); });

// Such a volume cut short, as its image written onto a smaller stick, is still the disk's volume,
// as its checkers find it: named as longer than its disk and kept sector by sector, as such a
// partition is, and never free room that a partition could be put in over its files.
class WholeDiskVolumesCutShort : public WholeDiskVolumes {};

TEST_P(WholeDiskVolumesCutShort, AreNoFreeRoom) {
  const Path disk = NewWholeDiskVolume(SeededTree(13, 4, 8 * kKiB));
  const uint64_t cut = GetParam().size * 3 / 4;
  std::filesystem::resize_file(disk, cut);

  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, ContainsRegex("\n  --  D:  " + std::string(GetParam().listed_type) + ", " +
                                      std::string(kWholeDisk) + ", [^\n]*, начало 0, секторов " +
                                      std::to_string(cut / 512) + " — будет сохранён посекторно"))
      << list.out;
  EXPECT_THAT(list.out, Not(HasSubstr("Свободно"))) << list.out;

  ExpectNoPartitionRestoredOnto(disk);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, WholeDiskVolumesCutShort,
    testing::Values(WholeDiskCase{"Fat16", VolumeType::kFat16, 64 * kMiB, "FAT16"},
                    WholeDiskCase{"Fat32", VolumeType::kFat32, 64 * kMiB, "FAT32"},
                    WholeDiskCase{"Ntfs", VolumeType::kNtfs, 64 * kMiB, "NTFS"},
                    WholeDiskCase{"Ext2", VolumeType::kExt2, 64 * kMiB, "Ext2"}),
    [](const auto& info) { return std::string(info.param.name); });

// FAT12 and FAT16 keep no copy of their boot sector: lost, it leaves a volume that nothing can
// read, but its first table in sector 1 tells that one was there, so its disk is still no free
// room and takes no partition over it, and the lost boot sector is named as damage; a blank disk
// stays blank.
class WholeDiskFatWithoutBootSector : public WholeDiskVolumes {};

TEST_P(WholeDiskFatWithoutBootSector, IsNoFreeRoom) {
  const FileTree tree = SeededTree(12, 4, 8 * kKiB);
  const Path disk = NewWholeDiskVolume(tree);
  WriteFileRange(disk, 0, Bytes(512, 0));

  // Named as damage that a backup keeps sector by sector, as a damaged partition is.
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_THAT(list.out, ContainsRegex("\n  --  D:  Нет, " + std::string(kWholeDisk) +
                                      "[^\n]* — будет сохранён посекторно: загрузочный сектор "
                                      "тома \\(сектор 0\\) потерян, а FAT12 и FAT16 не хранят "
                                      "его копии\n"))
      << list.out;
  EXPECT_THAT(list.err, HasSubstr("сохранит посекторно, так как их записи повреждены или не "
                                  "читаются: 1"))
      << list.err;
  EXPECT_THAT(list.out, Not(HasSubstr("Свободно"))) << list.out;

  ExpectNoPartitionRestoredOnto(disk);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, WholeDiskFatWithoutBootSector,
    testing::Values(WholeDiskCase{"Fat12Floppy", VolumeType::kFat12, 1474560, "FAT12"},
                    WholeDiskCase{"Fat16", VolumeType::kFat16, 32 * kMiB, "FAT16"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file system that nothing here reads, written on a whole disk, is no free room either: exFAT
// and XFS are told by their signatures in sector 0 and a size that fits the disk.
TEST_F(SampleMachine, AWholeDiskOfAnUnreadFileSystemIsNoFreeRoom) {
  constexpr uint64_t kSize = 16 * kMiB;
  constexpr uint64_t kSectors = kSize / 512;
  Bytes exfat(512, 0);
  const std::string name =
      "\xEB\x76\x90"
      "EXFAT   ";
  std::copy(name.begin(), name.end(), exfat.begin());
  for (int byte = 0; byte < 8; ++byte) exfat[72 + byte] = uint8_t(kSectors >> (8 * byte));
  exfat[108] = 9;
  exfat[510] = 0x55;
  exfat[511] = 0xAA;
  Bytes xfs(512, 0);
  const std::string magic = "XFSB";
  std::copy(magic.begin(), magic.end(), xfs.begin());
  xfs[6] = 0x10;                           // 4096-byte blocks.
  xfs[14] = uint8_t((kSize / 4096) >> 8);  // As many as fill the disk.
  for (const auto& [label, sector] : {std::pair{"exFAT", exfat}, std::pair{"XFS", xfs}}) {
    SCOPED_TRACE(label);
    const Path disk = NewBlankDisk(kSize);
    WriteFileRange(disk, 0, sector);
    // Sound, as such a partition is: only not read here.
    const CommandResult list = Launch({"--disk-ro", disk, "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr(std::string(kWholeDisk) + ", 16 Мб, начало 0, секторов " +
                                    std::to_string(kSectors) +
                                    " — будет сохранён посекторно: файловая система не "
                                    "распознана\n"))
        << list.out;
    EXPECT_THAT(list.out, Not(HasSubstr("Свободно"))) << list.out;
  }
  // The same disk blank, and one whose sector 0 has the name alone, are free room.
  Bytes named(512, 0);
  std::copy(name.begin(), name.end(), named.begin());
  named[13] = 1;
  for (const Bytes& sector : {Bytes(512, 0), named}) {
    const Path disk = NewBlankDisk(kSize);
    WriteFileRange(disk, 0, sector);
    const CommandResult list = Launch({"--disk-ro", disk, "list"});
    EXPECT_THAT(list.out, HasSubstr("Свободно")) << list.out;
  }
}

// An MBR whose code begins as a FAT boot sector does, with a sound table behind it, stays a table:
// its partition and its free room are listed as they are.
TEST_F(SampleMachine, AnMbrWhoseCodeLooksLikeABootSectorKeepsItsTable) {
  constexpr PartitionEntry kPartition = {2048, 20480, 0x06};
  const Path disk = NewDisk(32 * kMiB, {{kPartition, VolumeType::kFat16, SeededTree(10, 3)}});
  {
    const ScratchDir folder;
    MakeVolume(folder / "boot", VolumeType::kFat16, 16 * kMiB);
    WriteFileRange(disk, 0, ReadFileRange(folder / "boot", 0, 0x1B8));
  }
  const CommandResult list = Launch({"--disk-ro", disk, "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, ContainsRegex("\n  2:1  D:  FAT16, [^\n]*, начало 2048, секторов 20480\n"))
      << list.out;
  EXPECT_THAT(list.out, HasSubstr("Свободно: ")) << list.out;
  EXPECT_THAT(list.out, Not(HasSubstr(std::string(kWholeDisk)))) << list.out;
}

// A disk formatted whole and then partitioned: the partitioning tool writes only the table's
// bytes, and the old boot sector stays around them. The table is what the disk holds now: its
// partition is listed, and the old volume is not, which would be written through over it. So too
// in the disk's image, which goes back whole as the disk was.
TEST_F(SampleMachine, ADiskFormattedWholeAndThenPartitionedKeepsItsTable) {
  constexpr uint64_t kSize = 64 * kMiB;
  constexpr PartitionEntry kPartition = {2048, 40960, 0x06};
  Bytes xfs(512, 0);
  const std::string magic = "XFSB";
  std::copy(magic.begin(), magic.end(), xfs.begin());
  xfs[6] = 0x10;                           // 4096-byte blocks.
  xfs[14] = uint8_t((kSize / 4096) >> 8);  // As many as fill the disk.
  for (const auto& [label, type] : {std::pair{"FAT32", std::optional(VolumeType::kFat32)},
                                    std::pair{"NTFS", std::optional(VolumeType::kNtfs)},
                                    std::pair{"XFS", std::optional<VolumeType>()}}) {
    // Also where another entry is unsound (its status byte), as a flipped bit leaves it, and where
    // the partition's own status byte is flipped too.
    for (const int unsound : {0, 1, 2}) {
      SCOPED_TRACE(std::string(label) + (unsound == 1   ? " beside an unsound entry"
                                         : unsound == 2 ? " with every status byte flipped"
                                                        : ""));
      const Path disk = NewDisk(kSize, {{kPartition, VolumeType::kFat16, SeededTree(11, 3)}});
      Bytes old = xfs;
      if (type) {
        const ScratchDir folder;
        MakeVolume(folder / "old", *type, kSize);
        old = ReadFileRange(folder / "old", 0, 0x1BE);
      }
      old.resize(0x1BE);
      WriteFileRange(disk, 0, old);
      if (unsound) {
        const uint8_t entry[16] = {0x01, 0, 0, 0, 0x06, 0, 0, 0, 0, 0xA8, 0, 0, 0, 0x20, 0, 0};
        WriteFileRange(disk, 0x1CE, entry);
      }
      if (unsound == 2) WriteFileRange(disk, 0x1BE, Bytes{0xC4});
      const CommandResult list = Launch({"--disk-ro", disk, "list"});
      EXPECT_THAT(list.out,
                  ContainsRegex("\n  2:1  D:  FAT16, [^\n]*, начало 2048, секторов 40960\n"))
          << list.out;
      EXPECT_THAT(list.out, Not(HasSubstr(std::string(kWholeDisk)))) << list.out;
      if (!unsound) {
        EXPECT_EQ(list.status, 0) << list.err;
      }

      UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
      ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source disk='2'/></backup>",
                                      {"--disk-ro", disk})));
      const CommandResult of_image = Launch({"list", kArchivePath});
      EXPECT_THAT(of_image.out,
                  ContainsRegex("\n    1:1  D:  FAT16, [^\n]*, начало 2048, секторов 40960\n"))
          << of_image.out;
      EXPECT_THAT(of_image.out, Not(HasSubstr(std::string(kWholeDisk)))) << of_image.out;
      const Path whole = NewBlankDisk(kSize);
      const CommandResult restore = Restore(whole);
      ASSERT_TRUE(Succeeded(restore)) << restore.err;
      EXPECT_EQ(FileChecksum(whole), FileChecksum(disk));
    }
  }
}

}  // namespace
}  // namespace support
