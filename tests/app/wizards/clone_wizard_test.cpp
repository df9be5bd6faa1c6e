#include "app/wizards/clone_wizard.h"

#include <gmock/gmock.h>

#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "disks/holders/boot_record.h"
#include "disks/mount/volume_opener.h"
#include "engine/core/da_api.h"
#include "files/factory/driver_factory.h"
#include "gui/richtext/text_view.h"
#include "gui/wizard/wizard_button.h"
#include "mover_fixture.h"
#include "operations/model/selection.h"
#include "support/disk_images.h"
#include "support/fat_layout.h"
#include "support/machine/disk_views.h"

namespace {

using platform::Key;
using support::PartitionEntry;
using support::VolumeType;
using wizards_test::MoverFixture;

constexpr uint64_t kSourceSize = 300 * kMiB;
constexpr support::PartitionEntry kFat32{2048, 204800, 0x0C, true};
constexpr support::PartitionEntry kNtfs{206848, 204800, 0x07};
constexpr support::PartitionEntry kExt3{411648, 163840, 0x83};

support::FileTree Files(uint64_t seed) {
  return {{"readme.txt", Bytes(300, 0x41)},
          {"data/random.bin", support::RandomContent(200 * 1024, seed)}};
}

class CloneWizardTest : public MoverFixture {
 protected:
  void AddSource(support::TestMachine::Access access = support::TestMachine::Access::kReadWrite) {
    source_device = &machine_.AddDisk(kSourceSize,
                                      {{kFat32, VolumeType::kFat32, Files(1)},
                                       {kNtfs, VolumeType::kNtfs, Files(2)},
                                       {kExt3, VolumeType::kExt3, Files(3)}},
                                      access);
  }
  // The source, and a blank disk of `size` to copy it onto.
  support::TestMachine::Device& AddSourceAndBlank(
      uint64_t size,
      support::TestMachine::Access access = support::TestMachine::Access::kReadWrite) {
    AddSource(access);
    return machine_.AddBlankDisk(size);
  }
  // A target of the source's size that holds a FAT16 partition with files.
  support::TestMachine::Device& AddTargetWithData(
      support::TestMachine::Access access = support::TestMachine::Access::kReadWrite) {
    return machine_.AddDisk(kSourceSize, {{{2048, 204800, 0x06}, VolumeType::kFat16, Files(9)}},
                            access);
  }
  void Start() { StartWizard<CvCloneWizard>(); }
  // From the start to the page of target disks, by Enter.
  testing::AssertionResult StartAtTheTargets() {
    Start();
    return EnterThrough({CvCloneWizard::kMode, CvCloneWizard::kSource, CvCloneWizard::kTarget});
  }
  // Next on the summary of a clone that changes the size of the ext3 partition: the warning about
  // it, then the closing message, each answered; their texts.
  struct Answers {
    std::string warning;
    std::string closing;
  };
  Answers Commit(const std::string& warning_shot = "box", const std::string& closing_shot = "box") {
    Answers answers;
    AnswerBox(&answers.warning, warning_shot);
    AnswerBox(&answers.closing, closing_shot);
    Next();
    return answers;
  }
  // Manual mode, over the disks that the wizard proposes, to the page of the old disk's use.
  void StartManualToOldDisk() {
    Start();
    Next();
    ChooseRadio(1);
    Next();
    Next();
    ASSERT_TRUE(EnterThrough({15}));
  }
  // On from the old disk's page, with sizes set by hand, to the page of that choice.
  void ToManualSizes() {
    StartManualToOldDisk();
    Next();
    ChooseRadio(2);
    ASSERT_TRUE(EnterThrough({44}));
  }
  // Every disk map of the page shows its lines whole: nothing scrolls them up or down.
  void ExpectMapsWhole() {
    int maps = 0;
    for (CvDaGraphView* map : wizards_test::AllIn<CvDaGraphView>(wizard_.get())) {
      if (!map->shown()) continue;
      ++maps;
      const UiScrollbar* below = map->horizontalScrollbar();
      const int bar = below && below->shown() ? below->bounds().h : 0;
      EXPECT_FALSE(map->verticalScrollbar() && map->verticalScrollbar()->shown()) << maps;
      EXPECT_GE(map->bounds().h - bar, map->getContentHeight()) << maps;
    }
    EXPECT_GT(maps, 0);
  }
  // The list of the shown target page.
  CvDaBrowser& TargetBrowser() {
    for (CvDaDiskList* list : wizards_test::AllIn<CvDaDiskList>(wizard_.get())) {
      bool shown = true;
      for (const UiWindow* at = list; at && at != wizard_.get(); at = at->getParent()) {
        shown = shown && at->shown();
      }
      if (shown) return list->daBrowser();
    }
    ADD_FAILURE() << "no disk list shown";
    return *clone().sourceBrowser();
  }
  support::TestMachine::Device* source_device = nullptr;
  CvCloneWizard& clone() { return static_cast<CvCloneWizard&>(*wizard_); }
  // The partitions of a clone hold their source's files, and pass their checkers.
  void ExpectCloneOfSource(const support::Path& image) {
    const auto table = support::ReadPartitionTable(image);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "--verify", image.string()}));
    const VolumeType types[] = {VolumeType::kFat32, VolumeType::kNtfs, VolumeType::kExt3};
    for (size_t index = 0; index < 3; ++index) {
      EXPECT_TRUE(support::PartitionHolds(image, table[index], types[index], Files(index + 1)))
          << index;
    }
    EXPECT_TRUE(table[0].active);
  }
};

class CloneOntoSize : public CloneWizardTest, public testing::WithParamInterface<uint64_t> {};

TEST_P(CloneOntoSize, AutomaticModeCopiesEveryPartitionWithItsFiles) {
  AddSourceAndBlank(GetParam());
  const std::string source = DiskHash(0);
  Start();
  Shot("clone_welcome");
  ASSERT_TRUE(EnterThrough({4}));
  Shot("clone_mode");
  // Two disks, one of them empty: straight to the structure.
  ASSERT_TRUE(EnterThrough({9}));
  Shot("clone_structure_" + std::to_string(GetParam() / kMiB));
  ASSERT_TRUE(EnterThrough({10}));
  Shot("clone_summary");
  // The ext3 partition changes its size: the user is warned first.
  const Answers answers = Commit();
  EXPECT_THAT(answers.warning, testing::HasSubstr("раздела Linux"));
  EXPECT_THAT(answers.closing, testing::HasSubstr("Клонирование диска завершено"));
  ExpectCloneOfSource(machine_.Image(1));
  EXPECT_EQ(DiskHash(0), source);
  EXPECT_EQ(powered_off, 0);
}

INSTANTIATE_TEST_SUITE_P(EqualLargerSmaller, CloneOntoSize,
                         testing::Values(kSourceSize, 400 * kMiB, 200 * kMiB));

}  // namespace

namespace {

// The four disks of the disk views: partitions; a Keepvault and a damaged volume; GPT; 16 MiB
// blank.
class CloneRefusals : public CloneWizardTest {
 protected:
  void SetUp() override { support::AddDiskViewDisks(machine_); }
  std::vector<std::string> Hashes() const {
    std::vector<std::string> hashes;
    for (size_t drive = 0; drive < 4; ++drive) hashes.push_back(DiskHash(drive));
    return hashes;
  }
  // Next, with the message box that it shows answered.
  std::string NextWithBox() {
    std::string text;
    AnswerBox(&text);
    Next();
    return text;
  }
};

// A disk that can only be read takes no clone. The target page greys its row and says why as it
// opens, before any Next; a writable disk behind it is proposed instead, and neither the keys nor
// Next make the greyed one the target.
TEST_F(CloneWizardTest, ADiskThatCanOnlyBeReadIsGreyedOnTheTargetPageWithTheReason) {
  AddSource();
  AddTargetWithData(support::TestMachine::Access::kReadOnly);
  machine_.AddBlankDisk(kSourceSize);
  const std::string read_only = DiskHash(1);
  ASSERT_TRUE(StartAtTheTargets());
  Shot("clone_read_only_and_blank_targets");
  ExpectReadOnlyPassedOver(TargetBrowser(), 1, 2, -1);
  // The blank disk takes the clone: straight to the structure.
  Next();
  EXPECT_EQ(wizard_->getCurrent(), CvCloneWizard::kStructure);
  Press(Key::kEscape);
  EXPECT_EQ(DiskHash(1), read_only);
}

// With no other disk to write, the page says so at once, proposes none, and Next stays off: Enter
// does nothing, and no box is left to say it.
TEST_F(CloneWizardTest, NoWritableTargetIsProposedAndNextStaysOffWithTheReason) {
  AddSource();
  AddTargetWithData(support::TestMachine::Access::kReadOnly);
  const std::string target = DiskHash(1);
  ASSERT_TRUE(StartAtTheTargets());
  Shot("clone_read_only_target");
  CvDaBrowser& disks = TargetBrowser();
  wizards_test::ExpectGreyedAsReadOnly(*wizard_, disks, 1);
  ExpectNoDiskProposed(disks);
  EXPECT_EQ(wizard_->getCurrent(), CvCloneWizard::kTarget);
  Press(Key::kEscape);
  EXPECT_EQ(DiskHash(1), target);
}

TEST_F(CloneRefusals, EachBadChoiceSaysWhyAndNothingReachesADisk) {
  const auto before = Hashes();
  Start();
  Next();
  ChooseRadio(1);
  ASSERT_EQ(clone().mode(), CvCloneWizard::MODE_MANUAL);
  ASSERT_TRUE(EnterThrough({11}));
  Shot("clone_source");
  // The disk that the wizard proposes is shown chosen: its row is the one selected.
  const CvBrowserItem* proposed = clone().sourceBrowser()->getCurrent();
  ASSERT_NE(proposed, nullptr);
  EXPECT_TRUE(clone().sourceBrowser()->isSelected(*proposed));
  // The GPT disk cannot be copied and is not offered: two rows down is the blank disk.
  MoveInList(2);
  EXPECT_THAT(NextWithBox(), testing::HasSubstr("Пустой жесткий диск"));
  EXPECT_EQ(wizard_->getCurrent(), 11);
  MoveInList(-2);
  ASSERT_TRUE(EnterThrough({12}));
  // The source is not offered as the target: the list's top is the disk with the Keepvault, which
  // holds partitions that must not stay.
  MoveInList(-3);
  Shot("clone_target");
  ASSERT_TRUE(EnterThrough({13}));
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 12);
  // The 16 MiB disk cannot take what the source holds.
  MoveInList(2);
  ASSERT_TRUE(EnterThrough({15, 41, 2}));
  Shot("clone_does_not_fit");
  EXPECT_THAT(wizards_test::TextIn(wizard_.get()),
              testing::HasSubstr("недостаточно свободного места"));
  // Next there ends the wizard and commits nothing.
  Next();
  EXPECT_FALSE(wizard_->shown());
  EXPECT_EQ(Hashes(), before);
}

}  // namespace

namespace {

// A sector of the FAT32 volume's files, which its copy must read.
constexpr uint64_t kFileSector = 5400;

class CloneReadError : public CloneWizardTest, public testing::WithParamInterface<bool> {};

TEST_P(CloneReadError, AFailedSourceSectorIsAskedAboutAndNeverPowersOff) {
  const bool skip = GetParam();
  AddSourceAndBlank(kSourceSize);
  Start();
  Next();
  ASSERT_TRUE(EnterThrough({9, 10}));
  source_device->FailSectors(platform::memory::Transfers::kReads, kFileSector);
  std::string warning;
  std::string question;
  std::string closing;
  AnswerBox(&warning);
  ui_->WhenIdle([&] {
    question = wizards_test::TextIn(ui_->app()->getModalWindow());
    Shot("clone_read_error");
    if (skip) {
      // From Retry to Skip.
      ui_->Press(Key::kTab);
      ui_->Press(Key::kSpace);
    } else {
      ui_->Press(Key::kEscape);
    }
  });
  AnswerBox(&closing);
  Next();
  EXPECT_THAT(question, testing::HasSubstr("Ошибка при чтении сектора " +
                                           wizards_test::SectorText(kFileSector) +
                                           " на вашем исходном диске"));
  EXPECT_EQ(powered_off, 0);
  if (skip) {
    // The copy goes on, but the sector passed over is missing from it: no success is told.
    EXPECT_THAT(closing, testing::HasSubstr("Операция завершена с ошибками"));
    const auto table = support::ReadPartitionTable(machine_.Image(1));
    EXPECT_EQ(table.size(), 3u);
  } else {
    EXPECT_THAT(closing, testing::AnyOf(testing::HasSubstr("Операция завершена с ошибками"),
                                        testing::Eq("no box")));
  }
}

INSTANTIATE_TEST_SUITE_P(SkipOrCancel, CloneReadError, testing::Bool());

}  // namespace

namespace {

// A fault of one of the two disks from the n-th transfer of the commit on: once, which a retry
// mends, or for good, where the user cancels at the question about the sector or passes over that
// sector and every later one.
struct DiskFault {
  const char* name;
  size_t drive;  // 0 the source, 1 the target
  platform::memory::Transfers which;
  uint64_t nth;  // 0: every flush fails instead
  bool for_good;
  bool one_to_one = false;  // by hand, each partition at its size; else automatic
  bool skip_all = false;    // the answer to the question; else Cancel
  uint64_t sector = 0;      // when not 0, that sector alone fails, for good, instead
};

std::ostream& operator<<(std::ostream& stream, const DiskFault& fault) {
  return stream << fault.name;
}

constexpr auto kReads = platform::memory::Transfers::kReads;
constexpr auto kWrites = platform::memory::Transfers::kWrites;

class CloneDiskFault : public CloneWizardTest, public testing::WithParamInterface<DiskFault> {};

// The clone says it is done only when the target holds the source's partitions whole, as their
// checkers see them; a sector that could not be moved is asked about, and a cancel there, a sector
// passed over or a fault of the disk as a whole never ends in that message. The source stays as it
// was.
TEST_P(CloneDiskFault, SaysDoneOnlyOverATargetThatHoldsTheSourceWhole) {
  const DiskFault& fault = GetParam();
  support::TestMachine::Device& target =
      AddSourceAndBlank(fault.one_to_one ? 400 * kMiB : kSourceSize);
  support::TestMachine::Device& failing = fault.drive == 0 ? *source_device : target;
  const std::string source = DiskHash(0);
  if (fault.one_to_one) {
    StartManualToOldDisk();
    ASSERT_TRUE(EnterThrough({41}));
    ChooseRadio(0);
    ASSERT_TRUE(EnterThrough({42, 1}));
  } else {
    Start();
    Next();
    ASSERT_TRUE(EnterThrough({9, 10}));
  }
  const auto transfers = [&] {
    const platform::memory::DiskCounters& counters = failing.counters();
    return fault.nth == 0          ? counters.flushes
           : fault.which == kReads ? counters.reads
                                   : counters.writes;
  };
  const uint64_t before = transfers();
  if (fault.sector != 0) {
    failing.FailSectors(fault.which, fault.sector);
  } else if (fault.nth == 0) {
    failing.FailFlushes();
  } else {
    failing.FailTransfer(fault.which, fault.nth,
                         fault.for_good ? support::TestMachine::Device::kForever : 1);
  }
  const std::string question = fault.drive == 0 ? "Ошибка при чтении сектора" : "Ошибка при записи";
  bool asked = false;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        const bool about_a_sector = text.find(question) != std::string::npos;
        asked = asked || about_a_sector;
        if (!about_a_sector) return Key::kEnter;
        if (!fault.skip_all) return Key::kEscape;
        // From Retry over Skip to Skip all.
        ui_->Press(Key::kTab);
        ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      "fault");
  const auto said_done = [](const std::string& text) {
    return text.find("Клонирование диска завершено") != std::string::npos;
  };
  const bool done = std::ranges::any_of(boxes, said_done);
  SCOPED_TRACE(testing::Message() << transfers() - before
                                  << " transfers: " << testing::PrintToString(boxes));
  EXPECT_EQ(DiskHash(0), source);
  // A run with fewer transfers than that met no fault. The source is read again once its copy is
  // done, to show it as it now is: a cancel there is a cancel too, and ends without a word.
  const bool met =
      fault.sector != 0 ? asked : transfers() - before >= std::max<uint64_t>(fault.nth, 1);
  if (fault.for_good && met) {
    EXPECT_FALSE(done);
  }
  if (done || !fault.for_good) {
    EXPECT_TRUE(done);
    EXPECT_EQ(powered_off, 0);
    EXPECT_TRUE(fault.drive == 0 || !asked);
    failing.Repair();
    ExpectCloneOfSource(machine_.Image(1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    SpreadOverTheCommit, CloneDiskFault,
    testing::Values(DiskFault{"TargetWrite1", 1, kWrites, 1, true},
                    DiskFault{"TargetWrite100", 1, kWrites, 100, true},
                    DiskFault{"TargetWrite300", 1, kWrites, 300, true},
                    // The last writes, of the partition table.
                    DiskFault{"TargetWrite376", 1, kWrites, 376, true},
                    DiskFault{"TargetWrite377", 1, kWrites, 377, true},
                    DiskFault{"TargetWriteOnce1", 1, kWrites, 1, false},
                    DiskFault{"TargetWriteOnce300", 1, kWrites, 300, false},
                    DiskFault{"TargetFlushes", 1, kWrites, 0, true},
                    DiskFault{"SourceRead1", 0, kReads, 1, true},
                    DiskFault{"SourceRead500", 0, kReads, 500, true},
                    DiskFault{"SourceRead546", 0, kReads, 546, true},
                    DiskFault{"SourceReadOnce500", 0, kReads, 500, false},
                    DiskFault{"OneToOneWrite1", 1, kWrites, 1, true, true},
                    DiskFault{"OneToOneWrite200", 1, kWrites, 200, true, true},
                    DiskFault{"OneToOneWrite330", 1, kWrites, 330, true, true},
                    DiskFault{"OneToOneWriteOnce100", 1, kWrites, 100, false, true},
                    DiskFault{"OneToOneRead100", 0, kReads, 100, true, true},
                    DiskFault{"TargetWrite100SkipAll", 1, kWrites, 100, true, false, true},
                    DiskFault{"TargetWrite377SkipAll", 1, kWrites, 377, true, false, true},
                    DiskFault{"SourceRead300SkipAll", 0, kReads, 300, true, false, true},
                    DiskFault{"OneToOneWrite200SkipAll", 1, kWrites, 200, true, true, true},
                    // A bad spot alone: the run goes on past it.
                    DiskFault{"TargetSector2048SkipAll", 1, kWrites, 0, true, false, true, 2048},
                    DiskFault{"SourceSector5400SkipAll", 0, kReads, 0, true, false, true, 5400}),
    testing::PrintToStringParamName());

}  // namespace

namespace {

TEST_F(CloneWizardTest, ManualOneToOneKeepsSizesAndBackOverTheSummaryQueuesNothingTwice) {
  AddSourceAndBlank(400 * kMiB);
  const std::string source = DiskHash(0);
  // The old disk stays as it is; its partitions go over one to one.
  StartManualToOldDisk();
  Shot("clone_old_disk");
  ASSERT_TRUE(EnterThrough({41}));
  ChooseRadio(0);
  ASSERT_EQ(clone().transfer(), CvCloneWizard::TRANSFER_ONE_TO_ONE);
  Shot("clone_transfer");
  ASSERT_TRUE(EnterThrough({42, 1}));
  const std::vector<DaId> pending = wizards_test::PendingOperations();
  EXPECT_EQ(std::count(pending.begin(), pending.end(), DaId::copy_mbr), 1);
  // Back to the structure and on again: the same operations, none twice.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 42);
  ASSERT_TRUE(EnterThrough({1}));
  EXPECT_EQ(wizards_test::PendingOperations(), pending);
  // One to one changes no size: no warning about the ext3 partition.
  std::string closing;
  AnswerBox(&closing);
  Next();
  EXPECT_THAT(closing, testing::HasSubstr("Клонирование диска завершено"));
  ExpectCloneOfSource(machine_.Image(1));
  const auto table = support::ReadPartitionTable(machine_.Image(1));
  ASSERT_EQ(table.size(), 3u);
  // Each copy keeps its size, rounded up to whole cylinders, and its order.
  constexpr uint64_t kCylinder = 255 * 63;
  const PartitionEntry sources[] = {kFat32, kNtfs, kExt3};
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_GE(table[index].size, sources[index].size) << index;
    EXPECT_LT(table[index].size, sources[index].size + 2 * kCylinder) << index;
  }
  EXPECT_LT(table[0].start, table[1].start);
  EXPECT_LT(table[1].start, table[2].start);
  EXPECT_EQ(DiskHash(0), source);
}

}  // namespace

namespace {

TEST_F(CloneWizardTest, TheOldDiskIsPartitionedAnewAfterItsDataWasCopied) {
  AddSourceAndBlank(kSourceSize);
  StartManualToOldDisk();
  ChooseRadio(0);
  ASSERT_EQ(clone().oldDiskUse(), CvCloneWizard::OLD_REPARTITION);
  ASSERT_TRUE(EnterThrough({17, 25, 26}));
  Shot("clone_old_disk_new_partition");
  // One partition over the whole old disk, then no more.
  for (int step = 0; step < 6; ++step) Next();
  ASSERT_EQ(wizard_->getCurrent(), 26);
  if (clone().createFlag()) ToggleCheck();
  ASSERT_TRUE(EnterThrough({1}));
  EXPECT_THAT(Commit().closing, testing::HasSubstr("Клонирование диска завершено"));
  ExpectCloneOfSource(machine_.Image(1));
  const auto table = support::ReadPartitionTable(machine_.Image(0));
  ASSERT_FALSE(table.empty());
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), table.back(), VolumeType::kFat32, {}));
}

// A partition of the new disk resized by hand, then the old disk partitioned anew: Back over its
// new-partition page and Next again plan what the direct route planned, the resize kept.
TEST_F(CloneWizardTest, BackOverTheOldDisksNewPartitionPageKeepsTheResizeBeforeIt) {
  AddSourceAndBlank(400 * kMiB);
  StartManualToOldDisk();
  ChooseRadio(0);
  ASSERT_TRUE(EnterThrough({17}));
  ChooseRadio(2);
  ASSERT_TRUE(EnterThrough({32}));
  ToggleCheck();
  Next();
  ASSERT_TRUE(EnterThrough({34}));
  FocusField(1);
  for (int press = 0; press < 8; ++press) Press(Key::kDown);
  ASSERT_TRUE(EnterThrough({32}));
  ToggleCheck();
  ASSERT_TRUE(EnterThrough({35}));
  const std::vector<DaId> direct = wizards_test::PendingOperations();
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 32);
  ASSERT_TRUE(EnterThrough({35}));
  EXPECT_EQ(wizards_test::PendingOperations(), direct);
}

TEST_F(CloneWizardTest, DestroyingTheOldDataIsTheLastOperationBeforeTheSummary) {
  AddSourceAndBlank(kSourceSize);
  StartManualToOldDisk();
  ChooseRadio(2);
  ASSERT_TRUE(EnterThrough({16, 41, 43, 1}));
  const std::vector<DaId> pending = wizards_test::PendingOperations();
  ASSERT_FALSE(pending.empty());
  EXPECT_EQ(pending.back(), DaId::clear_disk);
  EXPECT_EQ(std::count(pending.begin(), pending.end(), DaId::clear_disk), 1);
  // Back takes the wipe back with the boot record; Next queues both once again.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 43);
  const std::vector<DaId> before_summary = wizards_test::PendingOperations();
  EXPECT_EQ(std::count(before_summary.begin(), before_summary.end(), DaId::clear_disk), 0);
  Next();
  EXPECT_EQ(wizards_test::PendingOperations(), pending);
}

}  // namespace

namespace {

// With a source that can only be read, the choices that write to the old disk are greyed, a line
// says why, and the clone goes on with the old disk kept; a writable source offers all three.
class CloneOldDiskAccess : public CloneWizardTest,
                           public testing::WithParamInterface<support::TestMachine::Access> {};

TEST_P(CloneOldDiskAccess, OnlyWhatTheOldDiskAllowsIsOffered) {
  const bool read_only = GetParam() == support::TestMachine::Access::kReadOnly;
  AddSourceAndBlank(400 * kMiB, GetParam());
  const std::string source = DiskHash(0);
  StartManualToOldDisk();
  Shot(read_only ? "clone_old_disk_read_only" : "clone_old_disk_writable");
  for (const char* caption : {"Создать на старом диске новые разделы", "Уничтожить данные"}) {
    UiRadioButton* radio = wizards_test::RadioIn(wizard_.get(), caption);
    ASSERT_NE(radio, nullptr) << caption;
    EXPECT_EQ(radio->isEnabled(), !read_only) << caption;
  }
  const std::string reason =
      "Создать новые разделы на старом диске или уничтожить его данные нельзя: диск 1 доступен "
      "только для чтения, и записать на него ничего нельзя.";
  const auto shown_text = [&] {
    std::string text;
    for (CvTextView* view : wizards_test::AllIn<CvTextView>(wizard_.get())) {
      if (view->shown()) text += UiString(view->textLayout().wholeText()).toUtf8() + "\n";
    }
    return text;
  };
  if (!read_only) {
    EXPECT_THAT(shown_text(), testing::Not(testing::HasSubstr("только для чтения")));
    return;
  }
  EXPECT_THAT(shown_text(), testing::HasSubstr(reason));
  // Neither clicks nor arrows reach a greyed button.
  ClickRadio("Уничтожить данные");
  ClickRadio("Создать на старом диске новые разделы");
  for (const Key key : {Key::kDown, Key::kUp, Key::kUp}) Press(key);
  EXPECT_EQ(clone().oldDiskUse(), CvCloneWizard::OLD_KEEP);
  ASSERT_TRUE(EnterThrough({CvCloneWizard::kManualTransfer}));
  ChooseRadio(0);
  ASSERT_TRUE(EnterThrough({CvCloneWizard::kKeptStructure, CvCloneWizard::STEP_SUMMARY}));
  const std::vector<DaId> pending = wizards_test::PendingOperations();
  EXPECT_EQ(std::count(pending.begin(), pending.end(), DaId::clear_disk), 0);
  std::string closing;
  AnswerBox(&closing);
  Next();
  EXPECT_THAT(closing, testing::HasSubstr("Клонирование диска завершено"));
  // Nothing can wipe a disk that is only read: the box says that it was kept, not how to wipe it.
  EXPECT_THAT(closing, testing::HasSubstr("Старый диск доступен только для чтения"));
  EXPECT_THAT(closing, testing::Not(testing::HasSubstr("уничтожить")));
  ExpectCloneOfSource(machine_.Image(1));
  EXPECT_EQ(DiskHash(0), source);
}

// Manual mode's target page shows its warning line only with the reason in it: the source,
// read-only or not, leaves the list and is not named, and no line stands there with its icon and no
// words.
TEST_P(CloneOldDiskAccess, TheTargetPageShowsNoWarningWhereNoDiskListedIsGreyed) {
  AddSourceAndBlank(400 * kMiB, GetParam());
  Start();
  Next();
  ChooseRadio(1);
  Next();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvCloneWizard::kManualTarget);
  Shot("clone_manual_target");
  EXPECT_EQ(wizards_test::ShownReasons(*wizard_), "");
  EXPECT_EQ(wizards_test::ShownEmptyTexts(*wizard_), 0);
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  Press(Key::kEscape);
}

INSTANTIATE_TEST_SUITE_P(ReadOnlyAndWritable, CloneOldDiskAccess,
                         testing::Values(support::TestMachine::Access::kReadOnly,
                                         support::TestMachine::Access::kReadWrite));

}  // namespace

namespace {

TEST_F(CloneWizardTest, ADiskFaultDuringTheCopySaysSoAndPowersOff) {
  support::TestMachine::Device& target = AddSourceAndBlank(kSourceSize);
  const std::string source = DiskHash(0);
  Start();
  Next();
  Next();
  ASSERT_TRUE(EnterThrough({10}));
  target.FailFlushes();
  std::string warning;
  std::string fault;
  AnswerBox(&warning);
  ui_->WhenIdle([&] {
    fault = wizards_test::TextIn(ui_->app()->getModalWindow());
    Shot("clone_disk_fault");
    ui_->Press(Key::kEnter);
  });
  // What follows the power-off on a test's machine: the commit's own end.
  ui_->WhenIdle([&] {
    if (ui_->app()->getModalWindow()) ui_->Press(Key::kEnter);
  });
  Next();
  EXPECT_THAT(fault, testing::HasSubstr("Обнаружена ошибка диска"));
  EXPECT_EQ(powered_off, 1);
  EXPECT_EQ(DiskHash(0), source);
}

// A sector passed over, of the source's files or of the new disk, does not hide a later fault of
// the new disk's flush, which has nothing to do with it, however alike the errors: the box of a
// disk fault still tells it, and the machine powers off.
struct SkipThenFault {
  const char* name;
  size_t drive;  // of the sector passed over: 0 the source, 1 the target
  platform::memory::Transfers which;
  uint64_t sector;
};

std::ostream& operator<<(std::ostream& stream, const SkipThenFault& fault) {
  return stream << fault.name;
}

class CloneSkipThenFault : public CloneWizardTest,
                           public testing::WithParamInterface<SkipThenFault> {};

TEST_P(CloneSkipThenFault, AFaultOfTheTargetsFlushStillPowersOff) {
  const SkipThenFault& fault = GetParam();
  support::TestMachine::Device& target = AddSourceAndBlank(kSourceSize);
  const std::string source = DiskHash(0);
  Start();
  Next();
  ASSERT_TRUE(EnterThrough({9, 10}));
  (fault.drive == 0 ? *source_device : target).FailSectors(fault.which, fault.sector);
  target.FailFlushes();
  int questions = 0;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find("Ошибка при") == std::string::npos) return Key::kEnter;
        ++questions;
        // From Retry to Skip.
        ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      std::string("skipped_then_fault_") + fault.name + "_");
  SCOPED_TRACE(testing::PrintToString(boxes));
  EXPECT_GE(questions, 1);
  EXPECT_TRUE(std::ranges::any_of(boxes, [](const std::string& box) {
    return box.find("Обнаружена ошибка диска") != std::string::npos;
  }));
  EXPECT_EQ(powered_off, 1);
  EXPECT_EQ(DiskHash(0), source);
}

INSTANTIATE_TEST_SUITE_P(ReadOrWritePassedOver, CloneSkipThenFault,
                         testing::Values(SkipThenFault{"SourceRead", 0, kReads, kFileSector},
                                         SkipThenFault{"TargetWrite", 1, kWrites, 2048}),
                         testing::PrintToStringParamName());

}  // namespace

namespace {

TEST_F(CloneWizardTest, SizesSetByHandArePlannedProportionallyAndBackTakesThePlanBack) {
  AddSourceAndBlank(400 * kMiB);
  StartManualToOldDisk();
  ASSERT_TRUE(EnterThrough({41}));
  ChooseRadio(2);
  ASSERT_TRUE(EnterThrough({44}));
  Shot("clone_manual_sizes");
  ToggleCheck();
  ASSERT_EQ(clone().resizeFlag(), 1);
  ASSERT_TRUE(EnterThrough({45}));
  Shot("clone_choose_partition");
  EXPECT_TRUE(wizard_->nextButton()->isEnabled());
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 44);
  ToggleCheck();
  ASSERT_TRUE(EnterThrough({1}));
  const std::vector<DaId> pending = wizards_test::PendingOperations();
  EXPECT_EQ(std::count(pending.begin(), pending.end(), DaId::copy_mbr), 1);
  // Back from the sizes takes the whole plan back.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 44);
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 41);
  EXPECT_TRUE(wizards_test::PendingOperations().empty());
}

}  // namespace

namespace {

// Sizes set by hand: the copy of the FAT32 partition is shrunk on its size page, the plan is made
// again from the target as the user left it, and the commit writes it so.
TEST_F(CloneWizardTest, APartitionResizedByHandIsClonedAtThatSize) {
  AddSourceAndBlank(400 * kMiB);
  const std::string source = DiskHash(0);
  ASSERT_NO_FATAL_FAILURE(ToManualSizes());
  ToggleCheck();
  ASSERT_TRUE(EnterThrough({45, 46}));
  const uint32_t planned = da_api_get(DaId::full_size).Number();
  FocusField(1);
  for (int press = 0; press < 8; ++press) Press(Key::kDown);
  const uint32_t chosen = da_api_get(DaId::full_size).Number();
  ASSERT_LT(chosen, planned);
  Shot("clone_resize_by_hand");
  Next();
  // Back on the sizes, which now warn that Back loses the change.
  ASSERT_EQ(wizard_->getCurrent(), 44);
  Shot("clone_manual_sizes_again");
  ToggleCheck();
  ASSERT_TRUE(EnterThrough({1}));
  EXPECT_THAT(Commit().closing, testing::HasSubstr("Клонирование диска завершено"));
  ExpectCloneOfSource(machine_.Image(1));
  const auto table = support::ReadPartitionTable(machine_.Image(1));
  ASSERT_EQ(table.size(), 3u);
  // The first partition starts one track in, which its planned region counts.
  EXPECT_EQ(table[0].start + table[0].size, chosen);
  EXPECT_EQ(DiskHash(0), source);
}

// The partition to resize is the user's choice: the list of the target's partitions takes a
// move to the next one, which the size page then changes. The maps on the way show every line.
TEST_F(CloneWizardTest, AnotherPartitionOfTheTargetCanBeChosenForResizingOnWholeMaps) {
  AddSourceAndBlank(400 * kMiB);
  ASSERT_NO_FATAL_FAILURE(ToManualSizes());
  ExpectMapsWhole();
  ToggleCheck();
  ASSERT_TRUE(EnterThrough({45}));
  ExpectMapsWhole();
  const auto chosen = [this] {
    const CvBrowserItem* item = clone().resultBrowser()->getCurrent();
    const auto holder = item ? CvDaBrowser::holderOf(*item) : nullptr;
    if (!holder || !CvDaBrowser::isPartition(*item)) return 0u;
    const DaProcessor::PushSelection saved;
    holder->Select();
    return da_api_get(DaId::id).Number();
  };
  const uint32_t first = chosen();
  ASSERT_NE(first, 0u);
  MoveInList(1);
  Shot("clone_choose_partition");
  EXPECT_NE(chosen(), 0u);
  EXPECT_NE(chosen(), first);
  const uint32_t second = chosen();
  ASSERT_TRUE(EnterThrough({46}));
  EXPECT_EQ(da_api_get(DaId::id).Number(), second);
  Shot("clone_resize_chosen");
}

}  // namespace

namespace {

// A target that holds partitions: going back from the structure to that page takes the plan and
// the deletion back, and going on again queues the same operations, each once.
TEST_F(CloneWizardTest, BackToTheTargetsPartitionsAndOnQueuesTheSameOperations) {
  AddSource();
  AddTargetWithData();
  const std::string target = DiskHash(1);
  Start();
  Next();
  ASSERT_TRUE(EnterThrough({5, 6, 7}));
  Shot("clone_target_partitions");
  ChooseRadio(0);
  ASSERT_EQ(clone().deleteChoice(), 1);
  ASSERT_TRUE(EnterThrough({9}));
  const std::vector<DaId> pending = wizards_test::PendingOperations();
  EXPECT_EQ(std::count(pending.begin(), pending.end(), DaId::clear_disk), 1);
  EXPECT_EQ(std::count(pending.begin(), pending.end(), DaId::copy), 3);
  Back();
  ASSERT_EQ(wizard_->getCurrent(), 7);
  const std::vector<DaId> back = wizards_test::PendingOperations();
  EXPECT_EQ(std::count(back.begin(), back.end(), DaId::clear_disk), 0);
  EXPECT_EQ(std::count(back.begin(), back.end(), DaId::copy), 0);
  ASSERT_TRUE(EnterThrough({9}));
  EXPECT_EQ(wizards_test::PendingOperations(), pending);
  // Cancel: nothing was written.
  Press(Key::kEscape);
  EXPECT_FALSE(wizard_->shown());
  EXPECT_EQ(DiskHash(1), target);
}

}  // namespace

namespace {

// The ext3 partition would change its size: declining the warning commits nothing.
// Automatic mode onto a larger blank disk, from the wizard shown to Next on the summary: the ext3
// partition would change its size, and declining the warning commits nothing.
class CloneLinuxWarning : public CloneWizardTest {
 protected:
  void ExpectDecliningItWritesNoDisk() {
    const std::string source = DiskHash(0);
    const std::string target = DiskHash(1);
    Next();
    ASSERT_TRUE(EnterThrough({9, 10}));
    std::string warning;
    AnswerBox(&warning, "linux_warning", Key::kEscape);
    Next();
    EXPECT_THAT(warning, testing::HasSubstr("раздела Linux"));
    EXPECT_FALSE(wizard_->shown());
    EXPECT_EQ(ui_->app()->getModalWindow(), nullptr) << "no closing message";
    EXPECT_EQ(DiskHash(0), source);
    EXPECT_EQ(DiskHash(1), target);
  }
};

TEST_F(CloneLinuxWarning, DecliningItWritesNoDisk) {
  AddSourceAndBlank(400 * kMiB);
  Start();
  ExpectDecliningItWritesNoDisk();
}

// A look for the Keepvault on the computer of an earlier wizard leaves the clone's own walk of the
// source's partitions whole: the ext3 partition is still found, and warned of.
TEST_F(CloneLinuxWarning, ComesAfterALookForTheKeepvault) {
  AddSourceAndBlank(400 * kMiB);
  StartAfterALookForTheKeepvault<CvCloneWizard>();
  ExpectDecliningItWritesNoDisk();
}

}  // namespace

namespace {

// Another user holds a volume of the target. The clone defers every lock that it cannot take to a
// restart, which this machine does not make: the commit ends with errors and writes nothing.
TEST_F(CloneWizardTest, ATargetInUseIsLeftAsItWasAndTheCloneSaysItFailed) {
  AddSource();
  AddTargetWithData();
  const std::string target = DiskHash(1);
  Start();
  Next();
  Next();
  ASSERT_TRUE(EnterThrough({6}));
  uint32_t volume = 0;
  {
    const DaProcessor::PushSelection saved;
    da_api_set(DaId::disk_num, 2);
    da_api_set(DaId::holder, 0);
    while (volume == 0 && DaProcessor::NextHolder(DaId::next_sort)) {
      if (da_api_get(DaId::is_partition).Number()) volume = da_api_get(DaId::id).Number();
    }
  }
  const std::unique_ptr<rio_dir> held = disks::volume_root_dir(create_fs_driver, volume);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(EnterThrough({7}));
  ChooseRadio(0);
  ASSERT_TRUE(EnterThrough({9, 10}));
  const Answers answers = Commit("in_use_warning", "in_use_closing");
  EXPECT_THAT(answers.warning, testing::HasSubstr("раздела Linux"));
  EXPECT_THAT(answers.closing, testing::HasSubstr("Операция завершена с ошибками"));
  EXPECT_EQ(powered_off, 0);
  EXPECT_EQ(restarted, 0);
  EXPECT_EQ(DiskHash(1), target);
}

}  // namespace

namespace {

// A sector of the source that a partition table or a file system is read from: the MBR, the boot
// sectors of the FAT32 and NTFS volumes, the first sector of the FAT32 table and the ext3
// superblock. The table's sector fails in its second copy too, which would otherwise stand in for
// the first. It is asked about with Skip too; passed over, or cancelled at, it ends the clone
// with errors, never with the box of a disk fault and the power-off, and a Skip is named in the
// closing message.
struct StructureSector {
  const char* name;
  uint64_t sector;
  bool in_fat = false;  // counted from the FAT32 volume's first table
  bool skip = true;     // else Cancel
};

std::ostream& operator<<(std::ostream& stream, const StructureSector& sector) {
  return stream << sector.name;
}

class CloneStructureSector : public CloneWizardTest,
                             public testing::WithParamInterface<StructureSector> {};

TEST_P(CloneStructureSector, EndsWithErrorsThatNameASkipAndNeverPowersOff) {
  AddSourceAndBlank(kSourceSize);
  const std::string source = DiskHash(0);
  uint64_t sector = GetParam().sector;
  uint64_t table_sectors = 0;
  if (GetParam().in_fat) {
    // The reserved sectors before the table, and the table's size, from the boot sector's
    // parameter block.
    const support::FatLayout layout = support::ReadFatLayout(machine_.Image(0), kFat32.start);
    sector += layout.reserved;
    table_sectors = layout.table_sectors;
  }
  Start();
  Next();
  ASSERT_TRUE(EnterThrough({9, 10}));
  source_device->FailSectors(kReads, sector);
  if (GetParam().in_fat) source_device->FailSectors(kReads, sector + table_sectors);
  std::vector<uint32_t> buttons;
  const std::string question =
      "Ошибка при чтении сектора " + wizards_test::SectorText(sector) + " на вашем исходном";
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find("Ошибка при чтении сектора") == std::string::npos) return Key::kEnter;
        if (!GetParam().skip) return Key::kEscape;
        // From Retry to Skip.
        ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      std::string("structure_") + GetParam().name + "_", &buttons);
  // The warning about the Linux partition, the question, maybe again as the source is read after
  // the copy, and the closing message.
  ASSERT_GE(boxes.size(), 3u) << testing::PrintToString(boxes);
  EXPECT_THAT(boxes[1], testing::HasSubstr(question));
  EXPECT_EQ(buttons[1], MessageBoxRequest::kRetry | MessageBoxRequest::kSkip |
                            MessageBoxRequest::kSkipAll | MessageBoxRequest::kCancel);
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Операция завершена с ошибками"));
  if (GetParam().skip) {
    EXPECT_THAT(boxes.back(),
                testing::HasSubstr("Пропущены секторы, которые не удалось прочитать: " +
                                   wizards_test::SectorText(sector) + " на диске 1"));
  }
  for (const std::string& box : boxes) {
    EXPECT_THAT(box, testing::Not(testing::HasSubstr("Обнаружена ошибка диска")));
  }
  EXPECT_EQ(powered_off, 0);
  EXPECT_EQ(DiskHash(0), source);
}

INSTANTIATE_TEST_SUITE_P(TablesAndFileSystems, CloneStructureSector,
                         testing::Values(StructureSector{"Mbr", 0},
                                         StructureSector{"MbrCancelled", 0, false, false},
                                         StructureSector{"Fat32Boot", kFat32.start},
                                         StructureSector{"Fat32Table", kFat32.start, true},
                                         StructureSector{"NtfsBoot", kNtfs.start},
                                         StructureSector{"Ext3Superblock", kExt3.start + 2}),
                         testing::PrintToStringParamName());

}  // namespace

namespace {

// A sector that the clone's own questions do not ask about, as they ask only about reads of the
// source and writes of the target: a read of the new disk, or a write of the old one that a wipe
// or a new partition of it makes. The disk application's question asks about it with Skip too;
// passed over there, it ends the clone with errors that name it, never with the message of a
// clone done.
struct OtherSector {
  const char* name;
  size_t drive;  // 0 the source, 1 the target
  platform::memory::Transfers which;
  uint64_t sector;
  int old_disk_use = -1;  // by hand, with that use of the old disk; else automatic
};

std::ostream& operator<<(std::ostream& stream, const OtherSector& sector) {
  return stream << sector.name;
}

class CloneOtherSector : public CloneWizardTest, public testing::WithParamInterface<OtherSector> {};

TEST_P(CloneOtherSector, PassedOverAtTheDisksQuestionEndsWithErrorsThatNameIt) {
  const OtherSector& fault = GetParam();
  support::TestMachine::Device& target = AddSourceAndBlank(kSourceSize);
  if (fault.old_disk_use < 0) {
    Start();
    Next();
    ASSERT_TRUE(EnterThrough({9, 10}));
  } else if (fault.old_disk_use == CvCloneWizard::OLD_DESTROY) {
    StartManualToOldDisk();
    ChooseRadio(fault.old_disk_use);
    ASSERT_TRUE(EnterThrough({16, 41, 43, 1}));
  } else {
    // One partition over the whole old disk.
    StartManualToOldDisk();
    ChooseRadio(fault.old_disk_use);
    ASSERT_TRUE(EnterThrough({17, 25, 26}));
    for (int step = 0; step < 6; ++step) Next();
    ASSERT_EQ(wizard_->getCurrent(), 26);
    if (clone().createFlag()) ToggleCheck();
    ASSERT_TRUE(EnterThrough({1}));
  }
  (fault.drive == 0 ? *source_device : target).FailSectors(fault.which, fault.sector);
  std::vector<uint32_t> buttons;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find(" сектор") == std::string::npos) return Key::kEnter;
        // From Retry to Skip.
        ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      std::string("other_sector_") + fault.name + "_", &buttons);
  SCOPED_TRACE(testing::PrintToString(boxes));
  ASSERT_FALSE(boxes.empty());
  const std::string disk = std::to_string(fault.drive + 1);
  EXPECT_TRUE(std::ranges::any_of(boxes, [&](const std::string& box) {
    return box.find("сектора " + wizards_test::SectorText(fault.sector) + " на диске " + disk) !=
           std::string::npos;
  }));
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Операция завершена с ошибками."));
  EXPECT_THAT(
      boxes.back(),
      testing::HasSubstr(std::string(fault.which == kReads ? "которые не удалось прочитать: "
                                                           : "в которые не удалось записать: ") +
                         wizards_test::SectorText(fault.sector) + " на диске " + disk));
  for (const std::string& box : boxes) {
    EXPECT_THAT(box, testing::Not(testing::HasSubstr("Обнаружена ошибка диска")));
  }
  EXPECT_EQ(powered_off, 0);
}

INSTANTIATE_TEST_SUITE_P(ReadsOfTheNewDiskWritesOfTheOld, CloneOtherSector,
                         testing::Values(OtherSector{"TargetTableRead", 1, kReads, 0},
                                         OtherSector{"WipedSourceWrite", 0, kWrites, 5400,
                                                     CvCloneWizard::OLD_DESTROY},
                                         OtherSector{"RepartitionedSourceWrite", 0, kWrites, 0,
                                                     CvCloneWizard::OLD_REPARTITION}),
                         testing::PrintToStringParamName());

}  // namespace

namespace {

// A boot record starts a loader from the new disk's partition, which the clone deletes: that record
// forgets the loader first. Its write passed over at the question ends the clone with errors that
// name the sector, never with the box of a disk fault and the power-off.
struct LoaderRecord {
  const char* name;
  size_t drive;  // whose MBR names the loader: 0 the source, 1 the target
};

std::ostream& operator<<(std::ostream& stream, const LoaderRecord& record) {
  return stream << record.name;
}

class CloneOverALoader : public CloneWizardTest,
                         public testing::WithParamInterface<LoaderRecord> {};

TEST_P(CloneOverALoader, ARecordNotWrittenEndsWithErrorsThatNameIt) {
  const LoaderRecord& record = GetParam();
  AddSource();
  support::TestMachine::Device& target = AddTargetWithData();
  Start();
  Next();
  ASSERT_TRUE(EnterThrough({5, 6, 7}));
  ChooseRadio(0);
  ASSERT_TRUE(EnterThrough({9, 10}));
  {
    const DaProcessor::PushSelection saved;
    da_api_set(DaId::disk_num, record.drive + 1);
    // The target is the second BIOS disk; its own record names itself as the first one.
    const uint8_t bios_drive = record.drive == 0 ? 0x81 : 0x80;
    disks::stddisk* disk = da_api_current_disk();
    ASSERT_NE(disk, nullptr);
    ASSERT_TRUE(disks::WriteLoaderLocation(*disk, {2048, bios_drive}));
  }
  (record.drive == 0 ? *source_device : target).FailSectors(kWrites, 0);
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find(" сектор") == std::string::npos) return Key::kEnter;
        // From Retry to Skip.
        ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      std::string("loader_record_") + record.name + "_");
  SCOPED_TRACE(testing::PrintToString(boxes));
  ASSERT_FALSE(boxes.empty());
  const std::string disk = std::to_string(record.drive + 1);
  EXPECT_THAT(boxes.back(), testing::HasSubstr("Операция завершена с ошибками."));
  EXPECT_THAT(boxes.back(),
              testing::HasSubstr("в которые не удалось записать: 0 на диске " + disk));
  for (const std::string& box : boxes) {
    EXPECT_THAT(box, testing::Not(testing::HasSubstr("Обнаружена ошибка диска")));
  }
  EXPECT_EQ(powered_off, 0);
}

INSTANTIATE_TEST_SUITE_P(OldOrNewDisksRecord, CloneOverALoader,
                         testing::Values(LoaderRecord{"Source", 0}, LoaderRecord{"Target", 1}),
                         testing::PrintToStringParamName());

}  // namespace

namespace {

// A disk whose extended partition's first table links back to itself, with a FAT12 volume before
// the extended partition and one in its table.
constexpr support::PartitionEntry kBeforeLoop{2048, 8192, 0x01};
constexpr support::PartitionEntry kInLoop{14336, 8192, 0x01};

class CloneALoopedChain : public CloneWizardTest {
 protected:
  void AddLoopedDisk() {
    machine_.AddDisk(32 * kMiB, {{kBeforeLoop, VolumeType::kFat12, Files(5)},
                                 {{12288, 40000, 0x05}},
                                 {kInLoop, VolumeType::kFat12, Files(6)}});
    const Bytes self_link{0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    support::WriteFileRange(machine_.Image(machine_index_++), 12288 * 512 + 446 + 16, self_link);
  }
  void AddSoundDisk() {
    machine_.AddDisk(32 * kMiB, {{{2048, 40960, 0x06, true}, VolumeType::kFat16, Files(7)}});
    ++machine_index_;
  }
  // Next on the summary: the closing message.
  std::string Finish() {
    std::string closing;
    AnswerBox(&closing, "clone_looped_closing");
    Next();
    return closing;
  }

 private:
  size_t machine_index_ = 0;
};

// A disk whose table is damaged is imaged and restored whole, never copied partition by
// partition: the wizard goes to the page that says it cannot carry the data over, and its Finish
// writes nothing.
TEST_F(CloneALoopedChain, AsTheSourceItIsRefusedAndNothingIsWritten) {
  AddLoopedDisk();
  machine_.AddBlankDisk(64 * kMiB);
  const std::string source = DiskHash(0);
  const std::string target = DiskHash(1);
  Start();
  ASSERT_TRUE(EnterThrough({4, CvMoverWizard::STEP_CANNOT_TRANSFER}));
  Shot("clone_looped_source");
  // The page says what stops the transfer: the source's table and what is wrong with it, with no
  // word of room on the new disk.
  const std::string page = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(page, testing::HasSubstr("таблица разделов исходного диска повреждена"));
  EXPECT_THAT(page, testing::HasSubstr("Диск 1: цепочка логических разделов замкнута на секторе "
                                       "12288: таблица в секторе 12288 ссылается на уже "
                                       "прочитанную таблицу"));
  EXPECT_THAT(page, testing::Not(testing::HasSubstr("недостаточно свободного места")));
  // The fault's line of its own still fits the page's text without a bar.
  int views = 0;
  for (CvTextView* view : wizards_test::AllIn<CvTextView>(wizard_.get())) {
    const std::string text = UiString(view->textLayout().wholeText()).toUtf8();
    if (text.find("исходного диска повреждена") == std::string::npos) continue;
    ++views;
    EXPECT_FALSE(view->verticalScrollbar()->shown());
  }
  EXPECT_EQ(views, 1);
  Next();
  EXPECT_FALSE(wizard_->shown());
  EXPECT_EQ(DiskHash(0), source);
  EXPECT_EQ(DiskHash(1), target);
  EXPECT_EQ(powered_off, 0);
}

// A chain whose tables each hold a partition past the disk's end, the last linking back to the
// first: a fault line for every table, more than the page's height holds.
TEST_F(CloneALoopedChain, ALongListOfFaultsScrollsOnItsPage) {
  AddLoopedDisk();
  constexpr uint32_t kExtended = 12288;
  constexpr uint32_t kFirstTable = 24576;
  constexpr int kTables = 12;
  const auto entry = [](uint8_t type, uint32_t start, uint32_t count) {
    Bytes bytes(16, 0);
    bytes[4] = type;
    for (int i = 0; i < 4; ++i) {
      bytes[8 + i] = static_cast<uint8_t>(start >> (8 * i));
      bytes[12 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    return bytes;
  };
  const std::filesystem::path image = machine_.Image(0);
  support::WriteFileRange(image, kExtended * 512 + 446 + 16,
                          entry(0x05, kFirstTable - kExtended, 1));
  for (int table = 0; table < kTables; ++table) {
    const uint32_t next = table + 1 < kTables ? kFirstTable + 64 * (table + 1) - kExtended : 0;
    Bytes record = entry(0x01, 0x01000000, 100);
    const Bytes link = entry(0x05, next, 1);
    record.insert(record.end(), link.begin(), link.end());
    record.resize(64, 0);
    record.insert(record.end(), {0x55, 0xAA});
    support::WriteFileRange(image, (kFirstTable + 64 * table) * 512 + 446, record);
  }
  machine_.AddBlankDisk(64 * kMiB);
  Start();
  ASSERT_TRUE(EnterThrough({4, CvMoverWizard::STEP_CANNOT_TRANSFER}));
  Shot("clone_many_faults");
  CvTextView* view = nullptr;
  for (CvTextView* text : wizards_test::AllIn<CvTextView>(wizard_.get())) {
    if (UiString(text->textLayout().wholeText()).toUtf8().find("исходного диска повреждена") !=
        std::string::npos) {
      view = text;
    }
  }
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->verticalScrollbar()->shown());
  // The view ends within the page, and its end comes into sight by the keys.
  const UiWindow* page = view->getParent();
  while (page->getParent() && page->getParent() != wizard_.get()) page = page->getParent();
  EXPECT_LE(view->translateTo({0, view->getHeight()}, page).y, page->getHeight());
  ui_->Click(*view);
  for (int press = 0; press < 4; ++press) Press(Key::kPageDown);
  Settle();
  Shot("clone_many_faults_end");
  EXPECT_LT(view->getPosition().y, 0);
  EXPECT_EQ(view->getPosition().y + view->getContentHeight(), view->getViewportHeight());
}

// As a target, once the user chose to delete its partitions, the disk takes a sound table.
TEST_F(CloneALoopedChain, AsTheTargetItTakesTheSourceWhole) {
  AddSoundDisk();
  AddLoopedDisk();
  const std::string source = DiskHash(0);
  Start();
  ASSERT_TRUE(EnterThrough({4, 5, 6, 7}));
  Shot("clone_looped_target");
  ChooseRadio(0);
  ASSERT_TRUE(EnterThrough({9, 10}));
  EXPECT_THAT(Finish(), testing::HasSubstr("Клонирование диска завершено"));
  EXPECT_EQ(DiskHash(0), source);
  EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "--verify", machine_.Image(1).string()}));
  const auto table = support::ReadPartitionTable(machine_.Image(1));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(1), table[0], VolumeType::kFat16, Files(7)));
  EXPECT_EQ(powered_off, 0);
}

}  // namespace
