// The image's reading of a damaged FAT or ext2 volume names the folder or file in which it found
// the damage, where its line said only "Папка повреждена" or "Неверный список блоков", or named an
// ext2 file by its inode alone.
#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;

constexpr PartitionEntry kFat = {2048, 40960, 0x06};
constexpr PartitionEntry kExt = {2048, 20480, 0x83};
constexpr size_t kSector = 512;

class DamagedScan : public SampleMachine {};

TEST_F(DamagedScan, FatNamesTheFolder) {
  const Path disk = NewDisk(
      24 * kMiB,
      {{kFat,
        VolumeType::kFat16,
        {{"docs/sub/x.txt", RandomContent(300, 1)}, {"docs/y.txt", RandomContent(400, 2)}}}});
  // The first sector of sub's one cluster, which holds its "." and all its entries, is written over
  // with bytes that no writer writes as entries: the folder is lost, not one that lost its dots
  // alone.
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(disk, kFat, volume);
  Bytes bytes = ReadFile(volume);
  uint64_t last_dot = 0;
  for (uint64_t at = 0; at + kSector <= bytes.size(); at += kSector) {
    if (std::string(bytes.begin() + at, bytes.begin() + at + 11) == ".          ") last_dot = at;
  }
  ASSERT_NE(last_dot, 0u);
  std::fill_n(bytes.begin() + last_dot, kSector, 'X');
  WriteFileRange(volume, 0, bytes);
  ReplacePartition(disk, kFat, volume);

  const CommandResult image = BackUp(disk);
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: Папка повреждена: папка '\\DOCS\\SUB' (0x7000E)"))
      << image.err;
}

struct Ext2Damage {
  const char* edit;  // debugfs commands
  const char* named;
  VolumeType type = VolumeType::kExt2;
};

class DamagedExt2Scan : public SampleMachine, public testing::WithParamInterface<Ext2Damage> {};

// By its path from the root and its inode: a file's map, a folder's inode, an entry of a folder's
// block, a link count that the folders' names do not reach and a list of orphans that loops; and
// a journal that cannot be read as such.
TEST_P(DamagedExt2Scan, NamesTheFileOrFolderByItsPathAndInode) {
  const Path disk = NewDisk(24 * kMiB, {{kExt,
                                         GetParam().type,
                                         {{"e1", RandomContent(7000, 3)},
                                          {"docs/sub/x.txt", RandomContent(300, 1)},
                                          {"docs/y.txt", RandomContent(400, 2)}},
                                         {"-I", "128"}}});
  EditExtPartition(disk, kExt, GetParam().edit);

  const CommandResult image = BackUp(disk);
  EXPECT_THAT(image.err, HasSubstr(std::string("Код ошибки: ") + GetParam().named)) << image.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedExt2Scan,
    testing::Values(
        Ext2Damage{"sif /e1 block[0] 9999999", "Неверный список блоков: файл '\\e1' (i-node "},
        // A size that hides the folder's only block.
        Ext2Damage{"sif /docs/sub size 512", "Поврежден i-node: папка '\\docs\\sub' (i-node "},
        Ext2Damage{"ln <40> /docs/ghost", "Папка повреждена: папка '\\docs' (i-node "},
        Ext2Damage{"ln /docs /docs/sub/back",
                   "Неверное количество ссылок: папка '\\docs' (i-node "},
        // The list of a journal's orphans comes back to the folder that it begins with.
        Ext2Damage{"ssv last_orphan 11\nsif <11> dtime 11",
                   "Поврежден i-node: папка '\\lost+found' (i-node 11)", VolumeType::kExt3},
        // A journal whose superblock is lost is not said to hold transactions.
        Ext2Damage{"zap_block -f <8> 0",
                   "Журнал тома поврежден: прочитать его нельзя, и незавершенные транзакции в нем "
                   "могут быть (0x7001E)",
                   VolumeType::kExt3}));

}  // namespace
}  // namespace support
