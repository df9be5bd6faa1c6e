// The built program in a window of a virtual X server, driven by xdotool, on a disk whose sector
// under a folder fails to be read and then heals: a Skip answered while the create-image wizard's
// tree of files lists that folder passes over that sector wherever it fails again in that wizard,
// and the backup that follows reads the mended sector and saves every file of the folder. An image
// whose sector of a table fails is told at its end by what the written image lacks, and a backup of
// files over a sector of a table that fails in both copies names the files whose chains run through
// it.
#include <gmock/gmock.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "failing_sector_list.h"
#include "runtime/base/scope_exit.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/fat_layout.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "support/volumes.h"
#include "x_session.h"

namespace {

constexpr support::PartitionEntry kVolume{2048, 98304, 0x06};

// How the closing box names the chains of clusters found again on D:.
constexpr std::string_view kFoundChainsNote =
    "Скопированы потерянные файлы и папки, найденные по служебным записям тома: "
    "'D:\\[найденные файлы и папки]\\[потерянные цепочки кластеров]'.";

// From the main page to the summary of an image backup of the second disk's partition into
// C:\image.svb, with the screenshots "disks-ticked", "tip", "archive" and "summary".
void ImageOfTheSecondDiskToItsSummary(xsession::Run& run) {
  xsession::OpenBackupDisks(run);
  // The box of the second disk's partition, then Next; the archive page's tip, and the name.
  run.Click(148, 296, "wizard 8 next", "disks-ticked");
  xsession::ImageToItsSummary(run, "C:\\image.svb");
}

// The questions about a sector that the run put up to its closing box, each answered by `answer`
// after its screenshot "question", and the closing box, with its screenshot "closing".
struct AnsweredRun {
  std::vector<std::string> questions;
  std::string closing;
};
AnsweredRun AnswerSectorQuestions(xsession::Run& run, const std::function<void()>& answer) {
  AnsweredRun answered;
  for (int box = 0; box < 4 && answered.closing.empty(); ++box) {
    run.app().WaitFor("box", std::chrono::minutes(5));
    const std::string line = run.app().ReadLine();
    if (line.find("Ошибка при чтении сектор") != std::string::npos) {
      run.Shot("question");
      answered.questions.push_back(line);
      answer();
    } else {
      run.Shot("closing");
      answered.closing = line;
    }
  }
  return answered;
}

// The script's restore of every file of `archive` on the first disk into the root of the second's
// D:, which tells what the window's backup kept.
support::CommandResult RestoreEveryFile(const std::filesystem::path& folder,
                                        const std::filesystem::path& archives,
                                        const std::filesystem::path& target,
                                        std::string_view archive) {
  const std::filesystem::path script = folder / "restore.xml";
  std::ofstream(script) << "<restore><archive><file>" << archive
                        << "</file></archive><files><include></include></files>"
                           "<destination>D:\\</destination></restore>";
  return support::RunCommand({STELVARIN_SCRIPT, "--disk", archives.string(), "--disk",
                              target.string(), "run", script.string()});
}

// While one lives, the program notes each of its reads that fails in a file of `folder`.
class FailedReadsLog {
 public:
  explicit FailedReadsLog(const std::filesystem::path& folder) : file_(folder / "reads.txt") {
    setenv("STELVARIN_FAILED_READS", file_.c_str(), 1);
  }
  FailedReadsLog(const FailedReadsLog&) = delete;
  FailedReadsLog& operator=(const FailedReadsLog&) = delete;
  ~FailedReadsLog() { unsetenv("STELVARIN_FAILED_READS"); }

  // How many of the noted reads met `sector`.
  size_t Of(uint64_t sector) const {
    size_t met = 0;
    std::istringstream lines(
        std::string(std::istreambuf_iterator<char>(std::ifstream(file_).rdbuf()), {}));
    std::string path;
    uint64_t first = 0;
    uint64_t count = 0;
    while (lines >> path >> first >> count) {
      if (first <= sector && sector < first + count) ++met;
    }
    return met;
  }

 private:
  const std::filesystem::path file_;
};

// The answers to a question about a sector: Skip, the second button, or Skip all, the third.
using Answer = void (*)(const xsession::Window& window);
void Skip(const xsession::Window& window) { window.Keys({"Tab", "space"}); }
void SkipAll(const xsession::Window& window) { window.Keys({"Tab", "Tab", "space"}); }

// On the page of files, ticks D:, then Next. D:'s volume is read once its row is current, and for
// the size of what is chosen at Next, whichever comes first on a loaded host: a question about a
// sector that comes there goes into `questions` and is answered by `answer`, and the page stays,
// for Next to be pressed again. A click that came before D:'s row was listed, or
// that the question took, ticks nothing and is made again. Then on through the archive's name,
// C:\files.svb, to the summary.
void TickDriveDToTheSummary(xsession::Run& run, std::vector<std::string>& questions,
                            Answer answer) {
  run.window().Click(144, 197);
  bool ticked = false;
  bool clicked_again = false;
  for (;;) {
    const std::optional<std::string> said = run.app().TryReadLine(
        ticked || clicked_again ? std::chrono::milliseconds(std::chrono::minutes(2))
                                : std::chrono::milliseconds(std::chrono::seconds(15)));
    if (!said) {
      ASSERT_FALSE(ticked || clicked_again) << testing::PrintToString(questions);
      clicked_again = true;
      run.window().Click(144, 197);
      continue;
    }
    if (*said == "wizard 12 next") break;
    if (*said == "box") {
      questions.push_back(run.app().ReadLine());
      run.Shot("question-" + std::to_string(questions.size()));
      answer(run.window());
    } else if (*said == "wizard 10 next") {
      ticked = true;
      run.window().Click(530, 541);
    }
  }
  run.Box("Return", "tip", "wizard 1001");
  run.Type("C:\\files.svb", "wizard 1001 next");
  run.Step("Return", "wizard 1005 next");
  run.Step("Return", "wizard 3003 next");
  run.Step("Return", "wizard 3005 next");
  run.Step("Return", "wizard 10000 next", "summary");
}

// Starts the backup from its summary: each box up to the closing one goes into `questions` and
// is answered by `answer`; the closing box's text.
std::string RunAnswering(xsession::Run& run, std::vector<std::string>& questions, Answer answer) {
  run.window().Keys({"Return"});
  for (int box = 0; box < 20; ++box) {
    run.app().WaitFor("box", std::chrono::minutes(5));
    const std::string line = run.app().ReadLine();
    if (line.find("Архив создан") != std::string::npos ||
        line.find("завершен") != std::string::npos) {
      run.Shot("closing");
      return line;
    }
    questions.push_back(line);
    run.Shot("question-" + std::to_string(questions.size()));
    answer(run.window());
  }
  return {};
}

// From the main page, a backup of D:'s files into C:\\files.svb, each question answered by
// `answer`: the questions, and the closing box's text.
AnsweredRun BackUpTheFilesOfD(xsession::Run& run, Answer answer) {
  AnsweredRun answered;
  // "Создать архив", then "Мои данные": the page of files may read D:'s root as it shows, and ask
  // there before it says that it shows.
  run.Click(331, 246, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 6 next");
  run.window().Click(165, 219);
  run.window().Keys({"Return"});
  for (std::string said = run.app().ReadLine(std::chrono::minutes(2));
       said != "wizard 10" && said != "wizard 10 next";
       said = run.app().ReadLine(std::chrono::minutes(2))) {
    if (said != "box") continue;
    answered.questions.push_back(run.app().ReadLine());
    run.Shot("question-" + std::to_string(answered.questions.size()));
    answer(run.window());
  }
  TickDriveDToTheSummary(run, answered.questions, answer);
  if (!testing::Test::HasFatalFailure())
    answered.closing = RunAnswering(run, answered.questions, answer);
  return answered;
}

// Starts the program on `source` beside `archives`, with its screenshots under `shots`, and backs
// up D:'s files answering by `answer`, Skip unless told; then heals `source`. The run asks once,
// about a sector: what that answer cost, the files and chains found again among it, is told by the
// closing box alone, whose text goes into `closing`, and the box is closed and the program quits
// with 0.
void BackUpTheFilesOfDAskedOnce(const std::filesystem::path& folder,
                                const std::filesystem::path& archives,
                                const std::filesystem::path& source, const FailingSectorList& bad,
                                const std::string& shots, std::string& closing,
                                Answer answer = Skip) {
  const std::filesystem::path program = xsession::CopyProgram(folder);
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    shots);
  const AnsweredRun answered = BackUpTheFilesOfD(run, answer);
  bad.Heal();
  ASSERT_FALSE(answered.closing.empty()) << testing::PrintToString(answered.questions);
  ASSERT_EQ(answered.questions.size(), 1u) << testing::PrintToString(answered.questions);
  EXPECT_THAT(answered.questions.front(), testing::HasSubstr("Ошибка при чтении сектор"));
  closing = answered.closing;
  run.window().Keys({"Return"});
  run.app().WaitFor("modal none");
  EXPECT_EQ(run.Quit(), 0);
}

TEST(StelvarinWithAFailingSector, ASkipInTheTreeOfFilesCostsNothingOnceTheSectorHeals) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  const std::filesystem::path target = folder / "target.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5101, {{kVolume, support::VolumeType::kFat16, {}}});
  support::MakeDisk(target, 64 << 20, 0x5EED5103, {{kVolume, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  for (int index = 0; index < 500; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA/F%03d.TXT", index);
    files[name] = support::RandomContent(700, index);
  }
  files["README.TXT"] = Bytes(3000, 'r');
  support::MakeDisk(source, 64 << 20, 0x5EED5102, {{kVolume, support::VolumeType::kFat16, files}});
  // The sector of the folder's entries that holds F250's, halfway through them.
  const Bytes image = support::ReadFile(source);
  const auto entry = std::ranges::search(image, std::string_view("F250    TXT"));
  ASSERT_FALSE(entry.empty());
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, (entry.begin() - image.begin()) / 512);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  {
    xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                       source.string()},
                      "skipped-sector");
    xsession::OpenBackupFiles(run, "welcome", "", "files");
    // Opening D: lists its folders, and DATA's entries to tell whether it has folders of its own.
    run.window().Click(130, 197);
    run.app().WaitFor("box");
    EXPECT_THAT(run.app().ReadLine(), testing::HasSubstr("Ошибка при чтении сектор"));
    run.Shot("question");
    // "Пропустить"; then the disk is mended.
    run.Click(364, 334, "wizard 10", "skipped");
    bad.Heal();
    // D: ticked whole, then Next.
    run.Click(144, 197, "wizard 10 next", "ticked");
    run.Click(530, 540, "wizard 12 next", "exclusion");
    // The archive page tells once a run how to extend an archive.
    EXPECT_THAT(run.Box("Return", "tip", "wizard 1001"), testing::Not(testing::IsEmpty()));
    run.Type("C:\\backup.svb", "wizard 1001 next", "archive");
    run.Step("Return", "wizard 1005 next");
    run.Step("Return", "wizard 3003 next");
    run.Step("Return", "wizard 3005 next");
    run.Step("Return", "wizard 10000 next", "summary");
    // The backup reads the mended sector without a question.
    EXPECT_EQ(run.Box("Return", "done", "modal none"), "Процесс создания архива успешно завершен.");
    EXPECT_EQ(run.Quit(), 0);
  }

  // Every file of the folder is in the archive, byte for byte.
  const support::CommandResult restored =
      RestoreEveryFile(folder.path(), archives, target, "C:\\backup.svb");
  ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
  support::FileTree expected;
  for (const auto& [path, content] : files) expected["Drive(D)/" + path] = content;
  EXPECT_TRUE(support::PartitionHolds(target, kVolume, support::VolumeType::kFat16, expected));
}

// Two sectors of a file fail, and the first backup's question about the first of them is answered
// with Skip all: the second is passed over unasked. A second backup in the same window asks again,
// as the user may have mended the disk since.
TEST(StelvarinWithAFailingSector, ASkipAllHoldsForItsOwnBackupAlone) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5104, {{kVolume, support::VolumeType::kFat16, {}}});
  const Bytes report = support::RandomContent(300 * 1024, 7);
  support::MakeDisk(source, 64 << 20, 0x5EED5105,
                    {{kVolume, support::VolumeType::kFat16, {{"DOCS/REPORT.TXT", report}}}});
  const Bytes image = support::ReadFile(source);
  uint64_t sectors[2] = {};
  for (int index = 0; index < 2; ++index) {
    const size_t offset = (index + 1) * 100 * 1024;
    const auto place = std::ranges::search(image, ConstByteSpan(report).subspan(offset, 16));
    ASSERT_FALSE(place.empty());
    sectors[index] = (place.begin() - image.begin()) / 512;
  }
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, {sectors[0], sectors[1]});

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "skip-all");
  for (const std::string name : {"first", "second"}) {
    SCOPED_TRACE(name);
    // "Создать архив", then "Мои данные" on the kind page, D: ticked in the tree and Next.
    xsession::OpenBackupFiles(run, name + "-welcome");
    xsession::TickDriveD(run);
    run.Click(530, 541, "wizard 12 next");
    // The archive page tells once a run how to extend an archive.
    if (name == "first") {
      run.Box("Return", "tip", "wizard 1001");
    } else {
      // The page proposes the archive of the run before: its name is replaced.
      run.Step("Return", "wizard 1001 next");
      run.window().Keys({"End"});
      for (int erased = 0; erased < 20; ++erased) run.window().Keys({"BackSpace"});
    }
    run.Type("C:\\" + name + ".svb", "wizard 1001 next");
    run.Step("Return", "wizard 1005 next");
    run.Step("Return", "wizard 3003 next");
    run.Step("Return", "wizard 3005 next");
    run.Step("Return", "wizard 10000 next", name + "-summary");

    // The disk's question, answered with Skip all, the third button.
    run.window().Keys({"Return"});
    run.app().WaitFor("box", std::chrono::minutes(5));
    EXPECT_THAT(run.app().ReadLine(), testing::HasSubstr("Ошибка при чтении сектор"));
    run.Shot(name + "-question");
    run.window().Keys({"Tab", "Tab", "space"});
    // No second question: the closing box names both sectors' zeros.
    run.app().WaitFor("box", std::chrono::minutes(5));
    const std::string closing = run.app().ReadLine();
    run.Shot(name + "-closing");
    EXPECT_THAT(closing, testing::HasSubstr("REPORT.TXT")) << closing;
    EXPECT_THAT(closing, testing::Not(testing::HasSubstr("Ошибка при чтении сектор"))) << closing;
    run.window().Keys({"Return"});
    run.app().WaitFor("modal none");
  }
  EXPECT_EQ(run.Quit(), 0);
}

// The first sector of D:'s table of clusters fails in both copies once the summary is shown. The
// look at the volume before the image is written asks about the first, and is answered with Skip;
// the question that then offers to image D: sector by sector gives its error's code after its
// text, and is answered with OK; the copy of the sectors asks about the second copy's, answered
// with Skip; the closing box names the sectors and the entry whose chain of clusters the image
// holds as zeros.
TEST(StelvarinWithAFailingSector, AnImageTellsWhatTheWrittenArchiveLacks) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5106, {{kVolume, support::VolumeType::kFat16, {}}});
  constexpr support::PartitionEntry kSource{2048, 61440, 0x06};
  support::MakeDisk(source, 32 << 20, 0x5EED5107,
                    {{kSource,
                      support::VolumeType::kFat16,
                      {{"DOCS/REPORT.TXT", support::RandomContent(400 * 1024, 11)},
                       {"README.TXT", Bytes(3000, 'r')}}}});
  const support::FatLayout layout = support::ReadFatLayout(source, kSource.start);
  const uint64_t table = layout.Table(0);
  const uint64_t second = layout.Table(1);
  const FailingSectorList bad(folder / "failing.txt");

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "image-skip");
  ImageOfTheSecondDiskToItsSummary(run);
  bad.Fail(source, {table, second});

  run.window().Keys({"Return"});
  std::vector<std::string> questions;
  std::string closing;
  for (int box = 0; box < 6 && closing.empty(); ++box) {
    run.app().WaitFor("box", std::chrono::minutes(5));
    const std::string line = run.app().ReadLine();
    if (line.find("Ошибка при чтении сектор") != std::string::npos) {
      run.Shot("sector-question");
      questions.push_back(line);
      // "Пропустить", the second button.
      run.window().Keys({"Tab", "space"});
    } else if (line.find("посекторном режиме") != std::string::npos) {
      run.Shot("sector-by-sector-question");
      questions.push_back(line);
      run.window().Keys({"Return"});
    } else {
      run.Shot("closing");
      closing = line;
    }
  }
  bad.Heal();
  ASSERT_EQ(questions.size(), 3u) << testing::PrintToString(questions) << closing;
  // The question names the partition and gives the code of the error that it words, after the
  // error's text.
  EXPECT_THAT(questions[1], testing::ContainsRegex(
                                "на разделе: \"[^\"]+\"\\. Код ошибки: .* \\(0x7[0-9A-F]{4}\\)"))
      << questions[1];
  EXPECT_THAT(questions[1], testing::Not(testing::HasSubstr("E000"))) << questions[1];
  EXPECT_THAT(closing, testing::HasSubstr("Архив создан, но операция завершена с ошибками."))
      << closing;
  EXPECT_THAT(closing, testing::HasSubstr("Сведения об этом хранятся в секторе, который не удалось "
                                          "прочитать: в архиве они заменены нулями."))
      << closing;
  run.window().Keys({"Return"});
  run.app().WaitFor("modal none");
  EXPECT_EQ(run.Quit(), 0);
}

// The second sector of the table of clusters of D:, whose root holds 111 files, fails in both
// copies. Its question is answered with Skip or with Skip all, and it is the one question: the
// files whose chains of clusters run through it are what that answer cost, kept up to it and asked
// about no more. The sector is read a few times in all, not once a file, the closing box names
// those files alone, and the others come back whole.
struct NamedAnswer {
  const char* name;
  Answer answer;
};

class StelvarinWithAFailingTableSector : public testing::TestWithParam<NamedAnswer> {};

TEST_P(StelvarinWithAFailingTableSector, CostsOnlyTheFilesThroughIt) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5108, {{kVolume, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  for (int index = 0; index < 111; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.BIN", index);
    files[name] = support::RandomContent(20000, 20 + index);
  }
  // Clusters of a sector, each of which a FAT16 table names in two bytes.
  constexpr support::PartitionEntry kSource{2048, 61440, 0x06};
  support::MakeDisk(source, 32 << 20, 0x5EED5109,
                    {{kSource, support::VolumeType::kFat16, files, {"-s", "1"}}});
  const support::FatLayout layout = support::ReadFatLayout(source, kSource.start);
  const uint64_t table = layout.Table(0);
  const uint64_t second = layout.Table(1);
  // The files whose chains hold a cluster of the table's second sector, as mtools reads them, each
  // with the bytes of its clusters up to the first there, that one too, which its chain keeps.
  std::set<std::string> cut;
  std::map<std::string, size_t> kept;
  {
    const support::ScratchDir scratch;
    support::ExtractPartition(source, kSource, scratch / "volume");
    for (const auto& [name, content] : files) {
      const std::vector<uint32_t> clusters = support::ClustersOf(scratch / "volume", name);
      for (size_t index = 0; index < clusters.size(); ++index) {
        if (clusters[index] / 256 != 1) continue;
        cut.insert(name);
        kept[name] = std::min(content.size(), (index + 1) * 512);
        break;
      }
    }
  }
  ASSERT_GE(cut.size(), 3u);
  ASSERT_LE(cut.size(), 8u);
  support::FileTree found;
  // They are the files that fsck.fat does not give back whole from a copy whose sector reads as
  // zeros in both copies of the table.
  {
    const support::ScratchDir scratch;
    const std::filesystem::path volume = scratch / "volume";
    support::ExtractPartition(source, kSource, volume);
    for (const uint64_t sector : {table + 1, second + 1}) {
      support::WriteFileRange(volume, (sector - kSource.start) * 512, Bytes(512));
    }
    support::RunCommand({"fsck.fat", "-a", volume.string()});
    const support::FileTree repaired = support::ExtractTree(volume, support::VolumeType::kFat16);
    std::set<std::string> checker_cut;
    for (const auto& [name, content] : files) {
      const auto found = repaired.find(name);
      if (found == repaired.end() || found->second != content) checker_cut.insert(name);
    }
    EXPECT_EQ(checker_cut, cut);
    // The rest of the chains that the sector linked, which the backup keeps among the found.
    for (const auto& [name, content] : repaired) {
      if (name.starts_with("FSCK")) found["[найденные файлы и папки]/" + name] = content;
    }
  }
  ASSERT_FALSE(found.empty());
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, {table + 1, second + 1});
  const FailedReadsLog reads(folder.path());

  std::string closing;
  ASSERT_NO_FATAL_FAILURE(BackUpTheFilesOfDAskedOnce(folder.path(), archives, source, bad,
                                                     std::string("table-sector-") + GetParam().name,
                                                     closing, GetParam().answer));
  for (const std::string& name : cut) EXPECT_THAT(closing, testing::HasSubstr(name)) << closing;
  EXPECT_THAT(closing, testing::HasSubstr(std::string(kFoundChainsNote))) << closing;
  for (const auto& [name, content] : files) {
    if (!cut.contains(name)) {
      EXPECT_THAT(closing, testing::Not(testing::HasSubstr(name)));
    }
  }

  const size_t read = reads.Of(table + 1);
  // The other files are in the archive, byte for byte, those cut up to the sector, and its restore
  // names those cut as kept so.
  const std::filesystem::path target = folder / "target.img";
  support::MakeDisk(target, 64 << 20, 0x5EED510A, {{kVolume, support::VolumeType::kFat16, {}}});
  const support::CommandResult restored =
      RestoreEveryFile(folder.path(), archives, target, "C:\\files.svb");
  ASSERT_EQ(restored.status, 1) << restored.out << restored.err;
  for (const std::string& name : cut) {
    EXPECT_THAT(restored.err, testing::HasSubstr("Файл или папка восстановлены до места "
                                                 "повреждения: 'D:\\[конец файла " +
                                                 name + "]'."))
        << restored.err;
  }
  support::FileTree expected;
  for (const auto& [name, content] : files) {
    Bytes& placed = expected["Drive(D)/" + name] = content;
    if (cut.contains(name)) placed.resize(kept.at(name));
  }
  for (const auto& [name, content] : found) expected["Drive(D)/" + name] = content;
  EXPECT_TRUE(support::PartitionHolds(target, kVolume, support::VolumeType::kFat16, expected));

  // A few times in each of the two operations that read the table, the choice's size and the
  // backup, whatever the count of files.
  EXPECT_GE(read, 1u);
  EXPECT_LE(read, 12u);
}

INSTANTIATE_TEST_SUITE_P(, StelvarinWithAFailingTableSector,
                         testing::Values(NamedAnswer{"Skip", Skip},
                                         NamedAnswer{"SkipAll", SkipAll}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sector of each of 31 files of D:, each in a folder of its own, fails in an image of D:. The
// first question is answered with Skip all: the other 30 are passed over unasked, and the closing
// box names every file and the bytes of it that the image holds as zeros, as a Skip at each would.
TEST(StelvarinWithAFailingSector, ASkipAllInAnImageNamesEveryFileItCost) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED510B, {{kVolume, support::VolumeType::kFat16, {}}});
  constexpr support::PartitionEntry kSource{2048, 61440, 0x06};
  constexpr int kFiles = 31;
  support::FileTree files;
  const auto name = [](int index) {
    char path[24];
    std::snprintf(path, sizeof path, "d%02d/s%02d.bin", index, index);
    return std::string(path);
  };
  for (int index = 0; index < kFiles; ++index) {
    files[name(index)] = support::RandomContent(8192, 400 + index);
  }
  support::MakeDisk(source, 32 << 20, 0x5EED510C, {{kSource, support::VolumeType::kFat16, files}});
  // The sector after the one that holds each file's middle, and the bytes of the file in it.
  const Bytes image = support::ReadFile(source);
  std::vector<uint64_t> sectors;
  std::vector<std::string> named;
  for (int index = 0; index < kFiles; ++index) {
    const Bytes& content = files[name(index)];
    const auto place = std::ranges::search(image, ConstByteSpan(content).subspan(4096 - 512, 1024));
    ASSERT_FALSE(place.empty());
    const auto at = static_cast<uint64_t>(place.begin() - image.begin());
    const uint64_t sector = at / 512 + 1;
    const uint64_t offset = 4096 - 512 + (sector * 512 - at);
    sectors.push_back(sector);
    std::string path = name(index);
    std::ranges::replace(path, '/', '\\');
    named.push_back("'D:\\" + path + "': байты " + std::to_string(offset) + "–" +
                    std::to_string(offset + 511));
  }
  const FailingSectorList bad(folder / "failing.txt");

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "image-skip-all");
  ImageOfTheSecondDiskToItsSummary(run);
  bad.Fail(source, sectors);

  run.window().Keys({"Return"});
  // "Пропустить все", the third button.
  const auto [questions, closing] = AnswerSectorQuestions(run, [&] {
    run.window().Keys({"Tab", "Tab", "space"});
  });
  bad.Heal();
  EXPECT_EQ(questions.size(), 1u) << testing::PrintToString(questions);
  EXPECT_THAT(closing, testing::HasSubstr("Архив создан, но операция завершена с ошибками."))
      << closing;
  for (const std::string& file : named) EXPECT_THAT(closing, testing::HasSubstr(file)) << closing;
  run.window().Keys({"Return"});
  run.app().WaitFor("modal none");
  EXPECT_EQ(run.Quit(), 0);
}

// A sector of a file's data fails while the window images its volume, and heals before the user
// answers the question with Retry: the run reads it then, asks nothing more, ends as a plain
// success, and the image gives the file back whole.
TEST(StelvarinWithAFailingSector, ARetryOnceTheSectorHealsCostsNothing) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED510D, {{kVolume, support::VolumeType::kFat16, {}}});
  constexpr support::PartitionEntry kSource{2048, 61440, 0x06};
  const support::FileTree files = {{"DOCS/REPORT.BIN", support::RandomContent(20000, 21)},
                                   {"README.TXT", Bytes(3000, 'r')}};
  support::MakeDisk(source, 32 << 20, 0x5EED510E, {{kSource, support::VolumeType::kFat16, files}});
  const Bytes image = support::ReadFile(source);
  const auto place =
      std::ranges::search(image, ConstByteSpan(files.at("DOCS/REPORT.BIN")).subspan(8192, 512));
  ASSERT_FALSE(place.empty());
  ASSERT_EQ((place.begin() - image.begin()) % 512, 0);
  const auto sector = static_cast<uint64_t>(place.begin() - image.begin()) / 512;
  const FailingSectorList bad(folder / "failing.txt");

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "image-retry");
  ImageOfTheSecondDiskToItsSummary(run);
  bad.Fail(source, sector);

  run.window().Keys({"Return"});
  // "Повторить", the first button, once the sector reads.
  const auto [questions, closing] = AnswerSectorQuestions(run, [&] {
    bad.Heal();
    run.window().Keys({"space"});
  });
  ASSERT_EQ(questions.size(), 1u) << testing::PrintToString(questions) << closing;
  EXPECT_THAT(closing, testing::HasSubstr("Процесс создания архива успешно завершен.")) << closing;
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("нули"))) << closing;
  run.window().Keys({"Return"});
  run.app().WaitFor("modal none");
  EXPECT_EQ(run.Quit(), 0);

  const std::filesystem::path target = folder / "target.img";
  support::MakeDisk(target, 32 << 20, 0x5EED510F, {{kSource, support::VolumeType::kFat16, {}}});
  const support::CommandResult restored =
      RestoreEveryFile(folder.path(), archives, target, "C:\\image.svb");
  EXPECT_EQ(restored.status, 0) << restored.err;
  support::FileTree below;
  for (const auto& [name, content] : files) below.emplace("Drive(D)/" + name, content);
  EXPECT_TRUE(support::PartitionHolds(target, kSource, support::VolumeType::kFat16, below));
}

// Ctrl-C while the question about a failing sector of the image's source waits for the user: the
// run is cancelled, the program ends with 130, and the archive's disk keeps no archive of it.
TEST(StelvarinWithAFailingSector, ACtrlCAtTheQuestionLeavesNoArchive) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5110, {{kVolume, support::VolumeType::kFat16, {}}});
  constexpr support::PartitionEntry kSource{2048, 61440, 0x06};
  const support::FileTree files = {{"REPORT.BIN", support::RandomContent(20000, 31)}};
  support::MakeDisk(source, 32 << 20, 0x5EED5111, {{kSource, support::VolumeType::kFat16, files}});
  const Bytes image = support::ReadFile(source);
  const auto place =
      std::ranges::search(image, ConstByteSpan(files.at("REPORT.BIN")).subspan(8192, 512));
  ASSERT_FALSE(place.empty());
  const FailingSectorList bad(folder / "failing.txt");

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "image-interrupted");
  ImageOfTheSecondDiskToItsSummary(run);
  bad.Fail(source, static_cast<uint64_t>(place.begin() - image.begin()) / 512);
  run.window().Keys({"Return"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_THAT(run.app().ReadLine(), testing::HasSubstr("Ошибка при чтении сектор"));
  run.Shot("question");
  ASSERT_EQ(kill(run.app().pid(), SIGINT), 0);
  EXPECT_EQ(run.app().Wait(std::chrono::minutes(2)), 128 + SIGINT);

  support::ExtractPartition(archives, kVolume, folder / "archives-volume");
  const support::FileTree left =
      support::ExtractTree(folder / "archives-volume", support::VolumeType::kFat16);
  for (const auto& [name, content] : left) ADD_FAILURE() << "left: " << name;
}

// The second sector of D:'s fixed root, which holds the entries of R016 to R031, fails from the
// start. The page of files asks about it as it reads the root, answered with Skip, and that is the
// one question: the backup passes over it by that answer and the part of the root lost there is
// what the Skip cost, named in the closing box with the sector and asked about no more. The other
// files come back whole, and the chains of those of the part lost among the found, as fsck.fat
// saves them where zeros stand there.
TEST(StelvarinWithAFailingSector, ARootSectorSkippedOnThePageOfFilesIsAskedAboutOnce) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED510B, {{kVolume, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  for (int index = 0; index < 30; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "R%03d.TXT", index);
    files[name] = support::RandomContent(700, 300 + index);
  }
  support::MakeDisk(source, 64 << 20, 0x5EED510C, {{kVolume, support::VolumeType::kFat16, files}});
  const uint64_t sector = support::ReadFatLayout(source, kVolume.start).Root() + 1;
  support::FileTree found;
  {
    const support::ScratchDir scratch;
    support::ExtractPartition(source, kVolume, scratch / "volume");
    support::WriteFileRange(scratch / "volume", (sector - kVolume.start) * 512, Bytes(512));
    found = support::FoundByTheFatChecker(scratch / "volume");
  }
  ASSERT_EQ(found.size(), 14u);
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, sector);
  const FailedReadsLog reads(folder.path());

  std::string closing;
  ASSERT_NO_FATAL_FAILURE(
      BackUpTheFilesOfDAskedOnce(folder.path(), archives, source, bad, "root-sector", closing));
  EXPECT_THAT(closing, testing::HasSubstr("Архив создан, но операция завершена с ошибками."))
      << closing;
  EXPECT_THAT(closing, testing::HasSubstr(std::string(kFoundChainsNote))) << closing;
  EXPECT_THAT(closing, testing::HasSubstr("Не удалось прочитать часть папки: 'D:\\[блок 2 из "))
      << closing;
  EXPECT_GE(reads.Of(sector), 1u);
  EXPECT_LE(reads.Of(sector), 12u);

  const std::filesystem::path target = folder / "target.img";
  support::MakeDisk(target, 64 << 20, 0x5EED510D, {{kVolume, support::VolumeType::kFat16, {}}});
  const support::CommandResult restored =
      RestoreEveryFile(folder.path(), archives, target, "C:\\files.svb");
  ASSERT_EQ(restored.status, 1) << restored.out << restored.err;
  support::FileTree expected;
  for (const auto& [name, content] : files) {
    if (name < "R016" || name >= "R032") expected["Drive(D)/" + name] = content;
  }
  for (const auto& [name, content] : found) expected["Drive(D)/" + name] = content;
  EXPECT_TRUE(support::PartitionHolds(target, kVolume, support::VolumeType::kFat16, expected));
}

// The boot sector of D: fails from the start. Every kind of file system and each driver reads it
// in its own way as the window opens the computer: the window asks about it once, answered with
// Skip, and the disk is read there a few times in all, where it was read 22 times.
TEST(StelvarinWithAnUnreadableBootSector, AsksOnceAtTheStartAndReadsItAFewTimes) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED510E, {{kVolume, support::VolumeType::kFat16, {}}});
  support::MakeDisk(source, 64 << 20, 0x5EED510F,
                    {{kVolume, support::VolumeType::kFat16, {{"A.TXT", Bytes(1000, 'a')}}}});
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, kVolume.start);
  const FailedReadsLog reads(folder.path());

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "boot-sector");
  // The window opens the computer as soon as it shows, and asks there.
  run.app().WaitFor("box", std::chrono::minutes(5));
  const std::string question = run.app().ReadLine();
  EXPECT_THAT(question, testing::HasSubstr("Ошибка при чтении сектор"));
  EXPECT_THAT(question, testing::HasSubstr("048 на диске 2"));
  run.Shot("question");
  run.window().Keys({"Tab", "space"});
  // No other box comes before the last has gone.
  for (std::string said = run.app().ReadLine(); said != "modal none"; said = run.app().ReadLine()) {
    ASSERT_NE(said, "box") << run.app().ReadLine();
  }
  run.Shot("main-page");
  EXPECT_EQ(run.Quit(), 0);
  bad.Heal();
  EXPECT_GE(reads.Of(kVolume.start), 1u);
  EXPECT_LE(reads.Of(kVolume.start), 4u);
}

// Sector 0 of the second disk, which holds its partition table, fails from the start. Each scheme
// of partitions and each layer reads it in its own way as the window opens the computer: the
// window asks about it once, answered with Skip, says once that the table cannot be read, and the
// disk meets the read of that sector once or twice in all, where it met it 18 times.
TEST(StelvarinWithAnUnreadableTableSector, AsksOnceAtTheStartAndReadsItOnce) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5113, {{kVolume, support::VolumeType::kFat16, {}}});
  support::MakeDisk(source, 64 << 20, 0x5EED5114,
                    {{kVolume, support::VolumeType::kFat16, {{"A.TXT", Bytes(1000, 'a')}}}});
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, 0);
  const FailedReadsLog reads(folder.path());

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "table-sector");
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_THAT(run.app().ReadLine(), testing::HasSubstr("Ошибка при чтении сектора 0 на диске 2"));
  run.Shot("question");
  run.window().Keys({"Tab", "space"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  EXPECT_THAT(run.app().ReadLine(),
              testing::HasSubstr("Диск 2: таблицу разделов прочитать не удалось (сектор 0)"));
  run.Shot("table");
  run.window().Keys({"Return"});
  for (std::string said = run.app().ReadLine(); said != "modal none"; said = run.app().ReadLine()) {
    ASSERT_NE(said, "box") << run.app().ReadLine();
  }
  run.Shot("main-page");
  EXPECT_EQ(run.Quit(), 0);
  bad.Heal();
  EXPECT_GE(reads.Of(0), 1u);
  EXPECT_LE(reads.Of(0), 2u);
}

// D: is a FAT32 in a partition whose type says Linux, and its boot sector fails from the start. A
// Skip at the start's question puts zeros there, which are no boot record of any kind: the window
// still finds the FAT32 by the copy of its boot sector in sector 6, as the script does where the
// read fails, and its backup of files, which asks again, keeps every file through that copy and
// names the lost record in its closing box.
TEST(StelvarinWithAnUnreadableBootSector, ASkipAtTheStartStillReadsAFat32ThroughItsCopy) {
  constexpr support::PartitionEntry kLinux{2048, 131072, 0x83};
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  const std::filesystem::path target = folder / "target.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED5110, {{kVolume, support::VolumeType::kFat16, {}}});
  support::MakeDisk(target, 64 << 20, 0x5EED5111, {{kVolume, support::VolumeType::kFat16, {}}});
  const support::FileTree files = {{"A.TXT", Bytes(1000, 'a')},
                                   {"DOCS/B.BIN", support::RandomContent(30000, 17)}};
  support::MakeDisk(source, 72 << 20, 0x5EED5112, {{kLinux, support::VolumeType::kFat32, files}});
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, kLinux.start);

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  {
    xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                       source.string()},
                      "boot-copy");
    run.app().WaitFor("box", std::chrono::minutes(5));
    EXPECT_THAT(run.app().ReadLine(), testing::HasSubstr("048 на диске 2"));
    run.Shot("start-question");
    // "Пропустить".
    run.window().Keys({"Tab", "space"});
    run.app().WaitFor("modal none");
    xsession::OpenBackupFiles(run, "welcome");
    xsession::TickDriveD(run);
    xsession::FilesToItsSummary(run, "C:\\boot.svb");
    run.window().Keys({"Return"});
    run.app().WaitFor("box", std::chrono::minutes(5));
    EXPECT_THAT(run.app().ReadLine(), testing::HasSubstr("Ошибка при чтении сектор"));
    run.Shot("run-question");
    run.window().Keys({"Tab", "space"});
    run.app().WaitFor("box", std::chrono::minutes(5));
    const std::string closing = run.app().ReadLine();
    run.Shot("closing");
    EXPECT_THAT(closing, testing::StartsWith("says Архив создан")) << closing;
    EXPECT_THAT(closing, testing::HasSubstr("Том прочитан по копии потерянной записи: "
                                            "'D:\\[загрузочный сектор]'"))
        << closing;
    run.window().Keys({"Return"});
    run.app().WaitFor("modal none");
    EXPECT_EQ(run.Quit(), 0);
  }
  bad.Heal();

  const support::CommandResult restored =
      RestoreEveryFile(folder.path(), archives, target, "C:\\boot.svb");
  EXPECT_EQ(restored.status, 1) << restored.out << restored.err;
  support::FileTree expected;
  for (const auto& [path, content] : files) expected["Drive(D)/" + path] = content;
  EXPECT_TRUE(support::PartitionHolds(target, kVolume, support::VolumeType::kFat16, expected));
}

// An NTFS D: whose folder d holds 100 files over several index blocks; the sector of the block
// that holds f050.dat's entry fails. The backup of D:'s files asks once, about that sector: the
// Skip there stands for the block and for the files then found by their records, which the closing
// box names without a question of their own. Every file comes back at its own path.
TEST(StelvarinWithAFailingSector, AnNtfsIndexSectorIsAskedAboutOnce) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  constexpr support::PartitionEntry kNtfsVolume{2048, 98304, 0x07};
  support::MakeDisk(archives, 64 << 20, 0x5EED5110, {{kVolume, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  for (int index = 0; index < 100; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "d/f%03d.dat", index);
    files[name] = support::RandomContent(700, 500 + index);
  }
  support::MakeDisk(source, 64 << 20, 0x5EED5111,
                    {{kNtfsVolume, support::VolumeType::kNtfs, files}});
  // The index block of d that holds f050.dat's name.
  const Bytes image = support::ReadFile(source);
  Bytes name;
  for (const char unit : std::string_view("f050.dat")) name.insert(name.end(), {uint8_t(unit), 0});
  std::optional<uint64_t> sector;
  for (size_t block = 0; block + 4096 <= image.size() && !sector; block += 4096) {
    const ConstByteSpan bytes = ConstByteSpan(image).subspan(block, 4096);
    if (!std::ranges::equal(bytes.first(4), std::string_view("INDX"), {}, {},
                            [](char c) { return uint8_t(c); })) {
      continue;
    }
    const auto found = std::ranges::search(bytes, name);
    if (!found.empty()) sector = (block + (found.begin() - bytes.begin())) / 512;
  }
  ASSERT_TRUE(sector);
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, *sector);

  std::string closing;
  ASSERT_NO_FATAL_FAILURE(
      BackUpTheFilesOfDAskedOnce(folder.path(), archives, source, bad, "ntfs-index", closing));
  EXPECT_THAT(closing, testing::HasSubstr("Архив создан, но операция завершена с ошибками."))
      << closing;
  EXPECT_THAT(closing, testing::HasSubstr("'D:\\d\\[блок индекса ")) << closing;
  EXPECT_THAT(closing, testing::HasSubstr("'D:\\d\\[найденные по записям MFT]'")) << closing;

  const std::filesystem::path target = folder / "target.img";
  support::MakeDisk(target, 64 << 20, 0x5EED5112, {{kNtfsVolume, support::VolumeType::kNtfs, {}}});
  const support::CommandResult restored =
      RestoreEveryFile(folder.path(), archives, target, "C:\\files.svb");
  EXPECT_EQ(restored.status, 1) << restored.out << restored.err;
  support::FileTree expected;
  for (const auto& [path, content] : files) expected["Drive(D)/" + path] = content;
  EXPECT_TRUE(support::PartitionHolds(target, kNtfsVolume, support::VolumeType::kNtfs, expected));
}

// An ext2 D: of blocks of 1 KiB whose folder d holds 60 files of long names in three blocks; the
// first sector of the block that holds doc-030's entry fails. The backup of D:'s files asks once,
// about that sector: the Skip there stands for the sector and for the files then found by their
// inodes, which the closing box names without a question of their own, the sector by its place in
// the block. Every file comes back, at its own path or among the found.
TEST(StelvarinWithAFailingSector, AnExt2FolderBlockIsAskedAboutOnce) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  constexpr support::PartitionEntry kExtVolume{2048, 49152, 0x83};
  support::MakeDisk(archives, 64 << 20, 0x5EED5113, {{kVolume, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  for (int index = 0; index < 60; ++index) {
    char name[48];
    std::snprintf(name, sizeof name, "d/doc-%03d-with-a-longer-name.txt", index);
    files[name] = support::RandomContent(500 + 37 * index, 700 + index);
  }
  support::MakeDisk(source, 32 << 20, 0x5EED5114,
                    {{kExtVolume, support::VolumeType::kExt2, files}});
  const Bytes image = support::ReadFile(source);
  const auto entry = std::ranges::search(image, std::string_view("doc-030-with-a-longer-name.txt"));
  ASSERT_FALSE(entry.empty());
  const uint64_t offset =
      static_cast<uint64_t>(entry.begin() - image.begin()) - kExtVolume.start * 512;
  const uint64_t sector = kExtVolume.start + offset / 1024 * 2;
  const FailingSectorList bad(folder / "failing.txt");
  bad.Fail(source, sector);

  std::string closing;
  ASSERT_NO_FATAL_FAILURE(
      BackUpTheFilesOfDAskedOnce(folder.path(), archives, source, bad, "ext2-block", closing));
  EXPECT_THAT(closing, testing::HasSubstr("Архив создан, но операция завершена с ошибками."))
      << closing;
  EXPECT_THAT(
      closing,
      testing::HasSubstr("Не удалось прочитать часть папки: 'D:\\d\\[блок 2 из 3, сектор 1 из 2]'"))
      << closing;
  EXPECT_THAT(closing, testing::HasSubstr("Скопированы потерянные файлы и папки, найденные по "
                                          "служебным записям тома"))
      << closing;

  const std::filesystem::path target = folder / "target.img";
  support::MakeDisk(target, 32 << 20, 0x5EED5115, {{kExtVolume, support::VolumeType::kExt2, {}}});
  const support::CommandResult restored =
      RestoreEveryFile(folder.path(), archives, target, "C:\\files.svb");
  EXPECT_EQ(restored.status, 1) << restored.out << restored.err;
  const support::ScratchDir scratch;
  support::ExtractPartition(target, kExtVolume, scratch / "volume");
  std::multiset<Bytes> restored_contents;
  for (const auto& [path, content] :
       support::ExtractTree(scratch / "volume", support::VolumeType::kExt2)) {
    restored_contents.insert(content);
  }
  for (const auto& [path, content] : files) {
    const auto at = restored_contents.find(content);
    if (at == restored_contents.end()) {
      ADD_FAILURE() << "lost: " << path;
    } else {
      restored_contents.erase(at);
    }
  }
}

}  // namespace
