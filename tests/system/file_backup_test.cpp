// Files of a volume into an archive, when one of them cannot be read.
#include <algorithm>

#include "sample_machine.h"
#include "support/fat_layout.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

uint32_t Le16(const Bytes& bytes, size_t offset) { return bytes[offset] | bytes[offset + 1] << 8; }

// Ends the FAT16 cluster chain of the root's file `short_name` (as its directory entry spells it,
// blank-padded) after its first cluster, so that the rest of its data is nowhere.
void CutChain(const Path& disk, const PartitionEntry& partition, std::string_view short_name) {
  const FatLayout layout = ReadFatLayout(disk, partition.start);
  const Bytes entries = ReadFileRange(disk, layout.Root() * 512, layout.root_entries * 32);

  for (size_t entry = 0; entry < entries.size(); entry += 32) {
    if (!std::equal(short_name.begin(), short_name.end(), entries.begin() + entry)) continue;
    const uint32_t first_cluster = Le16(entries, entry + 26);
    const uint8_t end_of_chain[] = {0xFF, 0xFF};
    for (uint32_t fat = 0; fat < layout.tables; ++fat) {
      WriteFileRange(disk, layout.Table(fat) * 512 + 2 * first_cluster, end_of_chain);
    }
    return;
  }
  FAIL() << "no entry " << short_name;
}

class FileBackup : public SampleMachine {
 protected:
  FileBackup() { CutChain(source_, kSource, "BROKEN  BIN"); }

  const FileTree tree_{{"alpha.txt", Text("first")},
                       {"broken.bin", RandomContent(256 * 1024, 2)},
                       {"docs/last.txt", Text("last")},
                       {"noise.bin", RandomContent(2 * kMiB, 1)}};
  static constexpr PartitionEntry kSource = {2048, 40960, 0x06};
  const Path source_ = NewDisk(24 * kMiB, {{kSource, VolumeType::kFat16, tree_}});

  CommandResult BackUpFiles() {
    return RunScript(
        "<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
        {"--disk-ro", source_});
  }
};

// The file whose chain ends at its first cluster keeps what that cluster holds, as fsck.fat cuts
// it, and is named as cut.
TEST_F(FileBackup, KeepsWhatTheChainOfACutFileHoldsAndNamesItAndBacksUpTheRest) {
  const CommandResult result = BackUpFiles();
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string question =
      "Файл или папка скопированы до места повреждения: 'D:\\[конец файла broken.bin]'.";
  EXPECT_THAT(result.err, HasSubstr(question + "\nФайл broken.bin длиннее своего списка кластеров: "
                                               "сохранены байты, которые в нем есть, 2048 из "
                                               "262144."));
  EXPECT_THAT(result.err, HasSubstr("\nФайл или папка взяты до места повреждения: повреждение "
                                    "названо в конце.\n"));
  // It is in the archive: named under its own heading, not among the entries skipped.
  EXPECT_THAT(result.err, HasSubstr("\nСохранены до места повреждения: 1.\n  " + question));
  EXPECT_THAT(result.err, Not(HasSubstr("Пропущен"))) << result.err;
  EXPECT_THAT(result.err, testing::EndsWith("\nВыполнено, но файлов и папок, сохраненных с "
                                            "повреждениями: 1 (см. выше): проверьте эти тома.\n"));

  // What the archive holds is whole, and comes back so.
  EXPECT_TRUE(Succeeded(Check()));
  static constexpr PartitionEntry kTarget = {2048, 40960, 0x06};
  const Path target = NewDisk(24 * kMiB, {{kTarget, VolumeType::kFat16, {}}});
  // Named as the backup named it, months later too: no whole restore.
  const CommandResult restored =
      RunScript("<restore>" + ArchiveElement() +
                    "<files><include/></files><destination>D:\\</destination></restore>",
                {"--disk", target});
  ASSERT_EQ(restored.status, 1) << restored.err;
  EXPECT_THAT(restored.err, HasSubstr("Файл или папка восстановлены до места повреждения: "
                                      "'D:\\[конец файла broken.bin]'."));
  FileTree expected;
  for (const auto& [name, content] : tree_) {
    expected.emplace("Drive(D)/" + name, name == "broken.bin"
                                             ? Bytes(content.begin(), content.begin() + 2048)
                                             : content);
  }
  // The rest of its chain, that nothing reaches, comes back as the checker saves it.
  const ScratchDir folder;
  ExtractPartition(source_, kSource, folder / "volume");
  const FileTree found = FoundByTheFatChecker(folder / "volume");
  EXPECT_EQ(found.size(), 1u);
  for (const auto& [name, content] : found) expected.emplace("Drive(D)/" + name, content);
  EXPECT_TRUE(PartitionHolds(target, kTarget, VolumeType::kFat16, expected));
}

TEST_F(FileBackup, AFullArchiveMediumStillFailsAtOnce) {
  UseArchiveDisk(VolumeType::kFat12, kMiB);
  const CommandResult result = BackUpFiles();
  EXPECT_TRUE(FailedWith(result, "Операция не выполнена."));
  // Asked, and declined: nothing that comes after the question is skipped. The window's advice on
  // its buttons is not the script's.
  EXPECT_THAT(result.err, HasSubstr("Диск полон.\nВыполнение остановлено: Диск полон. Освободите "
                                    "место на диске или укажите в сценарии другое место и "
                                    "запустите его снова.\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("Повторить")));
  // Only the cut file and the rest of its chain found again, named before the question, are
  // listed, as kept.
  EXPECT_THAT(result.err,
              HasSubstr("\nСохранены до места повреждения: 1.\n  Файл или папка "
                        "скопированы до места повреждения: 'D:\\[конец файла "
                        "broken.bin]'. Файл broken.bin длиннее своего списка кластеров: "
                        "сохранены байты, которые в нем есть, 2048 из 262144. "
                        "(0x4000D)\nТомов, на которых по служебным записям найдены потерянные "
                        "файлы и папки: 1.\n  Скопированы потерянные файлы и папки, найденные по "
                        "служебным записям тома: 'D:\\[найденные файлы и папки]\\[потерянные "
                        "цепочки кластеров]'. Найдены цепочки кластеров, которые таблица FAT "
                        "считает занятыми, но которых не называет ни один файл или папка тома: "
                        "1;"));
  EXPECT_THAT(result.err, testing::EndsWith("как их называет проверка диска.\nОперация не "
                                            "выполнена.\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("пропущено файлов и папок")));
}

}  // namespace
}  // namespace support
