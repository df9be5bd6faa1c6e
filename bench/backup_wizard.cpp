// Times a backup of a whole disk through the create-image wizard on the in-memory screen, driven by
// keys as a user drives it, against the same backup through stelvarin-script. The source disk holds
// MIB mebibytes of files, half of random bytes and half of text; the archive goes to a FAT32 volume
// of another disk. Both write a new archive with the normal compression, the wizard from Proceed to
// its closing message, the script from its start to its end; each is run RUNS times.
//
//   build/release/bin/bench_backup_wizard [MIB [RUNS]]
//
// Prints the median time of each in milliseconds and their ratio.
#include <cstdio>
#include <string>

#include "app/disks/da_browser.h"
#include "app/wizards/create_image_wizard.h"
#include "support/scratch.h"
#include "wizard_bench.h"

namespace {

using platform::Key;
using wizard_bench::SourceFiles;

// The machine: the archives' disk (FAT32, empty) and the source disk.
struct Disks {
  support::Path archives;
  support::Path source;
};

// The wizard over the machine of the two disks, in this process.
class WizardRun : public wizard_bench::WizardRun<CvCreateImageWizard> {
 public:
  explicit WizardRun(const Disks& disks) : wizard_bench::WizardRun<CvCreateImageWizard>("bench_") {
    machine_.Attach(disks.archives);
    machine_.Attach(disks.source, support::TestMachine::Access::kReadOnly);
    OpenUi(true);
    // The archive page's tip would stop the first run.
    ui_->app()->getRegistry()->writeIntEntry(u"DontShow", u"IncrementalTip", 1);
  }

  // From the welcome page to the closing message; the milliseconds from Proceed to it.
  double BackUp() {
    Start();
    Press(Key::kEnter);
    Press(Key::kEnter);
    if (wizard_->getCurrent() != CvBackupSubwizard::kDisksPage) return -1;
    const auto disks = wizard_->diskBrowser();
    const auto source = wizards_test::DiskItem(*disks, 1);
    if (!source) return -1;
    disks->checkItem(*source, 0, true, CvBrowser::CHECK_ON);
    Settle();
    Press(Key::kEnter);
    if (wizard_->getCurrent() != kArchivePage) return -1;
    // A new archive, and so a full backup.
    Choose(u"C:\\wizard.svb");
    Press(Key::kEnter);
    if (!OnToSummary([this] { Next(); })) return -1;
    return ProceedToClosing();
  }
};

// The archives' volume's line of the archive file: its name and size.
std::string ArchiveLine(const Disks& disks, const std::string& name) {
  const std::string listing = support::OutputOf(
      {"mdir", "-i", disks.archives.string() + "@@" + std::to_string(2048 * 512), "::/"});
  const size_t at = listing.find(name);
  return at == std::string::npos ? "no " + name : listing.substr(at, listing.find('\n', at) - at);
}

int Run(int mib, int runs) {
  support::ScratchDir scratch;
  const Disks disks{scratch / "archives.img", scratch / "source.img"};
  wizard_bench::MakeSourceDisk(disks.source, mib, 0x5EED3002, SourceFiles(mib));
  const support::Path script = scratch / "backup.xml";
  support::WriteFile(script, TextBytes("<backup><archive><file>C:\\script.svb</file></archive>"
                                       "<source disk='2'/></backup>"));
  std::string by_script_line;
  return wizard_bench::CompareRuns(
      "backup", mib, runs,
      [&] {
        wizard_bench::MakeArchivesDisk(disks.archives, mib, 0x5EED3001);
        const double by_script = wizard_bench::TimedScript(
            {"--disk", disks.archives, "--disk-ro", disks.source, "run", script});
        if (by_script >= 0) by_script_line = ArchiveLine(disks, "SCRIPT");
        return by_script;
      },
      [&] {
        wizard_bench::MakeArchivesDisk(disks.archives, mib, 0x5EED3001);
        return WizardRun(disks).BackUp();
      },
      [&] {
        std::printf("%s\n%s\n", by_script_line.c_str(), ArchiveLine(disks, "WIZARD").c_str());
        return true;
      });
}

}  // namespace

int main(int argc, char** argv) { return wizard_bench::Main(argc, argv, Run); }
