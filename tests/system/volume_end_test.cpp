// Volumes whose own records reach past their end: a FAT volume whose boot sector says that it is
// larger than its partition, and an NTFS file whose data run lies past the volume.
#include <cstring>

#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr PartitionEntry kPartition = {2048, 40960, 0x06};
constexpr uint32_t kCutSectors = 30000;

class VolumeEnd : public SampleMachine {
 protected:
  const FileTree kept_{{"alpha.txt", RandomContent(700, 1)},
                       {"noise.bin", RandomContent(3 * kMiB, 2)}};
  const FileTree tree_ = [this] {
    FileTree tree = kept_;
    tree.emplace("tail.bin", RandomContent(12 * kMiB, 3));
    return tree;
  }();

  // Restores every file of the last point onto a blank FAT16 volume, which must then hold
  // `expected`.
  CommandResult RestoreFiles(const FileTree& expected) {
    const Path target = NewDisk(24 * kMiB, {{kPartition, VolumeType::kFat16, {}}});
    const CommandResult result =
        RunScript("<restore>" + ArchiveElement() +
                      "<files><include/></files><destination>D:\\</destination></restore>",
                  {"--disk", target});
    EXPECT_TRUE(PartitionHolds(target, kPartition, VolumeType::kFat16, expected));
    return result;
  }

  // A disk whose one partition holds `tree_` in a volume of `type`, cut by the partition table to
  // kCutSectors.
  Path CutDisk(const PartitionEntry& partition, VolumeType type) {
    const Path disk = NewDisk(24 * kMiB, {{partition, type, tree_}});
    Bytes size(4);
    std::memcpy(size.data(), &kCutSectors, 4);
    WriteFileRange(disk, 446 + 12, size);
    return disk;
  }
  CommandResult BackUpFiles(const Path& disk) {
    return RunScript(
        "<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
        {"--disk-ro", disk});
  }
  // List and the image backup both give the `sectors` that the boot sector says as the reason to
  // save the volume sector by sector, and the archive then checks.
  void ExpectSavedSectorBySector(const Path& disk, const std::string& sectors) {
    const std::string list = Launch({"--disk-ro", disk, "list"}).out;
    EXPECT_THAT(list, HasSubstr(" — будет сохранён посекторно: файловая система по загрузочному "
                                "сектору занимает " +
                                sectors + " секторов, а ее раздел — 30000\n"))
        << list;
    EXPECT_THAT(list, testing::Not(HasSubstr("повреждена"))) << list;

    const CommandResult image = BackUp(disk);
    ASSERT_TRUE(Succeeded(image)) << image.err;
    EXPECT_THAT(image.err, HasSubstr("Ошибка проверки на разделе: \"D:\". Код ошибки: Файловая "
                                     "система по загрузочному сектору занимает " +
                                     sectors +
                                     " секторов, а ее раздел — 30000 (0x70006)\nРаздел D: будет "
                                     "сохранён посекторно; при восстановлении его размер нельзя "
                                     "будет изменить.\n"));
    EXPECT_TRUE(Succeeded(Check()));
  }
};

// The files that lie inside the partition come back, and the one past its end is named with the
// sizes, by the file backup and by the restore of files out of the volume's image alike; list
// and the image backup name both sizes as the reason for saving it sector by sector.
TEST_F(VolumeEnd, AFatVolumeLargerThanItsPartitionKeepsWhatLiesInside) {
  const Path disk = CutDisk(kPartition, VolumeType::kFat16);
  const std::string named =
      "'D:\\tail.bin'.\nДанные файла лежат за концом раздела: файловая система занимает 40950 "
      "секторов, а ее раздел — 30000. (0x4000D)\n";
  FileTree expected;
  for (const auto& [name, content] : kept_) expected.emplace("Drive(D)/" + name, content);

  const CommandResult files = BackUpFiles(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: " + named));
  EXPECT_THAT(files.err, HasSubstr("пропущено файлов и папок: 1."));
  // The archive lacks the file, and its restore says so.
  const CommandResult from_files = RestoreFiles(expected);
  EXPECT_EQ(from_files.status, 1) << from_files.err;
  EXPECT_THAT(from_files.err,
              HasSubstr("\n  Не удалось восстановить файл или папку: 'D:\\tail.bin'. "
                        "Данные файла лежат за концом раздела"))
      << from_files.err;

  ASSERT_NO_FATAL_FAILURE(ExpectSavedSectorBySector(disk, "40950"));
  const CommandResult from_image = RestoreFiles(expected);
  EXPECT_EQ(from_image.status, 1) << from_image.err;
  EXPECT_THAT(from_image.err,
              HasSubstr("Не удалось восстановить файл или папку: 'D:\\Drive(D)\\tail.bin'.\n"
                        "Данные файла лежат за концом раздела"))
      << from_image.err;
}

// The same of an NTFS volume.
TEST_F(VolumeEnd, AnNtfsVolumeLargerThanItsPartitionKeepsWhatLiesInside) {
  constexpr PartitionEntry kNtfs = {2048, 40960, 0x07};
  const Path disk = CutDisk(kNtfs, VolumeType::kNtfs);
  // The volume keeps its small file in its MFT, and places the data of the others past 30000.
  const FileTree expected{{"Drive(D)/alpha.txt", tree_.at("alpha.txt")}};

  const CommandResult files = BackUpFiles(disk);
  EXPECT_EQ(files.status, 1) << files.err;
  for (const std::string name : {"noise.bin", "tail.bin"}) {
    EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: 'D:\\" + name +
                                     "'.\nДанные файла лежат за концом раздела: файловая система "
                                     "занимает 40959 секторов, а ее раздел — 30000. (0x4000D)\n"));
  }
  EXPECT_THAT(files.err, HasSubstr("пропущено файлов и папок: 2."));
  const CommandResult from_files = RestoreFiles(expected);
  EXPECT_EQ(from_files.status, 1) << from_files.err;
  EXPECT_THAT(from_files.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: 2.\n"))
      << from_files.err;

  ExpectSavedSectorBySector(disk, "40959");
}

// The first data run of the NTFS file `name` is moved to a cluster past the volume's end.
void MoveRunPastTheEnd(const Path& disk, const PartitionEntry& partition, const std::string& name) {
  ASSERT_TRUE(CommandSucceeds(
      {"python3", "-c",
       "import struct, sys\n"
       "path, start = sys.argv[1], int(sys.argv[2]) * 512\n"
       "f = open(path, 'r+b')\n"
       "f.seek(start); boot = f.read(512)\n"
       "bps = struct.unpack_from('<H', boot, 11)[0]; spc = boot[13]\n"
       "total = struct.unpack_from('<Q', boot, 40)[0]; mft = struct.unpack_from('<Q', boot, "
       "48)[0]\n"
       "cluster = bps * spc; clusters = total // spc\n"
       "for number in range(256):\n"
       "    at = start + mft * cluster + number * 1024\n"
       "    f.seek(at); record = bytearray(f.read(1024))\n"
       "    if record[:4] != b'FILE': continue\n"
       "    offset = struct.unpack_from('<H', record, 20)[0]; name = None; data = None\n"
       "    while offset + 8 < 1024:\n"
       "        kind, length = struct.unpack_from('<II', record, offset)\n"
       "        if kind == 0xFFFFFFFF or length == 0: break\n"
       "        if kind == 0x30:\n"
       "            value = offset + struct.unpack_from('<H', record, offset + 20)[0]\n"
       "            name = record[value + 66: value + 66 + 2 * record[value + "
       "64]].decode('utf-16-le')\n"
       "        if kind == 0x80 and record[offset + 8]: data = offset\n"
       "        offset += length\n"
       "    if name != sys.argv[3] or data is None: continue\n"
       "    pairs = data + struct.unpack_from('<H', record, data + 32)[0]\n"
       "    lw, dw = record[pairs] & 15, record[pairs] >> 4\n"
       "    record[pairs + 1 + lw: pairs + 1 + lw + dw] = (clusters + 16).to_bytes(dw, 'little', "
       "signed=True)\n"
       "    f.seek(at); f.write(record)\n"
       "    print(clusters + 16); sys.exit(0)\n"
       "sys.exit(1)\n",
       disk, std::to_string(partition.start), name}));
}

// The file backup keeps the file with zeros for the run and names both; the image backup names
// the run, saves the volume sector by sector, and its archive checks.
TEST_F(VolumeEnd, AnNtfsRunPastTheVolumeIsNamedAsSuch) {
  constexpr PartitionEntry kNtfs = {2048, 40960, 0x07};
  const Path disk = NewDisk(24 * kMiB, {{kNtfs, VolumeType::kNtfs, kept_}});
  MoveRunPastTheEnd(disk, kNtfs, "noise.bin");
  const CommandResult files =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("'D:\\[нули в noise.bin]'. Список отрезков данных файла "
                                   "noise.bin называет кластеры за концом тома: байты 0\u2013"));
  EXPECT_THAT(files.err, HasSubstr("файлов и папок, сохраненных с повреждениями: 1"));

  // Saved sector by sector as damage is, which ends the run with 1.
  const CommandResult image = BackUp(disk);
  ASSERT_EQ(image.status, 1) << image.err;
  // Named with the file, as the backup of files names it.
  EXPECT_THAT(image.err, HasSubstr("Ошибка проверки на разделе: \"D:\". Код ошибки: Отрезок "
                                   "данных файла лежит за концом тома: файл '\\noise.bin' "
                                   "(запись MFT 65) (0x70026)"));
  EXPECT_TRUE(Succeeded(Check()));
}

}  // namespace
}  // namespace support
