// The built program in a window of a virtual X server, driven by xdotool, on a disk whose sector
// under a folder fails to be read and then heals: a Skip answered while the create-image wizard's
// tree of files lists that folder holds for that listing alone, and the backup that follows reads
// the mended sector and saves every file of the folder.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

constexpr support::PartitionEntry kVolume{2048, 98304, 0x06};

// The host's disks read the sectors that this file lists as bad, for as long as it lists them.
class FailingSectorList {
 public:
  explicit FailingSectorList(std::filesystem::path file) : file_(std::move(file)) {
    Heal();
    setenv("STELVARIN_FAILING_SECTORS", file_.c_str(), 1);
  }
  FailingSectorList(const FailingSectorList&) = delete;
  FailingSectorList& operator=(const FailingSectorList&) = delete;
  ~FailingSectorList() { unsetenv("STELVARIN_FAILING_SECTORS"); }

  void Fail(const std::filesystem::path& disk, uint64_t sector) const {
    std::ofstream(file_) << disk.string() << ' ' << sector << " 1\n";
  }
  void Heal() const { std::ofstream(file_).close(); }

 private:
  const std::filesystem::path file_;
};

TEST(StelvarinWithAFailingSector, ASkipInTheTreeOfFilesHoldsForThatListingAlone) {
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
    // "Создать архив", then "Мои данные" on the kind of archive, then Next: the tree of files.
    run.Click(331, 246, "wizard 1 next", "welcome");
    run.Step("Return", "wizard 6 next");
    run.window().Click(164, 218);
    run.Step("Return", "wizard 10", "files");
    // Opening D: lists its folders, and DATA's entries to tell whether it has folders of its own.
    run.window().Click(130, 197);
    run.app().WaitFor("box");
    EXPECT_THAT(run.app().ReadLine(), testing::StartsWith("says Ошибка при чтении сектора"));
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
  const std::filesystem::path script = folder / "restore.xml";
  std::ofstream(script) << "<restore><archive><file>C:\\backup.svb</file></archive>"
                           "<files><include></include></files><destination>D:\\</destination>"
                           "</restore>";
  const support::CommandResult restored =
      support::RunCommand({STELVARIN_SCRIPT, "--disk", archives.string(), "--disk", target.string(),
                           "run", script.string()});
  ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
  support::FileTree expected;
  for (const auto& [path, content] : files) expected["Drive(D)/" + path] = content;
  EXPECT_TRUE(support::PartitionHolds(target, kVolume, support::VolumeType::kFat16, expected));
}

}  // namespace
