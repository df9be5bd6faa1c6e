// Times the Keepvault's list of archives by date over a Keepvault of many images that the backup
// operations made, on the in-memory screen: from making the list (which scans every archive) to its
// first paint, and a change of the chosen archive (which opens that archive for its disk map). Then
// the tree of backup sources over a FAT32 folder of many files that mkfs.fat and mcopy made: its
// listing, and a sort by the list's order with the disk reads that the sort needs.
//
//   build/release/bin/bench_keepvault_list [ARCHIVES [FILES]]
//
// Prints the time of each step in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/quillon_app.h"
#include "app/wizards/archive_machine.h"
#include "app/wizards/backup_source_file_list.h"
#include "app/wizards/service_pits_list.h"
#include "support/main/test_runtime.h"
#include "support/ui/test_ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Run(int count, int files) {
  support::FileTree many;
  for (int index = 0; index < files; ++index) {
    many["many/file" + std::to_string(index) + ".dat"] = {static_cast<uint8_t>(index)};
  }
  wizards_test::ArchiveMachine archives(
      {{"docs/a.txt", Bytes(20000, 7)}},
      {{{2048, 88 * kMiB / 512, 0x0C}, support::VolumeType::kFat32, many}});
  support::TestUi ui({.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
  }});
  const auto made = Clock::now();
  for (int archive = 0; archive < count; ++archive) {
    ui.clock().SetUnixTimeMs(1'709'283'600'000 + archive * 3'600'000LL);
    if (!archives.BackUp(wizards_test::Vault() + wizards_test::kDiskSource + "<options " +
                         wizards_test::kVaultOptions + "/>")) {
      std::printf("backup %d failed\n", archive);
      return;
    }
  }
  std::printf("%d archives made in %.0f ms\n", count, Since(made));

  auto started = Clock::now();
  ui.shell()->position(20, 20, 760, 440);
  auto* list = new CvServicePitsList(ui.shell(), nullptr, nullptr, 0, LAYOUT_FILL, false);
  ui.Show();
  ui.RunToIdle();
  std::printf("list of %zu archives, made and painted: %.1f ms\n", list->diskPits().size(),
              Since(started));
  for (size_t index : {size_t{0}, list->diskPits().size() / 2}) {
    started = Clock::now();
    list->setChosenPoint(list->diskPits()[index].id);
    ui.RunToIdle();
    std::printf("archive %zu chosen and its map painted: %.1f ms\n", index + 1, Since(started));
  }
  list->destroy();
  delete list;

  const auto sources = BackupSourceFileList::create(ui.app(), nullptr, 0, 1, false);
  started = Clock::now();
  const auto folder = itemForPath(*sources, u"D:\\many");
  std::vector<std::unique_ptr<CvBrowserItem>> items;
  for (auto walk = sources->createIterator(folder.get()); walk && walk->isValid(); walk->next()) {
    items.push_back(walk->current()->clone());
    sources->getText(*items.back());
  }
  std::printf("%zu sources listed: %.1f ms\n", items.size(), Since(started));
  const uint64_t reads = archives.second->counters().reads;
  started = Clock::now();
  std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
    return sources->compareItems(*a, sources->getText(*a), *b, sources->getText(*b)) < 0;
  });
  std::printf("sorted: %.1f ms, %llu disk reads\n", Since(started),
              static_cast<unsigned long long>(archives.second->counters().reads - reads));
}

}  // namespace

int main(int argc, char** argv) {
  support::StartTestRuntime();
  Run(argc > 1 ? std::atoi(argv[1]) : 50, argc > 2 ? std::atoi(argv[2]) : 10000);
  support::StopTestRuntime();
  return 0;
}
