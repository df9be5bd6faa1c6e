// Every wizard of the main window, opened from the window as a user opens it, is cancelled on each
// page that Enter leads to, up to the page whose Next starts the work: each disk is then as it was,
// byte for byte. The machine offers each wizard something to work on: C: holds an image of D: that
// the script program wrote and that the archive pages offer as the last file chosen, and a second
// blank disk is a target for the disk wizards. The pages that need a choice of their own (what to
// back up, where to restore to) are cancelled in the tests of each wizard's routes.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "shell_wizard_run.h"
#include "support/command.h"
#include "support/disk_images.h"

namespace {

class CancelOnEveryPage : public wizards_test::ShellFixture,
                          public testing::WithParamInterface<const char*> {
 protected:
  CancelOnEveryPage() {
    const support::Path disk = machine_.scratch().path() / "disk.img";
    support::FileTree files;
    files["DOCS/REPORT.TXT"] = support::RandomContent(200 * 1024, 3);
    files["NOTES.TXT"] = Bytes(4000, 'n');
    support::MakeDisk(disk, 96 * kMiB, 0x5EED9001,
                      {{{2048, 98304, 0x06}, support::VolumeType::kFat16, {}},
                       {{100352, 61440, 0x06}, support::VolumeType::kFat16, files}});
    const support::CommandResult made = wizards_test::RunScriptProgram(
        machine_.scratch().path() / "backup.xml",
        "<backup><archive><file>C:\\image.svb</file></archive><source letter='D'/></backup>",
        {"--disk", disk});
    EXPECT_EQ(made.status, 0) << made.err;
    machine_.Attach(disk);
    machine_.AddDisk(64 * kMiB, {});
    OpenShell(2);
    ui_->app()->getRegistry()->writeStringEntry(u"SETTINGS", u"LastFile", u"C:\\image.svb");
  }
};

TEST_P(CancelOnEveryPage, LeavesEveryDiskAsItWas) {
  const std::string verb = GetParam();
  constexpr int kMostPages = 16;
  // The pages that Enter leads through, the last one included, once: where Enter is refused, the
  // walk ends on that page.
  const wizards_test::WizardRun walk =
      RunWizard(verb, kMostPages, "every_page_" + verb + "_", true);
  ExpectEnded(walk);
  ExpectDisksUnchanged();
  std::vector<int> pages;
  for (const int page : walk.pages) {
    if (!pages.empty() && pages.back() == page) break;
    pages.push_back(page);
  }
  if (walk.last_page >= 0) pages.push_back(walk.last_page);
  ASSERT_FALSE(pages.empty());
  for (size_t nexts = 0; nexts + 1 < pages.size(); ++nexts) {
    SCOPED_TRACE(testing::Message() << "cancelled on page " << pages[nexts]);
    const wizards_test::WizardRun run = RunWizard(verb, static_cast<int>(nexts), "", true);
    EXPECT_THAT(ui_->app()->getModalWindow(), testing::AnyOf(nullptr, window_));
    EXPECT_EQ(run.pages, std::vector<int>(pages.begin(), pages.begin() + nexts));
    ExpectDisksUnchanged();
  }
}

INSTANTIATE_TEST_SUITE_P(Wizards, CancelOnEveryPage,
                         testing::ValuesIn(wizards_test::kShellWizardVerbs),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
