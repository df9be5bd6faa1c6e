// Single partitions: from every point in time, over others and into free space.
#include "sample_machine.h"

namespace support {
namespace {

constexpr uint64_t kCylinder = 255 * 63;

struct Volume {
  VolumeType type;
  uint8_t partition_type;
  std::string letter;  // Linux partitions get theirs last.
};

class PartitionRestore : public SampleMachine, public testing::WithParamInterface<Volume> {
 protected:
  static constexpr uint64_t kSectors = 160 * kMiB / 512;

  PartitionContent content_{{2048, kSectors, GetParam().partition_type},
                            GetParam().type,
                            FlatTree(SeededTree(1, 10, kMiB))};
  const PartitionContent neighbour_{
      {2048 + kSectors, 20480, 0x01}, VolumeType::kFat12, SeededTree(2, 4)};
  const Path source_ = NewDisk(180 * kMiB, {content_, neighbour_});
};

TEST_P(PartitionRestore, BringsBackEachPointOverThePartitionItself) {
  std::vector<PartitionContent> points;
  size_t archive_size = 0;
  for (const char* kind : {"full", "incremental", "differential", "incremental"}) {
    const std::string name = "added" + std::to_string(points.size());
    AddFilesToPartition(source_, content_, {{name, RandomContent(100 * kKiB, points.size())}});
    const std::string options =
        std::string_view(kind) == "full" ? "" : std::string("<options ") + kind + "='true'/>";
    ASSERT_TRUE(Succeeded(BackUp(source_, options)));
    size_t size = 0;
    for (const auto& [file, bytes] : ArchiveFiles()) size += bytes.size();
    EXPECT_LT(size - archive_size, points.empty() ? 10 * kMiB : 500 * kKiB) << kind;
    archive_size = size;
    points.push_back(content_);
  }
  EXPECT_TRUE(Succeeded(Check()));

  const std::vector<PartitionEntry> table = ReadPartitionTable(source_);
  for (size_t point = 0; point < points.size(); ++point) {
    Command options = {"--from", "1:1", "--to", "2:1"};
    const bool is_newest = point + 1 == points.size();
    if (!is_newest) options.insert(options.end(), {"--point", std::to_string(point + 1)});
    ASSERT_TRUE(Succeeded(Restore(source_, options)));
    EXPECT_TRUE(DiskHolds(source_, {points[point], neighbour_})) << "point " << point + 1;
    EXPECT_EQ(DataPartitions(source_)[0].start, table[0].start);
    EXPECT_EQ(DataPartitions(source_)[0].size, table[0].size);
  }
}

TEST_P(PartitionRestore, GrowsAndShrinksOnCylinders) {
  const std::string source = "<source letter='" + GetParam().letter + "'/>";
  ASSERT_TRUE(Succeeded(
      RunScript("<backup>" + ArchiveElement() + source + "</backup>", {"--disk-ro", source_})));
  // The free space before this partition is too small to be chosen.
  const PartitionContent resident{{4096, 20480, 0x01}, VolumeType::kFat12, SeededTree(3, 4)};
  const Path target = NewDisk(500 * kMiB, {resident});
  const auto restore_at = [&](uint64_t size) {
    return Restore(target, {"--from", "1:1", "--to", "2", "--size", std::to_string(size)});
  };
  EXPECT_TRUE(
      FailedWith(restore_at(100 * kCylinder),
                 "Раздел 1:1 архива не помещается на диск 2 в 1606500 секторов (784,4 Мб), "
                 "размер --size, округлённый до целых цилиндров: наибольшее свободное место "
                 "на нём — "));
  ASSERT_TRUE(Succeeded(restore_at(10 * kCylinder - 1000)));
  ASSERT_TRUE(Succeeded(Restore(target, {"--from", "1:1", "--to", "2"})));

  ASSERT_TRUE(DiskHolds(target, {resident, content_, content_}));
  const std::vector<PartitionEntry> entries = DataPartitions(target);
  EXPECT_EQ(entries[1].start, 2 * kCylinder);
  EXPECT_EQ(entries[1].size, 10 * kCylinder);
  EXPECT_EQ(entries[2].start, 12 * kCylinder);
  EXPECT_EQ(entries[2].size, 51 * kCylinder);
}

// Over a partition that --to names, a size larger than the whole cylinders that it holds is refused
// with that room named; the room itself is taken, and the partitions around it stay as they were.
TEST_P(PartitionRestore, ASizeBeyondTheWholeCylindersOfThePartitionNamesThem) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const PartitionContent before{{2048, 20480, 0x01}, VolumeType::kFat12, SeededTree(3, 4)};
  const uint64_t start = 2048 + 20480;
  const uint64_t slot = 10 * kCylinder - start;
  const PartitionContent behind{
      {10 * kCylinder, 20480, 0x01}, VolumeType::kFat12, SeededTree(4, 4)};
  const Path target = NewDisk(180 * kMiB, {before, {{start, slot, 0x83}}, behind});
  const auto restore_at = [&](uint64_t size) {
    return Restore(target, {"--from", "1:1", "--to", "2:2", "--size", std::to_string(size)});
  };
  EXPECT_TRUE(FailedWith(restore_at(10 * kCylinder),
                         "Размер --size, 160650 секторов (78,44 Мб) после округления до целых "
                         "цилиндров, не помещается в раздел 2 диска 2: там помещается не более "
                         "128520 секторов (62,75 Мб) целых цилиндров."));
  ASSERT_TRUE(Succeeded(restore_at(8 * kCylinder)));
  const PartitionEntry restored = DataPartitions(target)[1];
  EXPECT_GE(restored.start, start);
  EXPECT_LE(restored.start + restored.size, 10 * kCylinder);
  EXPECT_TRUE(PartitionHolds(target, restored, GetParam().type, content_.tree));
  EXPECT_TRUE(PartitionHolds(target, before.entry, VolumeType::kFat12, before.tree));
  EXPECT_TRUE(PartitionHolds(target, behind.entry, VolumeType::kFat12, behind.tree));
}

std::string ExtFeatures(const Path& volume) {
  const std::string header = OutputOf({"dumpe2fs", "-h", volume});
  const size_t start = header.find("Filesystem features:");
  return start == std::string::npos ? header
                                    : header.substr(start, header.find('\n', start) - start);
}

// Onto a partition of its own size nothing is resized: the volume comes back as the whole disk's
// restore brings it, every feature kept.
TEST_P(PartitionRestore, ComesBackOntoItsOwnSizeAsTheWholeDiskDoes) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const Path over_partition = NewDisk(180 * kMiB, {{content_.entry}, neighbour_});
  ASSERT_TRUE(Succeeded(Restore(over_partition, {"--from", "1:1", "--to", "2:1"})));
  const Path whole_disk = NewBlankDisk(180 * kMiB);
  ASSERT_TRUE(Succeeded(Restore(whole_disk)));

  const PartitionEntry entry = DataPartitions(whole_disk)[0];
  ASSERT_EQ(DataPartitions(over_partition)[0].start, entry.start);
  ASSERT_EQ(DataPartitions(over_partition)[0].size, entry.size);
  const Path original = scratch_ / "original";
  const Path restored = scratch_ / "restored";
  const Path as_whole_disk = scratch_ / "as-whole-disk";
  ExtractPartition(source_, entry, original);
  ExtractPartition(over_partition, entry, restored);
  ExtractPartition(whole_disk, entry, as_whole_disk);
  EXPECT_TRUE(ReadFile(restored) == ReadFile(as_whole_disk));
  EXPECT_TRUE(PartitionHolds(over_partition, entry, GetParam().type, content_.tree));
  if (GetParam().type == VolumeType::kExt3) {
    EXPECT_EQ(ExtFeatures(restored), ExtFeatures(original));
    EXPECT_NE(ExtFeatures(restored).find("resize_inode"), std::string::npos);
    EXPECT_NE(ExtFeatures(restored).find("large_file"), std::string::npos);
  }
}

// A backup of a partition alone saves its disk's boot area, the sectors before its first partition,
// and no other sector of the disk: not the tables of its logical partitions. The boot repair of the
// restore reads the loader's stages there as far as the track ends, which a first partition at
// sector 32 leaves short. Neither the check nor the restore asks about a sector that the archive
// rightly lacks, or says a word about one.
// A plan run without the disk that it was made for changes nothing, and says which disk is missing
// instead of calling the plan inconsistent or finding nothing to restore: into free space, over a
// partition, and a whole disk.
TEST_F(SampleMachine, APlanWithoutItsDiskNamesTheDiskThatIsMissing) {
  const PartitionContent fat{{2048, 40960, 0x06}, VolumeType::kFat16, SeededTree(4, 3)};
  const Path source = NewDisk(32 * kMiB, {fat});
  ASSERT_TRUE(Succeeded(BackUp(source)));
  const Path blank = NewBlankDisk(40 * kMiB);
  const Path partitioned = NewDisk(40 * kMiB, {{{2048, 61440, 0x06}, VolumeType::kFat16, {}}});
  for (const auto& [target, options] :
       std::vector<std::pair<Path, Command>>{{blank, {"--from", "1:1", "--to", "2"}},
                                             {partitioned, {"--from", "1:1", "--to", "2:1"}},
                                             {blank, {"--from", "1", "--to", "2"}}}) {
    const CommandResult plan = PlanRestore(target, options);
    ASSERT_TRUE(Succeeded(plan)) << options[1];
    const uint64_t archives = FileChecksum(archives_);
    const CommandResult run = RunScript(plan.out);
    EXPECT_TRUE(FailedWith(run, "Диск 2, названный в плане операций, не найден или изменился"))
        << options[1];
    EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("Внутренняя ошибка"))) << options[1];
    EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("Нет объектов"))) << options[1];
    // In Russian, as one sentence after another.
    EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("extended"))) << run.err;
    EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("  "))) << run.err;
    EXPECT_EQ(FileChecksum(archives_), archives);
  }
}

// A plan edited by hand so that a command names a disk that none of its lines describes is refused
// whole, naming that disk, and leaves the attached disk as it was: into free space and a whole
// disk.
TEST_F(SampleMachine, APlanCommandOnADiskThePlanDoesNotDescribeIsRefused) {
  const PartitionContent fat{{2048, 40960, 0x06}, VolumeType::kFat16, SeededTree(4, 3)};
  ASSERT_TRUE(Succeeded(BackUp(NewDisk(32 * kMiB, {fat}))));
  const Path blank = NewBlankDisk(40 * kMiB);
  for (const auto& [options, line] : std::vector<std::pair<Command, std::string>>{
           {{"--from", "1:1", "--to", "2"}, "\r\ndisk 2\r\n"},
           {{"--from", "1", "--to", "2"}, "\r\ncur_disk 2\r\n"},
           {{"--from", "1", "--to", "2"}, "\r\ncopy_disk 4\r\n"}}) {
    CommandResult plan = PlanRestore(blank, options);
    ASSERT_TRUE(Succeeded(plan)) << options[1];
    const size_t at = plan.out.find(line);
    ASSERT_NE(at, std::string::npos) << plan.out;
    plan.out.replace(at + line.size() - 3, 1, "5");
    const uint64_t before = FileChecksum(blank);
    const CommandResult run = RunScript(plan.out, {"--disk", blank});
    EXPECT_TRUE(FailedWith(run, "Диск 5, названный в плане операций, не найден")) << line;
    EXPECT_EQ(FileChecksum(blank), before) << line;
  }
}

// Two empty disks have one first sector, as a clone and its original have. A plan for the second
// is carried out on it, wherever it is attached where their sizes differ; where they are alike in
// size too and the disks before them are not those of the plan, it is refused and changes neither.
TEST_F(SampleMachine, APlanForOneOfTwoDisksWithOneFirstSectorGoesToThatOneOrToNone) {
  const PartitionContent fat{{2048, 40960, 0x06}, VolumeType::kFat16, SeededTree(4, 3)};
  ASSERT_TRUE(Succeeded(BackUp(NewDisk(32 * kMiB, {fat}))));
  for (const uint64_t other_size : {40 * kMiB, 48 * kMiB}) {
    const Path other = NewBlankDisk(other_size);
    const Path target = NewBlankDisk(48 * kMiB);
    const uint64_t blank = FileChecksum(target);
    const uint64_t untouched = FileChecksum(other);
    const bool alike = other_size == 48 * kMiB;
    // Alike disks are planned for behind one that is then left out; the others change places.
    Command planned =
        alike ? Command{"--disk", NewBlankDisk(24 * kMiB), "--disk", other, "--disk", target}
              : Command{"--disk", other, "--disk", target};
    for (const char* word : {"plan-restore", kArchivePath.c_str(), "--from", "1:1", "--to"}) {
      planned.push_back(word);
    }
    planned.push_back(alike ? "4" : "3");
    const CommandResult plan = Launch(planned);
    ASSERT_TRUE(Succeeded(plan)) << plan.err;
    const CommandResult run =
        RunScript(plan.out, {"--disk", alike ? other : target, "--disk", alike ? target : other});
    if (!alike) {
      EXPECT_TRUE(Succeeded(run));
      EXPECT_TRUE(DiskHolds(target, {fat}));
    } else {
      EXPECT_TRUE(FailedWith(run, "нельзя отличить от другого подключённого диска"));
      EXPECT_EQ(FileChecksum(target), blank);
    }
    EXPECT_EQ(FileChecksum(other), untouched) << other_size;
  }
}

TEST_F(SampleMachine, APartitionFromAnArchiveOfItAloneComesBackWithoutAWordAboutSectors) {
  // Stage 1 of a loader whose next stage fills the sectors behind it.
  Bytes loader(440);
  loader[0x40] = 0xFF;
  constexpr std::string_view kMark = "GRUB Geom";
  std::ranges::copy(kMark, loader.begin() + 0x17E);
  for (const uint64_t first : {2048u, 32u}) {
    SCOPED_TRACE(first);
    const PartitionContent logical{{36864, 32768, 0x06}, VolumeType::kFat16, SeededTree(2, 4)};
    const Path source = NewDisk(
        48 * kMiB,
        {{{first, 32768 - first, 0x06}, VolumeType::kFat16}, {{34816, 63488, 0x05}}, logical});
    WriteFileRange(source, 0, loader);
    WriteFileRange(source, 512, RandomContent((std::min<uint64_t>(first, 63) - 1) * 512, first));
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB);
    ASSERT_TRUE(Succeeded(RunScript("<backup>" + ArchiveElement() + "<source letter='E'/></backup>",
                                    {"--disk-ro", source})));
    const CommandResult check = Check();
    EXPECT_TRUE(Succeeded(check));
    const Path target = NewBlankDisk(48 * kMiB);
    const CommandResult restore = Restore(target, {"--from", "1:1", "--to", "2"});
    EXPECT_TRUE(Succeeded(restore));
    EXPECT_TRUE(DiskHolds(target, {logical}));
    for (const CommandResult* run : {&check, &restore}) {
      EXPECT_EQ(run->err.find("сектор"), std::string::npos) << run->err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, PartitionRestore,
                         testing::Values(Volume{VolumeType::kFat32, 0x0C, "D"},
                                         Volume{VolumeType::kNtfs, 0x07, "D"},
                                         Volume{VolumeType::kExt3, 0x83, "E"}),
                         [](const auto& info) { return testing::PrintToString(info.param.type); });

}  // namespace
}  // namespace support
