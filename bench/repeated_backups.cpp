// Backs up a disk through the create-image wizard on the in-memory screen RUNS times in a row, in
// one window, as a user who leaves the program open all day does: each run from the welcome page
// to the closing message, each into the same archive file, which it replaces. After the first run
// and after each tenth it prints the process's threads and resident memory.
//
//   build/release/bin/bench_repeated_backups [MIB [RUNS]]
//
// The source disk holds MIB mebibytes of files (8 where not given); RUNS is 50 where not given.
// The exit status is 1 when a run fails, when the threads after a tenth are more than after the
// first run, or when the resident memory after the last run has grown more than 8 MiB over the
// first run's.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/disks/da_browser.h"
#include "app/wizards/create_image_wizard.h"
#include "support/scratch.h"
#include "wizard_bench.h"

namespace {

using platform::Key;

constexpr long kMostGrowthKib = 8 * 1024;

// A line of /proc/self/status, such as "Threads" or "VmRSS", as a number.
long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

class WizardRun : public wizard_bench::WizardRun<CvCreateImageWizard> {
 public:
  WizardRun(const support::Path& archives, const support::Path& source)
      : wizard_bench::WizardRun<CvCreateImageWizard>("bench_") {
    machine_.Attach(archives);
    machine_.Attach(source, support::TestMachine::Access::kReadOnly);
    OpenUi(true);
    // The archive page's tip would stop the first run.
    ui_->app()->getRegistry()->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
  }

  // From the welcome page to the closing message, over the archive of the last run where there
  // is one; false where the run did not succeed.
  bool BackUp(bool over_archive) {
    Start();
    Press(Key::kEnter);
    Press(Key::kEnter);
    if (wizard_->getCurrent() != CvBackupSubwizard::kDisksPage) return false;
    const auto disks = wizard_->diskBrowser();
    const auto source = wizards_test::DiskItem(*disks, 1);
    if (!source) return false;
    disks->checkItem(*source, 0, true, CvBrowser::CHECK_ON);
    Settle();
    Press(Key::kEnter);
    if (wizard_->getCurrent() != kArchivePage) return false;
    Choose(u"C:\\repeated.svb");
    if (over_archive) {
      // A full backup again, which replaces the archive once the user agrees.
      Press(Key::kEnter);
      ClickRadio("Создание полного архива");
      std::string question;
      AnswerBox(&question, "overwrite");
      Press(Key::kEnter);
      if (question.find("Перезаписать") == std::string::npos) return false;
    }
    if (!OnToSummary([this] { Next(); })) return false;
    if (ProceedToClosing() < 0) return false;
    // The user reads the closing message for a while, and the collector has its turns meanwhile.
    ui_->Wait(3000);
    return true;
  }
};

int Run(int mib, int runs) {
  support::ScratchDir scratch;
  const support::Path archives = scratch / "archives.img";
  const support::Path source = scratch / "source.img";
  wizard_bench::MakeSourceDisk(source, mib, 0x5EED3102, wizard_bench::SourceFiles(mib));
  wizard_bench::MakeArchivesDisk(archives, mib, 0x5EED3101);
  WizardRun window(archives, source);
  long first_threads = 0;
  long first_kib = 0;
  long last_kib = 0;
  int status = 0;
  for (int run = 1; run <= runs; ++run) {
    if (!window.BackUp(run > 1)) {
      std::printf("run %d did not succeed\n", run);
      return 1;
    }
    if (run != 1 && run % 10 != 0 && run != runs) continue;
    const long threads = StatusField("Threads");
    last_kib = StatusField("VmRSS");
    if (run == 1) {
      first_threads = threads;
      first_kib = last_kib;
    }
    std::printf("after run %d: %ld threads, %ld KiB resident\n", run, threads, last_kib);
    if (threads > first_threads) status = 1;
  }
  const long growth = last_kib - first_kib;
  std::printf("%d backups of %d MiB: %ld KiB more resident than after the first (at most %ld)\n",
              runs, mib, growth, kMostGrowthKib);
  return growth > kMostGrowthKib ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  support::StartTestRuntime();
  const int status = Run(argc > 1 ? std::atoi(argv[1]) : 8, argc > 2 ? std::atoi(argv[2]) : 50);
  support::StopTestRuntime();
  return status;
}
