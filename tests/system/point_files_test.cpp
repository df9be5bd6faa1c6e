// An archive whose points lie in files of their own: a file missing or damaged costs the points
// that need it, each named with that file, and the others stay listed and restorable.
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kIncremental = "<options incremental='true'/>";
const std::string kDifferential = "<options differential='true'/>";

class PointFiles : public SampleMachine {
 protected:
  // A full point and then incremental ones, each in a file of its own, with a file of `sizes[n]`
  // added before point n + 2; a last differential one, where asked, needs only the first.
  void BackUpPoints(const std::vector<uint64_t>& sizes, bool differential_last) {
    ASSERT_TRUE(Succeeded(BackUp(source_)));
    points_.push_back(content_);
    for (size_t at = 0; at < sizes.size(); ++at) {
      const std::string name = "p" + std::to_string(at + 2) + ".bin";
      AddFilesToPartition(source_, content_,
                          {{name, RandomContent(sizes[at], static_cast<uint32_t>(at + 2))}});
      const bool last = at + 1 == sizes.size();
      ASSERT_TRUE(
          Succeeded(BackUp(source_, last && differential_last ? kDifferential : kIncremental)));
      points_.push_back(content_);
    }
    ASSERT_EQ(ArchiveFiles().size(), sizes.size() + 1);
  }

  // Four points of an archive of files, each in a file of its own: a full one, two incremental
  // ones that add p2.bin and p3.bin, and a differential one that adds p4.bin; `trees` gets the
  // files of each.
  void BackUpFilePoints(std::vector<FileTree>& trees) {
    for (uint32_t point = 1; point <= 4; ++point) {
      if (point > 1) {
        const std::string name = "p" + std::to_string(point) + ".bin";
        AddFilesToPartition(source_, content_, {{name, RandomContent(64 * kKiB * point, point)}});
      }
      const std::string options = point == 1 ? "" : point == 4 ? kDifferential : kIncremental;
      ASSERT_TRUE(
          Succeeded(RunScript("<backup>" + ArchiveElement() +
                                  "<files><include>D:\\</include></files>" + options + "</backup>",
                              {"--disk-ro", source_})));
      trees.push_back(content_.tree);
    }
  }

  PartitionContent content_{
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"base.bin", RandomContent(kMiB, 1)}}};
  std::vector<PartitionContent> points_;
  const Path source_ = NewDisk(24 * kMiB, {content_});
};

// a3.svb deleted from five points: the third, which lies there, and the fourth, which shares its
// data, are named with that file wherever they would be read; the first two and the differential
// fifth are listed, checked as far as the check goes, and restored byte for byte.
TEST_F(PointFiles, AMissingFileCostsOnlyThePointsThatNeedIt) {
  ASSERT_NO_FATAL_FAILURE(BackUpPoints({200 * kKiB, 1536 * kKiB, 4 * kKiB, 300 * kKiB}, true));
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.erase("a3.svb"), 1u);
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
  const std::string reason = "Том архива a3.svb не найден.";

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_TRUE(FailedWith(list, "Копии 3, 4 архива C:\\a.svb восстановить нельзя: " + reason));
  EXPECT_THAT(list.out, HasSubstr("Копия 5:"));
  EXPECT_EQ(Occurrences(list.out, "Эту копию восстановить нельзя: " + reason), 2u);
  EXPECT_THAT(list.out, HasSubstr("\n  Файлы копии: a3.svb (не найден)\n"));
  const size_t fifth = list.out.find("Копия 5:");
  EXPECT_THAT(list.out.substr(fifth), Not(HasSubstr("восстановить нельзя")));

  for (uint32_t point = 1; point <= 5; ++point) {
    SCOPED_TRACE(point);
    const Path target = NewBlankDisk(24 * kMiB);
    const Command options = {"--from", "1", "--to", "2", "--point", std::to_string(point)};
    if (point == 3 || point == 4) {
      EXPECT_TRUE(FailedWith(
          PlanRestore(target, options),
          "Копию " + std::to_string(point) + " архива C:\\a.svb восстановить нельзя: " + reason));
    } else {
      const CommandResult restored = Restore(target, options);
      ASSERT_TRUE(Succeeded(restored));
      // A point that needs no missing file is read without a question for it.
      EXPECT_THAT(restored.err, Not(HasSubstr("a3.svb")));
      EXPECT_THAT(restored.out, Not(HasSubstr("a3.svb")));
      EXPECT_TRUE(DiskHolds(target, {points_[point - 1]}));
    }
  }
  // The latest is the fifth.
  const Path latest = NewBlankDisk(24 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(latest)));
  EXPECT_TRUE(DiskHolds(latest, {points_[4]}));

  const CommandResult check = Check();
  EXPECT_TRUE(FailedWith(check, "Копии 3, 4 архива C:\\a.svb восстановить нельзя: " + reason));
  EXPECT_THAT(check.err, Not(HasSubstr("Запланированная")));
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));
}

// list names the files of each point with their sizes: a full point split over three files, an
// incremental one in a fourth. Without a file in the middle of the first point they are still told
// by point, that one as missing; without the last one of the first point, which alone tells where
// that point ends, they are told for the whole archive.
TEST_F(PointFiles, ListNamesTheFilesOfEachPoint) {
  ASSERT_TRUE(Succeeded(BackUp(source_, "<options split='500000'/>")));
  AddFilesToPartition(source_, content_, {{"p2.bin", RandomContent(4 * kKiB, 2)}});
  ASSERT_TRUE(Succeeded(BackUp(source_, kIncremental)));
  const FileTree whole = ArchiveFiles();
  ASSERT_EQ(whole.size(), 4u);
  const std::string first = "  Файлы копии: a1.svb (488,3 Кб), a2.svb (488,3 Кб), a3.svb (";
  const std::string second = "\n  Файлы копии: a4.svb (";

  const CommandResult list = Launch({"list", kArchivePath});
  ASSERT_TRUE(Succeeded(list));
  EXPECT_THAT(list.out, HasSubstr("\n" + first));
  EXPECT_LT(list.out.find(first), list.out.find("Копия 2:"));
  EXPECT_THAT(list.out, HasSubstr("Копия 2: "));
  EXPECT_GT(list.out.find(second), list.out.find("Копия 2:"));

  struct Case {
    const char* missing;
    std::string line;
    size_t point_lines;
  };
  const Case kCases[] = {
      {"a2.svb", "\n  Файлы копии: a1.svb (488,3 Кб), a2.svb (не найден), a3.svb (", 2},
      {"a3.svb", "Файлы архива: a1.svb (488,3 Кб), a2.svb (488,3 Кб), a3.svb (не найден), a4.svb (",
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.missing);
    FileTree files = whole;
    files.erase(c.missing);
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
    const CommandResult damaged = Launch({"list", kArchivePath});
    EXPECT_TRUE(FailedWith(damaged, std::string("Том архива ") + c.missing + " не найден."));
    EXPECT_THAT(damaged.out, HasSubstr(c.line));
    EXPECT_EQ(Occurrences(damaged.out, "Файлы копии:"), c.point_lines);
  }
}

// A file that went missing after the plan was made is named by the run with the point that needs
// it, before anything is written, and no medium is asked for.
TEST_F(PointFiles, ARunThatMissesAFileNamesItAndAsksForNoMedium) {
  ASSERT_TRUE(Succeeded(BackUp(source_, "<options split='500000'/>")));
  const Path target = NewBlankDisk(24 * kMiB);
  const CommandResult plan = PlanRestore(target, {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(plan));
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.erase("a2.svb"), 1u);
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
  const CommandResult run = RunScript(plan.out, {"--disk", target});
  EXPECT_TRUE(FailedWith(
      run, "Копию 1 архива C:\\a.svb восстановить нельзя: Том архива a2.svb не найден.\n"));
  EXPECT_EQ(ReadFileRange(target, 0, 512), Bytes(512, 0));  // Not even a table.
  EXPECT_THAT(run.err, Not(HasSubstr("Вставьте")));
  EXPECT_THAT(run.err, Not(HasSubstr("Нажмите")));
}

// a2.svb deleted and a block of a3.svb damaged, where the third point is a differential one that
// needs only the first: the check goes on past the missing file and finds the damage behind it,
// naming both; it asks for no file.
TEST_F(PointFiles, TheCheckGoesOnPastAMissingFile) {
  ASSERT_NO_FATAL_FAILURE(BackUpPoints({200 * kKiB, 1536 * kKiB}, true));
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.erase("a2.svb"), 1u);
  Bytes& third = files.at("a3.svb");
  for (size_t at = third.size() / 2; at < third.size() / 2 + 64; ++at) third[at] ^= 0x5A;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);

  const CommandResult check = Check();
  EXPECT_TRUE(FailedWith(
      check, "Копию 2 архива C:\\a.svb восстановить нельзя: Том архива a2.svb не найден."));
  EXPECT_THAT(check.err, HasSubstr("в точке 3: блок его данных в файле a3.svb со смещения "))
      << check.err;
  EXPECT_THAT(check.err, Not(HasSubstr("сценарии невозможно"))) << check.err;
  EXPECT_THAT(check.err, Not(HasSubstr("Запланированная"))) << check.err;
}

// An archive of files of four points, each in a file of its own: full, incremental, incremental,
// and differential, which needs only the first. a2.svb deleted: the second and the third, which
// keeps the second's data of an unchanged file, are named with it; the others are listed with their
// files and restored as they were; a restore of the third fails before it writes, naming the file.
// The third's list lies in a3.svb, and list shows its files all the same; the second's says why it
// is not shown, which is no damage of the archive.
TEST_F(PointFiles, AnArchiveOfFilesWithAFileMissingInTheMiddle) {
  std::vector<FileTree> trees;
  ASSERT_NO_FATAL_FAILURE(BackUpFilePoints(trees));
  FileTree files = ArchiveFiles();
  ASSERT_EQ(files.size(), 4u);
  ASSERT_EQ(files.erase("a2.svb"), 1u);
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
  const std::string reason = "Том архива a2.svb не найден.";

  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_TRUE(FailedWith(list, "Копии 2, 3 архива C:\\a.svb восстановить нельзя: " + reason));
  EXPECT_EQ(Occurrences(list.out, "Эту копию восстановить нельзя: " + reason), 2u) << list.out;
  const size_t fourth = list.out.find("Копия 4:");
  ASSERT_NE(fourth, std::string::npos) << list.out;
  EXPECT_THAT(list.out.substr(fourth), HasSubstr("p4.bin"));
  EXPECT_THAT(list.out.substr(fourth), Not(HasSubstr("восстановить нельзя")));
  const size_t second = list.out.find("Копия 2:");
  const size_t third = list.out.find("Копия 3:");
  ASSERT_LT(second, third);
  EXPECT_THAT(list.out.substr(second, third - second),
              HasSubstr("\n  Файлы и папки копии 2 прочитать не удалось: " + reason + "\n"));
  EXPECT_THAT(list.out.substr(third, fourth - third),
              testing::ContainsRegex("\n  D:\\\\p3\\.bin, занимает [0-9]+ Кб, новый\n"))
      << list.out;
  EXPECT_THAT(list.err, Not(HasSubstr("поврежден"))) << list.err;

  std::smatch found;
  std::vector<std::string> ids;
  for (std::string rest = list.out;
       std::regex_search(rest, found, std::regex("Копия [0-9]+: ([0-9A-F-]+),"));
       rest = found.suffix()) {
    ids.push_back(found[1]);
  }
  ASSERT_EQ(ids.size(), 4u) << list.out;
  for (uint32_t point = 1; point <= 4; ++point) {
    SCOPED_TRACE(point);
    const Path target = NewDisk(24 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {}}});
    const CommandResult restore =
        RunScript("<restore>" + ArchiveElement("<pit>" + ids[point - 1] + "</pit>") +
                      "<files><include/></files><destination>D:\\out</destination></restore>",
                  {"--disk", target});
    const ScratchDir folder;
    ExtractPartition(target, DataPartitions(target).front(), folder / "volume");
    const FileTree restored = ExtractTree(folder / "volume", VolumeType::kFat16);
    if (point == 2 || point == 3) {
      EXPECT_TRUE(FailedWith(restore, "Копию " + std::to_string(point) +
                                          " архива C:\\a.svb восстановить нельзя: " + reason));
      EXPECT_THAT(restore.err, Not(HasSubstr("сценарии невозможно"))) << restore.err;
      EXPECT_TRUE(restored.empty()) << restored.size();
    } else {
      ASSERT_TRUE(Succeeded(restore));
      EXPECT_THAT(restore.err + restore.out, Not(HasSubstr("a2.svb")));
      EXPECT_TRUE(SameTree(restored, Under("out/Drive(D)", trees[point - 1])));
    }
  }

  // The check names the file and the points that need it, and checks the others: a damaged
  // block of the fourth is found.
  const std::string points = "Копии 2, 3 архива C:\\a.svb восстановить нельзя: " + reason;
  const CommandResult check = Check();
  EXPECT_TRUE(FailedWith(check, points));
  EXPECT_THAT(check.err, Not(HasSubstr("сценарии невозможно"))) << check.err;
  Bytes& fourth_file = files.at("a4.svb");
  for (size_t at = fourth_file.size() / 2; at < fourth_file.size() / 2 + 64; ++at) {
    fourth_file[at] ^= 0x5A;
  }
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
  const CommandResult damaged = Check();
  EXPECT_TRUE(FailedWith(damaged, points));
  EXPECT_THAT(damaged.err, HasSubstr("Архив C:\\a.svb поврежден или неполон: 0x70020 (Файл "
                                     "D:\\p3.bin в точке 4: блок его данных в файле a4.svb со "
                                     "смещения "))
      << damaged.err;
}

// A damaged byte in the data of the file that the second of four points of an archive of files
// added: the check names the entry, the point that stored it, the volume file and the place in it,
// and the third point, which keeps the file unchanged, beside the second; the differential fourth
// stored the file again. Named once, with no second line for the same fault. The file's random
// bytes lie in stored blocks under one check value: a byte inside one of them is found by that
// value, which covers the stream's data from where the line says on, as many bytes as it says; a
// damaged header of the second block stops the inflating there, and the line gives where that block
// begins.
TEST_F(PointFiles, ADamagedBlockOfAnArchiveOfFilesIsNamedWithItsEntryAndPoints) {
  std::vector<FileTree> trees;
  ASSERT_NO_FATAL_FAILURE(BackUpFilePoints(trees));
  const FileTree whole = ArchiveFiles();
  const std::string named =
      "Архив C:\\\\a\\.svb поврежден или неполон: 0x70020 \\(Файл D:\\\\p2\\.bin в точке 2: блок "
      "его данных в файле a2\\.svb со смещения ([0-9]+) поврежден";
  const std::string needed = "; он нужен точкам 2, 3\\)\\.\n";

  FileTree files = whole;
  const size_t at = files.at("a2.svb").size() / 2;
  files.at("a2.svb")[at] ^= 0x5A;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
  const CommandResult check = Check();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(
      check.err, found,
      std::regex(named + " \\(не сходится контрольная сумма его ([0-9]+) байт\\)" + needed)))
      << check.err;
  EXPECT_TRUE(FailedWith(check, found[0].str()));
  const uint64_t begin = std::stoull(found[1].str());
  const uint64_t length = std::stoull(found[2].str());
  EXPECT_LE(begin, at);
  EXPECT_LT(at, begin + length);
  EXPECT_GE(length, 128 * kKiB);
  EXPECT_EQ(Occurrences(check.err, "p2.bin"), 1u) << check.err;
  EXPECT_THAT(check.err, Not(HasSubstr("0x4000D"))) << check.err;

  // A stored block's header is a byte of its kind and then its length and that length's
  // complement.
  const Bytes& sound = whole.at("a2.svb");
  const auto stored = [&](uint64_t block) { return (sound.at(block) >> 1 & 3) == 0; };
  ASSERT_TRUE(stored(begin));
  const uint64_t next = begin + 5 + (sound.at(begin + 1) | sound.at(begin + 2) << 8);
  ASSERT_TRUE(stored(next));
  files = whole;
  files.at("a2.svb")[next + 1] ^= 0xFF;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);
  const CommandResult header = Check();
  ASSERT_TRUE(std::regex_search(header.err, found, std::regex(named + needed))) << header.err;
  EXPECT_EQ(found[1].str(), std::to_string(next));
}

// A damaged block of the second of three points: the check names the archive, the partition, the
// point, the file and the place, once, in words of a check; a restore of that point names the
// partition by its place in the point, not by the letter that the archive saw.
TEST_F(PointFiles, ADamagedBlockIsNamedWithItsFileAndPoint) {
  ASSERT_NO_FATAL_FAILURE(BackUpPoints({1536 * kKiB, 4 * kKiB}, false));
  FileTree files = ArchiveFiles();
  Bytes& second = files.at("a2.svb");
  for (size_t at = second.size() / 2; at < second.size() / 2 + 64; ++at) second[at] ^= 0x5A;
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB, files);

  const CommandResult check = Check();
  EXPECT_TRUE(FailedWith(check,
                         "Архив C:\\a.svb поврежден или неполон: 0x70020 (Раздел ext2 с сектора "
                         "2048 (40960 секторов) в точке 2: блок его данных в файле a2.svb со "
                         "смещения "));
  EXPECT_THAT(check.err, HasSubstr(" поврежден; он нужен точк"));
  EXPECT_THAT(check.err, Not(HasSubstr("Запланированная")));
  EXPECT_EQ(Occurrences(check.err, "Архив поврежден"), 0u) << check.err;

  for (const char* from : {"1", "1:1"}) {
    SCOPED_TRACE(from);
    const Path target = NewBlankDisk(24 * kMiB);
    const CommandResult restore = Restore(target, {"--from", from, "--to", "2", "--point", "2"});
    EXPECT_TRUE(FailedWith(
        restore, "Операция с разделом 1 диска 1 копии 2 архива C:\\a.svb была прервана."));
    EXPECT_THAT(restore.err, Not(HasSubstr("\"D:\"")));
    // The archive is damaged, not a disk.
    EXPECT_THAT(restore.err, HasSubstr("Архив C:\\a.svb поврежден или неполон: 0x70020"));
    EXPECT_THAT(restore.err, Not(HasSubstr("с диска")));
  }
}

}  // namespace
}  // namespace support
