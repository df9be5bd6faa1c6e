// Times merges of two neighbouring FAT32 volumes by moving files: one of 10,000 small files and one
// of a few large ones, on image files with the engine driven as the tests drive it.
//
// Usage: bench_volume_merge. Prints, for each source, the files, the bytes, the seconds of the
// commit and MB/s.

#include <chrono>
#include <cstdio>
#include <string>

#include "disks/holders/holder.h"
#include "engine/core/da_api.h"
#include "engine/merge/main_operation.h"
#include "support/machine/test_machine.h"
#include "support/main/test_runtime.h"

namespace {

using support::FileTree;
using support::VolumeType;

struct Source {
  const char* name;
  int files;
  size_t size;
};

void Time(const Source& source) {
  FileTree tree;
  uint64_t bytes = 0;
  for (int i = 0; i < source.files; ++i) {
    const std::string folder = "d" + std::to_string(i / 500) + "/";
    tree[folder + "f" + std::to_string(i) + ".bin"] = support::RandomContent(source.size, i);
    bytes += source.size;
  }
  constexpr uint32_t kSectors = 700 * kMiB / 512;
  support::TestMachine machine;
  machine.AddDisk(1500 * kMiB, {{{2048, kSectors, 0x0C}, VolumeType::kFat32, {}},
                                {{2048 + kSectors, kSectors, 0x0C}, VolumeType::kFat32, tree}});
  da_api_init();
  InstallVolumeMoves();
  da_api_open();
  const uint32_t target = machine.Partition(0, 1).Id();
  const uint32_t moved = machine.Partition(0, 2).Id();
  da_api_set(DaId::id, target);
  const DaValue check = da_api_set(DaId::merge_init, moved);
  const DaValue parameters = da_api_set(DaId::merge_start, check);
  da_api_set(DaId::merge_start, 0);
  for (const auto& [id, value] : std::initializer_list<std::pair<DaId, DaValue>>{
           {DaId::tmp, 0},
           {DaId::id, target},
           {DaId::merge_init, moved},
           {DaId::merge_params, parameters},
           {DaId::merge_set_path, u"Old"},
           {DaId::merge_start, check},
           {DaId::tmp, 1}}) {
    da_api_set(id, value);
  }
  const auto begin = std::chrono::steady_clock::now();
  da_api_commit();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const bool done = da_api_error() == DaError::kNone;
  std::printf("%-12s %6d files %8.1f MB %7.2f s %7.1f MB/s%s\n", source.name, source.files,
              bytes / 1e6, seconds, bytes / 1e6 / seconds, done ? "" : "  FAILED");
  da_api_close();
  da_api_set_volume_moves({});
}

}  // namespace

int main() {
  support::StartTestRuntime();
  Time({"small files", 10000, 4 * kKiB});
  Time({"large files", 4, 100 * kMiB});
  support::StopTestRuntime();
  return 0;
}
