// The built program in a window of a virtual X server, on a disk of archives whose medium takes a
// while over each sync: a signal or a confirmed Cancel that comes while a backup waits for the
// medium to take in its new copy is answered in words that the disk bears out. Before the copy
// takes its place the copy is stopped and nothing of it is left; after that it is written out to
// its end and the archive holds it.
#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;

// Each sync of the disk of archives takes this long: time enough for a Cancel and its question.
constexpr char kSyncPause[] = "1500000";
constexpr char kArchive[] = "C:\\z.svb";

enum class Stop { kSignal, kCancel };

struct Ending {
  int status = -1;
  std::string box;         // the box that closed the run, if one did
  std::string errors;      // the program's standard error
  std::vector<int> syncs;  // the syncs of the disk of archives that the run waited for
};

class ClosingSyncs {
 public:
  ClosingSyncs() {
    support::MakeDisk(archives_, 64 << 20, 0x5EED9301,
                      {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}}});
    support::FileTree files;
    files["DOCS/REPORT.TXT"] = support::RandomContent(200 * 1024, 31);
    files["README.TXT"] = Bytes(3000, 'r');
    support::MakeDisk(source_, 32 << 20, 0x5EED9302,
                      {{{2048, 61440, 0x06}, support::VolumeType::kFat16, files}});
    std::filesystem::copy_file(archives_, fresh_);
    // The archive with its first copy, for the runs that add a second one.
    const std::filesystem::path script = folder_ / "backup.xml";
    std::ofstream(script) << "<backup><archive><file>" << kArchive
                          << "</file></archive><source letter='D'/></backup>";
    const support::CommandResult made = support::RunCommand(
        {STELVARIN_SCRIPT, "--disk", archives_, "--disk-ro", source_, "run", script});
    if (made.status != 0) throw std::runtime_error("no first copy: " + made.out + made.err);
    std::filesystem::copy_file(archives_, with_copy_);
  }

  // The wizard's image of D: into the archive, on a fresh disk of archives or on one whose archive
  // holds a copy already; the run is stopped as the `stop_at`-th sync of the run begins, by
  // SIGINT or by Cancel and Yes.
  Ending Backup(bool over_copy, Stop stop, int stop_at) {
    std::filesystem::copy_file(over_copy ? with_copy_ : fresh_, archives_,
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path copy = folder_ / ("run" + std::to_string(++runs_));
    std::filesystem::create_directory(copy);
    const std::filesystem::path program = xsession::CopyProgram(copy);
    const std::filesystem::path errors = copy / "errors.txt";
    const xsession::VirtualScreen screen;
    std::optional<xsession::Run> started;
    {
      const char* asan = std::getenv("ASAN_OPTIONS");
      const xsession::ScopedEnvironment variables(
          {{"LD_PRELOAD", CUT_WRITES_LIBRARY},
           {"STELVARIN_CUT_FILE", archives_},
           {"STELVARIN_SYNC_PAUSE", kSyncPause},
           {"STELVARIN_SAY_SYNCS", "1"},
           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
      const xsession::ErrorsInto program_errors(errors);
      started.emplace(std::vector<std::string>{program.string(), "--report-idle", "--disk",
                                               archives_.string(), "--disk-ro", source_.string()},
                      "");
    }
    xsession::Run& run = *started;
    support::Child& app = run.app();
    xsession::OpenBackupDisks(run);
    run.Click(148, 296, "wizard 8 next");
    xsession::ImageToItsSummary(run, kArchive);
    run.window().Keys({"Return"});

    Ending ending;
    for (;;) {
      const std::string line = app.ReadLine(5min);
      if (line.starts_with("sync ")) {
        ending.syncs.push_back(std::stoi(line.substr(5)));
        if (ending.syncs.size() != size_t(stop_at)) continue;
        if (stop == Stop::kSignal) {
          EXPECT_EQ(kill(app.pid(), SIGINT), 0);
          ending.status = app.Wait(std::chrono::minutes(2));
          ending.errors = xsession::ContentOf(errors);
          return ending;
        }
        if (stop == Stop::kCancel) {
          ending.box = run.Box("Escape", "", "modal none");
          EXPECT_EQ(ending.box, "Вы хотите отменить эту операцию и выйти?");
          ending.box.clear();
        }
      } else if (line == "box") {
        ending.box = app.ReadLine().substr(5);
        run.window().Keys({"Return"});
        app.WaitFor("modal none");
        break;
      }
    }
    ending.status = run.Quit();
    ending.errors = xsession::ContentOf(errors);
    return ending;
  }

  // The files of the archives' volume, which its checker finds sound, and what the script's check
  // of the archive says of it.
  std::string ArchiveState() {
    const auto partitions = support::ReadPartitionTable(archives_);
    const std::filesystem::path volume = folder_ / "archives-volume.img";
    support::ExtractPartition(archives_, partitions.at(0), volume);
    EXPECT_TRUE(support::VolumeIsClean(volume, support::VolumeType::kFat16));
    std::string names;
    for (const auto& [name, content] : support::ExtractTree(volume, support::VolumeType::kFat16)) {
      names += name + " ";
    }
    const std::filesystem::path script = folder_ / "check.xml";
    std::ofstream(script) << "<check><archive><file>" << kArchive << "</file></archive></check>";
    const support::CommandResult checked =
        support::RunCommand({STELVARIN_SCRIPT, "--disk", archives_, "run", script});
    return names + "| " + checked.out + checked.err;
  }

 private:
  support::ScratchDir folder_;
  std::filesystem::path archives_ = folder_ / "archives.img";
  std::filesystem::path source_ = folder_ / "source.img";
  std::filesystem::path fresh_ = folder_ / "fresh.img";
  std::filesystem::path with_copy_ = folder_ / "with-copy.img";
  int runs_ = 0;
};

// A stop in the closing syncs, and what the window says of it and the disk then holds.
struct StopCase {
  const char* name;
  bool over_copy;  // the archive holds a copy already
  Stop stop;
  int at_sync;
  bool copy_made;
  const char* says;  // in the closing box, or on the standard error after a signal
};

class StopInTheClosingSyncs : public testing::TestWithParam<StopCase> {};

// The writer syncs the new copy's data, its end mark and the medium's dismount before the copy
// takes its place; a copy added to an archive then has the medium synced twice more as the names
// of the archive's volumes are written.
constexpr int kFirstSync = 1;
constexpr int kSyncAfterTheCopyIsMade = 5;

const StopCase kStops[] = {
    {"SignalBeforeTheCopyIsMade", false, Stop::kSignal, kFirstSync, false,
     "прервано сигналом SIGINT: новая копия не создана"},
    {"CancelBeforeTheCopyIsMade", true, Stop::kCancel, kFirstSync, false,
     "Операция отменена.  Новая копия не создана: запуск остановлен до ее записи, записанное в "
     "этом запуске удалено, и архив остался прежним."},
    {"SignalAfterTheCopyIsMade", true, Stop::kSignal, kSyncAfterTheCopyIsMade, true,
     "Сигнал SIGINT пришел, когда новая копия уже была создана: она записана на носитель "
     "полностью."},
    {"CancelAfterTheCopyIsMade", true, Stop::kCancel, kSyncAfterTheCopyIsMade, true,
     "Процесс создания архива успешно завершен.  Отмена пришла, когда новая копия уже была "
     "создана: она записана на носитель полностью."},
};

TEST_P(StopInTheClosingSyncs, SaysWhatTheDiskHolds) {
  const StopCase& stop = GetParam();
  ClosingSyncs disks;
  const Ending ending = disks.Backup(stop.over_copy, stop.stop, stop.at_sync);
  ASSERT_GE(ending.syncs.size(), size_t(stop.at_sync));
  if (stop.stop == Stop::kSignal) {
    EXPECT_EQ(ending.status, 128 + SIGINT);
    EXPECT_THAT(ending.errors, testing::HasSubstr(stop.says));
  } else {
    EXPECT_EQ(ending.status, 0) << ending.errors;
    EXPECT_EQ(ending.box, stop.says);
  }
  const int copies = int(stop.over_copy) + int(stop.copy_made);
  const std::string state = disks.ArchiveState();
  if (copies == 0) {
    EXPECT_THAT(state,
                testing::StartsWith("| Не удалось открыть архив C:\\z.svb: такого файла нет."));
  } else {
    EXPECT_THAT(state, testing::StartsWith(std::string(copies == 1 ? "z.svb |" : "z.svb z2.svb |") +
                                           " Архив C:\\z.svb проверен: копий " +
                                           std::to_string(copies) + ", повреждений нет."));
  }
}

INSTANTIATE_TEST_SUITE_P(Window, StopInTheClosingSyncs, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
