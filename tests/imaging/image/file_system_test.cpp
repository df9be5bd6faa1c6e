#include <cstdlib>

#include "platform/compute.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/seeded_random.h"
#include "support/volumes.h"
#include "test_archive.h"

namespace resizer {
namespace {

using enum VolumeType;

constexpr uint64_t kVolumeSize = 40 * kMiB;

class FileSystemImage : public testing::TestWithParam<VolumeType>, protected TestArchive {
 protected:
  FileSystemImage() { MakeVolume(source, GetParam(), kVolumeSize, tree); }

  ErrorRef BackupSource(const FsDescription& description = {}) {
    FileDisk disk(source);
    const PartitionParameters partition = PartitionOn(disk);
    EXPECT_TRUE(Succeeded(partition.read_error));
    sectors_read = 0;
    disk.fails = [this](auto, auto, uint64_t count) { return sectors_read += count, false; };
    return Backup(partition, description);
  }

  struct Placed {
    PartitionParameters stored;
    PartitionParameters place;
    ErrorRef error;
  };
  // The image's partition placed onto the target, made `size` bytes of 0xA5 first, with the
  // stored volume's type: the partition as stored, where it went, and the failure.
  Placed PlaceOntoTarget(uint64_t size) {
    WriteFile(target, Bytes(size, 0xA5));
    FileDisk disk(target);
    const auto reader = OpenReader();
    Placed placed;
    ThrowIfError(reader->AnalysePartition(1, placed.stored));
    placed.place = PartitionOn(disk);
    placed.error = reader->PlacePartition(1, placed.place, {.FS = placed.stored.type});
    return placed;
  }

  void ExpectHolds(const Path& image, const FileTree& expected) {
    EXPECT_TRUE(VolumeIsClean(image, GetParam()));
    EXPECT_TRUE(SameTree(ExtractTree(image, GetParam()), expected));
  }

  const ScratchDir folder;
  const Path source = folder / "source";
  const Path target = folder / "target";
  FileTree tree = {{"big", RandomContent(6 * kMiB, 1)}, {"small", CompressibleContent(3000, 2)}};
  uint64_t sectors_read = 0;
};

TEST_P(FileSystemImage, StoresTheUsedBlocksAndThenWhatHasChanged) {
  parameters.compression_level = 0;
  ASSERT_TRUE(Succeeded(BackupSource()));
  const uint64_t full_size = Size();
  EXPECT_LT(full_size, kVolumeSize / 3);

  const FileTree added = {{"added", RandomContent(300 * kKiB, 3)}};
  AddFiles(source, GetParam(), added);
  ASSERT_TRUE(Succeeded(BackupSource()));
  EXPECT_LT(Size() - full_size, 2 * kMiB);
  // ext keeps no digests of its files, so an incremental reads every used block again.
  if (GetParam() != kExt2 && GetParam() != kExt3) {
    EXPECT_LT(sectors_read * kDefaultSectorSize, full_size - 4 * kMiB) << "read the big file again";
  }
  EXPECT_TRUE(Succeeded(Check()));

  WriteFile(target, Restore(1));
  ExpectHolds(target, tree);
  tree.insert(added.begin(), added.end());
  WriteFile(target, Restore(3));
  ExpectHolds(target, tree);
  // Without the spare tables and superblocks, which only a restore brings back.
  WriteFile(target, Decode("item", 3));
  EXPECT_TRUE(SameTree(ExtractTree(target, GetParam()), tree));
}

TEST_P(FileSystemImage, RestoresOntoALargerPartition) {
  ASSERT_TRUE(Succeeded(BackupSource()));
  const Placed placed = PlaceOntoTarget(64 * kMiB);
  ThrowIfError(placed.error);
  EXPECT_GT(placed.place.fs_sectors, placed.stored.fs_sectors);
  ExpectHolds(target, tree);
}

// Set in the copies of this program that the test below starts.
constexpr char kResizedSource[] = "SAME_RESIZE_SOURCE";
constexpr char kResizedOutput[] = "SAME_RESIZE_OUTPUT";
constexpr char kResizedCores[] = "SAME_RESIZE_CORES";

class ResizedImage : public FileSystemImage {};

// A resize reads its source in small requests, ahead of which the stored chunks are inflated on
// the pool: many more of them than the pool keeps in flight, onto a smaller and a larger partition,
// by whatever cores this process has, give the same sectors.
TEST_P(ResizedImage, IsTheSameOnOneCoreAsOnEight) {
  FileTree many;
  for (int file = 0; file < 24; ++file) {
    many["file" + std::to_string(file)] =
        file % 3 == 0 ? RandomContent(700 * kKiB, file) : CompressibleContent(900 * kKiB, file);
  }
  const char* const output = std::getenv(kResizedOutput);
  if (output != nullptr) {
    ASSERT_EQ(std::to_string(platform::ComputeThreadCount()), std::getenv(kResizedCores));
    const platform::memory::ManualClock clock(1'000'000'000'000, {});
    const platform::memory::SeededRandom random(11);
    {
      FileDisk disk(std::getenv(kResizedSource));
      ASSERT_TRUE(Succeeded(Backup(PartitionOn(disk))));
    }
    Bytes results;
    for (const uint64_t size : {34 * kMiB, 56 * kMiB}) {
      const Placed placed = PlaceOntoTarget(size);
      ThrowIfError(placed.error);
      EXPECT_NE(placed.place.fs_sectors, placed.stored.fs_sectors);
      ExpectHolds(target, many);
      const Bytes sectors = ReadFile(target);
      results.insert(results.end(), sectors.begin(), sectors.end());
    }
    WriteFile(output, results);
    return;
  }

  // Made once: the formatting tools give each volume a serial number of their own.
  const Path volume = folder / "many";
  MakeVolume(volume, GetParam(), kVolumeSize, many);
  std::vector<Bytes> results;
  for (const auto& [cores, count] : {std::pair("0", "1"), std::pair("0-7", "8")}) {
    const Path result = folder / count;
    EXPECT_TRUE(CurrentTestSucceeds(cores, {std::string(kResizedSource) + "=" + volume.string(),
                                            std::string(kResizedOutput) + "=" + result.string(),
                                            std::string(kResizedCores) + "=" + count}));
    results.push_back(ReadFile(result));
  }
  EXPECT_EQ(results[0].size(), 90 * kMiB);
  EXPECT_TRUE(results[0] == results[1]);
}

// A chunk of the big file damaged: the chunks that the resize reads ahead leave the damage to it,
// and it fails as a read in order does, once what lies before the damage has been copied.
TEST_P(ResizedImage, MeetsADamagedChunkInItsTurn) {
  ASSERT_TRUE(Succeeded(BackupSource()));
  Bytes& archive = medium.files.begin()->second;
  archive[archive.size() * 3 / 4] ^= 0x10;
  // The resizer's read of its source fails.
  const ErrorRef error = PlaceOntoTarget(34 * kMiB).error;
  EXPECT_TRUE(FailedWith(error, ErrorCode::kRead));
  EXPECT_TRUE(FailedWith(error.Cause(), ErrorCode::kImageCorrupted));
  // On ext3 the scan before the copy meets the damage in the file's tables of pointers.
  if (GetParam() == kExt3) return;
  const Bytes written = ReadFile(target);
  const auto start = std::span(tree.at("big")).first(8 * kKiB);
  EXPECT_FALSE(std::ranges::search(written, start).empty());
}

TEST_P(FileSystemImage, SectorBySectorKeepsWhatLiesBehindTheFileSystem) {
  Bytes sectors = ReadFile(source);
  sectors.resize(sectors.size() + kMiB, 0x5A);
  WriteFile(source, sectors);
  ASSERT_TRUE(Succeeded(BackupSource({.sector_by_sector = true})));
  EXPECT_TRUE(Restore(1) == sectors);
}

// A chunk of the big file damaged: the restore fails part way, and the target must not keep a
// boot sector or superblock in front of what it did not finish.
TEST_P(FileSystemImage, ARestoreThatFailsLeavesNoVolumeThatLooksWhole) {
  ASSERT_TRUE(Succeeded(BackupSource()));
  Bytes& archive = medium.files.begin()->second;
  archive[archive.size() * 3 / 4] ^= 0x10;
  for (const uint8_t old_byte : {0x00, 0xA5}) {
    WriteFile(target, Bytes(kVolumeSize, old_byte));
    FileDisk disk(target);
    PartitionParameters place = PartitionOn(disk);
    EXPECT_TRUE(FailedWith(OpenReader()->PlacePartition(1, place, {}), ErrorCode::kImageCorrupted));
    const CommandResult probe = RunCommand({"blkid", "-p", target});
    EXPECT_EQ(probe.status, 2) << probe.out;
  }
}

// Values of the item table that the stored boot sector or superblock gainsays, changed in place:
// the restore would write fewer sectors than the volume has, or complete it as another file
// system. The check must fail them, and the restore before it writes.
TEST_P(FileSystemImage, AnItemThatTheStoredVolumeGainsaysFailsTheCheckAndTheRestore) {
  FileDisk disk(source);
  const PartitionParameters partition = PartitionOn(disk);
  ASSERT_TRUE(Succeeded(BackupSource()));
  const Bytes sound = medium.files.begin()->second;

  // Record ids, by file system: the flag of the type, and of one whose records are the same.
  const std::map<FsType, std::pair<uint8_t, uint8_t>> kOtherTypes = {{FsType::kFat16, {14, 15}},
                                                                     {FsType::kFat32, {15, 14}},
                                                                     {FsType::kExt2, {11, 12}},
                                                                     {FsType::kExt3, {12, 11}}};
  struct Change {
    const char* what;
    Bytes from;  // the last such bytes, which are the partition item's
    Bytes to;
  };
  // id, length, the value without its trailing zeros
  const auto count_record = [](uint32_t value) {
    Bytes record = {19, 0, 0};
    for (; value != 0; value >>= 8) record.push_back(static_cast<uint8_t>(value));
    record[2] = static_cast<uint8_t>(record.size() - 3);
    return record;
  };
  // More than a cluster, which NTFS may leave unused at the end.
  std::vector<Change> changes = {{"fewer sectors", count_record(partition.fs_sectors),
                                  count_record(partition.fs_sectors - 256)}};
  ASSERT_EQ(changes[0].from.size(), changes[0].to.size());
  if (kOtherTypes.contains(partition.type)) {
    const auto [type, other] = kOtherTypes.at(partition.type);
    changes.push_back({"another type", {type, 0, 0}, {other, 0, 0}});
  }

  for (const auto& [what, from, to] : changes) {
    SCOPED_TRACE(what);
    Bytes& bytes = medium.files.begin()->second;
    bytes = sound;
    const auto found =
        std::ranges::search(bytes.rbegin(), bytes.rend(), from.rbegin(), from.rend());
    ASSERT_FALSE(found.empty());
    std::ranges::copy(to, found.end().base());
    EXPECT_TRUE(FailedWith(Check(), ErrorCode::kImageCorrupted));

    const Bytes old_bytes(kVolumeSize, 0xA5);
    WriteFile(target, old_bytes);
    FileDisk target_disk(target);
    PartitionParameters place = PartitionOn(target_disk);
    EXPECT_TRUE(FailedWith(OpenReader()->PlacePartition(1, place, {}), ErrorCode::kImageCorrupted));
    EXPECT_TRUE(ReadFile(target) == old_bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, FileSystemImage,
                         testing::Values(kFat12, kFat16, kFat32, kNtfs, kExt2, kExt3),
                         testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(Types, ResizedImage, testing::Values(kFat32, kNtfs, kExt3),
                         testing::PrintToStringParamName());

// A FAT16 volume of one small file in a folder of its own, and its partition as a backup reads it.
struct SmallFat16 {
  static std::filesystem::path Made(const std::filesystem::path& path) {
    MakeVolume(path, kFat16, kVolumeSize, {{"small", CompressibleContent(3000, 2)}});
    return path;
  }

  const ScratchDir folder;
  FileDisk disk{Made(folder / "source")};
  const PartitionParameters partition = PartitionOn(disk);
};

// FAT values of the item table that no checksum covers, changed to others that do not fit the
// volume: a restore would refuse them, so the check must, and the restore before it writes.
TEST(StoredDescription, ThatTheFileSystemRefusesFailsTheCheckAndTheRestore) {
  SmallFat16 source;
  const PartitionParameters& partition = source.partition;
  ASSERT_TRUE(Succeeded(partition.read_error));
  const std::pair<uint16_t, uint32_t> kRecords[] = {
      {22, partition.reserved_sectors}, {28, partition.fat_count}, {29, partition.root_sectors}};
  for (const auto& [id, value] : kRecords) {
    SCOPED_TRACE(id);
    ASSERT_LT(value, 0xFF);
    TestArchive archive;
    ASSERT_TRUE(Succeeded(archive.Backup(partition)));
    Bytes& bytes = archive.medium.files.begin()->second;
    // id, length, value: the last one is that of the partition's item.
    const Bytes record = {static_cast<uint8_t>(id), 0, 1, static_cast<uint8_t>(value)};
    const auto found =
        std::ranges::search(bytes.rbegin(), bytes.rend(), record.rbegin(), record.rend());
    ASSERT_FALSE(found.empty());
    ++*found.begin();
    EXPECT_TRUE(FailedWith(archive.Check(), ErrorCode::kImageCorrupted));

    const Bytes old_bytes(kVolumeSize, 0xA5);
    WriteFile(source.folder / "target", old_bytes);
    FileDisk target(source.folder / "target");
    PartitionParameters place = PartitionOn(target);
    EXPECT_TRUE(
        FailedWith(archive.OpenReader()->PlacePartition(1, place, {}), ErrorCode::kImageCorrupted));
    EXPECT_TRUE(ReadFile(source.folder / "target") == old_bytes);
  }
}

std::string Hex(const PointId& identity) {
  std::string hex;
  for (const uint8_t byte : identity) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  return hex;
}

// What a backup read of damage in a volume that it saved by its used blocks is kept with its point,
// where a reader that knows nothing of it passes over it; an export takes it along, and a restore
// that writes the volume anew at another size names it, as no reading of what it wrote could.
TEST(KeptDamage, EachPointKeepsWhatItsBackupReadAndARestoreAtAnotherSizeNamesIt) {
  SmallFat16 source;
  const PartitionParameters& sound = source.partition;
  ASSERT_TRUE(Succeeded(sound.read_error));
  const auto damaged = [&](std::u16string whole, std::u16string in_entries) {
    PartitionParameters partition = sound;
    partition.kept_damage = std::move(whole);
    partition.damage_of_entries = std::move(in_entries);
    return partition;
  };
  TestArchive archive;
  ASSERT_TRUE(Succeeded(
      archive.Backup(damaged(u"файл '\\A': обрезан; цепочки: 1", u"файл '\\A': обрезан"))));
  ASSERT_TRUE(Succeeded(archive.Backup(sound)));
  ASSERT_TRUE(Succeeded(archive.Backup(damaged(u"цепочки: 2", u""))));

  const auto reader = archive.OpenReader();
  ASSERT_EQ(reader->GetItemCount(), 6u);
  EXPECT_EQ(reader->GetKeptDamage(1), (KeptVolumeDamage{.whole = u"файл '\\A': обрезан; цепочки: 1",
                                                        .in_entries = u"файл '\\A': обрезан"}));
  EXPECT_EQ(reader->GetKeptDamage(0), std::nullopt);  // A point.
  EXPECT_EQ(reader->GetKeptDamage(3), std::nullopt);
  EXPECT_EQ(reader->GetKeptDamage(5), (KeptVolumeDamage{.whole = u"цепочки: 2"}));
  EXPECT_EQ(BytesAsText(archive.Decode("damage")),
            Hex(*reader->GetPointId(0)) +
                " 0 0\tфайл '\\A': обрезан; цепочки: 1\tфайл '\\A': обрезан\n" +
                Hex(*reader->GetPointId(4)) + " 0 0\tцепочки: 2\t\n");
  EXPECT_TRUE(archive.Decode("zeros").empty());
  EXPECT_TRUE(Succeeded(archive.Check()));

  TestArchive copy;
  ThrowIfError(reader->ExportPoints(*copy.OpenBuilder(), {{4}}, nullptr, {}));
  EXPECT_EQ(copy.OpenReader()->GetKeptDamage(1), reader->GetKeptDamage(5));

  WriteFile(source.folder / "target", Bytes(kVolumeSize + 8 * kMiB, 0));
  FileDisk target(source.folder / "target");
  PartitionParameters place = PartitionOn(target);
  ThrowIfError(reader->PlacePartition(1, place, {.FS = FsType::kFat16}));
  EXPECT_EQ(place.damage_carried, u"файл '\\A': обрезан");
  EXPECT_TRUE(VolumeIsClean(source.folder / "target", kFat16));
}

// A volume saved sector by sector for damage of its file system keeps, beside its point, its
// backup's words for that damage with the place where the reading met it: its own record holds
// only the code. Appends and an export keep them; other errors keep nothing more than the code.
TEST(KeptDamage, AVolumeSavedSectorBySectorKeepsTheWordsThatNamedItsDamage) {
  SmallFat16 source;
  const PartitionParameters& sound = source.partition;
  ASSERT_TRUE(Succeeded(sound.read_error));
  const auto failed = [&](ErrorRef error) {
    PartitionParameters partition = sound;
    partition.read_error = std::move(error);
    return partition;
  };
  const ErrorRef named = CatchErrors([] {
    ThrowFoundIn(Error(MakeError(ErrorCode::kDirectoryCorrupted)), u"папка '\\f' (i-node 12)");
  });
  TestArchive archive;
  ASSERT_TRUE(Succeeded(archive.Backup(failed(named))));
  ASSERT_TRUE(Succeeded(archive.Backup(sound)));
  ASSERT_TRUE(Succeeded(archive.Backup(failed(MakeError(ErrorCode::kRead)))));

  const auto stored_error = [](BackupImageReader& reader, uint32_t index) {
    PartitionParameters partition;
    FsDescription description;
    ThrowIfError(reader.GetPartitionInfo(index, partition, description));
    return std::pair(partition.read_error.Code(),
                     std::u16string(partition.read_error.GetText().View()));
  };
  const auto reader = archive.OpenReader();
  ASSERT_EQ(reader->GetItemCount(), 6u);
  const std::u16string words = u"Папка повреждена: папка '\\f' (i-node 12)";
  EXPECT_EQ(stored_error(*reader, 1), std::pair(named.Code(), words));
  EXPECT_EQ(stored_error(*reader, 3), std::pair(uint32_t{0}, std::u16string()));
  EXPECT_EQ(stored_error(*reader, 5).second, MakeError(ErrorCode::kRead).GetText().View());
  EXPECT_EQ(reader->GetKeptDamage(1), std::nullopt);
  EXPECT_EQ(
      BytesAsText(archive.Decode("damage")),
      Hex(*reader->GetPointId(0)) + " 0 read-error\tПапка повреждена: папка '\\f' (i-node 12)\n");
  EXPECT_TRUE(archive.Decode("zeros").empty());
  EXPECT_TRUE(Succeeded(archive.Check()));

  TestArchive copy;
  ThrowIfError(reader->ExportPoints(*copy.OpenBuilder(), {{0}}, nullptr, {}));
  EXPECT_EQ(stored_error(*copy.OpenReader(), 1), std::pair(named.Code(), words));
}

}  // namespace
}  // namespace resizer
