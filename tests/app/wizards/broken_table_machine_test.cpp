// The main window and each of its wizards beside a disk whose partition table is broken: a chain
// of logical partitions whose table links back to itself, a GPT of which neither header passes its
// check or one read from its alternate copy, each beside a sound disk. The window says what is
// wrong once, in one box, as the computer opens at its start; each wizard then opens from the
// window, takes Enter on each page that comes and ends, without saying it again and without writing
// to a disk.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "shell_wizard_run.h"
#include "support/command.h"
#include "support/disk_images.h"
#include "support/scratch.h"

namespace {

struct Machine {
  const char* name;
  void (*make)(support::TestMachine& machine);
  // What the window's box says of the broken disk.
  const char16_t* line;
};

void SoundDisk(support::TestMachine& machine) {
  machine.AddDisk(32 * kMiB, {{{2048, 40960, 0x06}, support::VolumeType::kFat16, {}}});
}

void LoopedChain(support::TestMachine& machine) {
  SoundDisk(machine);
  machine.AddDisk(32 * kMiB, {{{2048, 8192, 0x01}, support::VolumeType::kFat12},
                              {{12288, 40000, 0x05}},
                              {{14336, 8192, 0x01}, support::VolumeType::kFat12}});
  // The extended partition's first table links to itself.
  const Bytes self_link{0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  support::WriteFileRange(machine.Image(1), 12288 * 512 + 446 + 16, self_link);
}

void GptWithoutAHeader(support::TestMachine& machine) {
  SoundDisk(machine);
  const support::Path image = machine.scratch().path() / "gpt.img";
  constexpr uint64_t kSize = 32 * kMiB;
  support::MakeSparseFile(image, kSize);
  ASSERT_TRUE(
      support::CommandSucceeds({"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", image}));
  // A byte of each header's checksum, in sector 1 and in the last sector.
  for (const uint64_t header : {uint64_t{512}, kSize - 512}) {
    Bytes crc = support::ReadFileRange(image, header + 16, 1);
    crc[0] ^= 0xFF;
    support::WriteFileRange(image, header + 16, crc);
  }
  machine.Attach(image);
}

// Its primary header zeroed, the table is read from the alternate at the disk's end.
void GptWithoutItsPrimaryHeader(support::TestMachine& machine) {
  SoundDisk(machine);
  const support::Path image = machine.scratch().path() / "gpt.img";
  support::MakeSparseFile(image, 32 * kMiB);
  ASSERT_TRUE(
      support::CommandSucceeds({"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", image}));
  support::WriteFileRange(image, 512, Bytes(512, 0));
  machine.Attach(image);
}

// The second table of the chain zeroed: the logical partition behind it is lost.
void LostTable(support::TestMachine& machine) {
  SoundDisk(machine);
  machine.AddDisk(32 * kMiB, {{{2048, 8192, 0x01}, support::VolumeType::kFat12},
                              {{12288, 40000, 0x05}},
                              {{14336, 8192, 0x01}, support::VolumeType::kFat12},
                              {{24576, 8192, 0x01}, support::VolumeType::kFat12}});
  support::WriteFileRange(machine.Image(1), 22528 * 512, Bytes(512, 0));
}

// Sector 0 zeroed in front of a sound GPT.
void GptWithoutItsProtectiveMbr(support::TestMachine& machine) {
  SoundDisk(machine);
  const support::Path image = machine.scratch().path() / "gpt.img";
  support::MakeSparseFile(image, 32 * kMiB);
  ASSERT_TRUE(
      support::CommandSucceeds({"sgdisk", "--new=1:2048:+16M", "--typecode=1:0700", image}));
  support::WriteFileRange(image, 0, Bytes(512, 0));
  machine.Attach(image);
}

class BrokenTable : public wizards_test::ShellFixture, public testing::WithParamInterface<Machine> {
 protected:
  BrokenTable() {
    GetParam().make(machine_);
    OpenShell(2);
  }

  // The start of the program: the boxes that come meanwhile, each answered with Enter.
  std::vector<std::string> OpenAtStart() {
    return ShellFixture::OpenAtStart(
        "broken_table_" + std::string(GetParam().name) + "_start_box", 4,
        [](const std::string&) { return std::vector{platform::Key::kEnter}; });
  }
};

TEST_P(BrokenTable, TheWindowSaysOnceWhatIsWrongAndEveryWizardEnds) {
  const std::string line = UiString(GetParam().line).toUtf8();
  EXPECT_THAT(OpenAtStart(), testing::ElementsAre(testing::HasSubstr(line)));
  for (const char* verb : wizards_test::kShellWizardVerbs) {
    SCOPED_TRACE(verb);
    const wizards_test::WizardRun run =
        RunWizard(verb, 6, "broken_table_" + std::string(GetParam().name) + "_" + verb + "_");
    ExpectEnded(run);
    EXPECT_THAT(run.boxes, testing::Each(testing::Not(testing::HasSubstr(line))));
    EXPECT_LE(run.boxes.size(), run.pages.size()) << testing::PrintToString(run.boxes);
  }
  ExpectDisksUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Machines, BrokenTable,
    testing::Values(
        Machine{"looped_chain", LoopedChain,
                u"Диск 2: цепочка логических разделов замкнута на секторе 12288: таблица в "
                u"секторе 12288 ссылается на уже прочитанную таблицу"},
        Machine{"gpt_without_a_header", GptWithoutAHeader,
                u"Диск 2: таблица разделов GUID повреждена: ни основной, ни резервный заголовок "
                u"не прошли проверку"},
        Machine{"gpt_without_its_primary_header", GptWithoutItsPrimaryHeader,
                u"Диск 2: основная копия таблицы разделов GUID повреждена, разделы прочитаны из "
                u"её резервной копии в конце диска."},
        Machine{"lost_table", LostTable,
                u"Диск 2: в секторе 22528 нет таблицы логических разделов, на которую указывает "
                u"цепочка"},
        Machine{"gpt_without_its_protective_mbr", GptWithoutItsProtectiveMbr,
                u"Диск 2: в секторе 0 нет защитной таблицы MBR, которой начинается таблица "
                u"разделов GUID"}),
    [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

}  // namespace
