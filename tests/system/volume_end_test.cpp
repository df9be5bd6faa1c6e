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
};

// The files that lie inside the partition come back, and the one past its end is named with the
// sizes, by the file backup and by the restore of files out of the volume's image alike.
TEST_F(VolumeEnd, AFatVolumeLargerThanItsPartitionKeepsWhatLiesInside) {
  const Path disk = NewDisk(24 * kMiB, {{kPartition, VolumeType::kFat16, tree_}});
  Bytes size(4);
  std::memcpy(size.data(), &kCutSectors, 4);
  WriteFileRange(disk, 446 + 12, size);
  const std::string named =
      "'D:\\tail.bin'.\nДанные файла лежат за концом раздела: файловая система занимает 40950 "
      "секторов, а ее раздел — 30000. (0x4000D)\n";
  FileTree expected;
  for (const auto& [name, content] : kept_) expected.emplace("Drive(D)/" + name, content);

  const CommandResult files =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk});
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_THAT(files.err, HasSubstr("Не удалось скопировать файл или папку: " + named));
  EXPECT_THAT(files.err, HasSubstr("пропущено файлов и папок: 1."));
  EXPECT_TRUE(Succeeded(RestoreFiles(expected)));

  ASSERT_TRUE(Succeeded(BackUp(disk)));
  EXPECT_TRUE(Succeeded(Check()));
  const CommandResult from_image = RestoreFiles(expected);
  EXPECT_EQ(from_image.status, 1) << from_image.err;
  EXPECT_THAT(from_image.err,
              HasSubstr("Не удалось восстановить файл или папку: 'D:\\Drive(D)\\tail.bin'.\n"
                        "Данные файла лежат за концом раздела"))
      << from_image.err;
}

}  // namespace
}  // namespace support
