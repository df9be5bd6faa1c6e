// The built program stelvarin in a window of a virtual X server, driven by xdotool: it waits for
// what the program says ("idle N" after the N-th key), and looks at the server's frame buffer.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../app/wizards/test_images.h"
#include "archive_volume.h"
#include "support/child.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/memory_directory.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;

// The video library's X11 input reads a string it did not end when xdotool maps a letter to a
// spare key code; the address checker of every program started here drops its reports from inside
// that library, and only those.
const bool kHostSuppressions = [] {
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string options =
      (given ? std::string(given) + ":" : std::string()) + "suppressions=" HOST_SUPPRESSIONS;
  return setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
}();

using archive_volume::ArchiveBytes;
using support::Child;
using xsession::ScreenshotOfRoot;

// The server's screen, as it keeps it in its frame-buffer file (XWD, 32 bits a pixel).
class FrameBuffer {
 public:
  explicit FrameBuffer(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    data_.assign(std::istreambuf_iterator<char>(stream), {});
    if (data_.size() < 100) throw std::runtime_error("no frame buffer");
    header_size_ = Word(0);
    width_ = Word(16);
    height_ = Word(20);
    lsb_first_ = Word(28) == 0;
    bytes_per_line_ = Word(48);
    colours_ = Word(76);
  }

  // 0xRRGGBB.
  uint32_t At(int x, int y) const {
    const size_t at = header_size_ + colours_ * 12 + size_t(y) * bytes_per_line_ + size_t(x) * 4;
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(data_.at(at + i))); };
    return lsb_first_ ? byte(2) << 16 | byte(1) << 8 | byte(0)
                      : byte(1) << 16 | byte(2) << 8 | byte(3);
  }

  // As a PNG, for a person to look at.
  void Save(const std::string& file, int x0, int y0, int w, int h) const {
    std::string ppm = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        const uint32_t pixel = At(x, y);
        ppm += char(pixel >> 16);
        ppm += char(pixel >> 8);
        ppm += char(pixel);
      }
    }
    std::ofstream(file, std::ios::binary) << support::OutputOf({"pnmtopng"}, ppm);
  }

 private:
  uint32_t Word(size_t at) const {
    return uint32_t(uint8_t(data_[at])) << 24 | uint32_t(uint8_t(data_[at + 1])) << 16 |
           uint32_t(uint8_t(data_[at + 2])) << 8 | uint8_t(data_[at + 3]);
  }

  std::string data_;
  size_t header_size_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool lsb_first_ = true;
  size_t bytes_per_line_ = 0;
  size_t colours_ = 0;
};

struct Geometry {
  int x = 0;
  int y = 0;
};

Geometry WindowAt(const std::string& id) {
  const auto [x, y] = xsession::WindowGeometryLine(id, "Position", ',');
  return {x, y};
}

uint64_t CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The fields after the command's name, which ends at the last parenthesis.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  uint64_t user = 0;
  uint64_t system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  return user + system;
}

// The window reaches the server's screen from a thread of its own, a moment after the program has
// drawn it; so what the screen should show is looked for until it shows.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void Screenshot(const FrameBuffer& screen, const Geometry& at, const std::string& name) {
  if (const char* folder = std::getenv("STELVARIN_SCREENSHOTS")) {
    screen.Save(std::string(folder) + "/" + name + ".png", at.x, at.y, 800, 600);
  }
}

TEST(Stelvarin, WithoutADisplayItSaysSoAndEndsWith1) {
  const support::ScratchDir folder;
  const std::string home = folder.path().string();
  const support::CommandResult result =
      support::RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", STELVARIN});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, testing::HasSubstr("невозможно открыть окно: нет дисплея")) << result.err;
}

TEST(Stelvarin, ADiskOptionWithoutItsPathIsWrongUsage) {
  const support::CommandResult result =
      support::RunCommand({"env", "-u", "DISPLAY", STELVARIN, "--disk"});
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, testing::StartsWith("Использование: stelvarin [--disk ПУТЬ"))
      << result.err;
}

TEST(Stelvarin, ADiskThatCannotBeOpenedEndsItBeforeAnyWindow) {
  const support::ScratchDir folder;
  const support::CommandResult result = support::RunCommand(
      {"env", "-u", "DISPLAY", STELVARIN, "--disk", (folder / "missing.img").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_THAT(result.err, testing::HasSubstr("missing.img"));
}

TEST(Stelvarin, WithoutAKeepvaultTheRemovalEndsAtOnceWithoutTheMainWindow) {
  const support::ScratchDir folder;
  const std::filesystem::path disk = folder / "empty.img";
  std::filesystem::resize_file((std::ofstream(disk), disk), 8 << 20);
  const xsession::VirtualScreen screen;
  Child app({STELVARIN, "--report-idle", "--disk-ro", disk.string(), "/delete_hidden"});
  // The main window would say which page it shows.
  std::vector<std::string> said;
  while (const std::optional<std::string> line = app.TryReadLine(20s)) said.push_back(*line);
  EXPECT_EQ(app.Wait(), 0);
  EXPECT_THAT(said, testing::Not(testing::Contains(testing::StartsWith("page "))));
}

TEST(Stelvarin, HidesItsStatusBarFromTheViewMenuAndKeepsItHidden) {
  const support::ScratchDir folder;
  // A copy of the program with its resources, so that its settings file lies in the scratch.
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  std::filesystem::create_directory(folder / "fb");
  const std::filesystem::path disk = xsession::BlankDisk(folder.path());

  const xsession::VirtualScreen screen({"-fbdir", (folder / "fb").string()});
  const std::filesystem::path frame_file = folder / "fb" / "Xvfb_screen0";

  // A status bar's row has the colour of the bars; without the bar the page's blue shows there.
  constexpr int kStatusRow = 588;
  constexpr int kContentRow = 400;
  const auto grey = [](uint32_t pixel) {
    return pixel != 0 && (pixel & 0xFF) < (pixel >> 16) + 0x30;
  };
  const auto status_bar_shown = [&](const Geometry& at) {
    return grey(FrameBuffer(frame_file).At(at.x + 500, at.y + kStatusRow));
  };

  {
    Child app({program.string(), "--report-idle", "--disk-ro", disk.string()});
    // Once the main window is made, it says which page it shows.
    app.WaitFor("page main");
    const xsession::Window window;
    const std::string& id = window.id();
    EXPECT_EQ(support::OutputOf({"xdotool", "getwindowname", id}),
              "Corvane\u00A0Stelvarin\u00A0Davu с Corvane Transplant Restore\n");
    const Geometry at = WindowAt(id);
    EXPECT_TRUE(Eventually([&] { return status_bar_shown(at); }));
    Screenshot(FrameBuffer(frame_file), at, "stelvarin-start");
    // The whole screen as X gives it to any client, which another reader turns into a picture.
    ScreenshotOfRoot("stelvarin-screen");

    // The loop rests at once: it uses next to no processor while idle.
    const uint64_t before = CpuTicks(app.pid());
    std::this_thread::sleep_for(2s);
    EXPECT_LE(CpuTicks(app.pid()) - before, 10u) << "ticks of 10 ms in 2 s";

    // F10 and the arrows open "Вид": its pane covers the content below the title.
    const uint32_t under_title = FrameBuffer(frame_file).At(at.x + 150, at.y + 80);
    window.Keys({"F10", "Right", "Down"});
    app.WaitFor("idle 3");
    EXPECT_TRUE(Eventually(
        [&] { return FrameBuffer(frame_file).At(at.x + 150, at.y + 80) != under_title; }));
    Screenshot(FrameBuffer(frame_file), at, "stelvarin-view-menu");
    // "&Строка состояния", the third entry.
    window.Keys({"Down", "Down", "Return"});
    app.WaitFor("idle 6");
    EXPECT_TRUE(Eventually([&] { return !status_bar_shown(at); }));
    Screenshot(FrameBuffer(frame_file), at, "stelvarin-status-bar-hidden");

    // "Вы&ход", the last entry of the first menu.
    window.Quit();
    EXPECT_EQ(app.Wait(), 0);
  }

  const std::string settings = support::OutputOf({"cat", (folder / "stelvarin.ini").string()});
  EXPECT_THAT(settings, testing::HasSubstr("[MAIN.mainStatusBar]\r\n"));

  Child again({program.string(), "--report-idle", "--disk-ro", disk.string()});
  again.WaitFor("idle 0");
  const Geometry at = WindowAt(xsession::Window().id());
  // Drawn once with the content where the status bar was.
  EXPECT_TRUE(Eventually([&] {
    const FrameBuffer screen(frame_file);
    return screen.At(at.x + 500, at.y + kContentRow) != 0 && !status_bar_shown(at);
  }));
}

TEST(Stelvarin, ChecksAnArchiveFromTheMainPagesLink) {
  const support::ScratchDir folder;
  support::Medium medium;
  wizards_test::WriteImage(*support::OpenDirectory(medium), u"good.svb",
                           {.comment = wizards_test::Bocu(u"Рабочий")});
  const std::filesystem::path disk = folder / "archives.img";
  support::MakeDisk(disk, 64 << 20, 0x5EED0101,
                    {{{2048, 98304, 0x06},
                      support::VolumeType::kFat16,
                      {{"good.svb", medium.files.at(u"good.svb")}}}});

  // A copy of the program, so that it remembers no archive from an earlier run.
  const std::filesystem::path program = xsession::CopyProgram(folder.path());

  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", disk.string()}, "check");
  run.Shot("main-page");

  // "Проверить архив" among the other operations of the page.
  run.Click(303, 382, "wizard 1 next", "welcome");
  run.Step("Return", "wizard 1001");
  // The name field has the keys; Next waits until the name is found.
  run.Type("C:\\good.svb", "wizard 1001 next", "archive");
  run.Step("Return", "wizard 10000 next", "summary");
  // Back on the main page, which the program leaves with its status 0.
  EXPECT_EQ(run.Box("Return", "done", "modal none"), "Проверка архива выполнена успешно.");
  run.Shot("closed");
  EXPECT_EQ(run.Quit(), 0);
}

TEST(Stelvarin, BacksUpAPartitionFromTheMainPagesLinkByKeysThenTakesAnIncremental) {
  const support::ScratchDir folder;
  std::filesystem::create_directory(folder / "fb");
  const std::filesystem::path frame_file = folder / "fb" / "Xvfb_screen0";
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED0201,
                    {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  files["DOCS/REPORT.TXT"] = support::RandomContent(400 * 1024, 11);
  files["README.TXT"] = Bytes(3000, 'r');
  support::MakeDisk(source, 32 << 20, 0x5EED0202,
                    {{{2048, 61440, 0x06}, support::VolumeType::kFat16, files}});

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen({"-fbdir", (folder / "fb").string()});
  // One run of the program: the wizard from the main page to its closing message, by keys.
  // The second run finds the archive that the first one wrote offered as the last file chosen.
  const auto back_up = [&](const std::string& shots, const std::string& mode_page, bool type_name) {
    xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                       source.string()},
                      shots);

    // "Создать архив", the first operation of the page.
    xsession::OpenBackupDisks(run);
    // The box of the second disk's partition, then Next.
    run.Click(148, 296, "wizard 8 next", "disks-ticked");
    // The archive page tells once a run how to extend an archive.
    run.Click(538, 541, "box", "tip");
    if (type_name) {
      run.Step("Return", "wizard 1001");
      // The name field has the keys; Next waits until the name is found.
      run.Type("C:\\backup.svb", "wizard 1001 next", "archive");
    } else {
      run.Step("Return", "wizard 1001 next", "archive");
    }
    run.Step("Return", "wizard 1005 next", mode_page);
    run.Step("Return", "wizard 3003 next", "options");
    run.Step("Return", "wizard 3005 next");
    // The comment is in letters that the server's keyboard has no keys for, which xdotool types
    // on spare ones. Once the summary follows, the page has taken them; back on it, they show.
    run.Type("Первая копия", "");
    run.Step("Return", "wizard 10000 next");
    run.Click(443, 541, "wizard 3005 next");  // Back
    const auto dark_in_field = [&] {
      const FrameBuffer shown(frame_file);
      const Geometry at = WindowAt(run.window().id());
      int dark = 0;
      for (int y = 124; y < 140; ++y) {
        for (int x = 226; x < 670; ++x) dark += (shown.At(at.x + x, at.y + y) & 0xC0C0C0) == 0;
      }
      return dark;
    };
    EXPECT_TRUE(Eventually([&] { return dark_in_field() > 100; })) << dark_in_field();
    run.Shot("comment");
    run.Step("Return", "wizard 10000 next", "summary");
    EXPECT_EQ(run.Box("Return", "done", "modal none"), "Процесс создания архива успешно завершен.");
    EXPECT_EQ(run.Quit(), 0);
  };
  // The landed check reads every chunk of the archive and compares its hash.
  const std::filesystem::path script = folder / "check.xml";
  std::ofstream(script) << "<check><archive><file>C:\\backup.svb</file></archive></check>";
  const auto checks = [&] {
    const support::CommandResult checked = support::RunCommand(
        {STELVARIN_SCRIPT, "--disk", archives.string(), "run", script.string()});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  };

  back_up("backup", "mode", true);
  checks();
  const uint64_t full = ArchiveBytes(archives, "BACKUP");
  ASSERT_GT(full, 400u * 1024);

  // One file more between the two runs: the same file takes an incremental backup of the change.
  const std::string more = (folder / "more.bin").string();
  std::ofstream(more, std::ios::binary)
      .write(reinterpret_cast<const char*>(support::RandomContent(60 * 1024, 12).data()),
             60 * 1024);
  ASSERT_TRUE(support::CommandSucceeds(
      {"mcopy", "-i", source.string() + "@@" + std::to_string(2048 * 512), more, "::/MORE.BIN"}));
  const std::string source_hash = support::OutputOf({"sha256sum", source.string()}).substr(0, 64);
  back_up("incremental", "mode-existing", false);
  checks();
  // The change went into a volume of its own: more than the new file, less than every file again.
  const uint64_t change = ArchiveBytes(archives, "BACKUP") - full;
  EXPECT_GT(change, 60u * 1024);
  EXPECT_LT(change, full) << "the second backup was not an incremental one";
  EXPECT_EQ(support::OutputOf({"sha256sum", source.string()}).substr(0, 64), source_hash);
}

// A backup into a Keepvault that the disk does not have yet: the create-image wizard asks to make
// it and shows the Keepvault wizard's pages as its own; the run makes the Keepvault in the free
// space and writes the archive into it.
TEST(Stelvarin, BacksUpIntoAKeepvaultMadeOnTheWayByKeys) {
  const support::ScratchDir folder;
  const std::filesystem::path disk = folder / "disk.img";
  support::FileTree files;
  files["DOCS/REPORT.TXT"] = support::RandomContent(400 * 1024, 12);
  files["README.TXT"] = Bytes(3000, 'r');
  const support::PartitionEntry data{2048, 98304, 0x06};
  support::MakeDisk(disk, 192 << 20, 0x5EED0203, {{data, support::VolumeType::kFat16, files}});

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", disk.string()}, "vault-way");

  // "Создать архив", then my computer.
  run.Click(331, 246, "wizard 1 next");
  run.Step("Return", "wizard 6 next");
  run.Step("Return", "wizard 8", "disk-page");
  // The box of the disk's one partition.
  run.Click(150, 240, "wizard 8 next", "disks");
  run.Click(538, 541, "box");
  run.Step("Return", "wizard 1001", "archive-page");
  // The Keepvault's entry in the tree of places, below "Мой компьютер".
  run.Click(212, 190, "wizard 1001 next", "archive");
  // Next: the keys are the tree's.
  run.Click(538, 541, "box", "question");
  // Yes: the Keepvault wizard's pages, one disk, so its partitions first.
  run.Step("Return", "wizard 1003 13 next", "partitions");
  run.Step("Return", "wizard 1003 19 next", "size");
  run.Step("Return", "wizard 1003 23 next", "password");
  run.Step("Return", "wizard 1003 29 next", "activation-page");
  // "Не активировать Dawnlift": the loader's files are not there.
  run.Click(165, 234, "", "activation");
  run.Click(538, 541, "wizard 1007 next", "mode");
  run.Step("Return", "wizard 3003 next");
  run.Step("Return", "wizard 3005 next");
  run.Step("Return", "wizard 10000 next", "summary");
  run.Box("Return", "done", "modal none");
  EXPECT_EQ(run.Quit(), 0);

  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", disk.string()}),
              testing::HasSubstr("No errors detected"));
  auto partitions = support::ReadPartitionTable(disk);
  std::erase_if(partitions,
                [](const auto& entry) { return entry.type == 0x05 || entry.type == 0x0F; });
  std::ranges::sort(partitions, {}, &support::PartitionEntry::start);
  ASSERT_EQ(partitions.size(), 2u) << testing::PrintToString(partitions);
  EXPECT_EQ(partitions[0].start, data.start);
  EXPECT_EQ(partitions[0].size, data.size);
  EXPECT_TRUE(support::PartitionHolds(disk, partitions[0], support::VolumeType::kFat16, files));
  EXPECT_EQ(partitions[1].type, 0xBC);
  const std::filesystem::path vault = folder / "vault.img";
  support::ExtractPartition(disk, partitions[1], vault);
  EXPECT_TRUE(support::CommandSucceeds({"fsck.fat", "-n", vault.string()}));
  const std::filesystem::path script = folder / "check.xml";
  std::ofstream(script) << "<check><archive><place>0</place></archive></check>";
  const support::CommandResult checked =
      support::RunCommand({STELVARIN_SCRIPT, "--disk-ro", disk.string(), "run", script.string()});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
}

// The restore wizard from the main page: a partition of the archive that the script program made
// goes into the free space of a blank disk, by keys alone.
// How the restore wizard's last box begins, after a run that was done or failed.
constexpr char kRestored[] = "Данные восстановлены успешно.";
constexpr char kRestoredBut[] = "Данные восстановлены, но ";
constexpr char kFailed[] = "Операция завершена с ошибками.";
constexpr char kDiskWriteFailed[] = "Не удалось записать данные на жесткий диск.";

using xsession::ContentOf;
using xsession::ErrorsInto;
using xsession::ScopedEnvironment;

// A disk of archives that holds a backup of a FAT16 partition of the source, and a blank target.
class PartitionRestoreDisks {
 public:
  // With `zeros_in_archive`, the first sector of docs\plan.txt fails as the backup reads it, and
  // the archive holds zeros in its place.
  explicit PartitionRestoreDisks(bool zeros_in_archive = false) {
    support::MakeDisk(archives_, 65 << 20, 0x5EED0201,
                      {{{2048, (64 << 20) / 512, 0x0C}, support::VolumeType::kFat32}});
    support::MakeDisk(
        source_, 17 << 20, 0x5EED0202,
        {{{2048, (16 << 20) / 512, 0x06},
          support::VolumeType::kFat16,
          {{"readme.txt", Bytes(1200, 0x41)}, {"docs/plan.txt", Bytes(70000, 0x5A)}}}});
    support::MakeDisk(target_, 40 << 20, 0x5EED0203, {});
    const std::filesystem::path script = folder_ / "backup.xml";
    support::WriteFile(script, TextBytes("<backup><archive><file>C:\\a.svb</file></archive>"
                                         "<source disk='2'/></backup>"));
    std::vector<std::pair<std::string, std::string>> failing;
    if (zeros_in_archive) {
      const std::filesystem::path list = folder_ / "failing.txt";
      support::WriteFile(list, TextBytes(source_.string() + " " +
                                         std::to_string(FirstSectorOfThePlan()) + " 1\n"));
      failing.emplace_back("STELVARIN_FAILING_SECTORS", list.string());
    }
    const ScopedEnvironment variables(failing);
    const support::CommandResult made = support::RunCommand(
        {STELVARIN_SCRIPT, "--disk", archives_, "--disk-ro", source_, "run", script});
    if (made.status != (zeros_in_archive ? 1 : 0)) {
      throw std::runtime_error("no backup: " + made.err);
    }
    hashes_ = Hashes();
  }

  const std::filesystem::path& folder() const { return folder_.path(); }
  const std::filesystem::path& target() const { return target_; }
  // Of the source disk: the first sector of docs\plan.txt, the only one that holds 512 Z.
  uint64_t FirstSectorOfThePlan() const {
    const Bytes disk = support::ReadFile(source_);
    const Bytes sector(512, 0x5A);
    for (uint64_t at = 0; at + sector.size() <= disk.size(); at += sector.size()) {
      if (std::equal(sector.begin(), sector.end(), disk.begin() + at)) return at / sector.size();
    }
    throw std::runtime_error("no sector of docs\\plan.txt");
  }
  // Of the source and the archives, which the restore only reads.
  std::string Hashes() const {
    return support::OutputOf({"sha256sum", source_}).substr(0, 64) +
           support::OutputOf({"sha256sum", archives_}).substr(0, 64);
  }
  const std::string& hashes_before() const { return hashes_; }

  struct Ending {
    std::string says;                // the text of each box, a line each
    std::vector<std::string> boxes;  // the same, a box each
    int status;                      // the program's
    std::string summary;             // what the summary page showed, its lines on one
    std::string errors;              // what the program wrote on its standard error
  };
  // Restores the partition into the target's free space through the wizard of the main page's link,
  // to the box that ends it, and leaves the program. With `shots` it saves screenshots of the
  // pages, whose names begin with it; with `environment` the program starts with these variables
  // too.
  Ending RestoreByTheWizard(const std::string& shots,
                            const std::vector<std::pair<std::string, std::string>>& environment) {
    // A copy of its own for each run, with no settings of an earlier one beside it.
    const std::filesystem::path copy = folder_ / ("run" + std::to_string(++runs_));
    std::filesystem::create_directory(copy);
    const std::filesystem::path program = xsession::CopyProgram(copy);
    const xsession::VirtualScreen screen;
    std::optional<xsession::Run> started;
    const std::filesystem::path errors = copy / "errors.txt";
    {
      const ScopedEnvironment variables(environment);
      const ErrorsInto program_errors(errors);
      started.emplace(
          std::vector<std::string>{program.string(), "--report-idle", "--disk", archives_.string(),
                                   "--disk-ro", source_.string(), "--disk", target_.string()},
          shots);
    }
    xsession::Run& run = *started;
    support::Child& app = run.app();
    const auto key = [&](const std::string& name) { run.window().Keys({name}); };
    // At a point of the screen, which the window need not have the focus for.
    const auto click = [&](int x, int y, const std::string& line, const std::string& shot) {
      support::OutputOf(
          {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
      app.WaitFor(line);
      run.Shot(shot);
    };

    // "Восстановить данные", the second of the main tasks.
    run.Click(356, 293, "wizard 1 next", "welcome");
    run.Step("Return", "wizard 1001");
    run.Type("C:\\a.svb", "wizard 1001 next", "archive");
    run.Step("Return", "wizard 3011 next", "type");
    run.Step("Return", "wizard 3015");
    // The table of the archive's partitions: the check box of the row under the disk's.
    click(263, 325, "wizard 3015 next", "source");
    run.Step("Return", "wizard 3021");
    // The free space of the blank disk is the third row of the table of places, below C: and D:.
    click(320, 336, "wizard 3021 next", "place");
    run.Step("Return", "wizard 3041 next", "partition-type");
    key("Return");
    std::string summary;
    for (std::string line = app.ReadLine(); line != "wizard 10000 next"; line = app.ReadLine()) {
      // The page's texts come before the page's number.
      if (line.starts_with("shows ")) summary = line.substr(6);
      if (line.starts_with("wizard ") && line.ends_with(" next")) {
        run.Shot(line.substr(7, 4));
        key("Return");
      }
    }
    run.Shot("summary");
    key("Return");
    // Each box is answered with Escape, and with Return where Escape leaves it (a box with OK
    // alone, or an error's dialog, whose Return is Skip). A box comes with the count of keys so
    // far, and the count after a key tells that the key was taken; the box that says how the run
    // ended is the wizard's last.
    std::vector<std::string> boxes;
    std::string says;
    std::string shown;            // the text of the box shown, if any
    bool counted = true;          // the box shown has told the count of keys before it
    std::optional<int> answered;  // the count once the last key to the box is taken
    int keys_to_box = 0;
    for (;;) {
      // A run that a signal stops ends the program without a last box.
      const std::optional<std::string> next = app.TryReadLine(60s);
      if (!next) {
        const int status = app.Wait(std::chrono::minutes(2));
        return {says, boxes, status, summary, ContentOf(errors)};
      }
      const std::string& line = *next;
      if (line == "box") {
        counted = false;
        answered.reset();
        keys_to_box = 0;
      } else if (line.starts_with("says ")) {
        shown = line.substr(5);
        boxes.push_back(shown);
        says += shown + "\n";
      } else if (line.starts_with("idle ") && (!counted || answered == std::stoi(line.substr(5)))) {
        if (!counted) {
          counted = true;
          run.Shot("done" + std::to_string(boxes.size()));
        }
        if (++keys_to_box > 2) throw std::runtime_error("a box takes no answer: " + shown);
        key(keys_to_box == 1 ? "Escape" : "Return");
        answered = std::stoi(line.substr(5)) + 1;
      } else if (line == "modal none") {
        if (shown == kRestored || shown.starts_with(kRestoredBut) || shown.starts_with(kFailed)) {
          break;
        }
        shown.clear();
        answered.reset();
      }
    }
    run.Shot("end");
    const int status = run.Quit();
    return {says, boxes, status, summary, ContentOf(errors)};
  }

 private:
  support::ScratchDir folder_;
  std::filesystem::path archives_ = folder_ / "archives.img";
  std::filesystem::path source_ = folder_ / "source.img";
  std::filesystem::path target_ = folder_ / "target.img";
  int runs_ = 0;
  std::string hashes_;
};

// A restore by the wizard with the target's writes counted: the environment that counts them,
// which a test extends to fail or pause one of them, the blank target before it, the run, and the
// count of its writes.
struct CountedRestore {
  std::vector<std::pair<std::string, std::string>> watched;
  Bytes blank;
  PartitionRestoreDisks::Ending whole;
  uint64_t writes = 0;
};

CountedRestore RestoreCountingWrites(PartitionRestoreDisks& disks) {
  const std::filesystem::path count = disks.folder() / "writes";
  CountedRestore counted;
  counted.watched = {
      {"LD_PRELOAD", CUT_WRITES_LIBRARY},
      {"STELVARIN_CUT_FILE", disks.target()},
      {"STELVARIN_CUT_COUNT", count},
      {"ASAN_OPTIONS", std::string(std::getenv("ASAN_OPTIONS")) + ":verify_asan_link_order=0"}};
  counted.blank = support::ReadFile(disks.target());
  counted.whole = disks.RestoreByTheWizard({}, counted.watched);
  if (std::filesystem::exists(count)) {
    counted.writes = std::stoull(std::string(BytesAsText(support::ReadFile(count))));
  }
  return counted;
}

TEST(Stelvarin, RestoresAPartitionFromTheMainPagesLinkOntoABlankDisk) {
  PartitionRestoreDisks disks;
  const PartitionRestoreDisks::Ending ending = disks.RestoreByTheWizard("restore", {});
  EXPECT_EQ(ending.status, 0) << ending.says;
  EXPECT_EQ(ending.says, std::string(kRestored) + "\n");
  // The sizes of the summary in the program's own window, written as Russian writes them.
  EXPECT_THAT(ending.summary, testing::HasSubstr("Размер:\t16 Мб -> 39,19 Мб"));
  EXPECT_THAT(ending.summary, testing::Not(testing::ContainsRegex("[0-9][.][0-9]+ [КМГ]б")));
  EXPECT_EQ(disks.Hashes(), disks.hashes_before());
  const std::filesystem::path target = disks.target();
  EXPECT_EQ(support::RunCommand({"sfdisk", "-V", target}).status, 0);
  const auto partitions = support::ReadPartitionTable(target);
  ASSERT_EQ(partitions.size(), 1u);
  const std::filesystem::path volume = disks.folder() / "volume.img";
  support::ExtractPartition(target, partitions[0], volume);
  EXPECT_EQ(support::RunCommand({"fsck.fat", "-n", volume}).status, 0);
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::docs/plan.txt"}), std::string(70000, 'Z'));
}

// The archive holds zeros where its backup could not read a sector of docs\plan.txt: the restore
// writes them back, and its closing box opens with the words of those zeros and names the file and
// its bytes. The disk is given back as the image holds it: the program ends with 0, as the
// script's restore of a disk does.
TEST(Stelvarin, ARestoreOfAnImageThatHoldsZerosNamesThemInItsClosingBox) {
  PartitionRestoreDisks disks(/*zeros_in_archive=*/true);
  const PartitionRestoreDisks::Ending ending = disks.RestoreByTheWizard("restore-zeros", {});
  EXPECT_EQ(ending.status, 0) << ending.says;
  ASSERT_FALSE(ending.boxes.empty()) << ending.says;
  EXPECT_THAT(ending.boxes.back(),
              testing::StartsWith("Данные восстановлены, но в архиве вместо части данных нули: "
                                  "при его создании их не удалось прочитать."));
  EXPECT_THAT(ending.boxes.back(), testing::HasSubstr("'D:\\docs\\plan.txt': байты 0–511"));
  const auto partitions = support::ReadPartitionTable(disks.target());
  ASSERT_EQ(partitions.size(), 1u);
  const std::filesystem::path volume = disks.folder() / "volume.img";
  support::ExtractPartition(disks.target(), partitions[0], volume);
  std::string plan(70000, 'Z');
  std::fill_n(plan.begin(), 512, '\0');
  EXPECT_EQ(support::OutputOf({"mtype", "-i", volume, "::docs/plan.txt"}), plan);
}

// The target fails one of its writes, the first, a middle one or the last (the partition table),
// or its syncs: the box says so and never that the restore was done, and the program ends with 1.
TEST(Stelvarin, SaysARestoreWhoseTargetFailsAWriteFailedAndEndsWith1) {
  PartitionRestoreDisks disks;
  const CountedRestore counted = RestoreCountingWrites(disks);
  const auto& [watched, blank, whole, writes] = counted;
  ASSERT_EQ(whole.status, 0) << whole.says;
  ASSERT_GT(writes, 2u);

  // A write that fails for good, as on a bad spot of the medium, also when it is made again.
  const std::vector<std::pair<std::string, std::string>> faults[] = {
      {{"STELVARIN_FAIL_WRITE", "1"}, {"STELVARIN_FAIL_AGAIN", "1"}},
      {{"STELVARIN_FAIL_WRITE", std::to_string(writes / 2)}, {"STELVARIN_FAIL_AGAIN", "1"}},
      {{"STELVARIN_FAIL_SYNC", "1"}}};
  int run = 0;
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.front().first + "=" + fault.front().second + " of " +
                 std::to_string(writes));
    ++run;
    support::WriteFile(disks.target(), blank);
    auto environment = watched;
    environment.insert(environment.end(), fault.begin(), fault.end());
    const PartitionRestoreDisks::Ending failed =
        disks.RestoreByTheWizard("fail" + std::to_string(run), environment);
    EXPECT_EQ(failed.status, 1) << failed.says;
    // Each box said once: a write that fails for good asks first whether to make it again, then
    // says what failed; the last box says how the run ended.
    const std::vector<std::string>& boxes = failed.boxes;
    ASSERT_EQ(boxes.size(), fault.front().first == "STELVARIN_FAIL_SYNC" ? 2u : 3u) << failed.says;
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), boxes[boxes.size() - 2]), 1) << failed.says;
    EXPECT_THAT(boxes[boxes.size() - 2], testing::HasSubstr(kDiskWriteFailed));
    EXPECT_THAT(boxes.back(), testing::StartsWith(kFailed));
    EXPECT_THAT(failed.says, testing::Not(testing::HasSubstr(whole.says)));
    EXPECT_EQ(disks.Hashes(), disks.hashes_before());
  }
}

// SIGTERM in the middle of the run, on a slow target: the run is cancelled, the program says so
// and ends with 143, without a box left waiting; SIGINT in the main window ends it with 130.
TEST(Stelvarin, ASignalStopsTheRunAndEndsTheProgramWithItsNumber) {
  PartitionRestoreDisks disks;
  const CountedRestore counted = RestoreCountingWrites(disks);
  const auto& [watched, blank, whole, writes] = counted;
  ASSERT_EQ(whole.status, 0) << whole.says;

  support::WriteFile(disks.target(), blank);
  auto environment = watched;
  environment.insert(environment.end(), {{"STELVARIN_SIGNAL", std::to_string(writes / 2) + ":" +
                                                                  std::to_string(SIGTERM)},
                                         {"STELVARIN_WRITE_PAUSE", "3000"}});
  const PartitionRestoreDisks::Ending stopped = disks.RestoreByTheWizard("", environment);
  EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.says;
  EXPECT_THAT(stopped.says, testing::Not(testing::HasSubstr(kRestored)));
  // The line names the run that it stopped, as the script's line does.
  EXPECT_THAT(stopped.errors, testing::HasSubstr("Восстановление из архива C:\\a.svb прервано "
                                                 "сигналом SIGTERM: целевые диски и разделы "
                                                 "записаны не полностью"));
  EXPECT_EQ(disks.Hashes(), disks.hashes_before());

  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run idle({program.string(), "--report-idle", "--disk", disks.target().string()}, "");
  ASSERT_EQ(kill(idle.app().pid(), SIGINT), 0);
  EXPECT_EQ(idle.app().Wait(std::chrono::minutes(2)), 128 + SIGINT);
}

}  // namespace

// "/delete_hidden" on a disk with a Keepvault: the removal wizard alone, driven by keys to its end.
TEST(Stelvarin, RemovesTheKeepvaultByKeysWhenStartedForIt) {
  const support::ScratchDir folder;
  const std::filesystem::path disk = folder / "keepvault.img";
  const support::FileTree data = {{"readme.txt", std::vector<uint8_t>(3000, uint8_t(0x6B))}};
  const support::PartitionEntry first{2048, 98304, 0x06};
  support::MakeDisk(
      disk, 192 << 20, 0x5EED0102,
      {{first, support::VolumeType::kFat16, data},
       {{100352, 131072, 0xBC}, support::VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}});
  const xsession::VirtualScreen screen;
  // Without the choice of operation the wizard begins with the partitions that take the room.
  xsession::Run run({STELVARIN, "--report-idle", "--disk", disk.string(), "/delete_hidden"},
                    "keepvault-removal", "wizard 21 next");
  run.Shot("partitions");
  run.Step("Return", "wizard 10000 next", "summary");
  run.Step("Return", "box", "done");
  // The program ends with the box.
  run.window().Keys({"Return"});
  EXPECT_EQ(run.app().Wait(), 0);

  std::vector<support::PartitionEntry> table = support::ReadPartitionTable(disk);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].start, first.start);
  EXPECT_EQ(table[0].size, first.size);
  EXPECT_TRUE(support::PartitionHolds(disk, table[0], support::VolumeType::kFat16, data));
  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", disk.string()}),
              testing::HasSubstr("No errors detected"));
}

// Whether a row of the area, on the screen as the frame file holds it, has a dotted line that the
// picture `before` lacks: at least ten pixels of another colour, every other one. A repaint may
// shade a picture or the page's background by a few levels, which is not a line.
bool HasNewDottedRow(const FrameBuffer& before, const FrameBuffer& after, const Geometry& at,
                     int x0, int y0, int w, int h) {
  const auto stands_out = [&](int x, int y) {
    const uint32_t old = before.At(x, y);
    const uint32_t now = after.At(x, y);
    for (int shift : {0, 8, 16}) {
      if (std::abs(int(old >> shift & 0xFF) - int(now >> shift & 0xFF)) > 0x40) return true;
    }
    return false;
  };
  for (int y = at.y + y0; y < at.y + y0 + h; ++y) {
    int dots = 0;
    bool dotted = true;
    for (int x = at.x + x0; x + 1 < at.x + x0 + w; ++x) {
      const bool dot = stands_out(x, y);
      dots += dot;
      if (dot && stands_out(x + 1, y)) dotted = false;
    }
    if (dotted && dots >= 10) return true;
  }
  return false;
}

// Tab on the start page gives the keys to the task pane's first link, "Управление хранилищами
// архивов", and after the pane's seven links to the page's first, the picture of "Создать архив":
// each is framed by a dotted box, which goes with the keys.
TEST(Stelvarin, TabOnTheStartPageFramesTheLinkThatHasTheKeys) {
  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  std::filesystem::create_directory(folder / "fb");
  const xsession::VirtualScreen screen({"-fbdir", (folder / "fb").string()});
  const std::filesystem::path frame_file = folder / "fb" / "Xvfb_screen0";
  // Where the pointer lights no link: the bottom right corner of the screen, off the window.
  support::OutputOf({"xdotool", "mousemove", "1020", "765"});
  xsession::Run run(
      {program.string(), "--report-idle", "--disk-ro", xsession::BlankDisk(folder.path()).string()},
      "tab");
  const Geometry at = WindowAt(run.window().id());
  // Drawn whole: the status bar's caption "Локальный компьютер" is its last part.
  const FrameBuffer start(frame_file);
  // The first group of the task pane, and the pictures of the page's two large links.
  const auto pane_framed = [&](const FrameBuffer& now) {
    return HasNewDottedRow(start, now, at, 15, 125, 200, 60);
  };
  const auto picture_framed = [&](const FrameBuffer& now) {
    return HasNewDottedRow(start, now, at, 235, 225, 50, 50);
  };

  run.Step("Tab", "idle 1");
  EXPECT_TRUE(Eventually([&] { return pane_framed(FrameBuffer(frame_file)); }));
  run.Shot("pane-link");
  EXPECT_FALSE(picture_framed(FrameBuffer(frame_file)));
  for (int key = 2; key <= 8; ++key) run.Step("Tab", "idle " + std::to_string(key));
  EXPECT_TRUE(Eventually([&] { return picture_framed(FrameBuffer(frame_file)); }));
  run.Shot("page-link");
  EXPECT_FALSE(pane_framed(FrameBuffer(frame_file)));
  EXPECT_EQ(run.Quit(), 0);
}

TEST(Stelvarin, TurnsFromTheStartPageToACategoryPageAndBackByItsTaskPane) {
  const support::ScratchDir folder;
  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run(
      {program.string(), "--report-idle", "--disk-ro", xsession::BlankDisk(folder.path()).string()},
      "pages");
  run.Shot("main");
  // "Управление жесткими дисками", the last link of the start page's group "Выбор категории".
  run.Click(120, 227, "page category_disk_tools", "disk-tools");
  // The category page's own group leads home: "Архивирование и восстановление".
  run.Click(130, 155, "page main", "main-again");
  EXPECT_EQ(run.Quit(), 0);
}
