// Times the disk views over four disks of 56 logical partitions each (as many as sfdisk makes), on the in-memory screen: the
// disk map from its making to its first paint, a repaint (which copies each block's rendering), a
// new colour (which renders the recoloured blocks again), and the partition table from its making
// to its first paint and a sort by capacity each way.
//
//   build/release/bin/bench_disk_views [LOGICALS]
//
// Prints the time of each step in milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/disks/da_browser.h"
#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "support/machine/test_machine.h"
#include "support/main/test_runtime.h"
#include "support/ui/test_ui.h"

namespace {

using Clock = std::chrono::steady_clock;

// sfdisk makes at most 60 partitions on a disk, counting from 1, and logical ones from 5.
constexpr int kMostLogicals = 56;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One primary partition, then an extended one with `logicals` partitions of 1 MiB.
std::vector<support::PartitionContent> Partitions(int logicals) {
  constexpr uint64_t kMiBSectors = kMiB / 512;
  std::vector<support::PartitionContent> partitions{
      {{2048, 4 * kMiBSectors, 0x06}},
      {{6 * kMiBSectors, (uint64_t(logicals) + 2) * 2 * kMiBSectors, 0x05}}};
  for (int index = 0; index < logicals; ++index) {
    partitions.push_back({{(7 + 2 * uint64_t(index)) * kMiBSectors, kMiBSectors, 0x83}});
  }
  return partitions;
}

void Run(int logicals) {
  da_api_init();
  support::TestMachine machine;
  const uint64_t size = (16 + 4 * uint64_t(logicals)) * kMiB;
  for (int disk = 0; disk < 4; ++disk) machine.AddDisk(size, Partitions(logicals));
  support::TestUi ui({.video = "1024x768x24",
                      .make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
                        return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
                      }});
  const auto browser = CvDaBrowser::create(ui.app());

  auto started = Clock::now();
  auto* map = new CvDaGraphView(ui.shell(), browser, LAYOUT_FILL);
  ui.Show();
  std::printf("map of %zu blocks, made and painted: %.1f ms\n", map->blocks().size(),
              Since(started));
  started = Clock::now();
  map->updateArea();
  ui.RunToIdle();
  std::printf("map repainted: %.1f ms\n", Since(started));
  started = Clock::now();
  CvDaBrowser::setColor(CvDaBrowser::COLOR_LOGICAL, 0xFF8040C0);
  ui.RunToIdle();
  std::printf("map recoloured: %.1f ms\n", Since(started));
  delete map;

  started = Clock::now();
  auto* table = new CvDaPartitionList(ui.shell(), browser,
                                      LAYOUT_FILL | CvDaPartitionList::DALIST_RECURSIVE);
  table->setViewStyle(VIEW_STYLE_DETAILS, false);
  ui.Show();
  std::printf("partition table, made and painted: %.1f ms\n", Since(started));
  for (int way = 0; way < 2; ++way) {
    started = Clock::now();
    table->sortByColumnId(CvDaPartitionList::COLUMN_CAPACITY);
    ui.RunToIdle();
    std::printf("sorted by capacity: %.1f ms\n", Since(started));
  }
}

}  // namespace

int main(int argc, char** argv) {
  support::StartTestRuntime();
  Run(argc > 1 ? std::atoi(argv[1]) : kMostLogicals);
  support::StopTestRuntime();
  return 0;
}
