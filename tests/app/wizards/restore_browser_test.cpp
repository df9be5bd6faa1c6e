/*
 * Drives two restore browsers over two scratch disks: items are pushed on and popped from their
 * stacks of chosen objects, and the label of a restored Keepvault is written according to what
 * those stacks hold. The bool given to pushChoice, popChoice and stackSize picks the stack, true
 * being the one called A below. Items are clones made by walking the first browser, so they are
 * compared with isSame and not by address. Whether a label was written is judged on the image of
 * disk 0 itself, by its hash or with the system's FAT and partition tools.
 */
#include "app/wizards/restore_browser.h"

#include <gmock/gmock.h>

#include "app/disks/da_lists.h"
#include "gui/browser/icon_item.h"
#include "gui/toolkit/image.h"
#include "operations/model/regions.h"
#include "support/command.h"
#include "support/machine/test_machine.h"
#include "support/ui/test_ui.h"

namespace {

using support::PartitionEntry;
using support::VolumeType;

// Disk 0: a FAT16 volume and a Keepvault whose label someone changed. Disk 1: one FAT16 volume.
constexpr PartitionEntry kData{2048, 32768, 0x06, true};
// Starts right behind kData: 2048 + 32768 = 34816. The same record later cuts the volume out of
// the image and is compared with the table on the disk, so a change here reaches those checks too.
constexpr PartitionEntry kKeepvault{34816, 40960, 0xBC};

struct Machine {
  Machine() {
    da_api_init();
    machine.AddDisk(64 * kMiB, {{kData, VolumeType::kFat16},
                                {kKeepvault, VolumeType::kFat16, {}, {"-n", "RENAMED"}}});
    machine.AddDisk(32 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16}});
  }
  support::TestMachine machine;
};

support::TestUiOptions DaOptions() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }};
}

class RestoreBrowserTest : public testing::Test {
 protected:
  // Both browsers share one application and so see the same disks, but each has its own stacks.
  RestoreBrowserTest()
      : ui_(DaOptions()),
        first_(Processor::MakeRef<CvDaRestoreBrowser>(ui_.app(), true)),
        second_(Processor::MakeRef<CvDaRestoreBrowser>(ui_.app(), false)) {}
  ~RestoreBrowserTest() override {
    first_ = nullptr;
    second_ = nullptr;
  }

  // A null parent lists the disks, and a null iterator gives an empty vector. Each item is cloned
  // because the iterator moves on, so what is returned outlives the walk.
  std::vector<std::unique_ptr<CvBrowserItem>> Children(const CvBrowserItem* parent) {
    std::vector<std::unique_ptr<CvBrowserItem>> items;
    for (auto walk = first_->createIterator(parent); walk && walk->isValid(); walk->next()) {
      items.push_back(walk->current()->clone());
    }
    return items;
  }
  // Makes a new clone on each call, and at() throws if there is no such disk.
  std::unique_ptr<CvBrowserItem> Disk(size_t index) { return Children(nullptr).at(index)->clone(); }
  // Passes over regions that are no partition, such as free space, and gives null if none is left.
  // The tests dereference the result, so both disks must keep at least one partition.
  std::unique_ptr<CvBrowserItem> FirstPartition(size_t disk) {
    for (auto& region : Children(Disk(disk).get())) {
      if (CvDaBrowser::isPartition(*region)) return std::move(region);
    }
    return nullptr;
  }
  // Covers disk 0 alone. Equal hashes before and after a call show that not a byte of that disk
  // changed; a write to disk 1 would go unnoticed.
  std::string Hash() { return support::OutputOf({"sha256sum", machine_.machine.Image(0)}); }
  // fatlabel wants a volume and not a whole disk, so the partition is first copied out to a
  // scratch file. That file stays behind, and the label test runs fsck.fat on it afterwards.
  std::string KeepvaultLabel() {
    const support::Path volume = machine_.machine.scratch() / "keepvault";
    support::ExtractPartition(machine_.machine.Image(0), kKeepvault, volume);
    return support::OutputOf({"fatlabel", volume});
  }

  // Members are built in this order: the disks must be there before the application starts on
  // them, and the browsers need the application.
  Machine machine_;
  support::TestUi ui_;
  Processor::AutoRef<CvDaRestoreBrowser> first_;
  Processor::AutoRef<CvDaRestoreBrowser> second_;
};

TEST_F(RestoreBrowserTest, StacksKeepTheirItemsAndWhetherEachDiskHoldsAKeepvault) {
  EXPECT_EQ(first_->lastChoice(true), nullptr);
  first_->popChoice(true);  // nothing to pop
  EXPECT_EQ(first_->stackSize(true), 0u);

  first_->pushChoice(FirstPartition(0), true);  // a partition: no children looked at
  first_->pushChoice(Disk(0), true);
  first_->pushChoice(Disk(1), false);
  ASSERT_EQ(first_->stackSize(true), 2u);
  // Positions count from the bottom of the stack: 0 is the partition pushed first, 1 is disk 0. A
  // partition gives false, though this one lies on the disk with the Keepvault.
  EXPECT_FALSE(first_->holdsKeepvault(true, 0));
  EXPECT_TRUE(first_->holdsKeepvault(true, 1));
  EXPECT_FALSE(first_->holdsKeepvault(false, 0));
  EXPECT_TRUE(first_->lastChoice(true)->isSame(*Disk(0)));

  // Takes off disk 0, the last one pushed, which brings the partition back to the top. The other
  // stack keeps its entry.
  first_->popChoice(true);
  EXPECT_EQ(first_->stackSize(true), 1u);
  EXPECT_TRUE(first_->lastChoice(true)->isSame(*FirstPartition(0)));
  EXPECT_EQ(first_->stackSize(false), 1u);
}

TEST_F(RestoreBrowserTest, OnlyTheMarkedStackIsShownWithTheCheckMark) {
  first_->pushChoice(Disk(0), true);
  first_->pushChoice(Disk(1), false);
  // Copies compare by relation, not by address.
  EXPECT_TRUE(first_->isChosen(*Disk(0)));
  EXPECT_FALSE(first_->isChosen(*Disk(1)));
  // Choosing a disk does not choose the partitions on it.
  EXPECT_FALSE(first_->isChosen(*FirstPartition(0)));

  EXPECT_EQ(first_->getItemImage(*Disk(0)), 1);
  UiIcon* mark = first_->getItemValue(*Disk(0), 0, 2);
  ASSERT_NE(mark, nullptr);
  // Equal by address: loading the same icon again gives the same object. The search through the
  // rows below relies on this when it compares pointers with `mark`.
  EXPECT_EQ(mark, CvDaBrowser::loadIcon(ui_.app(), CvDaBrowser::kChosenIcon, 0));
  EXPECT_EQ(mark->getWidth(), 16);
  EXPECT_EQ(mark->getStateHeight(), 16);
  // The others keep the disk browser's answers: no error overlay here.
  EXPECT_EQ(first_->getItemImage(*Disk(1)), 0);
  EXPECT_EQ(first_->getItemValue(*Disk(1), 0, 0), nullptr);

  // In a table the chosen partition's row carries the mark over its icon, the others none.
  first_->pushChoice(FirstPartition(0), true);
  auto* table =
      new CvDaPartitionList(ui_.shell(), first_, LAYOUT_FILL | CvDaPartitionList::DALIST_RECURSIVE);
  table->addViewStyle(VIEW_STYLE_DETAILS);
  table->position(0, 0, support::TestUi::kShellBounds.w, support::TestUi::kShellBounds.h);
  ui_.Show();
  ui_.RunToIdle();
  ui_.Screenshot("restore_browser_chosen");
  int marked = 0, rows = 0;
  for (CvBrowserViewGroup* group : table->groups()) {
    for (CvTerminal* child : group->children()) {
      auto* row = dynamic_cast<CvIconItem*>(child);
      if (!row) continue;
      ++rows;
      const CvIconItem::Cell* label = row->cell(CvIconItem::kLabelKey);
      // The first icon set is the row's own icon and the second lies over it. A row may have no
      // label cell or no overlay, so both are checked before indexing.
      const bool has_mark = label && label->iconSets.size() > 1 && label->iconSets[1][0] == mark;
      // Checks both directions at once: the chosen partition's row must have the mark, and a row
      // of another item must not.
      EXPECT_EQ(has_mark, row->item()->isSame(*FirstPartition(0)));
      marked += has_mark;
    }
  }
  // Without this a table that came up with a single row would pass, and nothing would show that
  // unchosen rows stay unmarked.
  EXPECT_GT(rows, 1);
  EXPECT_EQ(marked, 1);
}

// With nothing selected the answer is null, and a partition is given when it is all there is. Once
// disk 0 is selected the answer is the disk, though it was marked later.
TEST_F(RestoreBrowserTest, FirstSelectedDiskPrefersADisk) {
  EXPECT_EQ(CvDaRestoreBrowser::firstSelectedDisk(*first_), nullptr);
  first_->mark(CvBrowser::MARK_SELECTED, *FirstPartition(1), true, false);
  EXPECT_TRUE(CvDaRestoreBrowser::firstSelectedDisk(*first_)->isSame(*FirstPartition(1)));
  first_->mark(CvBrowser::MARK_SELECTED, *Disk(0), true, false);
  EXPECT_TRUE(CvDaRestoreBrowser::firstSelectedDisk(*first_)->isSame(*Disk(0)));
}

// What the four lists hold, position by position, and whether the label is written.
struct LabelCase {
  const char* name;
  bool source_had_keepvault;  // first browser, stack A
  bool target_had_keepvault;  // second browser, stack A
  bool extra_source;          // one more entry on the first browser's stack A only
  bool written;
};

class RestoredKeepvaults : public RestoreBrowserTest,
                           public testing::WithParamInterface<LabelCase> {};

TEST_P(RestoredKeepvaults, GetTheirLabelBackOnlyWhenTheRestoreBroughtThem) {
  const LabelCase& c = GetParam();
  // A source's flag comes from what it holds: disk 0 holds the Keepvault, disk 1 does not.
  first_->pushChoice(c.source_had_keepvault ? Disk(0) : Disk(1), true);
  // Adds a position that the second browser's stack A lacks. Stack A then reads disk 1, disk 0
  // with the flags false, true; position 0 still pairs with the target, and the label is written
  // despite the flag at position 1.
  if (c.extra_source) first_->pushChoice(Disk(0), true);
  // The partition stands for a target that held no Keepvault before, since a partition's flag is
  // false.
  second_->pushChoice(c.target_had_keepvault ? Disk(0) : FirstPartition(1), true);
  second_->pushChoice(Disk(0), false);  // the target, which holds a Keepvault now
  const std::string before = Hash();

  EXPECT_EQ(CvDaRestoreBrowser::labelRestoredKeepvaults(first_.get(), second_.get()), c.written);
  // A refusal must leave the disk as it was, not merely return false.
  if (!c.written) {
    EXPECT_EQ(Hash(), before);
    return;
  }
  // The volume was formatted with the label RENAMED, so this text can only come from the call. The
  // line break is fatlabel's own. This line must precede the fsck.fat check, as it makes the file
  // that is checked.
  EXPECT_EQ(KeepvaultLabel(), "CORVANE KV\n");
  const support::Path volume = machine_.machine.scratch() / "keepvault";
  EXPECT_TRUE(support::CommandSucceeds({"fsck.fat", "-n", volume}));
  EXPECT_TRUE(support::CommandSucceeds({"sfdisk", "-V", machine_.machine.Image(0)}));
  // The data partition is untouched, the table too.
  EXPECT_EQ(support::ReadPartitionTable(machine_.machine.Image(0)),
            (std::vector<PartitionEntry>{kData, kKeepvault}));
}

// The label is written only if neither side held a Keepvault before: one flag set, on the source
// or on the target, is enough to prevent it.
INSTANTIATE_TEST_SUITE_P(Cases, RestoredKeepvaults,
                         testing::Values(LabelCase{"Restored", false, false, false, true},
                                         LabelCase{"SourceHadOne", true, false, false, false},
                                         LabelCase{"TargetHadOne", false, true, false, false},
                                         LabelCase{"UnequalListsStillLineUp", false, false, true,
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreBrowserTest, LabelsNothingWithoutASecondBrowserOrWhereTheListsEnd) {
  const std::string before = Hash();
  EXPECT_FALSE(CvDaRestoreBrowser::labelRestoredKeepvaults(first_.get(), nullptr));
  // The second browser's stack A is empty, so no position is in all four lists.
  first_->pushChoice(Disk(1), true);
  // The target is named on the other stack, and disk 0 does hold a Keepvault, so only the missing
  // entry on stack A stands in the way of a write.
  second_->pushChoice(Disk(0), false);
  EXPECT_FALSE(CvDaRestoreBrowser::labelRestoredKeepvaults(first_.get(), second_.get()));
  EXPECT_EQ(Hash(), before);
}

// A window stream may name the class: its record makes an empty browser.
TEST_F(RestoreBrowserTest, TheClassRecordMakesAnEmptyBrowser) {
  UiObject* made = CvDaRestoreBrowser::metaClass.makeInstance();
  ASSERT_NE(made, nullptr);
  // The cast gives null if the record makes an object of another class, which the next check
  // catches.
  const Processor::AutoRef<CvDaRestoreBrowser> browser(dynamic_cast<CvDaRestoreBrowser*>(made));
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->stackSize(true) + browser->stackSize(false), 0u);
  EXPECT_EQ(browser->lastChoice(false), nullptr);
}

}  // namespace
