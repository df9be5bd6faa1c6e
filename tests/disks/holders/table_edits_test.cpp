/*
 * Edits partitions on scratch disk images and compares two views of the result: the model in
 * memory, listed by Modelled, and the table on the image, read by Stored or ReadPartitionTable.
 * Tests that need an unusual table patch sectors or add disks before machine_.Open(), because
 * opening is what builds the model from them. An edit stays a plan in memory unless it asks to be
 * written through. RestoreAllTrees takes plans back to a baseline, and AcceptAllTrees moves that
 * baseline to the present state. Failing sectors and write counters on device_ show what reached
 * the disk.
 */
#include "disks/holders/table_edits.h"

#include <random>

#include "disks/holders/boot_record.h"
#include "disks/holders/holder_list.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/hooks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/read_faults.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/refresh.h"
#include "disks/holders/structure_sectors.h"
#include "partitioned_machine.h"

namespace disks {
namespace {

using testing::ElementsAre;

// Removes with the table written at once; Remove({}) changes the model alone.
constexpr RemoveOptions kNow{.write_through = true};

// The extended entry expected around the logicals: it runs from `first` to the end of `last`. With
// first 32768 and a last logical of 40960 sectors at 120832, the end is 161792 and the size
// 129024.
support::PartitionEntry Spanning(uint64_t first, const support::PartitionEntry& last) {
  return {first, last.start + last.size - first, kExtended.type};
}

// Keeps the order of Holders() and leaves out whatever is not a partition, such as free space. The
// extended partition does not show up here either, so lists compared with Stored() differ by that
// entry.
Entries Modelled(const stddisk& disk) {
  Entries entries;
  for (const holder* item : disk.Holders()) {
    if (item->IsPartition()) {
      entries.push_back({item->Begin(), item->Size(), item->Type(), item->Active()});
    }
  }
  return entries;
}

class TableEdits : public PartitionedMachine {};

TEST_F(TableEdits, ReadsWhatSfdiskWrote) {
  machine_.Open();
  EXPECT_THAT(Modelled(Disk()), ElementsAre(kPrimary, kFirst, kSecond, kThird));
  EXPECT_EQ(Partition(1).Id(), 219u);
  EXPECT_EQ(Partition(7).Id(), 225u);
  EXPECT_EQ(Partition(7).Number(1), kNoNumber);  // Behind an LBA link.
  EXPECT_EQ(Partition(7).Number(2), 4u);
  EXPECT_EQ(Disk().GetNtSignature(), machine_.kFirstSignature);

  // The last logical ends at 161792, inside a track of 63 sectors; the next track starts at 2569 *
  // 63 = 161847.
  const holder& free = *Disk().Holders().back();
  EXPECT_EQ(free.Begin(), 161847u);    // The next track,
  EXPECT_EQ(free.End(), 32u * 16065);  // up to the last whole cylinder.
  EXPECT_TRUE(IsCreatablePrimary(free) && IsCreatableLogical(free));

  std::vector<uint32_t> begins;
  for (const holder* item :
       BuildHolderList({.skip_free = true, .descending = true, .key = SortKey::kSize})) {
    begins.push_back(item->Begin());
  }
  // The second and third logicals both have 40960 sectors, and descending order puts the later one
  // first. The last item starts at 32768, right where the primary ends (2048 + 30720).
  EXPECT_THAT(begins,
              ElementsAre(kThird.start, kSecond.start, kFirst.start, kPrimary.start, 32768));
}

TEST_F(TableEdits, EditsReachTheDiskAndKeepItsBootCode) {
  // Fills the code area with a pattern, so that boot code replaced by an edit would show. The
  // later comparison covers 446 bytes, everything before the four entries, and so the disk
  // signature too.
  Patch(0, [](TableSector& mbr) { std::ranges::fill(WritableBytesOf(mbr).first(440), 0x90); });
  const TableSector before = Sector(0);
  machine_.Open();
  ASSERT_TRUE(SetEntryType(Partition(6), 0x82, true));
  ASSERT_TRUE(SetEntryHidden(Partition(7), EntryHiding::kByType, true));
  partition_holder* added =
      CreatePartition(Disk(), {.begin = 400000, .size = 999, .type = 0x0C, .write_through = true});
  // Slot 0 was taken by the old primary, which moves to slot 1 and loses its active flag, as only
  // one entry may carry it.
  ASSERT_TRUE(added && added->SetActive(true) && MoveEntry(*added, 0, true));
  EXPECT_EQ(added->Id(), 220u);

  using Entry = support::PartitionEntry;
  EXPECT_THAT(Stored(), ElementsAre(Entry{400000, 999, 0x0C, true}, Entry{2048, 30720, 0x06},
                                    Spanning(32768, kThird), kFirst, Entry{77824, 40960, 0x82},
                                    Entry{120832, 40960, 0x1B}));
  const TableSector after = Sector(0);
  EXPECT_TRUE(std::ranges::equal(BytesOf(after).first(446), BytesOf(before).first(446)));
  // The moved entry keeps the CHS address it had in slot 0.
  EXPECT_EQ(after.entries[1].last_chs, before.entries[0].last_chs);
}

TEST_F(TableEdits, PlanningWritesNothingAndCanBeUndone) {
  machine_.Open();
  const uint32_t id = Partition(5).Id();
  ASSERT_TRUE(Partition(5).Remove({}));
  ASSERT_TRUE(CreatePartition(
      Disk(), {.begin = 200000, .size = 99, .type = 7, .primary = false, .table_offset = 63}));
  // Undoes both plans at once, the removal and the creation; the partition that returns has its
  // old id.
  RestoreAllTrees();
  EXPECT_THAT(Modelled(Disk()), ElementsAre(kPrimary, kFirst, kSecond, kThird));
  EXPECT_EQ(Partition(5).Id(), id);

  ASSERT_TRUE(Partition(5).Remove({}));
  // Once accepted, the removal is part of the baseline, so the restore that follows has nothing to
  // bring back.
  AcceptAllTrees();
  RestoreAllTrees();
  EXPECT_FALSE(FindHolderById(id));
  // Counts over the whole test: planning, restoring and accepting all stay in memory.
  EXPECT_EQ(device_.counters().writes, 0u);
}

// The model drops the empty EBR and counts all links from the next one.
TEST_F(TableEdits, ChainStaysWholeWhenItsFirstEbrIsEmpty) {
  // Clears only the logical's entry; the link in entry 1 stays, so the rest of the chain can still
  // be reached.
  Patch(kExtended.start, [](TableSector& ebr) { ebr.entries[0] = {}; });
  machine_.Open();
  AcceptAllTrees();
  RestoreAllTrees();
  // The sector of the empty EBR still counts as a table sector, even after the trees were accepted
  // and restored.
  EXPECT_THAT(StructureSectors(Disk(), Structure::kTables),
              testing::Contains(SectorRange{kExtended.start, 1}));
  // Partition 5 is now the second logical, and the type is the one it already has: the edit serves
  // to have the chain written, which moves the extended partition's start to that logical's EBR.
  ASSERT_TRUE(SetEntryType(Partition(5), kSecond.type, true));
  EXPECT_THAT(Stored(),
              ElementsAre(kPrimary, Spanning(kSecond.start - kEbrOffset, kThird), kSecond, kThird));
}

TEST_F(TableEdits, ChainOutOfDiskOrderKeepsItsFirstEbr) {
  // A link counts its first sector from the start of the extended partition, not from the EBR that
  // holds it.
  const auto link_to = [](const support::PartitionEntry& logical) {
    return [=](TableSector& ebr) {
      ebr.entries[1] = {.type = 5,
                        .first_sector = uint32_t(logical.start - kEbrOffset - kExtended.start),
                        .sector_count = 1};
    };
  };
  Patch(kExtended.start, link_to(kThird));
  Patch(kThird.start - kEbrOffset, link_to(kSecond));
  // Ends the chain at the second logical. Its old link leads to the third, which now links back to
  // the second, and the chain would never end.
  Patch(kSecond.start - kEbrOffset, [](TableSector& ebr) { ebr.entries[1] = {}; });
  machine_.Open();
  ASSERT_TRUE(Partition(5).Remove(kNow));
  // The extended partition keeps its start although its first logical is gone. The next in the
  // chain is the third, and a start there would leave the second logical in front of the extended
  // partition.
  EXPECT_THAT(Stored(), ElementsAre(kPrimary, Spanning(kExtended.start, kThird), kThird, kSecond));
}

TEST_F(TableEdits, RandomEditsAgreeWithSfdisk) {
  machine_.Open();
  ASSERT_TRUE(ResetPartitionTable(Disk(), true));
  // A fixed seed gives the same edits at each run.
  std::mt19937 random(7);
  for (int step = 0; step < 60; ++step) {
    // Starts are 4096 to 28672 in steps of 4096. A logical takes 2000 sectors and its EBR lies 63
    // before it, 2063 in all, so neighbours never touch and a start is either occupied or free.
    const uint32_t begin = 4096 * (1 + random() % 7);
    holder* there = FindOverlappingHolder(Disk(), begin);
    if (there && there->IsPartition()) {
      ASSERT_TRUE(there->Remove(kNow));
    } else {
      ASSERT_TRUE(CreatePartition(Disk(), {.begin = begin,
                                           .size = 2000,
                                           .type = 0x83,
                                           .primary = false,
                                           .table_offset = 63,
                                           .write_through = true}));
    }
    // Rebuilds the model from the disk now and then, so that later edits start from what was read
    // as well as from what earlier edits left in memory.
    if (step % 7 == 0) RereadAllPartitions();
    Entries stored = Stored();
    // The model lists no extended partition, so its entry is dropped before comparing.
    std::erase_if(stored, [](const auto& entry) { return entry.type == 5; });
    ASSERT_EQ(stored, Modelled(Disk())) << "step " << step;
  }
  EXPECT_THAT(support::OutputOf({"sfdisk", "-V", machine_.Image(0)}),
              testing::HasSubstr("No errors detected"));
}

TEST_F(TableEdits, RefusesWhatWouldDamageTheDisk) {
  machine_.Open();
  // In order: 2000 + 49 reaches sector 2048, the primary's first; 524000 + 289 ends one past
  // 524288; 400000 + 0xFFFFFF00 wraps in 32 bits to 399744, below its own start; an empty
  // partition; an extended type asked for directly; and a logical that is free itself but whose
  // EBR, at 161800 - 63 = 161737, falls inside the last logical, which ends at 161792.
  const NewPartition requests[] = {
      {.begin = 2000, .size = 49, .type = 7},
      {.begin = 524000, .size = 289, .type = 7},
      {.begin = 400000, .size = 0xFFFFFF00, .type = 7},
      {.begin = 400000, .size = 0, .type = 7},
      {.begin = 400000, .size = 9, .type = 5},
      {.begin = 161800, .size = 9, .type = 7, .primary = false, .table_offset = 63},
  };
  for (const NewPartition& request : requests) {
    EXPECT_FALSE(CreatePartition(Disk(), request)) << request.begin << "+" << request.size;
  }
  EXPECT_FALSE(SetEntryType(Partition(1), 0x05, true));
  // The primary and the extended partition use two of the four slots. These two plans fill the
  // others, so the third request fails though its sectors are free: planned entries count as much
  // as written ones.
  EXPECT_TRUE(CreatePartition(Disk(), {.begin = 400000, .size = 9, .type = 7}));
  EXPECT_TRUE(CreatePartition(Disk(), {.begin = 410000, .size = 9, .type = 7}));
  EXPECT_FALSE(CreatePartition(Disk(), {.begin = 420000, .size = 9, .type = 7}));
  EXPECT_FALSE(Disk().GetCreationFlags().primary);
}

TEST_F(TableEdits, FailedWriteFailsTheEditEvenWhenSkipped) {
  const Entries before = Stored();
  machine_.Open();
  SetDiskErrorHook([](auto...) { return HookAnswer::kSkipAll; });
  // Sector 199937 is where the new logical's EBR goes. The hook answers to skip the error, and the
  // creation must still report failure.
  device_.FailSectors(Transfers::kWrites, 200000 - 63);
  EXPECT_FALSE(CreatePartition(Disk(), {.begin = 200000,
                                        .size = 99,
                                        .type = 7,
                                        .primary = false,
                                        .table_offset = 63,
                                        .write_through = true}));
  EXPECT_EQ(Stored(), before);
  // Accepting first shows that the failed creation left nothing behind in the model that could
  // become part of the baseline.
  AcceptAllTrees();
  EXPECT_THAT(Modelled(Disk()), ElementsAre(kPrimary, kFirst, kSecond, kThird));
}

TEST_F(TableEdits, PartitionsABlankDisk) {
  machine_.AddBlankDisk(64 * kMiB);
  machine_.Open();
  stddisk& disk = machine_.Disk(1);
  ASSERT_TRUE(IsCreatablePrimary(*disk.Holders().back()));
  ASSERT_TRUE(
      CreatePartition(disk, {.begin = 63, .size = 16002, .type = 6, .write_through = true}));
  // 63 + 16002 = 16065, one whole cylinder of 255 heads and 63 sectors. The request did not ask
  // for an active partition, yet the entry is active.
  EXPECT_THAT(support::ReadPartitionTable(machine_.Image(1)),
              ElementsAre(support::PartitionEntry{63, 16002, 6, true}));
  EXPECT_TRUE(MbrHasTemplateCode(disk));
}

TEST_F(TableEdits, ExtensionHidesAnyTypeAndBringsItBack) {
  machine_.Open();
  Disk().SetMbrExt(true);
  ASSERT_TRUE(SetEntryHidden(Partition(6), EntryHiding::kByType, true));
  ASSERT_TRUE(SetEntryHidden(Partition(1), EntryHiding::kBlanked, true));
  EXPECT_EQ(Sector(kSecond.start - kEbrOffset).entries[0].type, 0xBB);
  EXPECT_EQ(Sector(0).entries[0].type, 0);
  // These 14 bytes end at 440, where the disk signature begins, so they lie in the last part of
  // the code area.
  EXPECT_EQ(support::ReadFileRange(machine_.Image(0), 426, 14),
            (Bytes{0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0xEC, 14, 0}));

  // A new session has only the disk to go by, so the types found below were recovered from it.
  ASSERT_TRUE(support::Succeeded(machine_.Close()));
  machine_.Open();
  EXPECT_THAT(Modelled(Disk()), ElementsAre(kPrimary, kFirst, kSecond, kThird));
  EXPECT_EQ(Partition(1).Hidden(), EntryHiding::kBlanked);

  // Foreign boot code takes the extension's room, and may come from a disk without a table.
  ASSERT_TRUE(
      support::Succeeded(WriteMbrBootCode(Disk(), Bytes(512, 0x90), BootCodeCopy::kExtensionArea)));
  // With the extension's room overwritten, the blanked type has to be back in the entry itself.
  EXPECT_EQ(Stored().at(0), kPrimary);
  ASSERT_TRUE(MarkMbrDirty(Disk()));
  // Writing the MBR again must not put the extension back over the new code, whose range includes
  // its bytes.
  EXPECT_EQ(support::ReadFileRange(machine_.Image(0), 0, 440), Bytes(440, 0x90));
}

TEST_F(TableEdits, MovedPartitionKeepsIdLetterAndVolume) {
  machine_.Open();
  const VolumeRef volume = Partition(1).Volume();
  const uint32_t id = Partition(1).Id();
  SavedPartition saved{.letter = 'C'};
  // `saved` carries the identity across: Remove fills it and CreatePartition takes it up, so the
  // new partition continues the old one's id and volume object.
  ASSERT_TRUE(Partition(1).Remove({.write_through = true, .saved = &saved}));
  const holder* moved = CreatePartition(
      Disk(), {.begin = 400000, .size = 999, .type = 6, .saved = &saved, .write_through = true});
  ASSERT_TRUE(moved);
  RefreshAllComputers();  // The baseline still has the old place.
  EXPECT_EQ(moved->Id(), id);
  EXPECT_EQ(moved->Volume(), volume);
  EXPECT_EQ(volume->GetStartSector(), 400000u);
  EXPECT_EQ(volume->GetLetter(), 'C');
}

TEST_F(TableEdits, HiddenHolderCountsAsFreeSpace) {
  da_computer& computer = machine_.Open();
  // This state lives in the model, unlike SetEntryHidden, which changes the entry. It also gives
  // the letter back, and clearing it takes the letter again.
  Partition(7).SetHideState(true);
  EXPECT_TRUE(FindOverlappingHolder(Disk(), kThird.start - kEbrOffset + 63)->IsFree());
  EXPECT_TRUE(computer.free_letters.Contains('E'));
  ClearHideStates(computer);
  EXPECT_EQ(Partition(7).Begin(), kThird.start);
  EXPECT_FALSE(computer.free_letters.Contains('E'));
}

TEST_F(TableEdits, NormalisingGivesLbaTypesBeyondTheChsLimit) {
  // Past 1024 * 255 * 63 = 16450560 sectors, the end of what CHS can address.
  constexpr uint64_t kFar = 20'000'000;
  machine_.AddDisk(16 * kGiB, {{{2048, 2048, 0x0C}},
                               {{4096, 2048, 0x0E}},
                               {{kFar, 70000, 0x06}},
                               {{kFar + 100000, 100000, 0x05}},
                               {{kFar + 102048, 2048, 0x0C}}});
  da_computer& computer = machine_.Open();
  ASSERT_TRUE(NormaliseTypes(computer, true, &machine_.Disk(1), true));
  std::vector<int> types;
  for (const auto& entry : support::ReadPartitionTable(machine_.Image(1))) {
    types.push_back(entry.type);
  }
  // The near FAT32 loses its LBA type. The near FAT16 has 2048 sectors, under the 65536 where type
  // 0x06 begins, and becomes 0x04. The far FAT16 and the extended partition gain LBA types. The
  // far logical still gets plain 0x0B.
  EXPECT_THAT(types, ElementsAre(0x0B, 0x04, 0x0E, 0x0F, 0x0B));
}

TEST_F(TableEdits, RefreshNoticesATableWrittenByOthers) {
  da_computer& computer = machine_.Open();
  const uint32_t id = Partition(1).Id();
  Disk().RegisterBriskRange(0, 1);
  // With nothing written in between, a refresh reports no change, so the result after sfdisk comes
  // from its write alone.
  EXPECT_EQ(RefreshComputer(computer), RefreshResult::kNone);

  support::OutputOf({"sfdisk", "--delete", machine_.Image(0), "7"});
  EXPECT_EQ(RefreshComputer(computer), RefreshResult::kNewTrees | RefreshResult::kChanged);
  EXPECT_THAT(Modelled(Disk()), ElementsAre(kPrimary, kFirst, kSecond));
  EXPECT_EQ(Partition(1).Id(), id);
  EXPECT_TRUE(computer.free_letters.Contains('E'));
}

// The disk is blamed for what cannot be found on it only until the failed sector reads: once mended
// and read afresh, it is judged by what that reading met, in the same long-lived session.
TEST_F(TableEdits, AMendedDiskIsNoLongerBlamedOnceReadAgain) {
  // Set before opening, so that the first read of the table fails and the model stays without
  // partitions.
  device_.FailSectors(Transfers::kReads, 0);
  da_computer& computer = machine_.Open();
  const std::optional<ReadFault> fault = FirstReadFault(Disk().GetOrdinal());
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->sector, 0u);
  EXPECT_THAT(Modelled(Disk()), testing::IsEmpty());

  // Read again while still failing, or read elsewhere, the disk keeps its blame.
  Bytes sector(512);
  // Sector 1 reads well, but that says nothing about sector 0, where the fault lies.
  ASSERT_FALSE(Disk().IoOp(Fdisk::IoCode::kRead, 1, sector.data(), 1));
  Disk().RegisterBriskRange(0, 1);
  RefreshComputer(computer);
  ASSERT_TRUE(FirstReadFault(Disk().GetOrdinal()));

  device_.Repair();
  Disk().RegisterBriskRange(0, 1);
  RefreshComputer(computer);
  EXPECT_FALSE(FirstReadFault(Disk().GetOrdinal()));
  EXPECT_THAT(Modelled(Disk()), ElementsAre(kPrimary, kFirst, kSecond, kThird));
}

TEST_F(TableEdits, CopiesALayoutToAnotherDisk) {
  machine_.AddBlankDisk(kDiskSize);
  machine_.AddBlankDisk(32 * kMiB);
  machine_.Open();
  // 32 MiB are 65536 sectors, while the layout reaches 161792, so the copy is refused.
  EXPECT_FALSE(ReplaceHolderTree(machine_.Disk(2), Disk(), true));
  ASSERT_TRUE(ReplaceHolderTree(machine_.Disk(1), Disk(), true) && MarkMbrDirty(machine_.Disk(1)));
  EXPECT_THAT(support::ReadPartitionTable(machine_.Image(1)),
              ElementsAre(kPrimary, Spanning(kExtended.start, kThird), kFirst, kSecond, kThird));
  EXPECT_EQ(machine_.Partition(1, 1).Id() % 2, 0u);
}

}  // namespace
}  // namespace disks
