// What the benches over one folder of many files share: the clock, the files, their volume, the
// in-memory screen of the toolkit's own application, and the program's start.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "gui/application/application.h"
#include "support/main/test_runtime.h"
#include "support/ui/test_ui.h"
#include "support/volumes.h"

namespace many_files {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// FILES files of one byte each in the folder "many": file0.dat, file1.dat ...
inline support::FileTree Files(int files) {
  support::FileTree tree;
  for (int index = 0; index < files; ++index) {
    tree["many/file" + std::to_string(index) + ".dat"] = {static_cast<uint8_t>(index)};
  }
  return tree;
}

// A volume of 64 MiB of that type in `image` that holds `tree`, made and filled by the file
// system's own tools; an ext2 one has blocks of 1 KiB.
inline void MakeVolume(const support::Path& image, support::VolumeType type,
                       const support::FileTree& tree) {
  support::MakeVolume(
      image, type, 64 * kMiB, tree,
      type == support::VolumeType::kExt2 ? support::Command{"-b", "1024"} : support::Command{});
}

// The in-memory screen with the toolkit's own application.
inline support::TestUiOptions PlainApp() {
  return {.make_app = [](support::TestUi& test, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<UiCorvaneApp>(test, options));
  }};
}

// A bench's main: `run` with the FILES of the command line, 10,000 where not given.
inline int Main(int argc, char** argv, const std::function<void(int files)>& run) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  support::StartTestRuntime();
  run(files);
  support::StopTestRuntime();
  return 0;
}

// A bench's main that runs `run` over a FAT32 volume of the files, then over an ext2 one.
inline int MainOverFatAndExt2(int argc, char** argv, void (*run)(support::VolumeType, int files)) {
  return Main(argc, argv, [run](int files) {
    run(support::VolumeType::kFat32, files);
    run(support::VolumeType::kExt2, files);
  });
}

}  // namespace many_files
