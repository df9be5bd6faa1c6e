// Whole disks: backed up, checked, and restored onto disks of every size.
#include "sample_machine.h"

namespace support {
namespace {

// Sectors in one cylinder of the 255-head, 63-sector geometry, 16065 in all. The shrink test uses
// it both as the boundary where partitions must end and as the tolerance for the swap partition's
// size.
constexpr uint64_t kCylinder = 255 * 63;
// The first 440 bytes of an MBR are boot code and the next 4 are the disk signature. The partition
// table starts after them, at byte 446, so this range can be compared even where the table was
// rewritten.
constexpr size_t kBootCodeAndSignature = 444;

// Each test makes disk images, backs one up into the archive disk that the base machine keeps,
// then restores onto a fresh image and compares tables, raw ranges or file trees. In the restore
// commands the archive disk is number 1, and attached targets follow from number 2 in the order
// given.
class DiskRestore : public SampleMachine {
 protected:
  // A failed ASSERT leaves this helper alone, not the test that called it, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE. The two writes skip bytes 440 to 511, which keeps the signature and
  // partition table that NewDisk made, and fill the rest of the first MiB with recognisable
  // content.
  void BackUpSample() {
    source_ = NewDisk(kSampleDiskSize, partitions_);
    WriteFileRange(source_, 0, RandomContent(440, 1));
    WriteFileRange(source_, 512, RandomContent(kMiB - 512, 2));
    ASSERT_TRUE(Succeeded(BackUp(source_)));
  }

  // A disk that had another life: stale data must not show through.
  Path NewUsedDisk(uint64_t size) {
    // The third entry is a logical partition inside the extended one: sectors 62048 to 102048 lie
    // within 60000 to 120000. The layout ends at sector 120000, about 58.6 MiB, so a smaller size
    // has no room for it; the smallest used here is 60 MiB.
    return NewDisk(size, {{{63, 50000, 0x06}, VolumeType::kFat16, SeededTree(9, 5)},
                          {{60000, 60000, 0x05}},
                          {{62048, 40000, 0x83}, VolumeType::kExt2}});
  }

  // Serves both to build the source and as the expected content of the targets, so a change here
  // moves both sides together.
  std::vector<PartitionContent> partitions_ = SamplePartitions();
  // Empty until BackUpSample has run; tests that compare with it must call that first.
  Path source_;
};

TEST_F(DiskRestore, KeepsTheLayoutAndTheBootLoaderWhereTheDiskFits) {
  ASSERT_NO_FATAL_FAILURE(BackUpSample());
  EXPECT_TRUE(Succeeded(Check()));
  EXPECT_LT(ArchiveFiles().at("a.svb").size(), 10 * kMiB);

  // The same size and twice the size both leave room for the original layout, so the table must
  // come back with identical entries, on a clean target and over old partitions alike.
  for (const Path& target : {NewBlankDisk(kSampleDiskSize), NewUsedDisk(2 * kSampleDiskSize)}) {
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_EQ(ReadPartitionTable(target), ReadPartitionTable(source_));
    // Covers the boot code, the table and the filled gap behind it, which a restore of the
    // partitions alone would lose.
    EXPECT_TRUE(ReadFileRange(target, 0, kMiB) == ReadFileRange(source_, 0, kMiB));
    EXPECT_TRUE(DiskHolds(target, partitions_));
  }
}

// A sector of the archive that cannot be read once the plan has begun to write the target stops
// the run, which says that the target is left partly written and how to come back from that.
TEST_F(DiskRestore, AnUnreadableArchiveSectorSaysThatTheTargetIsPartlyWritten) {
  ASSERT_NO_FATAL_FAILURE(BackUpSample());
  const Bytes archive = ArchiveFiles().at("a.svb");
  const Bytes disk = ReadFile(archives_);
  // Rounds the middle down to a whole sector of the archive: for 1,000,000 bytes, half is 500,000,
  // which is 976 whole sectors, so the offset is 499,712. The search then finds where that sector
  // lies on the archive disk, and its byte offset divided by 512 is the disk's sector number.
  const auto middle = archive.begin() + static_cast<ptrdiff_t>(archive.size() / 2 / 512 * 512);
  const auto at = std::search(disk.begin(), disk.end(), middle, middle + 512);
  ASSERT_NE(at, disk.end());
  const Path target = NewBlankDisk(kSampleDiskSize);
  // The plan is made before the failing sector is set, so planning can read the whole archive and
  // the error is met only while the script runs.
  const CommandResult plan = PlanRestore(target, {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(plan));
  const Path list =
      NewFile(archives_.string() + " " + std::to_string((at - disk.begin()) / 512) + " 1\n");
  const ScopedEnvironment failing({{"STELVARIN_FAILING_SECTORS", list.string()}});
  const CommandResult run = RunScript(plan.out, {"--disk", target});
  EXPECT_TRUE(FailedWith(run,
                         "Восстановление прервано, когда запись на диски уже началась: "
                         "целевые диски и разделы могут быть записаны не полностью"));
  EXPECT_THAT(run.err, testing::EndsWith("\nОперация не выполнена.\n"));
  EXPECT_FALSE(DiskHolds(target, partitions_));
}

TEST_F(DiskRestore, ShrinksThePartitionsOntoASmallerDisk) {
  ASSERT_NO_FATAL_FAILURE(BackUpSample());
  // One MiB less is already enough to rule out the old layout and force a new one.
  for (const Path& target : {NewBlankDisk(kSampleDiskSize - kMiB), NewUsedDisk(160 * kMiB)}) {
    ASSERT_TRUE(Succeeded(Restore(target)));
    ASSERT_TRUE(DiskHolds(target, partitions_));
    const std::vector<PartitionEntry> restored = DataPartitions(target);
    const std::vector<PartitionEntry> original = DataPartitions(source_);
    for (size_t index = 0; index < restored.size(); ++index) {
      // The end, not the start, must fall on a cylinder boundary: a partition at 2048 with 30082
      // sectors ends at 32130, which is 2 × 16065.
      EXPECT_EQ((restored[index].start + restored[index].size) % kCylinder, 0);
      EXPECT_EQ(restored[index].type, original[index].type);
      EXPECT_EQ(restored[index].active, original[index].active);
    }
    // Rounding the end to a cylinder may move the size by up to one cylinder, hence the tolerance.
    EXPECT_NEAR(restored.back().size, original.back().size, kCylinder) << "swap keeps its size";
    EXPECT_EQ(ReadFileRange(target, 0, kBootCodeAndSignature),
              ReadFileRange(source_, 0, kBootCodeAndSignature));
  }
}

TEST_F(DiskRestore, IsRefusedWhereItWouldLoseData) {
  ASSERT_NO_FATAL_FAILURE(BackUpSample());
  const uint64_t archives_before = FileChecksum(archives_);
  const Path small = NewUsedDisk(60 * kMiB);
  EXPECT_TRUE(FailedWith(Restore(small), "не помещаются"));
  // Here the destination is the archive disk itself, and on the next line the very partition that
  // holds the archive. Both must be refused before anything is written, which the checksum at the
  // end confirms.
  EXPECT_TRUE(FailedWith(Restore(small, {"--from", "1", "--to", "1"}), "на том же диске"));
  EXPECT_TRUE(FailedWith(Restore(small, {"--from", "1:1", "--to", "1:1"}), "в том же разделе"));
  EXPECT_EQ(FileChecksum(archives_), archives_before);
}

TEST_F(DiskRestore, IsRefusedFromABackupOfSinglePartitions) {
  ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='D'/></backup>",
                                  {"--disk-ro", NewUsedDisk(100 * kMiB)})));
  // The 100 MiB target is as large as the source disk, so the refusal cannot come from lack of
  // room.
  for (const uint64_t size : {80 * kMiB, 100 * kMiB}) {
    EXPECT_TRUE(FailedWith(Restore(NewUsedDisk(size)), "по одному"));
  }
}

TEST_F(DiskRestore, AScriptNeverOverwritesTheArchiveThatItReads) {
  ASSERT_TRUE(Succeeded(BackUp(NewUsedDisk(100 * kMiB))));
  // The target carries its own copy of the archive files, so a script that reads from it would be
  // overwriting its own input.
  const Path target =
      NewDisk(100 * kMiB, {{{2048, 100000, 0x06}, VolumeType::kFat16, ArchiveFiles()}});
  std::string script = PlanRestore(target, {"--from", "1", "--to", "2"}).out;
  // Changes the drive letter at the start of the archive path to the target's volume. If the plan
  // did not contain the path, find would return npos and at would throw, so the test cannot pass
  // on an unchanged script.
  script.at(script.find(kArchivePath)) = 'D';

  const uint64_t before = FileChecksum(target);
  EXPECT_TRUE(FailedWith(RunScript(script, {"--disk", target}), "не выполнены"));
  EXPECT_EQ(FileChecksum(target), before);
}

TEST_F(DiskRestore, APlanForAnotherDiskWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(BackUpSample());
  const CommandResult plan =
      PlanRestore(NewUsedDisk(kSampleDiskSize), {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(plan));

  // Made by the same call as the planned disk, so size and partition layout do not tell the two
  // apart.
  const Path other = NewUsedDisk(kSampleDiskSize);
  const auto checksums = [&] { return std::pair(FileChecksum(other), FileChecksum(archives_)); };
  const auto before = checksums();
  // The plan's own sentence says why, alone: not after the engine's number for it.
  for (const CommandResult& run : {RunScript(plan.out, {"--disk", other}), RunScript(plan.out)}) {
    // The first run finds a different disk as number 2 and the second finds none; both must give
    // the same sentence.
    EXPECT_TRUE(FailedWith(run,
                           "Диск 2, названный в плане операций, не найден или изменился с "
                           "тех пор, как план был составлен."));
    EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("Код ошибки")));
    EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("Невозможно подготовить операции")));
  }
  EXPECT_EQ(checksums(), before);
}

TEST_F(DiskRestore, GoesOntoTheChosenOneOfTwoBlankDisks) {
  ASSERT_NO_FATAL_FAILURE(BackUpSample());
  const Path first = NewBlankDisk(kSampleDiskSize);
  const Path second = NewBlankDisk(kSampleDiskSize);
  const uint64_t blank = FileChecksum(first);
  // With the archive disk as 1, the blank disks are 2 and 3, so the plan names the second. The
  // script is run with the disks in the same order, which keeps those numbers valid.
  const CommandResult plan = Launch({"--disk", first, "--disk", second, "plan-restore",
                                     kArchivePath, "--from", "1", "--to", "3"});
  ASSERT_TRUE(Succeeded(RunScript(plan.out, {"--disk", first, "--disk", second})));
  EXPECT_EQ(FileChecksum(first), blank);
  EXPECT_EQ(ReadPartitionTable(second), ReadPartitionTable(source_));
}

TEST_F(DiskRestore, DisksWithoutAnMbrComeBackByteForByte) {
  constexpr uint64_t kSize = 24 * kMiB;
  const Path gpt = NewBlankDisk(kSize);
  // Leaves the first and last MiB free, because sgdisk puts the GPT at the start of the disk and
  // its backup copy at the end.
  WriteFileRange(gpt, kMiB, CompressibleContent(kSize - 2 * kMiB, 3));
  ASSERT_TRUE(CommandSucceeds({"sgdisk", "--new=1:0:+8M", "--new=2:0:0", gpt}));
  const Path bare = scratch_ / "bare";
  MakeVolume(bare, VolumeType::kFat16, kSize, SeededTree(4, 10));

  for (const Path& source : {gpt, bare}) {
    ASSERT_TRUE(Succeeded(BackUp(source)));
    const Path target = NewBlankDisk(kSize);
    // Fills the target with other data so that any sector the restore skipped, even one that is
    // zero in the source, shows up in the full comparison.
    WriteFileRange(target, kMiB, RandomContent(kSize - kMiB, 5));
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(ReadFile(target) == ReadFile(source)) << source;
    EXPECT_TRUE(FailedWith(Restore(NewBlankDisk(kSize - kMiB)), "только целиком"));
  }
}

TEST_F(DiskRestore, ModernExtVolumesGoSectorBySectorAndKeepTheirSize) {
  const std::vector<PartitionContent> partitions = {
      {{2048, 40960, 0x83}, VolumeType::kExt4, SeededTree(5, 10)},
      {{43008, 40960, 0x83}, VolumeType::kExt3, SeededTree(6, 10), {"-I", "256"}},
      {{83968, 200000, 0x06}, VolumeType::kFat16, SeededTree(7, 10)}};
  const CommandResult backup = BackUp(NewDisk(140 * kMiB, partitions), "<quiet message='all'/>");
  ASSERT_TRUE(Succeeded(backup));
  EXPECT_THAT(backup.err, testing::HasSubstr("посекторно"));

  // The two ext volumes end at sector 83968. On 90 MiB, 184320 sectors, that leaves about 100000
  // for the FAT16 volume of 200000, so it alone has to shrink.
  for (const uint64_t size : {140 * kMiB, 90 * kMiB}) {
    const Path target = NewBlankDisk(size);
    ASSERT_TRUE(Succeeded(Restore(target)));
    EXPECT_TRUE(DiskHolds(target, partitions));
  }
}

// Such a volume takes exactly the sectors that it was imaged from, and a disk too small for them is
// refused with that reason.
TEST_F(DiskRestore, ASectorCopyThatDoesNotFitIsRefusedSayingWhy) {
  const Path source = NewDisk(
      24 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt3, SeededTree(6, 10), {"-I", "256"}}});
  ASSERT_TRUE(Succeeded(BackUp(source, "<quiet message='all'/>")));
  // The partition's 40960 sectors are 20 MiB, more than the whole 16 MiB target.
  EXPECT_TRUE(FailedWith(Restore(NewBlankDisk(16 * kMiB)),
                         "Данные не помещаются на целевой диск размером 16 Мб: раздел 1 — 20 Мб, "
                         "он сохранён посекторно и его размер не меняется."));
}

// Beside a sector copy that fits, a FAT32 volume that holds little: each is named with what it
// needs, and the FAT32 one with its data, which are not what keeps it so large.
TEST_F(DiskRestore, ADiskTooSmallNamesWhatEachPartitionNeedsAndWhy) {
  const Path source = NewDisk(
      80 * kMiB, {{{2048, 40960, 0x83}, VolumeType::kExt3, SeededTree(6, 10), {"-I", "256"}},
                  {{43008, 81920, 0x0C}, VolumeType::kFat32, {{"a.bin", RandomContent(9, 1)}}}});
  ASSERT_TRUE(Succeeded(BackUp(source, "<quiet message='all'/>")));
  const CommandResult plan = PlanRestore(NewBlankDisk(50 * kMiB), {"--from", "1", "--to", "2"});
  EXPECT_TRUE(FailedWith(plan, "Данные не помещаются на целевой диск размером 50 Мб: раздел 1 — "));
  EXPECT_THAT(plan.err, testing::HasSubstr(", он сохранён посекторно и его размер не меняется; "
                                           "раздел 2 — не меньше "));
  // A FAT volume counts as FAT32 only from 65525 clusters up, so a volume with 9 bytes of data
  // still has a large minimum size.
  EXPECT_THAT(plan.err, testing::HasSubstr(", но FAT32 меньше не бывает "));
  EXPECT_THAT(plan.err, testing::HasSubstr("; всего диску нужно не меньше 62,75 Мб.\n"));
  EXPECT_THAT(plan.err, testing::Not(testing::HasSubstr("например, ext4")));
}

// A FAT32 volume that holds little beside a sector copy: each partition is named with what it
// needs, also where the target cannot take even one of them, and the disk with what it needs in
// all. The FAT32 one is no sector copy however small the target, and its line says that alone it
// may go smaller, as FAT16, as --size then makes it.
TEST_F(DiskRestore, ARefusalNamesEveryPartitionWithWhatItNeeds) {
  const Path source = NewDisk(
      180 * kMiB, {{{2048, 204800, 0x0C}, VolumeType::kFat32, {{"a.bin", RandomContent(9, 1)}}},
                   {{206848, 143360, 0x83}, VolumeType::kExt3, SeededTree(6, 10), {"-I", "256"}}});
  ASSERT_TRUE(Succeeded(BackUp(source, "<quiet message='all'/>")));
  constexpr std::string_view kFat32Alone =
      "FAT32 меньше не бывает (один этот раздел, с --size, можно восстановить и меньше, как "
      "FAT16); ";
  constexpr std::string_view kSectorCopy =
      "раздел 2 — 70 Мб, он сохранён посекторно и его размер не меняется; ";
  // The sizes cover three situations: 20 MiB holds neither partition, 50 MiB holds the FAT32 one
  // but not the 70 MiB copy, and 90 MiB holds either alone but not both. The totals add up from
  // the parts: 39.22 + 70 is 109.22, and the stated 109.8 leaves about 0.6 for the rest of the
  // layout.
  const struct {
    uint64_t mib;
    std::vector<std::string> says;
  } cases[] = {
      {20,
       {"размером 20 Мб: раздел 1 — больше 20 Мб: FAT32 не помещается и на весь этот диск (один "
        "этот раздел, с --size, можно восстановить и меньше, как FAT16); ",
        std::string(kSectorCopy), "всего диску нужно больше 90,6 Мб.\n"}},
      {50,
       {"размером 50 Мб: раздел 1 — не меньше 39,22 Мб: его данные занимают 1,555 Мб, но ",
        std::string(kFat32Alone) + std::string(kSectorCopy),
        "всего диску нужно не меньше 109,8 Мб.\n"}},
      {90, {"размером 90 Мб: раздел 1 — не меньше 39,22 Мб", std::string(kSectorCopy)}},
  };
  for (const auto& [mib, says] : cases) {
    SCOPED_TRACE(mib);
    const CommandResult plan = PlanRestore(NewBlankDisk(mib * kMiB), {"--from", "1", "--to", "2"});
    EXPECT_TRUE(FailedWith(plan, "Данные не помещаются на целевой диск "));
    for (const std::string& part : says) EXPECT_THAT(plan.err, testing::HasSubstr(part));
    // 100 MiB is the FAT32 partition's archived size; seeing it here would mean that the volume
    // was treated as a fixed-size sector copy.
    EXPECT_THAT(plan.err, testing::Not(testing::HasSubstr("раздел 1 — 100 Мб")));
    EXPECT_THAT(plan.err, testing::Not(testing::HasSubstr("сделать нельзя")));
  }
  // Just above the 109.8 MiB that the refusal asks for, so the stated need is shown to be enough.
  EXPECT_TRUE(Succeeded(Restore(NewBlankDisk(120 * kMiB))));
  const Path small = NewBlankDisk(20 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(small, {"--from", "1:1", "--to", "2", "--size", "100"})));
  // Both are FAT16 partition types, 0x0E being the LBA one.
  EXPECT_THAT(DataPartitions(small).at(0).type, testing::AnyOf(0x06, 0x0E)) << "FAT16";
}

// The archived disk's active flags come back as they were, wherever the partitions lie. A table
// is never written without an active entry, though: where the archived disk had none and the
// table is written anew, its first FAT partition becomes the active one.
TEST_F(DiskRestore, KeepsTheActiveFlagsOfTheArchivedDisk) {
  struct Case {
    std::string name;
    std::vector<bool> active;
    // Expected flags where the table is written anew; they differ from the archived ones only in
    // the case with no active entry.
    std::vector<bool> on_a_smaller_disk;
  };
  const Case cases[] = {{"none", {false, false}, {true, false}},
                        {"first", {true, false}, {true, false}},
                        {"second", {false, true}, {false, true}}};
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    std::vector<PartitionContent> partitions = {
        {{2048, 40960, 0x06, item.active[0]}, VolumeType::kFat16, SeededTree(11, 6)},
        {{43008, 40960, 0x06, item.active[1]}, VolumeType::kFat16, SeededTree(12, 6)}};
    const Path source = NewDisk(48 * kMiB, partitions);
    ASSERT_TRUE(Succeeded(BackUp(source)));

    // The partitions end at sector 83968, which is 41 MiB: 48 MiB keeps the old layout, while 32
    // MiB forces a new table.
    for (const uint64_t size : {48 * kMiB, 32 * kMiB}) {
      SCOPED_TRACE(size / kMiB);
      const Path target = NewBlankDisk(size);
      ASSERT_TRUE(Succeeded(Restore(target)));
      EXPECT_TRUE(SfdiskIsClean(target));
      EXPECT_TRUE(DiskHolds(target, partitions));
      const std::vector<PartitionEntry> restored = ReadPartitionTable(target);
      ASSERT_EQ(restored.size(), 2u);
      const std::vector<bool>& expected = size == 48 * kMiB ? item.active : item.on_a_smaller_disk;
      EXPECT_EQ(restored[0].active, expected[0]);
      EXPECT_EQ(restored[1].active, expected[1]);
    }
  }
}

}  // namespace
}  // namespace support
