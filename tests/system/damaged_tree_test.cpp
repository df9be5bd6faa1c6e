// Backups and restores of files from a volume whose damaged tree holds, in each of its nested
// folders, two entries for the next one: the program walks each folder once, names each second
// entry once, ends with status 1 and brings back every file, and no folder for an entry left out.
#include "sample_machine.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr int kDepth = 30;
constexpr char kReachedTwice[] =
    "Том поврежден: эта запись ведет к папке, которая уже пройдена под другим именем, и пропущена.";

std::string Chain(int depth, const std::string& separator) {
  std::string path;
  for (int level = 0; level < depth; ++level) path += "a" + separator;
  return path;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class DamagedTree : public DamagedExt2Machine {
 protected:
  DamagedTree() {
    std::string links;
    for (int level = 0; level < kDepth; ++level) {
      const std::string above = "/" + Chain(level, "/");
      links += "link " + above + "a " + above + "b\n";
    }
    EditExtPartition(source_, kSource, links);
  }

  // Each second entry, as the lines name it: "<before>a\…\b'." below `top`.
  void ExpectEachNamedOnce(const CommandResult& result, const std::string& before,
                           const std::string& top) {
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr(kReachedTwice));
    for (int level = 0; level < kDepth; ++level) {
      const std::string line = before + top + Chain(level, "\\") + "b'.";
      // Once as the run meets it, once in the list of what it left out.
      EXPECT_EQ(CountOf(result.err, line + "\n"), 2u) << line << "\n" << result.err;
    }
    EXPECT_THAT(result.err, HasSubstr("пропущено файлов и папок: " + std::to_string(kDepth) + "."));
  }

  // The target holds the leaf alone, and no folder "b".
  void ExpectTheLeafAlone(const Path& target) {
    const ScratchDir folder;
    ExtractPartition(target, kTarget, folder / "volume");
    EXPECT_TRUE(VolumeIsClean(folder / "volume", VolumeType::kFat16));
    EXPECT_EQ(ExtractTree(folder / "volume", VolumeType::kFat16),
              (FileTree{{"Drive(D)/" + Chain(kDepth, "/") + "leaf", Text("leaf")}}));
    const std::string listing =
        OutputOf({"mdir", "-i", (folder / "volume").string(), "-/", "-b", "::"});
    EXPECT_THAT(listing, Not(HasSubstr("/b"))) << listing;
    EXPECT_THAT(listing, Not(HasSubstr("/B"))) << listing;
  }

  CommandResult RestoreFiles(const Path& target) {
    return RunScript("<restore>" + ArchiveElement() +
                         "<files><include/></files><destination>D:\\</destination></restore>",
                     {"--disk-ro", source_, "--disk", target});
  }

  const Path source_ = NewSource({{Chain(kDepth, "/") + "leaf", Text("leaf")}});
};

TEST_F(DamagedTree, IsBackedUpFileByFileWithEachFolderOnce) {
  const CommandResult backup =
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", source_});
  ExpectEachNamedOnce(backup, "Не удалось скопировать файл или папку: '", "D:\\");
  const Path target = NewTarget();
  // The archive keeps the entries that its backup left out, and its restore names each once.
  const CommandResult restore = RestoreFiles(target);
  EXPECT_EQ(restore.status, 1) << restore.err;
  for (int level = 0; level < kDepth; ++level) {
    EXPECT_EQ(CountOf(restore.err, "\n  Не удалось восстановить файл или папку: 'D:\\" +
                                       Chain(level, "\\") + "b'. " + kReachedTwice),
              1u)
        << restore.err;
  }
  EXPECT_THAT(restore.err, testing::EndsWith("\nВыполнено, но пропущено файлов и папок: " +
                                             std::to_string(kDepth) + ".\n"));
  ExpectTheLeafAlone(target);
}

TEST_F(DamagedTree, GivesItsFilesBackOutOfAnImageWithEachFolderOnce) {
  // list names each second entry beforehand as left out, and ends with 1.
  const CommandResult list = Launch({"--disk-ro", source_, "list"});
  EXPECT_EQ(list.status, 1) << list.err;
  for (int level = 0; level < kDepth; ++level) {
    EXPECT_EQ(CountOf(list.out,
                      "    Файл или папка будут пропущены: 'D:\\" + Chain(level, "\\") + "b'. "),
              1u)
        << list.out;
  }
  EXPECT_THAT(list.err,
              testing::EndsWith("которые копия файлов пропустит, так как их не удалось "
                                "прочитать: " +
                                std::to_string(kDepth) + " (см. выше): проверьте эти тома.\n"))
      << list.err;
  // The image keeps the damaged volume sector by sector, names the damage and ends with 1.
  ASSERT_TRUE(FailedWith(BackUp(source_), "сохранены такими, как прочитаны: проверьте эти тома."));
  ASSERT_TRUE(Succeeded(Check()));
  ExpectListOfTheImageNamesWhatTheDisksDoes(source_);
  // The whole restore gives the volume back as it was, which e2fsck finds as it finds the source.
  {
    const Path whole = NewBlankDisk(24 * kMiB);
    ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
    EXPECT_TRUE(ReadFileRange(whole, kSource.start * 512, kSource.size * 512) ==
                ReadFileRange(source_, kSource.start * 512, kSource.size * 512));
  }
  const Path target = NewTarget();
  const CommandResult restore = RestoreFiles(target);
  ExpectEachNamedOnce(restore, "Не удалось восстановить файл или папку: '", "D:\\Drive(D)\\");
  ExpectTheLeafAlone(target);
}

}  // namespace
}  // namespace support
