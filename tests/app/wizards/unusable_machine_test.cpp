// Every wizard of the main window on a machine that offers it nothing to work on: no disk, one
// read-only disk, only a GPT disk, only the disks of a dynamic group. Each wizard is opened from
// the window, as a user opens it, and Next is pressed on each page that comes; a box that comes is
// answered as the user would. None may crash or hang, a box that stops the wizard says why, and
// the window goes on to the next wizard.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "shell_wizard_run.h"
#include "support/command.h"

namespace {

constexpr char16_t kNoDisk[] = u"Не найдено ни одного жесткого диска.";
constexpr char16_t kNoSupportedDisk[] =
    u"Обнаружен жесткий диск, не поддерживаемый Corvane\u00A0Stelvarin\u00A0Davu. Не "
    u"поддерживаются динамические диски Windows, диски EZ-Drive и некоторые другие.";

struct Machine {
  const char* name;
  void (*make)(support::TestMachine& machine);
  size_t disks;
  // What a wizard's box says when it cannot go on; empty where the machine has a disk to read.
  const char16_t* reason;
};

void NoDisk(support::TestMachine&) {}

void ReadOnlyDisk(support::TestMachine& machine) {
  machine.AddDisk(32 * kMiB, {{{2048, 40960, 0x06}, support::VolumeType::kFat16, {}}},
                  support::TestMachine::Access::kReadOnly);
}

void OnlyGpt(support::TestMachine& machine) {
  const support::Path image = machine.scratch().path() / "gpt.img";
  support::MakeSparseFile(image, 32 * kMiB);
  ASSERT_TRUE(
      support::CommandSucceeds({"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", image}));
  machine.Attach(image);
}

void OnlyDynamic(support::TestMachine& machine) {
  const support::Path folder = machine.scratch().path() / "group";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(support::CommandSucceeds(
      {"python3", PROJECT_FOLDER "/tests/support/ldm_group.py", "--out", folder.string()}));
  for (int disk = 0; disk < 3; ++disk) {
    machine.Attach(folder / ("disk" + std::to_string(disk) + ".img"));
  }
}

class UnusableMachine : public wizards_test::ShellFixture,
                        public testing::WithParamInterface<Machine> {
 protected:
  UnusableMachine() {
    GetParam().make(machine_);
    OpenShell(GetParam().disks);
  }
};

TEST_P(UnusableMachine, NoWizardCrashesOrHangsAndABoxThatStopsItSaysWhy) {
  const Machine& machine = GetParam();
  for (const char* verb : wizards_test::kShellWizardVerbs) {
    SCOPED_TRACE(verb);
    const wizards_test::WizardRun run =
        RunWizard(verb, 4, "unusable_" + std::string(machine.name) + "_" + verb + "_");
    ExpectEnded(run);
    if (machine.reason) {
      EXPECT_THAT(run.boxes,
                  testing::Contains(testing::HasSubstr(UiString(machine.reason).toUtf8())))
          << testing::PrintToString(run.pages);
    }
    // One box for each Next that the wizard refuses, never a second with the same news.
    EXPECT_LE(run.boxes.size(), run.pages.size()) << testing::PrintToString(run.boxes);
  }
  ExpectDisksUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Machines, UnusableMachine,
                         testing::Values(Machine{"no_disk", NoDisk, 0, kNoDisk},
                                         Machine{"read_only", ReadOnlyDisk, 1, nullptr},
                                         Machine{"only_gpt", OnlyGpt, 1, kNoSupportedDisk},
                                         Machine{"only_dynamic", OnlyDynamic, 3, kNoSupportedDisk}),
                         [](const testing::TestParamInfo<Machine>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
