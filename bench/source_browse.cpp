// Times the backup's tree of sources over a sound volume of many files in many folders, on the
// machine's second disk, as the wizards open it through the machine's drives: the first look at the
// drive (its mount and the listing of its root), then folder after folder below it, each found by
// its path and listed, and last a file found by its path. Beside each step stand the sectors that it
// read of the disk: a step that mounted the volume again would read its tables and walk it again.
// The volumes, an ext2 one (blocks of 1 KiB) and an NTFS one, are made and filled by the file
// systems' own tools.
//
//   build/release/bin/bench_source_browse [FILES [FOLDERS [LOOKS]]]
//
// FILES files of one byte (100,000 by default) in FOLDERS folders (1,000) at the root; LOOKS folders
// (20) are looked at. Prints the time of each step in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/quillon_app.h"
#include "app/wizards/archive_machine.h"
#include "app/wizards/backup_source_file_list.h"
#include "support/main/test_runtime.h"
#include "support/ui/test_ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Numbered(char letter, int number) {
  char name[16];
  std::snprintf(name, sizeof(name), "%c%07d", letter, number);
  return name;
}

std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }

struct Volume {
  const char* name;
  support::VolumeType type;
  uint8_t partition_type;
  support::Command options;
};

// The items below `folder`, each with its text, as the tree lists them.
size_t ListFolder(BackupSourceFileList& sources, const CvBrowserItem& folder) {
  size_t listed = 0;
  for (auto walk = sources.createIterator(&folder); walk && walk->isValid(); walk->next()) {
    listed += sources.getText(*walk->current()).length() > 0;
  }
  return listed;
}

void Run(const Volume& volume, int files, int folders, int looks) {
  support::FileTree tree;
  for (int number = 0; number < files; ++number) {
    tree[Numbered('d', number % folders) + "/" + Numbered('f', number) + ".txt"] = {
        static_cast<uint8_t>(number)};
  }
  const auto made = Clock::now();
  wizards_test::ArchiveMachine machine(
      {{"docs/a.txt", Bytes(200, 7)}},
      {{{2048, 320 * kMiB / 512, volume.partition_type}, volume.type, tree, volume.options}},
      322 * kMiB);
  const double making = Since(made);
  support::TestUi ui({.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
  }});
  const auto sectors = [&] { return machine.second->counters().sectors_read; };
  const auto sources = BackupSourceFileList::create(ui.app(), nullptr, 0, 1, false);

  uint64_t before = sectors();
  auto started = Clock::now();
  const auto drive = itemForPath(*sources, u"D:\\");
  if (!drive) std::exit(2);
  const size_t at_root = ListFolder(*sources, *drive);
  const double first = Since(started);
  const uint64_t first_sectors = sectors() - before;

  std::vector<double> times;
  before = sectors();
  size_t listed = 0;
  for (int look = 0; look < looks; ++look) {
    started = Clock::now();
    const int number = static_cast<int>(static_cast<int64_t>(look) * folders / looks);
    const auto folder = itemForPath(*sources, UiString(u"D:\\" + Wide(Numbered('d', number))));
    if (!folder) std::exit(3);
    listed += ListFolder(*sources, *folder);
    times.push_back(Since(started));
  }
  const uint64_t look_sectors = sectors() - before;
  std::ranges::sort(times);

  before = sectors();
  started = Clock::now();
  const int last = files - 1;
  const auto file = itemForPath(*sources, UiString(u"D:\\" + Wide(Numbered('d', last % folders)) +
                                                   u"\\" + Wide(Numbered('f', last)) + u".txt"));
  if (!file) std::exit(4);
  const double found = Since(started);

  std::printf(
      "%s, %d files in %d folders (made in %.0f ms): drive opened and its %zu items listed %.0f ms "
      "(%llu sectors read); %d folders found and listed (%zu items) %.1f ms each at the median, "
      "%.1f at most (%llu sectors in all); a file found %.1f ms (%llu sectors)\n",
      volume.name, files, folders, making, at_root, first,
      static_cast<unsigned long long>(first_sectors), looks, listed, times[times.size() / 2],
      times.back(), static_cast<unsigned long long>(look_sectors), found,
      static_cast<unsigned long long>(sectors() - before));
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int folders = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1000);
  const int looks = std::max(1, argc > 3 ? std::atoi(argv[3]) : 20);
  support::StartTestRuntime();
  const std::string inodes = std::to_string(files + folders + 1000);
  Run({"ext2", support::VolumeType::kExt2, 0x83, {"-b", "1024", "-I", "128", "-N", inodes}}, files,
      folders, looks);
  Run({"NTFS", support::VolumeType::kNtfs, 0x07, {}}, files, folders, looks);
  support::StopTestRuntime();
  return 0;
}
