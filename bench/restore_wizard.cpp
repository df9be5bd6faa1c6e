// Times a restore of a whole disk through the restore wizard on the in-memory screen, driven by
// keys and clicks as a user drives it, against the same restore through stelvarin-script. The
// archive is one that the script program made of a disk with MIB mebibytes of files, half of
// random bytes and half of text, on a FAT32 volume of another disk; both restore it onto a blank
// disk of the source's size, the wizard from Proceed to its closing message, the script's run of
// the plan that its plan-restore wrote, from its start to its end; each is run RUNS times.
//
//   build/release/bin/bench_restore_wizard [MIB [RUNS]]
//
// Prints the median time of each in milliseconds and their ratio.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/disks/da_browser.h"
#include "app/wizards/restore_browser.h"
#include "app/wizards/restore_wizard.h"
#include "support/scratch.h"
#include "wizard_bench.h"

namespace {

using platform::Key;
using wizard_bench::SourceFiles;
using wizards_test::DiskItem;

// The archives' disk, which holds C:\a.svb, and the blank target.
struct Disks {
  support::Path archives;
  support::Path target;
  uint64_t target_size = 0;
};

void MakeTarget(const Disks& disks) {
  std::filesystem::remove(disks.target);
  support::MakeDisk(disks.target, disks.target_size, 0x5EED3103, {});
}

// The wizard over the archives' disk and the blank one, in this process.
class WizardRun : public wizard_bench::WizardRun<CvRestoreImageWizard> {
 public:
  explicit WizardRun(const Disks& disks)
      : wizard_bench::WizardRun<CvRestoreImageWizard>("bench_restore_") {
    machine_.Attach(disks.archives, support::TestMachine::Access::kReadOnly);
    machine_.Attach(disks.target);
    OpenUi(true);
  }

  // From the welcome page to the closing message; the milliseconds from Proceed to it.
  double Restore() {
    Start();
    Press(Key::kEnter);
    if (wizard_->getCurrent() != kArchivePage) return -1;
    Choose(u"C:\\a.svb");
    Press(Key::kEnter);
    Press(Key::kEnter);
    if (wizard_->getCurrent() != CvRestoreSubwizard::kSourcePage) return -1;
    CvDaRestoreBrowser* sources = wizard_->sourceView();
    const auto disk = DiskItem(*sources, 0);
    if (!disk) return -1;
    sources->checkItem(*disk, 0, true, CvBrowser::CHECK_ON);
    Settle();
    Press(Key::kEnter);
    if (wizard_->getCurrent() != CvRestoreSubwizard::kDiskTargetPage) return -1;
    CvDaRestoreBrowser* targets = wizard_->targetView();
    const auto blank = DiskItem(*targets, 1);
    if (!blank) return -1;
    targets->mark(CvBrowser::MARK_SELECTED, *blank, true, true);
    Settle();
    if (!OnToSummary([this] { Press(Key::kEnter); })) return -1;
    return ProceedToClosing();
  }
};

// The restored disk's volume is sound and holds the files.
bool Judged(const Disks& disks, const support::FileTree& files) {
  const auto partitions = support::ReadPartitionTable(disks.target);
  return partitions.size() == 1 &&
         support::RunCommand({"sfdisk", "-V", disks.target}).status == 0 &&
         support::PartitionHolds(disks.target, partitions[0], support::VolumeType::kFat32, files);
}

int Run(int mib, int runs) {
  support::ScratchDir scratch;
  const support::Path source = scratch / "source.img";
  Disks disks{scratch / "archives.img", scratch / "target.img", uint64_t(mib) * kMiB + 64 * kMiB};
  const support::FileTree files = SourceFiles(mib);
  wizard_bench::MakeSourceDisk(source, mib, 0x5EED3102, files);
  wizard_bench::MakeArchivesDisk(disks.archives, mib, 0x5EED3101);
  const support::Path backup = scratch / "backup.xml";
  support::WriteFile(backup, TextBytes("<backup><archive><file>C:\\a.svb</file></archive>"
                                       "<source disk='2'/></backup>"));
  const support::CommandResult made =
      support::RunCommand({PROGRAM_FOLDER "/stelvarin-script", "--disk", disks.archives,
                           "--disk-ro", source, "run", backup});
  if (made.status != 0) {
    std::printf("the backup failed: %s\n", made.err.c_str());
    return 1;
  }
  // The script's plan of the same restore is made once; only its run is timed.
  MakeTarget(disks);
  const support::Path plan = scratch / "restore.xml";
  const support::CommandResult planned = support::RunCommand(
      {PROGRAM_FOLDER "/stelvarin-script", "--disk-ro", disks.archives, "--disk", disks.target,
       "plan-restore", "C:\\a.svb", "--from", "1", "--to", "2"});
  if (planned.status != 0) {
    std::printf("plan-restore failed: %s\n", planned.err.c_str());
    return 1;
  }
  support::WriteFile(plan, TextBytes(planned.out));

  return wizard_bench::CompareRuns(
      "restore", mib, runs,
      [&] {
        MakeTarget(disks);
        const double by_script = wizard_bench::TimedScript(
            {"--disk-ro", disks.archives, "--disk", disks.target, "run", plan});
        if (by_script >= 0 && !Judged(disks, files)) {
          std::printf("the script's restore is not the source\n");
          return -1.0;
        }
        return by_script;
      },
      [&] {
        MakeTarget(disks);
        return WizardRun(disks).Restore();
      },
      [&] {
        if (Judged(disks, files)) return true;
        std::printf("the wizard's restore is not the source\n");
        return false;
      });
}

}  // namespace

int main(int argc, char** argv) { return wizard_bench::Main(argc, argv, Run); }
