// Times a backup of a whole disk through the create-image wizard on the in-memory screen, driven by
// keys as a user drives it, against the same backup through stelvarin-script. The source disk holds
// MIB mebibytes of files, half of random bytes and half of text; the archive goes to a FAT32 volume
// of another disk. Both write a new archive with the normal compression, the wizard from Proceed to
// its closing message, the script from its start to its end; each is run RUNS times.
//
//   build/release/bin/bench_backup_wizard [MIB [RUNS]]
//
// Prints the median time of each in milliseconds and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/disks/da_browser.h"
#include "app/wizards/create_image_wizard.h"
#include "app/wizards/wizard_test_fixture.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/main/test_runtime.h"
#include "support/scratch.h"
#include "wizard_bench.h"

namespace {

using platform::Key;
using wizard_bench::Clock;
using wizard_bench::Median;
using wizard_bench::Since;
using wizard_bench::SourceFiles;

// The machine: the archives' disk (FAT32, empty) and the source disk.
struct Disks {
  support::Path archives;
  support::Path source;
};

void MakeArchivesDisk(const support::Path& image, int mib) {
  support::MakeDisk(
      image, uint64_t(mib) * 2 * kMiB + 80 * kMiB, 0x5EED3001,
      {{{2048, (uint64_t(mib) * 2 + 64) * kMiB / 512, 0x0C}, support::VolumeType::kFat32, {}}});
}

// The wizard over the machine of the two disks, in this process.
class WizardRun : public wizards_test::WizardFixture<CvCreateImageWizard> {
 public:
  explicit WizardRun(const Disks& disks) : WizardFixture("bench_") {
    machine_.Attach(disks.archives);
    machine_.Attach(disks.source, support::TestMachine::Access::kReadOnly);
    OpenUi(true);
    // The archive page's tip would stop the first run.
    ui_->app()->getRegistry()->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
  }
  void TestBody() override {}

  // From the welcome page to the closing message; the milliseconds from Proceed to it.
  double BackUp() {
    Start();
    Press(Key::kEnter);
    Press(Key::kEnter);
    if (wizard_->getCurrent() != CvBackupSubwizard::kDisksPage) return -1;
    const auto disks = wizard_->diskBrowser();
    int seen = 0;
    for (auto disk = disks->createIterator(nullptr); disk && disk->isValid(); disk->next()) {
      if (!CvDaBrowser::isDisk(*disk->current()) || seen++ != 1) continue;
      const std::unique_ptr<CvBrowserItem> item = disk->current()->clone();
      disks->checkItem(*item, 0, true, CvBrowser::CHECK_ON);
    }
    Settle();
    Press(Key::kEnter);
    if (wizard_->getCurrent() != kArchivePage) return -1;
    // A new archive, and so a full backup.
    Choose(u"C:\\wizard.svb");
    Press(Key::kEnter);
    while (wizard_->getCurrent() != kSummaryPage) {
      const int before = wizard_->getCurrent();
      Next();
      if (wizard_->getCurrent() == before) return -1;
    }
    std::string closing;
    AnswerBox(&closing, "closing");
    const auto started = Clock::now();
    Press(Key::kEnter);
    const double elapsed = Since(started);
    if (closing.find("успешно") == std::string::npos) {
      std::printf("the wizard ended with: %s\n", closing.c_str());
      return -1;
    }
    CloseWizard();
    return elapsed;
  }
};

// The archives' volume's line of the archive file: its name and size.
std::string ArchiveLine(const Disks& disks, const std::string& name) {
  const std::string listing = support::OutputOf(
      {"mdir", "-i", disks.archives.string() + "@@" + std::to_string(2048 * 512), "::/"});
  const size_t at = listing.find(name);
  return at == std::string::npos ? "no " + name : listing.substr(at, listing.find('\n', at) - at);
}

double ScriptBackUp(const Disks& disks, const support::Path& script) {
  const auto started = Clock::now();
  const support::CommandResult made =
      support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", disks.archives,
                           "--disk-ro", disks.source, "run", script});
  const double elapsed = Since(started);
  if (made.status != 0) {
    std::printf("stelvarin-script failed: %s\n", made.err.c_str());
    return -1;
  }
  return elapsed;
}

int Run(int mib, int runs) {
  support::ScratchDir scratch;
  const Disks disks{scratch / "archives.img", scratch / "source.img"};
  support::MakeDisk(disks.source, uint64_t(mib) * kMiB + 64 * kMiB, 0x5EED3002,
                    {{{2048, (uint64_t(mib) + 48) * kMiB / 512, 0x0C},
                      support::VolumeType::kFat32,
                      SourceFiles(mib)}});
  const support::Path script = scratch / "backup.xml";
  support::WriteFile(script, TextBytes("<backup><archive><file>C:\\script.svb</file></archive>"
                                       "<source disk='2'/></backup>"));
  std::vector<double> wizard;
  std::vector<double> scripted;
  for (int run = 0; run < runs; ++run) {
    MakeArchivesDisk(disks.archives, mib);
    const double by_script = ScriptBackUp(disks, script);
    if (by_script < 0) return 1;
    const std::string by_script_line = ArchiveLine(disks, "SCRIPT");
    scripted.push_back(by_script);
    MakeArchivesDisk(disks.archives, mib);
    double by_wizard = -1;
    {
      WizardRun machine(disks);
      by_wizard = machine.BackUp();
    }
    if (by_wizard < 0) {
      std::printf("the wizard's run %d did not reach its end\n", run + 1);
      return 1;
    }
    wizard.push_back(by_wizard);
    std::printf("%s\n%s\n", by_script_line.c_str(), ArchiveLine(disks, "WIZARD").c_str());
    std::printf("run %d: wizard %.0f ms, script %.0f ms\n", run + 1, by_wizard, by_script);
  }
  const double w = Median(wizard);
  const double s = Median(scripted);
  std::printf("backup of %d MiB, median of %d: wizard %.0f ms, script %.0f ms, ratio %.2f\n", mib,
              runs, w, s, w / s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  support::StartTestRuntime();
  const int status = Run(argc > 1 ? std::atoi(argv[1]) : 96, argc > 2 ? std::atoi(argv[2]) : 3);
  support::StopTestRuntime();
  return status;
}
