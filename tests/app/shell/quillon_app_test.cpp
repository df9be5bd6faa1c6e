#include "app/shell/quillon_app.h"

#include <gmock/gmock.h>

#include "app/shell/archive_opener.h"
#include "app/shell/sv_shell_window.h"
#include "disks/holders/lookups.h"
#include "disks/holders/stddisk.h"
#include "engine/core/da_api.h"
#include "framework/object/framework_error.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/dialogs/message_box.h"
#include "imaging/image/image_builder.h"
#include "imaging/media/multi_file_writer.h"
#include "imaging/resizer/operations.h"
#include "runtime/scheduler/scheduler.h"
#include "support/file_tree.h"
#include "support/machine/test_machine.h"
#include "support/memory_directory.h"
#include "support/test_disk.h"
#include "support/ui/test_ui.h"
#include "support/volumes.h"

#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> line;
  QuillonApp::Switches expected;
};

QuillonApp::Switches Parse(std::vector<std::string> line) {
  std::vector<char*> arguments;
  for (std::string& argument : line) arguments.push_back(argument.data());
  return QuillonApp::parseSwitches(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Switches, TheFirstRecognisedOneWins) {
  const std::vector<Case> cases = {
      {{"stelvarin"}, {}},
      // The program's own name is never a switch.
      {{"/delete_hidden"}, {}},
      {{"p", "-video", "sdl", "/mount:D"}, {QuillonApp::kMount, u"D", 0}},
      {{"p", "/mount:C", "/delete_hidden"}, {QuillonApp::kMount, u"C", 0}},
      {{"p", "-restore:"}, {QuillonApp::kRestore, u"", 0}},
      {{"p", "/restore:архив.tib", "/mount:C"}, {QuillonApp::kRestore, u"архив.tib", 0}},
      {{"p", "-delete_hidden", "/restore:X"}, {0, u"", QuillonApp::kDeleteHidden}},
      {{"p", "/delete_hidden"}, {0, u"", QuillonApp::kDeleteHidden}},
      // Near misses are the toolkit's, or nobody's.
      {{"p", "/mount", "mount:C", "/delete_hiddenX", "+restore:X"}, {}},
  };
  for (const Case& test : cases) {
    const QuillonApp::Switches found = Parse(test.line);
    EXPECT_EQ(found.launch_mode, test.expected.launch_mode) << test.line.back();
    EXPECT_EQ(found.launch_argument.toUtf8(), test.expected.launch_argument.toUtf8())
        << test.line.back();
    EXPECT_EQ(found.start_flags, test.expected.start_flags) << test.line.back();
  }
}

// The application over a test machine, started once the fixture has added the machine's disks.
template <class Base>
class AppOnMachine : public Base {
 protected:
  ~AppOnMachine() override {
    if (!ui_) return;
    app().destroy();
    ui_.reset();
  }

  void Start() {
    ui_ = std::make_unique<support::TestUi>(support::TestUiOptions{
        .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
          return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
        }});
    app().create();
  }
  QuillonApp& app() { return *QuillonApp::of(ui_->app()); }

  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
};

// A machine of one disk without a Keepvault, and the application over it.
class OnAMachine : public AppOnMachine<testing::Test> {
 protected:
  OnAMachine() {
    da_api_init();
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16}});
    Start();
  }
  ~OnAMachine() override { QuillonApp::setKeepvaultRemoval({}); }
};

TEST_F(OnAMachine, TheComputerIsOpenedOnAWorkerAndItsStateFollows) {
  // The model is opened silently: no computer yet.
  EXPECT_EQ(app().computerState(), QuillonApp::kClosed);
  const DaValue computer = app().openComputer({}, 0);
  EXPECT_NE(computer.As<uint32_t>(), 0u);
  EXPECT_EQ(app().computerState(), QuillonApp::kOpen);
  EXPECT_TRUE(app().closeComputer(computer));
  EXPECT_EQ(app().computerState(), QuillonApp::kClosed);
}

TEST_F(OnAMachine, ACommitThatBeginsForgetsAnEarlierCancel) {
  app().setUserCancelled();
  EXPECT_TRUE(app().isCancelled());
  app().runCommit(false);
  EXPECT_FALSE(app().isCancelled());
}

// An image of one partition, split into volumes, with this password (none when empty).
void MakeImage(support::Medium& medium, const std::string& password) {
  const auto root = support::OpenDirectory(medium);
  support::MemoryDisk disk(support::RandomContent(256 * 1024, 3));
  resizer::PartitionParameters partition = {
      .device = &disk,
      .sector_size = disk.sector_size(),
      .partition_sectors = static_cast<uint32_t>(disk.sector_count()),
      .candidate_types = resizer::kAllFsTypes};
  std::ignore = resizer::ReadFileSystemStructures(partition);
  ErrorRef error;
  auto file = backupmedia::CreateMultiFileArchiveWriter(*root, u"image.svb", nullptr,
                                                        {false, 100 * 1024}, error);
  ASSERT_TRUE(file);
  std::unique_ptr<BackupImageBuilder> builder;
  ASSERT_FALSE(CreateBuilder(std::move(file), builder));
  if (!password.empty()) {
    ASSERT_TRUE(builder->SetPassword(
        ConstByteSpan(reinterpret_cast<const uint8_t*>(password.data()), password.size())));
  }
  const resizer::FsDescription description{.sector_by_sector = true};
  builder->SelectBase(partition, description);
  ASSERT_FALSE(builder->PrepareBases());
  ASSERT_FALSE(builder->BackupPartition(partition, description, {}));
  ASSERT_FALSE(builder->Close());
}

TEST_F(OnAMachine, AnArchiveOpensAsAComputerWithItsWholePassword) {
  // Longer in UTF-8 than any fixed buffer of 256 bytes, and differing only at its end.
  std::string password;
  for (int i = 0; i < 100; ++i) password += "пароль";
  support::Medium medium;
  MakeImage(medium, password + "!");
  EXPECT_GE(medium.files.size(), 2u);
  const auto root = support::OpenDirectory(medium);

  ImageArchiveOpener opener(&app());
  ASSERT_TRUE(opener.open(*root, u"image.svb"));
  EXPECT_TRUE(opener.needsPassword());
  EXPECT_EQ(opener.computer(), 0u);
  EXPECT_FALSE(opener.setPassword(UiString::fromUtf8(password)));
  EXPECT_FALSE(opener.setPassword(UiString::fromUtf8(password + "?")));
  EXPECT_TRUE(opener.needsPassword());
  EXPECT_TRUE(opener.setPassword(UiString::fromUtf8(password + "!")));
  EXPECT_TRUE(opener.openComputer());
  EXPECT_NE(opener.computer(), 0u);
  opener.close();
  EXPECT_EQ(opener.computer(), 0u);

  // Without a password the archive's disks are the engine's at once; a file that is no archive is
  // refused.
  support::Medium plain;
  MakeImage(plain, "");
  const auto plain_root = support::OpenDirectory(plain);
  ASSERT_TRUE(opener.open(*plain_root, u"image.svb"));
  EXPECT_FALSE(opener.needsPassword());
  EXPECT_NE(opener.computer(), 0u);
  plain.files[u"noise.svb"] = support::RandomContent(4096, 9);
  EXPECT_FALSE(opener.open(*plain_root, u"noise.svb"));
  EXPECT_EQ(opener.computer(), 0u);
}

TEST_F(OnAMachine, WithoutAKeepvaultThereIsNothingToRemove) {
  bool removal_ran = false;
  QuillonApp::setKeepvaultRemoval([&](QuillonApp&) { return removal_ran = true; });
  EXPECT_FALSE(app().findKeepvault());
  EXPECT_FALSE(app().deleteHiddenPartition());
  EXPECT_FALSE(removal_ran);
}

// The program's run on a machine with one disk, or with none, whose check then says so in a box.
class BackgroundStart : public AppOnMachine<testing::TestWithParam<bool>> {
 protected:
  BackgroundStart() {
    cvInstallDialogHooks();
    da_api_init();
    if (GetParam()) {
      machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16}});
    }
    Start();
  }
  ~BackgroundStart() override { CvSVShellWindow::setWizardFactory("create_image", {}); }
  bool WindowShown() {
    CvSVShellWindow* window = app().shellWindow();
    return window && window->isCreated() && window->shown();
  }
  // Runs `step` at each idle turn until it answers false; a box that comes is answered with
  // Enter and noted.
  void EachTurn(std::function<bool()> step) {
    const auto turn = std::make_shared<std::function<void()>>();
    *turn = [this, step, weak = std::weak_ptr<std::function<void()>>(turn)] {
      const auto held = weak.lock();
      if (!held || ++turns_ > 100) return;
      if (dynamic_cast<CvMessageBox*>(app().getModalWindow())) {
        seen_.push_back("box");
        ui_->WhenIdle(*held);
        ui_->Press(platform::Key::kEnter);
        return;
      }
      ui_->WhenIdle(*held);
      if (!step()) ui_->WhenIdle([] {});
    };
    turns_ = 0;
    ui_->WhenIdle(*turn);
    steps_.push_back(turn);
  }

  std::vector<std::string> seen_;
  std::vector<std::shared_ptr<std::function<void()>>> steps_;
  int turns_ = 0;
};

TEST_P(BackgroundStart, TheComputerIsOpenAndCheckedBeforeTheFirstWizard) {
  CvSVShellWindow::setWizardFactory("create_image", [this](CvSVShellWindow&) {
    seen_.push_back("wizard " + std::to_string(app().computerState()));
    return std::unique_ptr<UiDialogBox>();
  });
  int stage = 0;
  EachTurn([&] {
    if (!WindowShown()) return true;
    // The user asks for a wizard at the first moment, then closes the window.
    if (stage == 0) {
      stage = 1;
      EXPECT_FALSE(app().shellWindow()->isBackgroundOpenDone());
      app().shellWindow()->runVerb("create_image");
      return true;
    }
    if (stage == 1) {
      stage = 2;
      app().shellWindow()->runVerb("exit");
    }
    return false;
  });
  EXPECT_EQ(app().run(), 0);
  if (GetParam()) {
    EXPECT_THAT(seen_, testing::ElementsAre("wizard " + std::to_string(QuillonApp::kOpen)));
  } else {
    EXPECT_THAT(seen_,
                testing::ElementsAre("box", "wizard " + std::to_string(QuillonApp::kOpenFailed)));
  }
}

TEST_P(BackgroundStart, ClosingTheWindowWhileTheComputerOpensEndsCleanly) {
  bool closed = false;
  EachTurn([&] {
    if (!WindowShown()) return true;
    if (!closed) {
      closed = true;
      EXPECT_FALSE(app().shellWindow()->isBackgroundOpenDone());
      app().shellWindow()->runVerb("exit");
    }
    return false;
  });
  EXPECT_EQ(app().run(), 0);
  EXPECT_TRUE(closed);
  // The open ran to its end before the window went, box and all.
  EXPECT_EQ(app().computerState(), GetParam() ? QuillonApp::kOpen : QuillonApp::kOpenFailed);
  if (!GetParam()) {
    EXPECT_THAT(seen_, testing::ElementsAre("box"));
  }
}

// A thread that cannot be had.
class RefusingThread : public Processor::Thread {
 public:
  void Start(std::function<void()>) override {
    throw Common::Error(Processor::FrameworkError::kInternal, "No thread to be had.");
  }
  void Join() override {}
  void Stop(uint32_t) override {}
  ThreadHandle Handle() const override { return nullptr; }
  void SetPriority(PriorityLevel) override {}
};

// Under the address sanitizer, a record left behind would be a leak.
TEST(BackgroundCall, ARefusedStartLeavesNothingAndANullWindowIsNoCrash) {
  RefusingThread refusing;
  EXPECT_FALSE(CvSVShellWindow::startBackgroundCall(refusing, nullptr,
                                                    &CvSVShellWindow::openInBackground, false));
  const std::unique_ptr<Processor::Thread> thread = Processor::Thread::Create();
  EXPECT_TRUE(CvSVShellWindow::startBackgroundCall(*thread, nullptr,
                                                   &CvSVShellWindow::openInBackground, false));
  thread->Join();
}

INSTANTIATE_TEST_SUITE_P(Machines, BackgroundStart, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "one_disk" : "no_disk");
                         });

}  // namespace

// The first sector of the only disk cannot be read. The window's start reads it for each scheme of
// partitions that it looks for, and asks once: the answer, Skip, Skip all or Cancel, holds for the
// reads after it in that start alone, and a read of the sector afterwards asks again.
class FailingFirstSector : public AppOnMachine<testing::TestWithParam<int>> {
 protected:
  FailingFirstSector() {
    cvInstallDialogHooks();
    da_api_init();
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, support::VolumeType::kFat16}})
        .FailSectors(platform::memory::Transfers::kReads, 0);
    Start();
  }
};

TEST_P(FailingFirstSector, TheStartAsksOnceAboutIt) {
  const int tabs = GetParam();  // from Retry, the first button
  // The questions about the sector, before the start has ended and after it.
  int asked_in_start = 0;
  int asked_later = 0;
  bool rescanned = false;
  const auto turn = std::make_shared<std::function<void()>>();
  int turns = 0;
  *turn = [&, weak = std::weak_ptr<std::function<void()>>(turn)] {
    const auto held = weak.lock();
    if (!held || ++turns > 60000) return;
    ThreadSleep(1);
    ui_->WhenIdle(*held);
    CvSVShellWindow* window = app().shellWindow();
    if (auto* box = dynamic_cast<CvMessageBox*>(app().getModalWindow())) {
      if (box->getTitle().toUtf8().find("Ошибка при чтении сектора 0 ") == std::string::npos) {
        ui_->Press(platform::Key::kEnter);
        return;
      }
      ++(rescanned ? asked_later : asked_in_start);
      for (int tab = 0; tab < tabs; ++tab) ui_->Press(platform::Key::kTab);
      ui_->Press(platform::Key::kSpace);
      return;
    }
    if (!window || !window->isCreated() || !window->shown() || !window->isBackgroundOpenDone()) {
      return;
    }
    if (!rescanned) {
      rescanned = true;
      app().runOnWorker([] {
        std::vector<uint8_t> sector(512);
        const std::vector<disks::stddisk*> disks = disks::AllDisks();
        if (!disks.empty()) (void)disks.front()->IoOp(Fdisk::IoCode::kRead, 0, sector.data(), 1);
        return intptr_t(0);
      });
      return;
    }
    window->runVerb("exit");
  };
  ui_->WhenIdle(*turn);
  EXPECT_EQ(app().run(), 0);
  EXPECT_EQ(asked_in_start, 1);
  EXPECT_GE(asked_later, 1);
}

// Skip, Skip all and Cancel.
INSTANTIATE_TEST_SUITE_P(, FailingFirstSector, testing::Values(1, 2, 3));

namespace {

uint64_t Le(std::span<const uint8_t> bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

// A sector that the reading of a volume at the window's start cannot do without, found from the
// volume's own boot sector or superblock.
struct VolumeSector {
  const char* name;
  support::VolumeType type;
  bool read_at_start;  // else the start may leave it unread
  // The sector, from the disk and the volume's first sector on it.
  uint64_t (*sector)(support::TestMachine::Device& disk, uint64_t start);
};

std::vector<uint8_t> ReadSectors(support::TestMachine::Device& disk, uint64_t lba, size_t count) {
  std::vector<uint8_t> bytes(count * 512);
  (void)disk.Read(lba, bytes);
  return bytes;
}

const VolumeSector kVolumeSectors[] = {
    {"fat_boot", support::VolumeType::kFat16, true, [](auto&, uint64_t start) { return start; }},
    {"fat_table", support::VolumeType::kFat16, false,
     [](auto& disk, uint64_t start) { return start + Le(ReadSectors(disk, start, 1), 0x0E, 2); }},
    {"fat32_table", support::VolumeType::kFat32, false,
     [](auto& disk, uint64_t start) { return start + Le(ReadSectors(disk, start, 1), 0x0E, 2); }},
    {"ntfs_boot", support::VolumeType::kNtfs, true, [](auto&, uint64_t start) { return start; }},
    {"ntfs_mft_record_0", support::VolumeType::kNtfs, true,
     [](auto& disk, uint64_t start) {
       const std::vector<uint8_t> boot = ReadSectors(disk, start, 1);
       return start + Le(boot, 0x30, 8) * boot[0x0D];
     }},
    {"ntfs_mft_record_0_end", support::VolumeType::kNtfs, true,
     [](auto& disk, uint64_t start) {
       const std::vector<uint8_t> boot = ReadSectors(disk, start, 1);
       return start + Le(boot, 0x30, 8) * boot[0x0D] + 1;
     }},
    {"ext2_superblock", support::VolumeType::kExt2, true,
     [](auto&, uint64_t start) { return start + 2; }},
    {"ext2_descriptors", support::VolumeType::kExt2, true,
     [](auto& disk, uint64_t start) {
       const std::vector<uint8_t> super = ReadSectors(disk, start + 2, 2);
       const uint64_t block = 1024ULL << Le(super, 24, 4);
       return start + (block == 1024 ? 2048 : block) / 512;
     }},
};

// The sector, and the count of tabs from Retry, the first button, to the answer.
class FailingVolumeSector
    : public AppOnMachine<testing::TestWithParam<std::tuple<VolumeSector, int>>> {
 protected:
  FailingVolumeSector() {
    cvInstallDialogHooks();
    da_api_init();
    const VolumeSector& test = std::get<0>(GetParam());
    auto& disk = machine_.AddDisk(64 * kMiB, {{{2048, 126976, support::PartitionTypeOf(test.type)},
                                               test.type,
                                               support::SeededTree(7, 20, 50 * kKiB)}});
    sector_ = test.sector(disk, 2048);
    disk.FailSectors(platform::memory::Transfers::kReads, sector_);
    Start();
  }
  uint64_t sector_ = 0;
};

// Each reading of the volume at the start, its mount, its drive letter and its figures, asks
// about the sector: one question is enough for all of them.
TEST_P(FailingVolumeSector, TheStartAsksOnceAboutIt) {
  std::map<std::string, int> asked;  // titles of the boxes shown at the start
  const auto turn = std::make_shared<std::function<void()>>();
  int turns = 0;
  int settled = 0;
  *turn = [&, weak = std::weak_ptr<std::function<void()>>(turn)] {
    const auto held = weak.lock();
    if (!held || ++turns > 60000) return;
    ThreadSleep(1);
    ui_->WhenIdle(*held);
    CvSVShellWindow* window = app().shellWindow();
    if (auto* box = dynamic_cast<CvMessageBox*>(app().getModalWindow())) {
      const std::string title = box->getTitle().toUtf8();
      ++asked[title];
      if (title.starts_with("Ошибка при чтении сектора ")) {
        for (int tab = 0; tab < std::get<1>(GetParam()); ++tab) ui_->Press(platform::Key::kTab);
      }
      ui_->Press(platform::Key::kSpace);
      return;
    }
    if (!window || !window->isCreated() || !window->shown() || !window->isBackgroundOpenDone()) {
      return;
    }
    if (++settled < 300) return;  // the window reads its views after its start
    window->runVerb("exit");
  };
  ui_->WhenIdle(*turn);
  EXPECT_EQ(app().run(), 0);
  std::string said;
  for (const auto& [title, count] : asked) said += title + " x" + std::to_string(count) + "\n";
  int questions = 0;
  for (const auto& [shown, count] : asked) {
    std::string title = shown;
    std::erase(title, ',');  // the number's groups
    if (title.starts_with("Ошибка при чтении")) {
      EXPECT_TRUE(title.starts_with("Ошибка при чтении сектора " + std::to_string(sector_) + " "))
          << said;
      questions += count;
    }
  }
  if (std::get<0>(GetParam()).read_at_start) {
    EXPECT_EQ(questions, 1) << said;
  } else {
    EXPECT_LE(questions, 1) << said;
  }
}

std::string CaseName(const testing::TestParamInfo<std::tuple<VolumeSector, int>>& info) {
  static const char* const kAnswers[] = {"retry", "skip", "skip_all", "cancel"};
  return std::string(std::get<0>(info.param).name) + "_" + kAnswers[std::get<1>(info.param)];
}

// Skip, Skip all and Cancel.
INSTANTIATE_TEST_SUITE_P(, FailingVolumeSector,
                         testing::Combine(testing::ValuesIn(kVolumeSectors),
                                          testing::Values(1, 2, 3)),
                         CaseName);

}  // namespace
