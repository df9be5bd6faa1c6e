// Disks whose tables are foreign or damaged: looking at them writes nothing, and an image of them
// leaves nothing out.
#include "disks/holders/holder_trees.h"
#include "disks/holders/hooks.h"
#include "disks/holders/id_strings.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "disks/holders/partition_types.h"
#include "disks/holders/refresh.h"
#include "disks/holders/structure_sectors.h"
#include "disks/holders/table_edits.h"
#include "disks/holders/table_io.h"
#include "partitioned_machine.h"
#include "support/scratch.h"

namespace disks {
namespace {

using testing::ElementsAre;

// The sector of the second logical's EBR, 77824 - 2048 = 75776. The first EBR needs no constant,
// as it lies at the start of the extended partition.
constexpr uint64_t kSecondEbr = kSecond.start - kEbrOffset;
constexpr uint64_t kThirdEbr = kThird.start - kEbrOffset;

// The ways in which Make() can spoil the disk. EveryOddDisk runs through the values as integers
// from 0 up to kEnd, so they must stay consecutive and kEnd must stay last.
enum class Oddity {
  kGpt,
  kDynamic,
  kOverlay,
  kBlank,
  kWholeDiskFat,
  kWholeDiskNtfs,
  kUnreadableMbr,
  kUnreadableEbr,
  kUnsignedEbr,
  kLoop,
  kLoopOfEmptyEbrs,
  kOverlap,
  kEntryWraps,
  kLinkOutsideDisk,
  kLogicalOutsideExtended,
  kTwoExtended,
  kExtendedInEbr,
  kSelfLink,
  kLinkOutsideExtended,
  kMutualLinks,
  kEnd,
};

// Spoils the first disk's image or makes its device fail, and works out how much of the disk an
// image would cover.
class OddDisks : public PartitionedMachine {
 protected:
  // The tests call this before they open the machine, so that the tables are already odd when they
  // are first read. FAIL() below requires a function that returns void.
  void Make(Oddity oddity) {
    const support::Path& image = machine_.Image(0);
    // Without a signature, browsing is tempted to write one.
    Patch(0, [](TableSector& mbr) { mbr.disk_signature = 0; });
    switch (oddity) {
      case Oddity::kGpt:
        // Erases the tables that sfdisk made and writes a GPT with one partition of 10 MiB.
        support::OutputOf({"sgdisk", "-Z", "-n", "1:2048:+10M", image});
        return;
      case Oddity::kDynamic:
        return Patch(0, [](TableSector& mbr) { mbr.entries[0].type = 0x42; });
      case Oddity::kOverlay:
        return Patch(0, [](TableSector& mbr) { mbr.entries[0].type = 0x55; });
      case Oddity::kBlank:
        return Patch(0, [](TableSector& mbr) { mbr = {}; });
      case Oddity::kWholeDiskFat:
        support::OutputOf({"mkfs.fat", "-I", "--mbr=y", image});
        // The option --mbr=y makes mkfs.fat write a partition table with a disk signature into the
        // boot sector, so the signature has to be cleared once more.
        return Patch(0, [](TableSector& boot) { boot.disk_signature = 0; });
      case Oddity::kWholeDiskNtfs:
        support::OutputOf({"mkntfs", "-FQ", image});
        return;
      case Oddity::kUnreadableMbr:
        // The image itself stays intact; only reads through the device fail.
        return device_.FailSectors(Transfers::kReads, 0);
      case Oddity::kUnreadableEbr:
        return device_.FailSectors(Transfers::kReads, kSecondEbr);
      case Oddity::kUnsignedEbr:
        return Patch(kSecondEbr, [](TableSector& ebr) { ebr.magic = 0; });
      case Oddity::kLoopOfEmptyEbrs:
        // Takes the logical partition out of each EBR but leaves the links, so that the loop added
        // next runs through tables that list nothing.
        for (const uint64_t sector : {kExtended.start, kSecondEbr, kThirdEbr}) {
          Patch(sector, [](TableSector& ebr) { ebr.entries[0] = {}; });
        }
        [[fallthrough]];
      case Oddity::kLoop:
        // Links are relative to the start of the extended partition. The first sector is left at 0
        // here, so the third EBR leads back to the first one.
        return Patch(kThirdEbr, [](TableSector& ebr) { ebr.entries[1] = {.type = 5}; });
      case Oddity::kOverlap:
        // The primary used to end at 32768, where the extended partition starts. It now ends at
        // 36768 and also reaches into the first logical, which starts at 34816.
        return Patch(0, [](TableSector& mbr) { mbr.entries[0].sector_count += 4000; });
      case Oddity::kEntryWraps:
        // Start and count no longer add up within 32 bits: 2048 + 0xFFFFFFF0 would wrap to 2032,
        // an end before the start.
        return Patch(0, [](TableSector& mbr) { mbr.entries[0].sector_count = 0xFFFFFFF0; });
      case Oddity::kLinkOutsideDisk:
        return Patch(kThirdEbr, [](TableSector& ebr) {
          ebr.entries[1] = {.type = 5, .first_sector = 0xFFFFFF00, .sector_count = 1};
        });
      case Oddity::kLogicalOutsideExtended:
        // The second logical would now end at 77824 + 400000 = 477824, past the extended
        // partition's end at 332768 but still on the disk of 524288 sectors.
        return Patch(kSecondEbr, [](TableSector& ebr) { ebr.entries[0].sector_count = 400000; });
      case Oddity::kTwoExtended:
        return Patch(0, [](TableSector& mbr) {
          mbr.entries[2] = mbr.entries[1];
          // A start of 400000 is clear of the first extended partition, so the two do not overlap.
          mbr.entries[2].first_sector = 400000;
          mbr.entries[2].sector_count = 1000;
        });
      case Oddity::kExtendedInEbr:
        return Patch(kSecondEbr, [](TableSector& ebr) { ebr.entries[0].type = 5; });
      case Oddity::kSelfLink:
        return Patch(kSecondEbr, [](TableSector& ebr) {
          // The link becomes 75776 - 32768 = 43008, which is this EBR's own place. The third EBR
          // can no longer be reached.
          ebr.entries[1].first_sector = uint32_t(kSecondEbr - kExtended.start);
        });
      case Oddity::kLinkOutsideExtended:
        return Patch(kSecondEbr, [](TableSector& ebr) {
          // The target is sector 332868, a hundred sectors past the end of the extended partition
          // yet well within the disk.
          ebr.entries[1].first_sector = uint32_t(kExtended.size + 100);
        });
      case Oddity::kMutualLinks:
        return Patch(kThirdEbr, [](TableSector& ebr) {
          // The second EBR still links to the third, which now links back to it; the first EBR is
          // not part of the circle.
          ebr.entries[1] = {
              .type = 5, .first_sector = uint32_t(kSecondEbr - kExtended.start), .sector_count = 1};
        });
      case Oddity::kEnd:
        FAIL();
    }
  }

  // The sectors from 0 on that an image would hold without a hole.
  uint64_t ImagedSectors() {
    std::vector<SectorRange> ranges = StructureSectors(Disk(), Structure::kTables);
    for (const holder* item : Disk().Holders()) {
      if (item->IsPartition()) ranges.push_back({item->Begin(), item->Size()});
    }
    std::ranges::sort(ranges, {}, &SectorRange::first);
    uint64_t covered = 0;
    for (const SectorRange& range : ranges) {
      // The ranges are sorted by start, so once one begins beyond covered, the later ones do too
      // and the value stays. The maximum keeps a range nested in an earlier one from pulling the
      // end back.
      if (range.first <= covered) covered = std::max(covered, range.first + range.count);
    }
    return covered;
  }
};

class EveryOddDisk : public OddDisks, public testing::WithParamInterface<int> {};

TEST_P(EveryOddDisk, IsBrowsedWithoutAWriteAndImagedWhole) {
  Make(Oddity{GetParam()});
  // Skip lets the opening go on past the sectors that cannot be read.
  SetDiskErrorHook([](auto...) { return HookAnswer::kSkip; });
  machine_.Open();
  // Make() has cleared the signature, so the position is all there is to name the disk by. A
  // signature written while browsing would show here.
  EXPECT_EQ(DiskIdString(Disk()), u"\\local\\hd_num(1)");
  RestoreAllTrees();
  AcceptAllTrees();
  RereadAllPartitions();

  EXPECT_TRUE(MustBeImagedWhole(Disk()));
  EXPECT_EQ(ImagedSectors(), Disk().sector_count());
  // The machine is closed before the writes are counted, so that a write made only on closing
  // would be counted as well.
  EXPECT_TRUE(support::Succeeded(machine_.Close()));
  EXPECT_EQ(device_.counters().writes, 0u);
}

INSTANTIATE_TEST_SUITE_P(All, EveryOddDisk, testing::Range(0, int(Oddity::kEnd)));

// One spoiled chain with the faults that reading it must report and the partitions that must still
// be found.
struct BrokenChain {
  Oddity oddity;
  std::vector<ChainFault> faults;
  std::vector<uint32_t> listed;  // The first sectors of the partitions.
};

class BrokenChains : public OddDisks, public testing::WithParamInterface<BrokenChain> {
 protected:
  // Collects the starts in the order of the disk's holders and passes over whatever is not a
  // partition, such as tables.
  std::vector<uint32_t> ListedPartitions() {
    std::vector<uint32_t> begins;
    for (const holder* item : Disk().Holders()) {
      if (item->IsPartition()) begins.push_back(item->Begin());
    }
    return begins;
  }
};

constexpr uint32_t kPrimaryStart = kPrimary.start;
constexpr uint32_t kFirstStart = kFirst.start;
constexpr uint32_t kSecondStart = kSecond.start;
constexpr uint32_t kThirdStart = kThird.start;

// The engine names a table by its first sector, and walks the list by those names: no two tables
// may share one.
TEST_P(BrokenChains, EndAtTheirFaultWhichTheyName) {
  Make(GetParam().oddity);
  machine_.Open();
  EXPECT_EQ(ChainFaults(Disk().GetRootTableHolder()), GetParam().faults);
  EXPECT_EQ(ListedPartitions(), GetParam().listed);
  // Gathers the start of every table in the tree. Once they are sorted, two tables with the same
  // start would be neighbours, which adjacent_find would report.
  std::vector<uint32_t> tables;
  for (const holder* item : TreeHolders(Disk().GetRootTableHolder())) {
    if (item->IsTable()) tables.push_back(item->Begin());
  }
  std::ranges::sort(tables);
  EXPECT_EQ(std::ranges::adjacent_find(tables), tables.end());
  EXPECT_EQ(device_.counters().writes, 0u);
}

// A fault gives its kind, the sector of the table with the bad entry, the sector the entry points
// to, its count, and a flag that is true in the rows about links and false for the MBR's primary.
// The target is a 64-bit sum that does not wrap: a link of 0xFFFFFF00 from 32768 is reported as
// 4294999808. Partitions behind the bad link are not listed, so kSelfLink loses the third logical.
INSTANTIATE_TEST_SUITE_P(
    All, BrokenChains,
    testing::Values(BrokenChain{Oddity::kLoop,
                                {{EntryFault::kLoop, uint32_t(kThirdEbr), kExtended.start, 0,
                                  true}},
                                {kPrimaryStart, kFirstStart, kSecondStart, kThirdStart}},
                    BrokenChain{Oddity::kSelfLink,
                                {{EntryFault::kLoop, uint32_t(kSecondEbr), kSecondEbr,
                                  uint32_t(kThird.start + kThird.size - kThirdEbr), true}},
                                {kPrimaryStart, kFirstStart, kSecondStart}},
                    BrokenChain{Oddity::kMutualLinks,
                                {{EntryFault::kLoop, uint32_t(kThirdEbr), kSecondEbr, 1, true}},
                                {kPrimaryStart, kFirstStart, kSecondStart, kThirdStart}},
                    BrokenChain{Oddity::kLinkOutsideExtended,
                                {{EntryFault::kOutsideExtended, uint32_t(kSecondEbr),
                                  kExtended.start + kExtended.size + 100,
                                  uint32_t(kThird.start + kThird.size - kThirdEbr), true}},
                                {kPrimaryStart, kFirstStart, kSecondStart}},
                    BrokenChain{Oddity::kLinkOutsideDisk,
                                {{EntryFault::kPastDiskEnd, uint32_t(kThirdEbr),
                                  kExtended.start + 0xFFFFFF00, 1, true}},
                                {kPrimaryStart, kFirstStart, kSecondStart, kThirdStart}},
                    // Shown up to the disk's end, over the others.
                    BrokenChain{Oddity::kEntryWraps,
                                {{EntryFault::kCutAtDiskEnd, 0, kPrimary.start, 0xFFFFFFF0, false}},
                                {kPrimaryStart, kFirstStart, kSecondStart, kThirdStart}}));

// Each EBR of the chain behind the third one holds a partition of one sector, right behind it.
TEST_F(OddDisks, OverlongChainIsReadUpToTheMostTables) {
  constexpr uint32_t kChainStart = 170000;
  // Ten tables more than are read, so that the walk stops at the limit and not at the chain's end.
  constexpr size_t kLength = kMostTables + 10;
  Bytes chain(kLength * 2 * 512);
  for (size_t index = 0; index < kLength; ++index) {
    TableSector ebr{};
    // The partition's start counts from its own EBR, whereas the link below counts from the start
    // of the extended partition. Each step of the chain therefore takes two sectors, the EBR and
    // its one-sector partition.
    ebr.entries[0] = {.type = 0x83, .first_sector = 1, .sector_count = 1};
    const auto next = uint32_t(kChainStart + 2 * (index + 1));
    ebr.entries[1] = {
        .type = 5, .first_sector = uint32_t(next - kExtended.start), .sector_count = 2};
    ebr.magic = TableSector::kMagic;
    std::ranges::copy(BytesOf(ebr), chain.begin() + index * 2 * 512);
  }
  support::WriteFileRange(machine_.Image(0), uint64_t{kChainStart} * 512, chain);
  Patch(kThirdEbr, [](TableSector& ebr) {
    ebr.entries[1] = {
        .type = 5, .first_sector = uint32_t(kChainStart - kExtended.start), .sector_count = 2};
  });
  machine_.Open();

  // The MBR and three EBRs come before the chain.
  const uint32_t last = kChainStart + 2 * uint32_t(kMostTables - 4 - 1);
  // The fault names the last table that was read and the link in it that was not followed. Four
  // tables precede the chain, so the last one read has index kMostTables - 5.
  EXPECT_THAT(ChainFaults(Disk().GetRootTableHolder()),
              ElementsAre(ChainFault{EntryFault::kTooLong, last, last + 2, 2, true}));
  // The primary and the three logicals, plus one partition for each table of the chain that was
  // read.
  EXPECT_EQ(std::ranges::count_if(Disk().Holders(), &holder::IsPartition), 4 + kMostTables - 4);
  // With the list cut short, no logical partition can be added.
  EXPECT_FALSE(CreatePartition(
      Disk(), {.begin = 300000, .size = 999, .type = 7, .primary = false, .table_offset = 63}));
}

TEST_F(OddDisks, SoundDiskIsImagedByItsTablesAndLoaderGap) {
  machine_.Open();
  EXPECT_FALSE(MustBeImagedWhole(Disk()));
  // The first range runs from the MBR up to the first partition at 2048 and so takes in the loader
  // gap. Each EBR counts as a single sector.
  EXPECT_THAT(StructureSectors(Disk(), Structure::kTables),
              ElementsAre(SectorRange{0, 2048}, SectorRange{kExtended.start, 1},
                          SectorRange{kSecondEbr, 1}, SectorRange{kThirdEbr, 1}));
  ASSERT_TRUE(CreatePartition(Disk(), {.begin = 63, .size = 100, .type = 1}));
  // The new partition starts at 63, so the boot area shrinks from 2048 sectors to 63.
  EXPECT_EQ(BootAreaSectors(Disk()), 63u);
}

TEST_F(OddDisks, EditsLeaveAnUnreadableChainAlone) {
  Make(Oddity::kUnreadableEbr);
  machine_.Open();
  EXPECT_FALSE(FindOverlappingHolder(Disk(), kThird.start));  // Not even as free space.
  EXPECT_FALSE(CreatePartition(
      Disk(), {.begin = 400000, .size = 99, .type = 7, .primary = false, .table_offset = 63}));
  // Removing the first logical must keep the link in its EBR, or the partitions behind the
  // unreadable one would be lost.
  ASSERT_TRUE(Partition(5).Remove({.write_through = true}));
  ASSERT_TRUE(Partition(1).SetActive(true));
  // Stored() reads the image file and not the failing device, so it still sees the second and
  // third logicals.
  EXPECT_THAT(Stored(), ElementsAre(kPrimary, kExtended, kSecond, kThird));
}

TEST_F(OddDisks, GptTakesPartitionsOnlyOnceItIsCleared) {
  Make(Oddity::kGpt);
  machine_.Open();
  const NewPartition request{.begin = 63, .size = 999, .type = 7, .write_through = true};
  EXPECT_EQ(Disk().GetUnsupported(), 0xEE);
  EXPECT_FALSE(CreatePartition(Disk(), request));
  // The table has to be reset first; the same request was refused just before.
  ASSERT_TRUE(ResetPartitionTable(Disk(), true) && CreatePartition(Disk(), request));
  // The new partition is stored as active, although the request does not mention it.
  EXPECT_THAT(Stored(), ElementsAre(support::PartitionEntry{63, 999, 7, true}));
}

TEST_F(OddDisks, ExtendedPartitionWithoutAnEbrTakesALogical) {
  // Wiping the first EBR cuts off all three logicals, as the other EBRs are reached only through
  // it.
  Patch(kExtended.start, [](TableSector& ebr) { ebr = {}; });
  machine_.Open();
  ASSERT_TRUE(CreatePartition(Disk(), {.begin = 50063,
                                       .size = 937,
                                       .type = 7,
                                       .primary = false,
                                       .table_offset = 63,
                                       .write_through = true}));
  using Entry = support::PartitionEntry;
  // The extended partition is fitted to its new logical: the EBR goes 63 sectors before it, to
  // 50000, and 50063 + 937 = 51000 gives a size of 1000.
  EXPECT_THAT(Stored(), ElementsAre(kPrimary, Entry{50000, 1000, 0x0F}, Entry{50063, 937, 7}));
}

TEST_F(OddDisks, WholeDiskFatTakesNoPartition) {
  Make(Oddity::kWholeDiskFat);
  machine_.Open();
  // The volume is recognised even though its boot sector also holds a partition table.
  EXPECT_EQ(Disk().GetUnsupported(), partition_type::kWholeDiskVolume);
  EXPECT_FALSE(CreatePartition(Disk(), {.begin = 63, .size = 999, .type = 7}));
}

// Looking for a volume without a table reads sectors that a blank disk need not have: where they
// fail, nobody is asked about them, and the disk stays blank.
TEST_F(OddDisks, BlankDiskWhoseProbedSectorsFailAsksNothing) {
  Make(Oddity::kBlank);
  for (const uint64_t sector : {uint64_t{2}, uint64_t{6}, kDiskSize / 512 - 1}) {
    device_.FailSectors(Transfers::kReads, sector);
  }
  int questions = 0;
  SetDiskErrorHook([&](auto...) {
    ++questions;
    return HookAnswer::kSkip;
  });
  machine_.Open();
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(Disk().GetUnsupported(), 0);
  EXPECT_TRUE(CreatePartition(Disk(), {.begin = 63, .size = 999, .type = 7}));
  // The hook refers to the local counter, so it is removed before the counter goes out of scope.
  SetDiskErrorHook({});
}

TEST_F(OddDisks, OverlayWithATableInSectorOneIsRelocated) {
  // The copy has to be taken before Make() changes sector 0, so that sector 1 holds the real table
  // with its original types.
  Patch(1, [&](TableSector& real) { real = Sector(0); });
  Make(Oddity::kOverlay);
  machine_.Open();
  EXPECT_EQ(Disk().GetUnsupported(), 0);
  ASSERT_TRUE(SetEntryType(Partition(1), 0x0E, true));
  // The edit goes to the table in sector 1, and the overlay's entry in sector 0 stays as it was.
  EXPECT_EQ(Sector(0).entries[0].type, 0x55);
  EXPECT_EQ(Sector(1).entries[0].type, 0x0E);
}

}  // namespace
}  // namespace disks
