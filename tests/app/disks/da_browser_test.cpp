/*
 * Checks CvDaBrowser against small partitioned disk images, driving it through a test application
 * without any real disk view. A walk starts at the root item, goes to the disks and from each disk
 * to its regions; the fixture's helpers clone what the iterator yields, so that items outlive the
 * walk. The predicates, kind filters, icons and colours are then asked about those clones. Change
 * notices arrive through the event loop, so tests that count them run the loop to idle first.
 * Icons and colours are shared by all browsers of the process, which is why some tests put back
 * what they changed.
 */
#include "app/disks/da_browser.h"

#include <gmock/gmock.h>

#include <fstream>

#include "gui/toolkit/image.h"
#include "operations/model/regions.h"
#include "support/machine/disk_views.h"
#include "support/ui/test_ui.h"

namespace {

using DaProcessor::HolderType;
using support::VolumeType;
using testing::ElementsAre;

// Says that every rescan changed the model.
class RescanningApp : public CvDaApp {
 public:
  using CvDaApp::CvDaApp;
  // The base rescan still runs, but its own result is dropped. The disks of the rescan test do not
  // change between two refreshes, and a notice is expected all the same.
  DaRescanResult engineRefresh() override {
    CvDaApp::engineRefresh();
    return {.model_changed = true};
  }
};

support::TestUiOptions DaOptions() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<RescanningApp>(ui, options));
  }};
}

// One disk: a primary FAT16, free space, and a logical FAT16 in an extended partition.
struct Machine {
  // In sectors of 512 bytes the disk has 131072. The primary covers 2048 to 34815, which leaves a
  // gap of 16384 sectors before the extended partition at 51200. That one runs to the end of the
  // disk (51200 + 79872 = 131072) and holds the logical one at 53248.
  Machine() {
    da_api_init();
    disk = &machine.AddDisk(64 * kMiB, {{{2048, 32768, 0x06, true}, VolumeType::kFat16},
                                        {{51200, 79872, 0x05}},
                                        {{53248, 40960, 0x06}, VolumeType::kFat16}});
  }
  support::TestMachine machine;
  support::TestMachine::Device* disk = nullptr;
};

// A view that records the bits it is told.
class Listener : public UiObject {
 public:
  // One entry is added per notice, so the size of bits counts notices and its elements tell what
  // each was about. Other messages are answered with 1 too, but leave no trace.
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() == SEL_CHANGED && message.id() == ID_PENDING_CHANGES) {
      bits.push_back(static_cast<uint32_t>(message.integer()));
    }
    return 1;
  }
  std::vector<uint32_t> bits;
};

class DaBrowserTest : public testing::Test {
 protected:
  DaBrowserTest() : ui_(DaOptions()) { browser_ = CvDaBrowser::create(ui_.app()); }
  ~DaBrowserTest() override { browser_ = nullptr; }

  // The children of an item (the root for null), as the views walk them.
  std::vector<std::unique_ptr<CvBrowserItem>> Children(const CvBrowserItem* parent = nullptr) {
    // The null check lets an item without an iterator count as one without children. The vector
    // owns the clones, so they stay usable after the walk has ended and even after the filters
    // have changed.
    std::vector<std::unique_ptr<CvBrowserItem>> items;
    for (auto walk = browser_->createIterator(parent); walk && walk->isValid(); walk->next()) {
      items.push_back(walk->current()->clone());
    }
    return items;
  }
  std::vector<HolderType> Kinds(const std::vector<std::unique_ptr<CvBrowserItem>>& items) {
    std::vector<HolderType> kinds;
    for (const auto& item : items) {
      // The cast is to a reference, so an item of a foreign type throws and fails the test instead
      // of being read as a disk item.
      kinds.push_back(dynamic_cast<CvDaBrowserItem&>(*item).object()->GetTypeCode());
    }
    return kinds;
  }
  // The disk's regions, in the order of the model.
  std::vector<std::unique_ptr<CvBrowserItem>> Regions() {
    auto disks = Children();
    // The disk clone dies on return. The regions must therefore answer getParentItem() without it,
    // as the first test does.
    return Children(disks.at(0).get());
  }

  // Members are built in this order and destroyed in reverse: the disk exists before the
  // application starts, and the browser goes before the application, which goes before the disk.
  Machine machine_;
  support::TestUi ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
};

TEST_F(DaBrowserTest, WalksFromTheComputerToItsDisksAndTheirRegions) {
  ASSERT_TRUE(CvDaBrowser::isComputer(*browser_->getRoot()));
  const auto disks = Children();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_TRUE(CvDaBrowser::isDisk(*disks[0]));
  EXPECT_TRUE(disks[0]->isContainer());
  EXPECT_FALSE(browser_->getText(*disks[0]).empty());
  // A superset, because the walk also yields regions not listed here, such as the extended
  // partition's table.
  EXPECT_THAT(Kinds(Regions()),
              testing::IsSupersetOf({HolderType::kPrimaryPartition, HolderType::kFreeSpace,
                                     HolderType::kLogicalPartition}));
  for (const auto& region : Regions()) {
    // A region's only child is itself, so a view that recursed on it would never end.
    EXPECT_FALSE(region->isContainer());
    const CvBrowserItem* parent = dynamic_cast<CvDaBrowserItem&>(*region).getParentItem();
    ASSERT_NE(parent, nullptr);
    // Compared with isSame() and not by address: the parent and the clone in disks are separate
    // objects for one disk.
    EXPECT_TRUE(parent->isSame(*disks[0]));
    EXPECT_EQ(disks[0]->relation(*region), REL_CONTAINS);
  }
}

TEST_F(DaBrowserTest, ItemTestsTellTheKindsApart) {
  int primaries = 0, logicals = 0, free = 0;
  for (const auto& region : Regions()) {
    if (CvDaBrowser::isPartition(*region)) {
      EXPECT_TRUE(CvDaBrowser::isDiskSpace(*region));
      EXPECT_TRUE(CvDaBrowser::isReadWrite(*region));
      EXPECT_FALSE(CvDaBrowser::isUnsupportedRegion(*region));
      EXPECT_FALSE(CvDaBrowser::isKeepvault(*region));
      if (CvDaBrowser::isPrimary(*region)) {
        ++primaries;
        EXPECT_TRUE(CvDaBrowser::isActive(*region));
      } else {
        ++logicals;
        EXPECT_FALSE(CvDaBrowser::isActive(*region));
      }
    }
    if (CvDaBrowser::isFreeSpace(*region)) ++free;
  }
  // The exact counts also prove that the checks in the loop ran. Free space gets a lower bound
  // only, since the gap between the partitions need not be the sole free region.
  EXPECT_EQ(primaries, 1);
  EXPECT_EQ(logicals, 1);
  EXPECT_GE(free, 1);
  const auto disks = Children();
  EXPECT_EQ(CvDaBrowser::diskType(*disks[0]), 0);
  EXPECT_TRUE(CvDaBrowser::isComputerKind1(*disks[0]));
  EXPECT_FALSE(CvDaBrowser::isPartition(*disks[0]));
  // An item with no disk or region behind it must be answered with false, not treated as an error.
  const CvDaBrowserItem empty;
  EXPECT_FALSE(CvDaBrowser::isDisk(empty));
  EXPECT_FALSE(CvDaBrowser::isPartition(empty));
}

TEST_F(DaBrowserTest, BothKindSetsHoldEveryKindUntilTheyAreNarrowed) {
  const auto disks = Children();
  const auto regions = Regions();
  // Asks the browser anew on each call, so the same clones serve to compare the answers before and
  // after a filter change.
  const auto enabled = [&](const std::vector<std::unique_ptr<CvBrowserItem>>& items) {
    std::vector<bool> answers;
    for (const auto& item : items) answers.push_back(browser_->isEnabled(*item));
    return answers;
  };
  EXPECT_EQ(browser_->enabledKinds().size(), 14u);
  EXPECT_EQ(browser_->availableKinds().size(), 14u);
  EXPECT_THAT(enabled(disks), ElementsAre(true));
  for (const auto& region : regions) EXPECT_TRUE(browser_->isEnabled(*region));
  // The partition table of the extended partition is a region of its own kind.
  const auto is_region = [](const std::unique_ptr<CvBrowserItem>& item) {
    return !dynamic_cast<CvDaBrowserItem&>(*item).holder()->IsTypeInSet({HolderType::kTable});
  };

  // A wizard that lets the user choose only disks.
  browser_->setAllDisabledKinds(false, false);
  EXPECT_EQ(browser_->enabledKinds(),
            (std::set{HolderType::kEasyVolumeDisk, HolderType::kGptDisk}));
  browser_->setDisabledKind(static_cast<int>(HolderType::kDisk), true, false);
  EXPECT_THAT(enabled(disks), ElementsAre(true));
  for (const auto& region : regions) EXPECT_FALSE(browser_->isEnabled(*region));

  // The region kind stands for all seven region kinds.
  browser_->setDisabledKind(static_cast<int>(HolderType::kDiskSpace), true, false);
  // The three disk kinds plus the seven region kinds make 10. The extended partition's table is
  // not among the seven, so its region stays disabled.
  EXPECT_EQ(browser_->enabledKinds().size(), 10u);
  for (const auto& region : regions) {
    EXPECT_EQ(browser_->isEnabled(*region), is_region(region));
  }
  browser_->setDisabledKind(static_cast<int>(HolderType::kDiskSpace), false, false);
  EXPECT_EQ(browser_->enabledKinds().size(), 3u);

  // What the base disables stays disabled whatever its kind.
  browser_->setAllDisabledKinds(true, false);
  browser_->enableItem(*disks[0], false, false);
  EXPECT_FALSE(browser_->isEnabled(*disks[0]));
  // Enabling all kinds also lifts the ban that enableItem() put on the single disk.
  browser_->setAllDisabledKinds(true, false);
  EXPECT_TRUE(browser_->isEnabled(*disks[0]));
}

TEST_F(DaBrowserTest, TakingFreeSpaceFromTheAvailableKindsHidesIt) {
  // As with the disabled kinds, false removes the kind. Visibility and availability must then
  // agree for each region.
  browser_->setUnavailableKind(static_cast<int>(HolderType::kFreeSpace), false, false);
  for (const auto& region : Regions()) {
    EXPECT_EQ(browser_->isVisible(*region), !CvDaBrowser::isFreeSpace(*region));
    EXPECT_EQ(browser_->isItemAvailable(*region), !CvDaBrowser::isFreeSpace(*region));
  }
  browser_->setAllUnavailableKinds(true, false);
  for (const auto& region : Regions()) EXPECT_TRUE(browser_->isVisible(*region));
}

TEST_F(DaBrowserTest, IconsComeFromOneCacheThatTheLastBrowserReleases) {
  const auto disks = Children();
  UiIcon* disk_icon = browser_->getIcon(*disks[0], 1);
  ASSERT_NE(disk_icon, nullptr);
  // Icon numbers come in threes, 3 * picture + size, where size 0 is 16 pixels wide and size 1 is
  // 32. Equal pointers show that both calls reach the same cached icon.
  EXPECT_EQ(disk_icon, CvDaBrowser::loadIcon(ui_.app(), 3 * DaProcessor::kIconDisk + 1, 0));
  EXPECT_EQ(disk_icon->getStateHeight(), 32);
  EXPECT_EQ(disk_icon->getWidth(), 32);
  // An object without icons draws as a plain partition.
  const CvDaBrowserItem empty;
  // 20 is 3 * 6 + 2, that is picture 6 in size 2, the size asked for here.
  EXPECT_EQ(browser_->getIcon(empty, 2), CvDaBrowser::loadIcon(ui_.app(), 20, 0));
  // It reports twelve overlay layers, none of which has a picture.
  EXPECT_EQ(browser_->getItemImage(empty), 12);
  for (int layer = 0; layer < 12; ++layer) {
    EXPECT_EQ(browser_->getItemValue(empty, layer, 0), nullptr);
  }
  EXPECT_EQ(browser_->getItemImage(*disks[0]), 0);
  EXPECT_EQ(browser_->getItemValue(*disks[0], 0, 0), nullptr);

  {
    // The inner scope ends the second browser again, so the count below is back at 1 while the
    // first still holds the cache.
    const auto second = CvDaBrowser::create(ui_.app());
    EXPECT_EQ(second->getIcon(*disks[0], 1), disk_icon);
  }
  EXPECT_EQ(CvDaBrowser::liveCount(), 1);
  // From here on disk_icon must not be used, as its cache is gone. The icon loaded next is judged
  // by its width, because a comparison of addresses would prove nothing.
  browser_ = nullptr;
  EXPECT_EQ(CvDaBrowser::liveCount(), 0);
  browser_ = CvDaBrowser::create(ui_.app());
  UiIcon* again = browser_->getIcon(*disks[0], 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getWidth(), 16);
}

TEST_F(DaBrowserTest, AColourIsToldToEveryViewOnlyWhenItChanges) {
  Listener view;
  // SEL_CREATE signs the listener on with the browser and SEL_DESTROY signs it off.
  view.send(browser_.get(), SEL_CREATE, 0);
  const auto second = CvDaBrowser::create(ui_.app());
  Listener other;
  other.send(second.get(), SEL_CREATE, 0);
  // Delivers what signing on has queued, so that after the clearing the lists hold nothing but
  // notices of colour changes.
  ui_.RunToIdle();
  view.bits.clear();
  other.bits.clear();

  const UiColor primary = CvDaBrowser::getColor(CvDaBrowser::COLOR_PRIMARY);
  EXPECT_EQ(primary, 0xFF00CCFFu);
  CvDaBrowser::setColor(CvDaBrowser::COLOR_PRIMARY, primary);
  ui_.RunToIdle();
  EXPECT_TRUE(view.bits.empty());

  // The setter is static and names no browser, yet the views of both must get exactly one notice.
  // Its bits are tested with a mask because others may be set along with the colour bit.
  CvDaBrowser::setColor(CvDaBrowser::COLOR_PRIMARY, 0xFF0000FF);
  ui_.RunToIdle();
  ASSERT_EQ(view.bits.size(), 1u);
  EXPECT_TRUE(view.bits[0] & CvDaBrowser::UPDATE_COLORS);
  ASSERT_EQ(other.bits.size(), 1u);
  EXPECT_TRUE(other.bits[0] & CvDaBrowser::UPDATE_COLORS);
  for (const auto& region : Regions()) {
    if (CvDaBrowser::isPrimary(*region)) {
      EXPECT_EQ(browser_->itemColor(*region), 0xFF0000FFu);
    }
    if (CvDaBrowser::isFreeSpace(*region)) {
      EXPECT_EQ(browser_->itemColor(*region), 0xFF33CC66u);
    }
  }
  // The settings keep the colour they had.
  EXPECT_EQ(ui_.app()->getRegistry()->readColorEntry(u"SETTINGS", u"COLOR_PRIMARY", 1), 1u);
  // The colour outlives this test's browsers, so it is restored for the tests that follow. The
  // listeners sign off because the fixture's browser lives longer than they do.
  CvDaBrowser::setColor(CvDaBrowser::COLOR_PRIMARY, primary);
  view.send(browser_.get(), SEL_DESTROY, 0);
  other.send(second.get(), SEL_DESTROY, 0);
}

TEST_F(DaBrowserTest, ARescanOfTheApplicationReachesAnAttachedBrowser) {
  Listener view;
  view.send(browser_.get(), SEL_CREATE, 0);
  browser_->attachToApplication();
  ui_.RunToIdle();
  view.bits.clear();
  CvDaApp::of(ui_.app())->refreshModel();
  ui_.RunToIdle();
  ASSERT_FALSE(view.bits.empty());
  // Only the last notice is checked, so a rescan may send others before it.
  EXPECT_EQ(view.bits.back(), CvBrowser::UPDATE_ALL);
  EXPECT_EQ(Children().size(), 1u);

  browser_->detachFromApplication();
  view.bits.clear();
  // This rescan reports a change just like the first, so silence can come only from the detaching.
  CvDaApp::of(ui_.app())->refreshModel();
  ui_.RunToIdle();
  EXPECT_TRUE(view.bits.empty());
  view.send(browser_.get(), SEL_DESTROY, 0);
}

TEST_F(DaBrowserTest, ShowingTheCurrentSelectionPicksItsItem) {
  const auto regions = Regions();
  // The result is dereferenced at once, which relies on the fixture's disk having a logical
  // partition.
  const auto& logical = *std::ranges::find_if(regions, [](const auto& item) {
    return CvDaBrowser::isPartition(*item) && !CvDaBrowser::isPrimary(*item);
  });
  // Selects in the model, behind the browser's back. The browser takes it over as its current and
  // selected item when showCurrentSelection() is called.
  dynamic_cast<CvDaBrowserItem&>(*logical).holder()->Select();
  browser_->showCurrentSelection(false);
  ASSERT_NE(browser_->getCurrent(), nullptr);
  EXPECT_TRUE(browser_->getCurrent()->isSame(*logical));
  EXPECT_TRUE(browser_->isSelected(*logical));
}

// A model object that loads its values must not give a disk a new signature: only asking for its
// string id may.
TEST(DaBrowserLooking, WritesNoByteOfAFreshlyPartitionedDisk) {
  da_api_init();
  support::TestMachine machine;
  const support::Path image = machine.scratch().path() / "fresh.img";
  support::MakeDisk(image, 64 * kMiB, 0, {{{2048, 65536, 0x06}, VolumeType::kFat16}});
  const support::TestMachine::Device& disk = machine.Attach(image);
  support::TestUi ui(DaOptions());
  {
    const auto browser = CvDaBrowser::create(ui.app());
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const CvBrowserItem*, int)> walk = [&](const CvBrowserItem* item,
                                                              int depth) {
      for (auto it = browser->createIterator(item); it && it->isValid(); it->next()) {
        const CvBrowserItem& child = *it->current();
        // The answers are thrown away; the calls are made to have the item load its values.
        browser->getText(child);
        browser->getIcon(child, 0);
        browser->itemColor(child);
        browser->isEnabled(child);
        // Disks are at depth 0 and regions at depth 1. The limit ends the recursion after depth 2
        // even if a region claimed to be a container.
        if (depth < 2 && child.isContainer()) walk(&child, depth + 1);
      }
    };
    walk(nullptr, 0);
  }
  EXPECT_EQ(disk.counters().writes, 0u);
}

}  // namespace

namespace {

// The machine of the disk views: every kind that the browser tells apart.
TEST(DaBrowserKinds, TellTheViewMachinesDisksAndRegionsApart) {
  da_api_init();
  support::TestMachine machine;
  support::AddDiskViewDisks(machine);
  support::TestUi ui(DaOptions());
  const auto browser = CvDaBrowser::create(ui.app());
  std::vector<std::unique_ptr<CvBrowserItem>> disks;
  for (auto it = browser->createIterator(nullptr); it && it->isValid(); it->next()) {
    disks.push_back(it->current()->clone());
  }
  ASSERT_EQ(disks.size(), 4u);
  const auto regions = [&](size_t drive) {
    std::vector<std::unique_ptr<CvBrowserItem>> found;
    for (auto it = browser->createIterator(disks[drive].get()); it && it->isValid(); it->next()) {
      found.push_back(it->current()->clone());
    }
    return found;
  };
  int partitions = 0, free = 0;
  for (const auto& region : regions(0)) {
    // The bool adds 0 or 1, so the sums count the matching regions.
    partitions += CvDaBrowser::isPartition(*region);
    free += CvDaBrowser::isFreeSpace(*region);
  }
  EXPECT_EQ(partitions, 4);
  EXPECT_GE(free, 2);

  int keepvaults = 0, damaged = 0;
  for (const auto& region : regions(1)) {
    if (!CvDaBrowser::isPartition(*region)) continue;
    keepvaults += CvDaBrowser::isKeepvault(*region);
    // One overlay layer marks a damaged partition here, and that layer must show the error picture
    // in size 0.
    if (browser->getItemImage(*region) == 1) {
      ++damaged;
      EXPECT_EQ(browser->getItemValue(*region, 0, 0),
                CvDaBrowser::loadIcon(ui.app(), 3 * DaProcessor::kIconError, 0));
    }
  }
  EXPECT_EQ(keepvaults, 1);
  EXPECT_EQ(damaged, 1);

  EXPECT_EQ(CvDaBrowser::diskType(*disks[2]), 3);
  // Without this flag the loop would pass even if it met no unsupported region.
  bool unsupported = false;
  for (const auto& region : regions(2)) {
    if (!CvDaBrowser::isUnsupportedRegion(*region)) continue;
    unsupported = true;
    // Shown as unsupported, never as room to use.
    EXPECT_EQ(browser->itemColor(*region), CvDaBrowser::getColor(CvDaBrowser::COLOR_UNSUPPORTED));
    EXPECT_NE(browser->getText(*region), UiString(u"Незанято"));
  }
  EXPECT_TRUE(unsupported);
  EXPECT_FALSE(CvDaBrowser::isGptDisk(*disks[3]));
}

}  // namespace
