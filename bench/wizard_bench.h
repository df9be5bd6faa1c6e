// What the benches of the wizards against stelvarin-script share: the clock, the median of the
// runs, the source disk's files, the archives' disk, the timed run of the script and of the
// wizard's Proceed, and the loop of runs that sets the two side by side.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/wizards/subwizard_dialog.h"
#include "app/wizards/wizard_test_fixture.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/file_tree.h"
#include "support/main/test_runtime.h"
#include "support/test_disk.h"

namespace wizard_bench {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// MIB mebibytes in files of about 4 MiB, half of random bytes and half of text.
inline support::FileTree SourceFiles(int mib) {
  support::FileTree tree;
  const int files = std::max(2, mib / 4);
  const size_t size = size_t(mib) * kMiB / size_t(files);
  for (int index = 0; index < files; ++index) {
    const std::string name = "data/file" + std::to_string(index) + ".bin";
    if (index % 2 == 0) {
      tree[name] = support::RandomContent(size, uint32_t(index + 1));
    } else {
      std::string text;
      while (text.size() < size) text += "line " + std::to_string(text.size()) + " of the notes\n";
      text.resize(size);
      tree[name] = Bytes(text.begin(), text.end());
    }
  }
  return tree;
}

// A disk whose one FAT32 volume holds `files`, MIB mebibytes of them, with room to spare.
inline void MakeSourceDisk(const support::Path& image, int mib, uint32_t seed,
                           const support::FileTree& files) {
  support::MakeDisk(
      image, uint64_t(mib) * kMiB + 64 * kMiB, seed,
      {{{2048, (uint64_t(mib) + 48) * kMiB / 512, 0x0C}, support::VolumeType::kFat32, files}});
}

// A disk whose one FAT32 volume, empty, has room for two archives of a source of MIB mebibytes.
inline void MakeArchivesDisk(const support::Path& image, int mib, uint32_t seed) {
  support::MakeDisk(
      image, uint64_t(mib) * 2 * kMiB + 80 * kMiB, seed,
      {{{2048, (uint64_t(mib) * 2 + 64) * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}}});
}

// The milliseconds of one run of stelvarin-script with these arguments, or -1 once it has said
// why the run failed.
inline double TimedScript(const support::Command& arguments) {
  support::Command command{PROGRAM_FOLDER "/stelvarin-script"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto started = Clock::now();
  const support::CommandResult done = support::RunCommand(command);
  const double elapsed = Since(started);
  if (done.status != 0) {
    std::printf("stelvarin-script failed: %s\n", done.err.c_str());
    return -1;
  }
  return elapsed;
}

// A wizard over the bench's machine, in this process.
template <class Wizard>
class WizardRun : public wizards_test::WizardFixture<Wizard> {
 public:
  using wizards_test::WizardFixture<Wizard>::WizardFixture;
  void TestBody() override {}

 protected:
  // `next` on each page, keeping its choices, up to the summary; false where a page does not let
  // the wizard go on.
  bool OnToSummary(const std::function<void()>& next) {
    while (this->wizard_->getCurrent() != kSummaryPage) {
      const int before = this->wizard_->getCurrent();
      next();
      if (this->wizard_->getCurrent() == before) return false;
    }
    return true;
  }
  // From the summary page: Proceed, and the milliseconds until the closing message, or -1 once
  // it has said that the closing message tells of no success.
  double ProceedToClosing() {
    std::string closing;
    this->AnswerBox(&closing, "closing");
    const auto started = Clock::now();
    this->Press(platform::Key::kEnter);
    const double elapsed = Since(started);
    if (closing.find("успешно") == std::string::npos) {
      std::printf("the wizard ended with: %s\n", closing.c_str());
      return -1;
    }
    this->CloseWizard();
    return elapsed;
  }
};

// RUNS runs of the same job of MIB mebibytes, each by the script and then by the wizard. `script`
// prepares, times and judges the script's run and gives its milliseconds, or -1 once it has said
// why it failed; `wizard` prepares and times the wizard's run, -1 where it did not reach its end;
// `judged`, after each of the wizard's runs, says whether its result is sound. Prints each run and
// the medians; the program's exit status.
inline int CompareRuns(const char* job, int mib, int runs, const std::function<double()>& script,
                       const std::function<double()>& wizard, const std::function<bool()>& judged) {
  std::vector<double> by_wizard;
  std::vector<double> by_script;
  for (int run = 0; run < runs; ++run) {
    const double scripted = script();
    if (scripted < 0) return 1;
    by_script.push_back(scripted);
    const double wizarded = wizard();
    if (wizarded < 0) {
      std::printf("the wizard's run %d did not reach its end\n", run + 1);
      return 1;
    }
    if (!judged()) return 1;
    by_wizard.push_back(wizarded);
    std::printf("run %d: wizard %.0f ms, script %.0f ms\n", run + 1, wizarded, scripted);
  }
  const double w = Median(by_wizard);
  const double s = Median(by_script);
  std::printf("%s of %d MiB, median of %d: wizard %.0f ms, script %.0f ms, ratio %.2f\n", job, mib,
              runs, w, s, w / s);
  return 0;
}

// A bench's main: `run` with the MIB and RUNS of the command line, 96 and 3 where not given.
inline int Main(int argc, char** argv, int (*run)(int mib, int runs)) {
  support::StartTestRuntime();
  const int status = run(argc > 1 ? std::atoi(argv[1]) : 96, argc > 2 ? std::atoi(argv[2]) : 3);
  support::StopTestRuntime();
  return status;
}

}  // namespace wizard_bench
