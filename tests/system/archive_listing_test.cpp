// What `list` shows of each point of an archive: of an image its disks and partitions, of an
// archive of files the files and folders that the point holds itself.
#include "sample_machine.h"
#include "support/text_content.h"

namespace support {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// The lines of `list` from the one that begins with `first` up to the next point's line.
std::string PointLines(const std::string& list, const std::string& first) {
  const size_t begin = list.find(first);
  if (begin == std::string::npos) return {};
  const size_t end = list.find("\nКопия ", begin + 1);
  return list.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

// The lines of point `number`, which `list` must call a point of `kind`.
std::string PointOfKind(const std::string& list, int number, const std::string& kind) {
  const std::string lines = PointLines(list, "Копия " + std::to_string(number) + ": ");
  EXPECT_THAT(lines, HasSubstr(", " + kind + ", ")) << list;
  return lines;
}

class ArchiveListing : public SampleMachine {
 protected:
  static constexpr PartitionEntry kSource = {2048, 40960, 0x06};

  PartitionContent content_{kSource,
                            VolumeType::kFat16,
                            {{"alpha.txt", Text("first")},
                             {"docs/last.txt", Text("last")},
                             {"noise.bin", RandomContent(2 * kMiB, 1)}}};
  const Path source_ = NewDisk(24 * kMiB, {content_});

  CommandResult BackUpFiles(const std::string& options = {}) {
    return RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files>" +
                         options + "</backup>",
                     {"--disk-ro", source_});
  }

  // A second point that holds a changed file, a new one and one deleted.
  void ChangeAndBackUpAgain() {
    AddFilesToPartition(source_, content_,
                        {{"alpha.txt", CompressibleContent(5000, 3)},
                         {"docs/later.bin", RandomContent(300 * kKiB, 2)}});
    const ScratchDir folder;
    ExtractPartition(source_, kSource, folder / "volume");
    const CommandResult removed =
        RunCommand({"mdel", "-i", (folder / "volume").string(), "::/noise.bin"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    ReplacePartition(source_, kSource, folder / "volume");
    ASSERT_TRUE(Succeeded(BackUpFiles("<options incremental='true'/>")));
  }
};

TEST_F(ArchiveListing, EachPointOfAnImageListsItsDisksAndPartitions) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  ASSERT_TRUE(Succeeded(BackUp(source_, "<options incremental='true'/>")));
  const CommandResult list = Launch({"list", kArchivePath});
  ASSERT_TRUE(Succeeded(list));
  for (const char* point : {"Копия 1: ", "Копия 2: "}) {
    const std::string lines = PointLines(list.out, point);
    EXPECT_THAT(lines,
                ContainsRegex("\n  Диск 1: 24 Мб, секторов 49152\n"
                              "    1:1  D:  FAT16[^\n]*, 20 Мб, начало 2048, секторов 40960\n"))
        << list.out;
  }
  PointOfKind(list.out, 1, "полная");
  PointOfKind(list.out, 2, "инкрементная");
}

// A full point follows every two incremental or differential ones, of images and files alike: the
// full backup starts the archive anew, and `list` shows the points of the chain that it began.
TEST_F(ArchiveListing, RotationMakesAFullPointAfterTheGivenCountOfOthers) {
  const std::string image = "<source disk='2'/>";
  const std::string files = "<files><include>D:\\</include></files>";
  for (const auto& [what, kind] : {std::pair(image, "incremental"), std::pair(files, "incremental"),
                                   std::pair(image, "differential")}) {
    SCOPED_TRACE(what + kind);
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    std::vector<std::string> points_after;
    for (int run = 0; run < 6; ++run) {
      AddFilesToPartition(source_, content_, {{"run.txt", Text(std::to_string(run))}});
      const std::string options = std::string("<options rotation='2' ") + kind + "='true'/>";
      ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + what + options + "</backup>",
                                      {"--disk-ro", source_})));
      const CommandResult list = Launch({"list", kArchivePath});
      ASSERT_TRUE(Succeeded(list));
      int points = 0;
      while (list.out.find("Копия " + std::to_string(points + 1) + ": ") != std::string::npos) {
        ++points;
      }
      points_after.push_back(std::to_string(points));
    }
    EXPECT_THAT(points_after, testing::ElementsAre("1", "2", "3", "1", "2", "3"));
  }
}

TEST_F(ArchiveListing, EachPointOfFilesListsWhatItHoldsItself) {
  ASSERT_TRUE(Succeeded(BackUpFiles()));
  ChangeAndBackUpAgain();
  const CommandResult list = Launch({"list", kArchivePath});
  ASSERT_TRUE(Succeeded(list)) << list.out;

  // The full point holds all, with the room that each file took on the source.
  const std::string full = PointOfKind(list.out, 1, "полная");
  EXPECT_THAT(full, ContainsRegex("\n  D:\\\\\n"
                                  "(  [^\n]*\n)*  D:\\\\alpha\\.txt, занимает 2 Кб\n"
                                  "(  [^\n]*\n)*  D:\\\\docs\\\\\n"
                                  "  D:\\\\docs\\\\last\\.txt, занимает 2 Кб\n"
                                  "(  [^\n]*\n)*  D:\\\\noise\\.bin, занимает 2 Мб\n"))
      << list.out;
  EXPECT_THAT(full, Not(HasSubstr("later.bin")));

  // The incremental one what changed since, marked so; the file that stayed is not there.
  const std::string later = PointOfKind(list.out, 2, "инкрементная");
  EXPECT_THAT(later, HasSubstr("\n  D:\\alpha.txt, занимает 6 Кб, изменён\n")) << list.out;
  EXPECT_THAT(later, HasSubstr("\n  D:\\docs\\later.bin, занимает 300 Кб, новый\n")) << list.out;
  EXPECT_THAT(later, HasSubstr("\n  D:\\noise.bin, удалён\n")) << list.out;
  EXPECT_THAT(later, Not(HasSubstr("last.txt"))) << list.out;
  // Each point names the file of the archive that holds it.
  EXPECT_THAT(full, ContainsRegex("\n  Файлы копии: a\\.svb \\([^\n]+\\)\n  D:")) << list.out;
  EXPECT_THAT(later, HasSubstr("\n  Файлы копии: a2.svb (")) << list.out;

  // A differential point is compared with the full one, whatever came between.
  AddFilesToPartition(source_, content_, {{"docs/last.txt", CompressibleContent(9000, 4)}});
  ASSERT_TRUE(Succeeded(BackUpFiles("<options differential='true'/>")));
  const CommandResult third = Launch({"list", kArchivePath});
  ASSERT_TRUE(Succeeded(third)) << third.out;
  const std::string differential = PointOfKind(third.out, 3, "дифференциальная");
  EXPECT_THAT(differential, HasSubstr("\n  D:\\alpha.txt, занимает 6 Кб, изменён\n"
                                      "  D:\\docs\\last.txt, занимает 10 Кб, изменён\n"
                                      "  D:\\docs\\later.bin, занимает 300 Кб, новый\n"
                                      "  D:\\noise.bin, удалён\n"))
      << third.out;
}

// A Linux name that holds a backslash or a control character stands between quotes, as the run's
// own lines show it, so that it reads as one name and moves no terminal's cursor.
TEST_F(ArchiveListing, NamesOfABackslashOrAControlCharacterStandBetweenQuotes) {
  constexpr PartitionEntry kLinux = {2048, 40960, 0x83};
  const Path disk = NewDisk(24 * kMiB, {{kLinux, VolumeType::kExt2, {}}});
  const ScratchDir folder;
  MakeExtVolumeFrom(folder / "volume", VolumeType::kExt2, 20 * kMiB,
                    {{"a\\b.txt", Text("x")}, {"tab\there/f", Text("y")}});
  ReplacePartition(disk, kLinux, folder / "volume");
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                {"--disk-ro", disk})));
  const CommandResult list = Launch({"list", kArchivePath});
  ASSERT_TRUE(Succeeded(list)) << list.out;
  EXPECT_THAT(list.out, HasSubstr("\n  D:\\\"a\\b.txt\", занимает 1 Кб\n")) << list.out;
  EXPECT_THAT(list.out,
              HasSubstr("\n  D:\\\"tab^Ihere\"\\\n  D:\\\"tab^Ihere\"\\f, занимает 1 Кб\n"))
      << list.out;
}

TEST_F(ArchiveListing, APointWhoseFilesCannotBeReadIsNamedAndTheOthersListed) {
  ASSERT_TRUE(Succeeded(BackUpFiles()));
  ChangeAndBackUpAgain();

  // Each point has a volume file of its own, whose share of the archive's stream follows 12 bytes
  // of its own. The first one ends with the first point's header block and trailer: a byte near
  // the start of that block is in the compressed data of the point's own record, which its CRC-32
  // covers, wherever the record's fields put the rest.
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.size(), 2u);
  Bytes& archive = files.at("a.svb");
  constexpr size_t kVolumeHeader = 12;
  const uint8_t kTrailer[] = {0x2C, 0x8A, 0xE1, 0x94};
  const auto trailer = std::ranges::find_end(archive, kTrailer);
  ASSERT_FALSE(trailer.empty());
  const size_t trailer_at = static_cast<size_t>(trailer.begin() - archive.begin());
  ASSERT_GE(trailer_at, 8u);
  uint64_t header = kVolumeHeader;
  for (size_t byte = 0; byte < 8; ++byte) {
    header += uint64_t{archive[trailer_at - 8 + byte]} << (8 * byte);
  }
  ASSERT_LT(header, trailer_at - 8);
  archive[header + 3] ^= 0x40;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_TRUE(FailedWith(list, "копий, файлы и папки которых прочитать не удалось: 1")) << list.out;
  const std::string damaged = PointLines(list.out, "Копия 1: ");
  EXPECT_THAT(damaged, testing::EndsWith(
                           "\n  Файлы и папки копии 1 прочитать не удалось: их список в архиве "
                           "поврежден.\n"))
      << list.out;
  EXPECT_THAT(damaged, Not(HasSubstr("alpha.txt")));
  EXPECT_EQ(Occurrences(list.out + list.err, "копии 1 прочитать не удалось"), 1u) << list.err;
  EXPECT_THAT(PointLines(list.out, "Копия 2: "),
              HasSubstr("\n  D:\\docs\\later.bin, занимает 300 Кб, новый\n"))
      << list.out;
}

}  // namespace
}  // namespace support
