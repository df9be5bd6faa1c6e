// The image's reading of a damaged FAT or ext2 volume names the folder or file in which it found
// the damage, where its line said only "Папка повреждена" or "Неверный список блоков".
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
  // The first entry of sub's cluster, its ".", loses its name.
  const ScratchDir folder;
  const Path volume = folder / "volume";
  ExtractPartition(disk, kFat, volume);
  Bytes bytes = ReadFile(volume);
  uint64_t last_dot = 0;
  for (uint64_t at = 0; at + kSector <= bytes.size(); at += kSector) {
    if (std::string(bytes.begin() + at, bytes.begin() + at + 11) == ".          ") last_dot = at;
  }
  ASSERT_NE(last_dot, 0u);
  std::fill_n(bytes.begin() + last_dot, 11, 'X');
  WriteFileRange(volume, 0, bytes);
  ReplacePartition(disk, kFat, volume);

  const CommandResult image = BackUp(disk);
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: Папка повреждена: папка '\\DOCS\\SUB' (0x7000E)"))
      << image.err;
}

TEST_F(DamagedScan, Ext2NamesTheFileByItsInode) {
  const Path disk = NewDisk(
      24 * kMiB, {{kExt, VolumeType::kExt2, {{"e1", RandomContent(7000, 3)}}, {"-I", "128"}}});
  EditExtPartition(disk, kExt, "sif /e1 block[0] 9999999");

  const CommandResult image = BackUp(disk);
  EXPECT_THAT(image.err, HasSubstr("Код ошибки: Неверный список блоков: файл, i-node 12 (0x70014)"))
      << image.err;
}

}  // namespace
}  // namespace support
