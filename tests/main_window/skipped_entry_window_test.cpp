// The built program in a window of a virtual X server driven by xdotool: a backup of files in which
// one file's entry counts more bytes than its chain holds, kept with what its chain holds and named
// as kept so at its question. The closing box does not say that the backup succeeded, nor that the
// archive lacks a file: it names the file as kept up to its damage, as the script's lines do.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "support/command.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "x_session.h"

namespace {

using testing::HasSubstr;

constexpr support::PartitionEntry kSource = {2048, 61440, 0x06};

// Where the partition holds the directory entry of the 8.3 name, as FAT spells it.
uint64_t EntryOffset(const std::filesystem::path& disk, std::string_view short_name) {
  const Bytes volume =
      support::ReadFileRange(disk, kSource.start * 512, uint64_t{kSource.size} * 512);
  const auto entry =
      std::search(volume.begin(), volume.end(), short_name.begin(), short_name.end());
  EXPECT_NE(entry, volume.end()) << short_name;
  return kSource.start * 512 + static_cast<uint64_t>(entry - volume.begin());
}

TEST(StelvarinBackingUpADamagedFile, NamesTheCutFileAsKeptNotAsSkipped) {
  const support::ScratchDir folder;
  const std::filesystem::path archives = folder / "archives.img";
  const std::filesystem::path source = folder / "source.img";
  support::MakeDisk(archives, 64 << 20, 0x5EED0301,
                    {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}}});
  support::FileTree files;
  files["DOCS/NOTES.TXT"] = support::RandomContent(5000, 21);
  files["DOCS/REPORT.TXT"] = support::RandomContent(300 * 1024, 22);
  support::MakeDisk(source, 32 << 20, 0x5EED0302, {{kSource, support::VolumeType::kFat16, files}});
  // The entry claims 50,000 bytes, which its chain of clusters does not hold.
  constexpr uint64_t kSizeField = 28;
  support::WriteFileRange(source, EntryOffset(source, "NOTES   TXT") + kSizeField,
                          Bytes{0x50, 0xC3, 0, 0});

  const std::filesystem::path program = xsession::CopyProgram(folder.path());
  const xsession::VirtualScreen screen;
  xsession::Run run({program.string(), "--report-idle", "--disk", archives.string(), "--disk-ro",
                     source.string()},
                    "skipped-entry");
  // "Создать архив", then "Мои данные" on the kind page, D: ticked in the tree and Next.
  xsession::OpenBackupFiles(run, "welcome", "kind");
  xsession::TickDriveD(run);
  run.Shot("files");
  // The archive page tells once a run how to extend an archive.
  xsession::FilesToItsSummary(run, "C:\\files.svb");

  // The file's question, answered with Skip, its first button.
  run.window().Keys({"Return"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  const std::string question = run.app().ReadLine();
  // The catalogue's words and the error's line with its code; no number of the question, no tag.
  EXPECT_EQ(question,
            "says Файл или папка скопированы до места повреждения: 'D:\\DOCS\\[конец файла "
            "NOTES.TXT]'.  "
            "Файл NOTES.TXT длиннее своего списка кластеров: сохранены байты, которые в нем есть, "
            "6144 из 50000. (0x4000D)");
  run.Shot("question");
  run.window().Keys({"space"});
  run.app().WaitFor("box", std::chrono::minutes(5));
  const std::string closing = run.app().ReadLine();
  run.Shot("closing");
  run.window().Keys({"Return"});
  run.app().WaitFor("modal none");
  EXPECT_EQ(closing,
            "says Архив создан, но файлы и папки с повреждениями, названными ниже, сохранены до "
            "места повреждения: проверьте эти тома.  Сохранены до места повреждения: 1. Файл или "
            "папка "
            "скопированы до места повреждения: 'D:\\DOCS\\[конец файла NOTES.TXT]'. Файл "
            "NOTES.TXT длиннее своего списка "
            "кластеров: сохранены байты, которые в нем есть, 6144 из 50000. (0x4000D)");
  EXPECT_EQ(run.Quit(), 0);

  // The script's run of the same backup names the same file, counted as kept.
  const std::filesystem::path script = folder / "backup.xml";
  std::ofstream(script) << "<backup><archive><file>C:\\script.svb</file></archive>"
                           "<files><include>D:\\</include></files></backup>";
  const support::CommandResult scripted =
      support::RunCommand({STELVARIN_SCRIPT, "--disk", archives.string(), "--disk-ro",
                           source.string(), "run", script.string()});
  EXPECT_EQ(scripted.status, 1) << scripted.err;
  EXPECT_THAT(scripted.err, HasSubstr("\nСохранены до места повреждения: 1.\n  Файл или папка "
                                      "скопированы до места повреждения: 'D:\\DOCS\\[конец "
                                      "файла NOTES.TXT]'."));
  EXPECT_THAT(scripted.err, testing::EndsWith("сохраненных с повреждениями: 1 (см. выше): "
                                              "проверьте эти тома.\n"));
}

}  // namespace
