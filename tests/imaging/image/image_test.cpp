/*
 * Writes archives of in-memory disks into an in-memory medium, then restores, checks, decodes and
 * exports them and compares the sectors byte for byte. The usual path is a builder that selects a
 * base, prepares the bases, stores disks or partitions and is closed, followed by a reader opened
 * over the same `medium.files`. Items are numbered in the order they were added, and a point takes
 * a number ahead of its contents, so a lone partition is item 1 and that of the next point is item
 * 3. The medium and `parameters` last through a whole test, so a later backup appends, and a loop
 * that wants a fresh archive clears `medium.files` first. Damage is done by changing bytes of
 * those files between the closing of the builder and the opening of a reader.
 */
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>

#include "imaging/image/compressor.h"
#include "imaging/image/snapshot_emulation.h"
#include "platform/compute.h"
#include "platform/disks.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/seeded_random.h"
#include "platform/random.h"
#include "runtime/base/memory_file.h"
#include "support/scratch.h"
#include "test_archive.h"

namespace resizer {
namespace {

using enum ErrorCode;

constexpr size_t kSector = kDefaultSectorSize;

// Chunks that compress well, hardly and not at all, and a last one that is not full.
Bytes MixedSectors(size_t size, uint64_t seed) {
  // The three extra sectors keep the total off a multiple of the chunk size, which is what makes
  // the last chunk a short one.
  Bytes bytes = CompressibleContent(size + 3 * kSector, seed);
  // The random half covers a quarter to three quarters of `size`: for 3 MiB that is 768 KiB to
  // 2.25 MiB. Tests that predict how much an append adds change bytes inside this span, where a
  // chunk cannot shrink.
  std::ranges::copy(RandomContent(size / 2, seed), bytes.begin() + size / 4);
  std::fill_n(bytes.begin(), size / 8, 0);
  return bytes;
}

// Takes its own copy, so the caller's state stays usable as the expected content of an earlier
// point. Flipping all bits of the byte guarantees a difference whatever value it had, which
// writing a constant would not.
Bytes Changed(Bytes bytes, size_t at) {
  bytes[at] ^= 0xFF;
  return bytes;
}

// A disk of 4096 sectors, numbered 0 to 4095; tests that pair it with a MemoryDisk give that disk
// the same number of sectors, or set `last_sector` anew. Its fields are compared as a whole after
// a round trip, so they hold recognisable values.
const DiskDescription kDisk = {.number = 2,
                               .last_sector = 4095,
                               .geometry = {.sector = 63, .head = 15, .cylinder = 4},
                               .sector_size = kSector,
                               .bios_number = 0,
                               .interface_type = 10,
                               .model = "Model",
                               .hide_mode = kHideModeFlagged,
                               .name = u"Диск",
                               .tables_only = true};
// Saved whole, with any sectors that lie outside its partitions.
const DiskDescription kWholeDisk = [] {
  DiskDescription disk = kDisk;
  disk.tables_only = false;
  return disk;
}();

class Image : public testing::Test, protected TestArchive {};

// The pair is the compression level and the size limit of a volume file, in that order.
class ImageChain : public Image, public testing::WithParamInterface<std::pair<int, uint64_t>> {};

TEST_P(ImageChain, EveryPointRestoresAndStoresOnlyWhatHasChanged) {
  std::tie(parameters.compression_level, volume_size) = GetParam();
  const Bytes first = MixedSectors(3 * kMiB, 1);
  const Bytes second = Changed(first, kMiB);
  const Bytes third = Changed(second, kMiB + 256 * kKiB);
  // Sectors to store, kind of the point, item number of the expected base, and how many chunks
  // must be stored anew. The differential point goes back to item 1, the first full state, from
  // which `third` differs at 1 MiB and at 1 MiB + 256 KiB, hence two chunks; the derived point
  // before it is compared with item 5 and needs only one.
  const std::tuple<const Bytes&, PointKind, uint32_t, int> points[] = {
      {second, PointKind::kIncremental, 1, 1},
      {second, PointKind::kIncremental, 3, 0},
      {third, PointKind::kDerived, 5, 1},
      {third, PointKind::kDifferential, 1, 2},
  };
  ASSERT_TRUE(Succeeded(Backup(first)));
  uint32_t item = 1;
  for (const auto& [sectors, kind, base, new_chunks] : points) {
    const auto old_files = medium.files;
    const uint64_t old_size = Size();
    parameters.point_kind = kind;
    ASSERT_TRUE(Succeeded(Backup(sectors)));
    // Both changed bytes lie in the random part of the content, so a new chunk costs about its
    // full size even when compressed. The 2000 bytes of tolerance are for what an append adds
    // besides chunks.
    EXPECT_NEAR(Size() - old_size, new_chunks * parameters.chunk_size, 2000);
    // The files are compared by name and content, so an append may add volumes but must leave
    // those already there exactly as they were.
    EXPECT_TRUE(std::ranges::includes(medium.files, old_files));

    PartitionParameters partition;
    FsDescription description;
    // Each backup adds a point and then its partition, so the partition's number grows by two: 3,
    // 5, 7, 9. The point itself is the item just before it.
    ASSERT_TRUE(Succeeded(OpenReader()->GetPartitionInfo(item += 2, partition, description)));
    EXPECT_EQ(description.base_item, base);
    EXPECT_EQ(OpenReader()->GetPointKind(item - 1), kind);
    EXPECT_TRUE(Restore(item) == sectors);
  }
  // Checked again after the last append, since the first full point now serves as base for later
  // ones and must still restore by itself.
  EXPECT_TRUE(Succeeded(Check()));
  EXPECT_TRUE(Restore(1) == first);
  EXPECT_TRUE(Decode("item", 7) == third);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndVolumeSizes, ImageChain,
                         testing::Values(std::pair(0, kMiB), std::pair(1, 100 * kKiB),
                                         std::pair(1, backupmedia::kNoSizeLimit),
                                         std::pair(8, kMiB)));

// A restore reads neighbouring stored chunks together and unpacks them where they were read, while
// the ring of chunks holds far fewer than the partition has; on one volume and on many.
TEST_F(Image, ARestoreOfFarMoreChunksThanTheRingHoldsBringsBackEverySector) {
  // At 4 KiB a chunk, the 4 MiB make 1024 chunks, and the three sectors behind them come on top.
  parameters.chunk_size = 4 * kKiB;
  const Bytes sectors = MixedSectors(4 * kMiB, 3);
  // With the limit of 300 KiB the stored data runs over many volume files, so neighbouring chunks
  // are at times split between two files and cannot be read together.
  for (const uint64_t size : {backupmedia::kNoSizeLimit, 300 * kKiB}) {
    SCOPED_TRACE(size);
    medium.files.clear();
    volume_size = size;
    ASSERT_TRUE(Succeeded(Backup(sectors)));
    EXPECT_TRUE(Restore(1) == sectors);
  }
}

// Chunks of zeros, and others of the same small stored form, are stored once in a stream and
// shared: each is restored over what the target held, checked, decoded by the second reader and
// exported as any other, and a later point that changes one of them stores only that one.
TEST_F(Image, ChunksOfTheSameSmallStoredFormAreStoredOnce) {
  parameters.chunk_size = 64 * kKiB;
  const Bytes random = RandomContent(64 * kKiB, 1);
  Bytes pattern(64 * kKiB);
  // Sixteen single ones, 4096 bytes apart: not a chunk of zeros, but one that still has a very
  // small stored form.
  for (size_t at = 0; at < pattern.size(); at += 4096) pattern[at] = 1;
  Bytes sectors;
  for (int chunk = 0; chunk < 48; ++chunk) {
    // Of each eight chunks the fourth is random, the sixth is the pattern and the other six are
    // zeros: over 48 chunks that is 6, 6 and 36. The conditional yields a temporary, because one
    // of its branches is one, and the reference keeps it alive until the end of the loop body.
    const Bytes& next = chunk % 8 == 3 ? random : chunk % 8 == 5 ? pattern : Bytes(64 * kKiB);
    sectors.insert(sectors.end(), next.begin(), next.end());
  }
  for (const int level : {1, 5}) {
    SCOPED_TRACE(level);
    medium.files.clear();
    parameters.compression_level = level;
    ASSERT_TRUE(Succeeded(Backup(sectors)));
    // The six random chunks, and a few hundred bytes for all of the others.
    EXPECT_LT(Size(), 6 * random.size() + 4 * kKiB);
    EXPECT_TRUE(Succeeded(Check()));
    EXPECT_TRUE(Restore(1) == sectors);
    EXPECT_TRUE(Decode("item", 1) == sectors);

    // Chunk 10 is one of the zeros (10 % 8 is 2), so this changes a chunk whose stored form is
    // shared with others. The new point must get a form of its own for it while the first point
    // still restores zeros there.
    const Bytes changed = Changed(sectors, 10 * 64 * kKiB + 7);
    const uint64_t full_size = Size();
    ASSERT_TRUE(Succeeded(Backup(changed)));
    EXPECT_LT(Size() - full_size, 8 * kKiB);
    EXPECT_TRUE(Succeeded(Check()));
    EXPECT_TRUE(Restore(1) == sectors);
    EXPECT_TRUE(Restore(3) == changed);

    TestArchive copy;
    // Exports only the second point, which refers to chunks of the first. The copy has to hold
    // those too, and its numbering starts again, so the partition is item 1 there.
    ThrowIfError(OpenReader()->ExportPoints(*copy.OpenBuilder(), {{2}}, nullptr, {}));
    EXPECT_LT(copy.Size(), 6 * random.size() + 4 * kKiB);
    EXPECT_TRUE(Succeeded(copy.Check()));
    EXPECT_TRUE(copy.Restore(1) == changed);
  }
}

TEST_F(Image, ABaseWithoutHashesOrOfTheOtherFormIsNotUsed) {
  const Bytes sectors = RandomContent(kMiB, 1);
  parameters.point_kind = PointKind::kFull;
  // The first round writes a full point. The second has the same level but finds a base without
  // hashes, and the third finds a base stored in the other form. Random data does not shrink, so
  // growth of more than 1 MiB shows that no round referred to an earlier one.
  for (const int level : {1, 1, 0}) {
    const uint64_t old_size = Size();
    parameters.compression_level = level;
    ASSERT_TRUE(Succeeded(Backup(sectors)));
    EXPECT_GT(Size() - old_size, kMiB);
    parameters.point_kind = PointKind::kIncremental;
  }
  EXPECT_TRUE(Succeeded(Check()));
}

TEST_F(Image, AppendsToAPlainFile) {
  ASSERT_TRUE(Succeeded(Backup(MixedSectors(kMiB, 1))));
  Medium plain;
  const Bytes& volume = medium.files.at(u"test.vaz");
  // Leaves off the 12 bytes at either end of the volume file, so that what remains is the bare
  // archive, as a file that belongs to no set of volumes.
  plain.files[u"image"].assign(volume.begin() + 12, volume.end() - 12);
  MemoryDisk disk(MixedSectors(kMiB, 2));

  std::unique_ptr<BackupImageBuilder> appender;
  ThrowIfError(CreateAppender(OpenDirectory(plain)->OpenFileReadWrite(u"image", true), appender));
  // The base is chosen and prepared before the partition is backed up, here with an appender made
  // directly over a file instead of through `OpenBuilder`.
  appender->SelectBase(PartitionOn(disk), {});
  ThrowIfError(appender->PrepareBases());
  ThrowIfError(appender->BackupPartition(PartitionOn(disk), {}, {}));
  ThrowIfError(appender->Close());

  std::unique_ptr<BackupImageReader> reader;
  ThrowIfError(CreateReader(NewMemoryFile(plain.files[u"image"]), reader));
  // Two points with one partition each: the one copied from the volume and the one just appended.
  EXPECT_EQ(reader->GetItemCount(), 4);
  EXPECT_TRUE(Succeeded(reader->CheckArchive(nullptr, {})));
}

TEST_F(Image, KeepsWhatItIsToldAboutPointsDisksAndPartitions) {
  // The clock stands still at 10^12 milliseconds, which the points must give back as 10^9 seconds,
  // with or without the time zone being recorded.
  platform::memory::ManualClock clock(1'000'000'000'000, {.seconds_east = 3 * 3600});
  // The bytes FF FE, then two-byte characters with a terminator. The length of 8 is given because
  // the text contains zeros, at which construction from a plain literal would stop. The literal is
  // split since the `a` would otherwise be read as a further hex digit of `\xFE`.
  const std::string wide_comment(
      "\xFF\xFE"
      "a\0b\0\0\0",
      8);
  // Values that differ from the defaults, with "no letter" and "no number" among real entries, so
  // that a list which dropped or reordered such entries would not compare equal.
  const FsDescription given = {.sector_by_sector = true,
                               .active = true,
                               .hidden = 2,
                               .letters = {'C', FsDescription::kNoLetter},
                               .numbers = {FsDescription::kNoNumber, 0, 5},
                               .identifier = {1},
                               .name = u"Том"};
  MemoryDisk disk(Bytes(4096 * kSector));
  // A round adds four items: the point, the disk, the hide mode and the partition. The points are
  // therefore items 0, 4 and 8, the first hide mode is item 2, the first partition is item 3, and
  // item 12 is one past the end.
  for (const std::string& comment : {std::string("first"), wide_comment, std::string()}) {
    const auto builder = OpenBuilder();
    ThrowIfError(builder->SetComment(comment));
    // True only in the last round, whose comment is empty, so point 8 is the one with the flag
    // set. It is cleared right after the disk is stored, before the other items are added.
    SetRecordTimeZoneFlag(comment.empty());
    ThrowIfError(builder->BackupHardDisk(kDisk, disk, {{{0, 1}}}, nullptr, {}));
    SetRecordTimeZoneFlag(false);
    ThrowIfError(builder->AddHideMode(kHideModeFlagged));
    ThrowIfError(builder->BackupPartition(PartitionOn(disk), given, {}));
    ThrowIfError(builder->Close());
    EXPECT_EQ(OpenReader()->GetComment(), comment);
  }

  const auto reader = OpenReader();
  EXPECT_EQ(reader->GetPointComment(0), "first");
  EXPECT_EQ(reader->GetPointComment(4), wide_comment);
  EXPECT_EQ(reader->GetPointComment(8), "");
  EXPECT_EQ(reader->GetPointTime(0), 1'000'000'000);
  EXPECT_EQ(reader->GetPointTime(8), 1'000'000'000);
  // The clock gave both points the same time, so only their ids can tell them apart.
  EXPECT_NE(reader->GetPointId(0), reader->GetPointId(4));
  EXPECT_EQ(reader->GetItemKind(2), ItemKind::kHideMode);
  EXPECT_EQ(reader->GetItemKind(12), ItemKind::kNone);

  // The description comes back with one field filled in by the backup: the number of sectors
  // saved, here the single one of the range {0, 1}.
  DiskDescription expected = kDisk, disk_read;
  expected.saved_sectors = 1;
  Extent extent;
  // Item 3 is a partition, and asking for it as a disk must be an error and not a description made
  // from the wrong fields.
  EXPECT_TRUE(FailedWith(reader->GetDiskInfo(3, disk_read, extent), kInvalidFormat));
  ThrowIfError(reader->GetDiskInfo(1, disk_read, extent));
  EXPECT_EQ(disk_read, expected);
  PartitionParameters partition;
  FsDescription description;
  ThrowIfError(reader->GetPartitionInfo(3, partition, description));
  EXPECT_EQ(description, given);
}

TEST_F(Image, HoldsExactlyTheChosenSectorsOfADisk) {
  MemoryDisk disk(RandomContent(4096 * kSector, 1));
  // Out of order, overlapping, empty and touching the last sector, all at once. {0, 63} and {32,
  // 40} together make one run of the sectors 0 to 71, which also crosses the boundary of the
  // 50-sector chunks.
  const SectorRange ranges[] = {{2048, 130}, {32, 40}, {100, 0}, {0, 63}, {4095, 1}};
  Bytes expected(disk.bytes.size());
  for (const auto& [start, count] : ranges) {
    std::copy_n(&disk.bytes[start * kSector], count * kSector, &expected[start * kSector]);
  }
  parameters.chunk_size = 50 * kSector;
  // The list copies both levels before the first round, so overwriting
  // `parameters.compression_level` inside the loop does not change the second one.
  for (const int level : {kStoredLevel, parameters.compression_level}) {
    medium.files.clear();
    parameters.compression_level = level;
    const auto builder = OpenBuilder();
    ThrowIfError(builder->BackupHardDisk(kWholeDisk, disk, ranges, nullptr, {}));
    // A second disk with no ranges at all: an item without sectors must also pass the check. It is
    // item 2, for which `OpenDisk` returns null further down.
    ThrowIfError(builder->BackupHardDisk(kWholeDisk, disk, {}, nullptr, {}));
    ThrowIfError(builder->Close());
    EXPECT_TRUE(Succeeded(Check()));
    EXPECT_TRUE(Decode("item", 1) == expected) << level;
  }

  const auto reader = OpenReader();
  // Starts out as zeros because the expected bytes are zeros wherever no range was chosen.
  MemoryDisk target(Bytes(disk.bytes.size()));
  ThrowIfError(reader->RestoreDisk(1, target, nullptr, {}));
  EXPECT_TRUE(target.bytes == expected);

  // Exactly the 72 sectors of the merged run, from 0 to 71. The same length read from sector 1
  // reaches sector 72, which was not stored, and that must fail instead of returning zeros.
  Bytes read(72 * kSector);
  ThrowIfError(reader->OpenDisk(1)->Read(0, read));
  EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin()));
  EXPECT_TRUE(FailedWith(reader->OpenDisk(1)->Read(1, read), kRead));
  EXPECT_EQ(reader->OpenDisk(2), nullptr);
}

// The length of the disk item's flag, grown over the disk number that follows it: the item must not
// lose that record unnoticed.
// A record of the item table that does not parse is named by its place: a flag that has gained a
// value swallows the records after it, and records out of order are damage.
TEST_F(Image, AnItemRecordThatDoesNotParseIsRefusedAndNamed) {
  MemoryDisk disk(RandomContent(4096 * kSector, 1));
  const SectorRange ranges[] = {{0, 63}};
  const auto builder = OpenBuilder();
  ThrowIfError(builder->BackupHardDisk(kDisk, disk, ranges, nullptr, {}));
  ThrowIfError(builder->Close());
  ASSERT_TRUE(Succeeded(Check()));
  const Bytes sound = medium.files.begin()->second;
  // Two neighbouring records, each an id, a length in its third byte, and the value: record 72 is
  // a flag of length 0, and record 73 holds the disk number in one byte. Searching for both
  // together finds the place in the item table.
  const Bytes flag_and_number = {72, 0, 0, 73, 0, 1, static_cast<uint8_t>(kDisk.number)};
  const size_t at = std::ranges::search(sound, flag_and_number).begin() - sound.begin();
  // A search without a match returns the end, so `at` would equal the size and the writes below
  // would fall outside the bytes.
  ASSERT_LT(at, sound.size());

  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    ErrorCode code;
    std::u16string_view said;
  };
  // Offset 2 is the flag's length: set to 4, it takes in the four bytes 73, 0, 1 and the number,
  // which is the whole next record. Offset 3 is the next record's id: 10 after 72 breaks the
  // ascending order. The messages count from one, so item 1 is called record 2.
  const Case kCases[] = {
      {"a flag with a value", 2, 4, kUnsupportedImageVersion,
       u"Запись 2 таблицы архива (диск) в точке 1 не читается: в ней есть поля, которых эта "
       u"версия программы не знает"},
      {"records out of order", 3, 10, kImageCorrupted,
       u"Запись 2 таблицы архива (вид не указан) в точке 1 не читается: ее поля повреждены"},
  };
  for (const auto& [what, offset, value, code, said] : kCases) {
    SCOPED_TRACE(what);
    Bytes& bytes = medium.files.begin()->second;
    bytes = sound;
    bytes[at + offset] = value;
    const ErrorRef error = Check();
    EXPECT_TRUE(FailedWith(error, code));
    EXPECT_EQ(error.GetText(), said);
  }
}

// The count of a disk's saved sectors, and the flag that they are its boot area alone, have no
// checksum; the restore takes the count for what the stream holds, and copies that much of a boot
// area. The check holds both to the sectors that the stream has.
TEST_F(Image, ADiskItemThatItsSectorsGainsayFailsTheCheck) {
  MemoryDisk disk(RandomContent(4096 * kSector, 1));
  parameters.chunk_size = 50 * kSector;
  struct Case {
    const char* what;
    bool tables_only;
    std::vector<SectorRange> ranges;
    int count_change;
    bool sound;
  };
  // The first two cases pass, which shows that the failures come from the contradiction. A boot
  // area has to begin at sector 0 and hold nothing beyond it, and the count must equal the sum of
  // the ranges: 63 stored but 62 recorded, or 64 stored but 65 recorded, both fail.
  const Case kCases[] = {
      {"a boot area", true, {{0, 63}}, 0, true},
      {"tables", false, {{0, 63}, {2048, 1}, {3000, 1}}, 0, true},
      {"tables said to be a boot area", true, {{0, 63}, {2048, 1}}, 0, false},
      {"a boot area without its first sector", true, {{1, 62}}, 0, false},
      {"a sector fewer", true, {{0, 63}}, -1, false},
      {"a sector more", false, {{0, 63}, {2048, 1}}, 1, false},
  };
  for (const auto& [what, tables_only, ranges, count_change, sound] : kCases) {
    SCOPED_TRACE(what);
    medium.files.clear();
    DiskDescription description = kDisk;
    description.tables_only = tables_only;
    const auto builder = OpenBuilder();
    ThrowIfError(builder->BackupHardDisk(description, disk, ranges, nullptr, {}));
    ThrowIfError(builder->Close());
    if (count_change != 0) {
      uint8_t count = 0;
      for (const SectorRange& range : ranges) count += range.count;
      // The record of the count: id, length, value.
      const Bytes record = {7, 0, 1, count};
      Bytes& bytes = medium.files.begin()->second;
      // Searches from the back, because the item table lies behind the stored sectors, in which
      // the same four bytes might occur.
      const auto found =
          std::ranges::search(bytes.rbegin(), bytes.rend(), record.rbegin(), record.rend());
      ASSERT_FALSE(found.empty());
      // In the reversed search the end of the match is the start of the record in forward order,
      // so `base()` points at the id and 3 bytes further lies the value.
      bytes[found.end().base() - bytes.begin() + 3] = count + count_change;
    }
    if (sound) {
      EXPECT_TRUE(Succeeded(Check()));
    } else {
      EXPECT_TRUE(FailedWith(Check(), kImageCorrupted));
    }
  }
}

TEST_F(Image, APasswordGuardsTheListButIsKeptByAnAppend) {
  // Yields the letter `s` for any request, which makes the salt known in advance and lets the
  // verifier be compared with what `openssl` prints for the salt `ssss`.
  struct Letters final : platform::RandomSource {
    void Fill(ByteSpan bytes) override { std::ranges::fill(bytes, 's'); }
  } letters;
  const std::string password = "пароль, длиннее шестнадцати байтов";
  MemoryDisk disk(Bytes(8 * kSector));
  for (int point = 0; point < 2; ++point) {
    const auto builder = OpenBuilder();
    if (point > 0) {
      // An append with a wrong password must neither add an item nor close. The same builder then
      // accepts the right password and goes on, so the failed attempts have not spoiled it.
      EXPECT_FALSE(builder->SetPassword(TextBytes(password + "x")));
      EXPECT_TRUE(FailedWith(builder->AddHideMode(0), kInternal));
      EXPECT_TRUE(FailedWith(builder->Close(), kInternal));
    }
    // Replaced only around the one call that draws the salt. The source is a local object, so the
    // previous one has to be back before the test ends.
    platform::RandomSource* const previous = platform::ReplaceRandomSource(&letters);
    EXPECT_TRUE(builder->SetPassword(TextBytes(password)));
    platform::ReplaceRandomSource(previous);
    ThrowIfError(builder->BackupPartition(PartitionOn(disk), {}, {}));
    ThrowIfError(builder->Close());
  }
  EXPECT_EQ(BytesAsText(Decode("verifier")),
            OutputOf({"openssl", "passwd", "-1", "-salt", "ssss", password}));

  const auto reader = OpenReader();
  // Until the right password is given, the reader shows no items and refuses to check. The count
  // becomes 4 afterwards, for two points with a partition each.
  EXPECT_FALSE(reader->SetPassword({}));
  EXPECT_EQ(reader->GetItemCount(), 0);
  EXPECT_EQ(reader->CheckArchive(nullptr, {}).GetText(), u"Internal error: password required");
  EXPECT_TRUE(reader->SetPassword(TextBytes(password)));
  EXPECT_EQ(reader->GetItemCount(), 4);

  // The export of a guarded archive is guarded by the same password, without the test setting it
  // on the copy.
  TestArchive copy;
  ThrowIfError(reader->ExportPoints(*copy.OpenBuilder(), {{2}}, nullptr, {}));
  const auto exported = copy.OpenReader();
  EXPECT_EQ(exported->GetItemCount(), 0);
  EXPECT_TRUE(exported->SetPassword(TextBytes(password)));
  EXPECT_EQ(exported->GetItemCount(), 2);
}

// A point keeps the sectors that its backup read as zeros, between the item table and the
// trailer, where a reader that does not know them passes over them; an increment that refers to
// its base keeps the base's too, and an export takes them along.
TEST_F(Image, KeepsTheSectorsItHoldsAsZerosWhereOtherReadersPassOverThem) {
  const Bytes sectors = MixedSectors(kMiB, 1);
  const auto backup = [&](std::vector<ZeroedSectors> zeros) {
    MemoryDisk disk(sectors);
    const auto builder = OpenBuilder();
    builder->SelectBase(PartitionOn(disk), {.sector_by_sector = true});
    ThrowIfError(builder->PrepareBases());
    builder->SetZeroedSectorSource([zeros] { return zeros; });
    ThrowIfError(builder->BackupPartition(PartitionOn(disk), {.sector_by_sector = true}, {}));
    ThrowIfError(builder->Close());
  };
  // The first two entries touch, since sector 70 is followed by 71 and 72, and come back joined as
  // {1, 70, 3}. The third has another first number and stays apart.
  backup({{1, 70, 1}, {1, 71, 2}, {2, 5, 1}});
  EXPECT_EQ(OpenReader()->GetZeroedSectors(0), (std::vector<ZeroedSectors>{{1, 70, 3}, {2, 5, 1}}));
  // The small reader knows nothing of the map, and reads the point all the same.
  EXPECT_TRUE(Decode("item", 1) == sectors);
  const std::string first_id = [&] {
    const PointId id = *OpenReader()->GetPointId(0);
    std::string hex;
    for (const uint8_t byte : id) {
      hex += "0123456789abcdef"[byte >> 4];
      hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
  }();
  EXPECT_EQ(BytesAsText(Decode("zeros")), first_id + " 1 70 3\n" + first_id + " 2 5 1\n");

  // Four points in all, each with its partition, so their numbers are 0, 2, 4 and 6. The second
  // adds sector 90 to what its base had, the third adds nothing and must equal the second, and the
  // fourth is full, refers to no base and so has no zeros.
  backup({{1, 90, 1}});
  backup({});
  parameters.point_kind = PointKind::kFull;
  backup({});
  const auto reader = OpenReader();
  ASSERT_EQ(reader->GetItemCount(), 8);
  EXPECT_EQ(reader->GetZeroedSectors(2),
            (std::vector<ZeroedSectors>{{1, 70, 3}, {1, 90, 1}, {2, 5, 1}}));
  EXPECT_EQ(reader->GetZeroedSectors(4), reader->GetZeroedSectors(2));
  EXPECT_TRUE(reader->GetZeroedSectors(6).empty());
  EXPECT_TRUE(reader->GetZeroedSectors(1).empty());  // Not a point.
  EXPECT_TRUE(Succeeded(Check()));
  EXPECT_TRUE(Decode("item", 7) == sectors);

  // The exported point is an increment, yet it must bring the ranges of its base too, as that base
  // does not go along as a point.
  TestArchive copy;
  ThrowIfError(reader->ExportPoints(*copy.OpenBuilder(), {{2}}, nullptr, {}));
  EXPECT_EQ(copy.OpenReader()->GetZeroedSectors(0), reader->GetZeroedSectors(2));
}

// A map that does not read costs only the names of the zeros: the archive opens and restores, and
// its check fails.
TEST_F(Image, AZeroMapThatDoesNotReadFailsTheCheckAlone) {
  const Bytes sectors = MixedSectors(kMiB, 1);
  MemoryDisk disk(sectors);
  const auto builder = OpenBuilder();
  builder->SetZeroedSectorSource([] { return std::vector<ZeroedSectors>{{1, 70, 1}}; });
  ThrowIfError(builder->BackupPartition(PartitionOn(disk), {.sector_by_sector = true}, {}));
  ThrowIfError(builder->Close());
  Bytes& volume = medium.files.at(u"test.vaz");
  const uint8_t kMagic[] = {0x61, 0x4D, 0x0E, 0x5A};
  const auto magic = std::ranges::search(volume, kMagic);
  ASSERT_FALSE(magic.empty());
  magic.begin()[-4] ^= 1;  // The map's length.

  EXPECT_TRUE(OpenReader()->GetZeroedSectors(0).empty());
  EXPECT_TRUE(Restore(1) == sectors);
  EXPECT_TRUE(FailedWith(Check(), kImageCorrupted));
}

// What lies between the item table and the trailer and ends as a map does must read as one.
TEST(ZeroMap, OneThatEndsAsAMapMustReadAsOne) {
  const Bytes map = EncodeZeroMap({{PointId{1}, {{3, 10, 2}}}});
  EXPECT_EQ(DecodeZeroMap(map).zeros.at(0).sectors, (std::vector<ZeroedSectors>{{3, 10, 2}}));
  // Bytes that do not end as a map does are someone else's data: they give an empty result and no
  // error.
  EXPECT_TRUE(DecodeZeroMap(Bytes(40, 7)).zeros.empty());
  // Cutting from the front leaves the end intact, so the rest is still taken for a map and has to
  // be refused.
  for (const size_t cut : {1, 17, 20}) {
    Bytes damaged(map.begin() + cut, map.end());
    EXPECT_THROW(DecodeZeroMap(damaged), Error) << cut;
  }
  Bytes no_ranges = map;
  // Sets the count of ranges to zero while the range itself still follows. An entry that names no
  // ranges is damage and not an empty result.
  no_ranges[16] = 0;
  EXPECT_THROW(DecodeZeroMap(no_ranges), Error);
}

// The damage of a point is an entry of the map beside the zeros, read back as it was written; one
// that does not read fails the map, as zeros that do not read do.
TEST(ZeroMap, HoldsTheDamageThatThePointsKeptBesideTheirZeros) {
  const std::vector<PointZeros> zeros = {{PointId{1}, {{3, 10, 2}}}};
  // Covers a volume with both texts, one with only the boot sector flag, and a point that has
  // damage but no zeros. That last one must not turn up among the zeros, whose size stays 1.
  const std::vector<PointDamage> damage = {
      {PointId{1},
       {{.partition = 0, .whole = u"файл '\\A': один", .in_entries = u"файл '\\A': один"},
        {.partition = 2, .fat_boot_sector_copy = true}}},
      {PointId{2}, {{.partition = 1, .whole = u"папка", .in_entries = u""}}}};
  const Bytes map = EncodeZeroMap(zeros, damage);
  const ZeroMap read = DecodeZeroMap(map);
  ASSERT_EQ(read.zeros.size(), 1u);
  EXPECT_EQ(read.zeros[0].sectors, zeros[0].sectors);
  ASSERT_EQ(read.damage.size(), 2u);
  for (size_t index = 0; index < damage.size(); ++index) {
    EXPECT_EQ(read.damage[index].point, damage[index].point);
    EXPECT_EQ(read.damage[index].volumes, damage[index].volumes);
  }
  // A unit more or less in a count, or a volume count past the entry.
  const size_t entry = 20 + 16;  // The damage follows the one range of the zeros.
  for (const auto& [at, value] : std::vector<std::pair<size_t, uint8_t>>{
           {entry + 16, 1}, {entry + 16, 200}, {entry + 20 + 16, 9}, {entry + 20 + 28, 200}}) {
    Bytes damaged = map;
    damaged.at(at) = value;
    EXPECT_THROW(DecodeZeroMap(damaged), Error) << at;
  }
}

TEST(ZeroMap, AKeptTextTooLongIsCutAfterAWholePart) {
  std::u16string text;
  while (text.size() <= kMostKeptDamageUnits) text += u"файл '\\f': цепочка; ";
  // The ellipsis counts towards the limit. Without that last character the kept text is a prefix
  // of the original and ends behind a whole part.
  const std::u16string kept = KeptDamageWords(text);
  EXPECT_LE(kept.size(), kMostKeptDamageUnits);
  EXPECT_TRUE(kept.ends_with(u"цепочка; …"));
  EXPECT_TRUE(text.starts_with(kept.substr(0, kept.size() - 1)));
  EXPECT_EQ(KeptDamageWords(u"коротко"), u"коротко");
  // Without a separator there is no whole part to cut after, so the text is cut at the limit
  // itself.
  const std::u16string unbroken(kMostKeptDamageUnits + 1, u'x');
  EXPECT_EQ(KeptDamageWords(unbroken).size(), kMostKeptDamageUnits);
}

TEST(ZeroMap, SectorsTakenFromABaseAreNoZerosOfThePoint) {
  // Sectors 10 to 14 without 12 and 14 leave 10 to 11 and the single 13; the range under number 2
  // disappears entirely. The cases below take away more than there is, and the same sectors under
  // another first number, which must change nothing.
  EXPECT_EQ(WithoutSectors({{1, 10, 5}, {2, 10, 1}}, {{1, 12, 1}, {1, 14, 1}, {2, 10, 1}}),
            (std::vector<ZeroedSectors>{{1, 10, 2}, {1, 13, 1}}));
  EXPECT_EQ(WithoutSectors({{1, 10, 2}}, {{1, 9, 4}}), std::vector<ZeroedSectors>{});
  EXPECT_EQ(WithoutSectors({{1, 10, 2}}, {{3, 10, 2}}), (std::vector<ZeroedSectors>{{1, 10, 2}}));
}

TEST_F(Image, AnExportTakesTheSharedChunksAlongOnce) {
  parameters.chunk_size = 64 * kKiB;
  std::vector<Bytes> states = {RandomContent(4096 * kSector, 1)};
  // A round adds the point, the disk and the partition, so the points are items 0, 3, 6 and 9 and
  // hold `states[0]` to `states[3]`. Each state differs from the one before it in one byte, at
  // 200, 400, 600 and 800 KiB.
  for (int point = 0; point < 4; ++point) {
    MemoryDisk disk(states.back());
    const auto builder = OpenBuilder();
    ThrowIfError(builder->SetComment(point == 1 ? "one" : ""));
    builder->SelectBase(PartitionOn(disk), {.sector_by_sector = true});
    ThrowIfError(builder->PrepareBases());
    ThrowIfError(builder->BackupHardDisk(kDisk, disk, {{{0, 2}}}, nullptr, {}));
    ThrowIfError(builder->BackupPartition(PartitionOn(disk), {}, {}));
    ThrowIfError(builder->Close());
    states.push_back(Changed(states.back(), (point + 1) * 200 * kKiB));
  }

  TestArchive copy;
  const auto reader = OpenReader();
  // Item 2 is a partition, and only the numbers of points can be exported.
  EXPECT_TRUE(FailedWith(reader->ExportPoints(*copy.OpenBuilder(), {{2}}, nullptr, {}),
                         kAttributeListCorrupted));
  // Named in reverse, but written in the order of the archive: item 3 becomes point 0 and item 9
  // becomes point 3. Between them the states differ at 400 and 600 KiB, in two different 64 KiB
  // chunks, hence one full state and two chunks. The first of these was stored by point 6, which
  // is not exported itself.
  ThrowIfError(reader->ExportPoints(*copy.OpenBuilder(), {{9, 3}}, nullptr, {}));
  EXPECT_NEAR(copy.Size(), states[0].size() + 2 * parameters.chunk_size, 8000);
  EXPECT_TRUE(Succeeded(copy.Check()));
  EXPECT_TRUE(copy.Restore(2) == states[1]);
  EXPECT_TRUE(copy.Decode("item", 5) == states[3]);
  EXPECT_EQ(copy.OpenReader()->GetPointId(3), reader->GetPointId(9));
  EXPECT_EQ(copy.OpenReader()->GetPointComment(0), "one");
  EXPECT_EQ(copy.OpenReader()->GetPointComment(3), "");
}

TEST_F(Image, NoFailureIsReportedAsSuccess) {
  // Small chunks and volumes make the work take many short steps, among them changes from one
  // volume file to the next, while the number of rounds stays bearable.
  parameters.chunk_size = 4 * kKiB;
  volume_size = 20 * kKiB;
  MemoryDisk disk(MixedSectors(64 * kKiB, 1));
  const PartitionParameters partition = PartitionOn(disk);
  int step = 0;
  int failing = 0;
  // One counter for the device and the medium, so a round fails exactly one operation wherever it
  // falls. With `failing` at 0 nothing fails, as the count starts at 1.
  const auto fails = [&](auto...) { return ++step == failing; };
  // Tries each step in turn; the last round, in which none fails, must succeed.
  const auto sweep = [&](const std::function<ErrorRef()>& work,
                         const std::function<void()>& verify) {
    for (int round = 1;; ++round) {
      step = 0;
      failing = round;
      const ErrorRef error = work();
      // Fewer steps than the round's number mean that the failure was never reached, and the sweep
      // is over. Setting `failing` to 0 at the same time lets `verify` use the same medium
      // undisturbed.
      const bool last = step < std::exchange(failing, 0);
      // Success in a round with a failed step is allowed, but only if the result is right all the
      // same.
      if (!error) verify();
      if (last) return error;
    }
  };

  disk.fails = fails;
  medium.fails = fails;
  const auto backup = [&] { return medium.files.clear(), Backup(partition); };
  ASSERT_TRUE(Succeeded(sweep(backup, [&] { EXPECT_TRUE(Restore(1) == disk.bytes); })));

  MemoryDisk target(disk.bytes);
  target.fails = fails;
  const auto restore = [&] {
    // Overwritten before each round, so that sectors left unwritten cannot pass by holding the
    // right bytes from the round before.
    std::ranges::fill(target.bytes, 0xA5);
    PartitionParameters place = partition;
    place.device = &target;
    return OpenReader()->PlacePartition(1, place, {});
  };
  EXPECT_TRUE(Succeeded(sweep(restore, [&] { EXPECT_TRUE(target.bytes == disk.bytes); })));
}

// Set in the copies of this program that the test below starts.
constexpr char kArchiveOutput[] = "SAME_ARCHIVE_OUTPUT";
constexpr char kExpectedCores[] = "SAME_ARCHIVE_CORES";

// Every file of the medium, with its name and size, one after another.
Bytes MediumBytes(const Medium& medium) {
  Bytes all;
  for (const auto& [name, bytes] : medium.files) {
    const auto add = [&all](ConstByteSpan part) {
      all.insert(all.end(), part.begin(), part.end());
    };
    // Lengths go in front of names and contents, so two different sets of files cannot run
    // together into the same bytes.
    add(BytesOf(le64(name.size())));
    add({reinterpret_cast<const uint8_t*>(name.data()), name.size() * sizeof(char16_t)});
    add(BytesOf(le64(bytes.size())));
    add(bytes);
  }
  return all;
}

// Far more chunks than one core keeps in flight, in both kinds of stream, and an incremental point
// over them: written, restored and checked by whatever cores this process has.
TEST_F(Image, MakesTheSameArchiveOnOneCoreAsOnEight) {
  const char* const output = std::getenv(kArchiveOutput);
  if (output != nullptr) {
    // Unless the process really computes with the expected number of threads, equal archives would
    // prove nothing.
    ASSERT_EQ(std::to_string(platform::ComputeThreadCount()), std::getenv(kExpectedCores));
    // The clock and the random source are fixed because times and ids go into the archive and
    // would otherwise differ between the two processes.
    const platform::memory::ManualClock clock(1'000'000'000'000, {});
    const platform::memory::SeededRandom random(7);
    parameters.compression_level = 1;
    MemoryDisk disk(MixedSectors(24 * kMiB, 5));
    DiskDescription description = kWholeDisk;
    description.last_sector = disk.sector_count() - 1;
    const SectorRange ranges[] = {{0, 8192}, {20'000, 9000}};
    const auto builder = OpenBuilder();
    ThrowIfError(builder->BackupHardDisk(description, disk, ranges, nullptr, {}));
    ThrowIfError(builder->BackupPartition(PartitionOn(disk), {.sector_by_sector = true}, {}));
    ThrowIfError(builder->Close());
    Bytes changed = disk.bytes;
    // The step is no round number, so the changed bytes fall at different places within their
    // chunks.
    for (size_t at = 0; at < changed.size(); at += 3 * kMiB + 1000) changed[at] ^= 0x5A;
    ASSERT_TRUE(Succeeded(Backup(changed)));
    EXPECT_TRUE(Restore(2) == disk.bytes);
    EXPECT_TRUE(Restore(4) == changed);
    EXPECT_TRUE(Succeeded(Check()));
    // Written only when the asserts have passed; the starting process reads this file back for its
    // comparison.
    WriteFile(output, MediumBytes(medium));
    return;
  }

  const ScratchDir folder;
  std::vector<Bytes> archives;
  // The first string names the cores that the copy may run on; the second is the thread count it
  // must find, and also the name of its result file.
  for (const auto& [cores, count] : {std::pair("0", "1"), std::pair("0-7", "8")}) {
    const Path archive = folder / count;
    EXPECT_TRUE(CurrentTestSucceeds(cores, {std::string(kArchiveOutput) + "=" + archive.string(),
                                            std::string(kExpectedCores) + "=" + count}));
    archives.push_back(ReadFile(archive));
  }
  // Keeps two empty or nearly empty results from passing as equal.
  EXPECT_GT(archives[0].size(), 8 * kMiB);
  EXPECT_TRUE(archives[0] == archives[1]);
}

// A partition that hands its reads over to the pool. Those that meet `refused` fail there and are
// made again through the device, which may fail them too (`disk.fails`).
class HandingOverDisk final : public Fdisk::SimpleDisk, public platform::ConcurrentReader {
 public:
  HandingOverDisk(MemoryDisk& disk, std::set<uint64_t> refused)
      : SimpleDisk(disk.sector_size(), disk.sector_count(), disk.geometry()),
        disk_(disk),
        refused_(std::move(refused)) {}

  ErrorRef IoOp(Fdisk::IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override {
    return disk_.IoOp(code, first_sector, buffer, count);
  }
  std::optional<Fdisk::ConcurrentRead> HandOverRead(uint64_t first_sector, uint64_t) override {
    return Fdisk::ConcurrentRead{.reader = this, .lba = first_sector};
  }
  // Called from the threads of the pool, hence const with an atomic counter. It copies straight
  // out of the bytes, so these reads neither appear in `disk_.reads` nor meet `disk.fails`, and
  // the test can tell the two ways apart.
  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override {
    const uint64_t end = lba + buffer.size() / kSector;
    // The two bounds differ exactly when a refused sector lies in [lba, end). With 70 refused, a
    // read of 64 to 127 finds 70 and then the end of the set, and fails; a read of 128 and up
    // finds the end twice and passes.
    if (refused_.lower_bound(lba) != refused_.lower_bound(end)) return false;
    std::copy_n(disk_.bytes.begin() + lba * kSector, buffer.size(), buffer.begin());
    handed_over_ += end - lba;
    return true;
  }

  uint64_t handed_over() const { return handed_over_; }

 private:
  MemoryDisk& disk_;
  const std::set<uint64_t> refused_;
  mutable std::atomic<uint64_t> handed_over_ = 0;
};

TEST_F(Image, ReadsHandedOverToThePoolStoreTheSameBytes) {
  const platform::memory::ManualClock clock(1'000'000'000'000, {});
  MemoryDisk disk(MixedSectors(6 * kMiB, 3));
  const uint64_t sectors = disk.sector_count();
  const uint64_t chunk = parameters.chunk_size / kSector;
  const auto archive = [&](Fdisk::SimpleDisk& device) {
    // Made anew for each archive, so that all of them draw the same random bytes and can be
    // compared whole.
    const platform::memory::SeededRandom random(7);
    const PartitionParameters partition = PartitionOn(device);
    medium.files.clear();
    const uint64_t reads = disk.reads;
    const ErrorRef error = Backup(partition, {.sector_by_sector = true});
    return std::tuple(error, MediumBytes(medium), disk.reads - reads);
  };
  const auto [error, expected, reads] = archive(disk);
  ASSERT_TRUE(Succeeded(error));
  ASSERT_TRUE(Restore(1) == disk.bytes);

  const struct {
    std::set<uint64_t> refused;
    // Reads go by whole chunks, so one refused sector costs its chunk: the second case loses the
    // first chunk, chunk 10 and the short last one of `sectors % chunk` sectors.
    uint64_t handed_over;
  } cases[] = {
      {{}, sectors},
      // In the first chunk, in one in the middle, and in the last, which is not full.
      {{0, 10 * chunk + 7, sectors - 1}, sectors - 2 * chunk - sectors % chunk},
  };
  for (const auto& [refused, handed_over] : cases) {
    HandingOverDisk device(disk, refused);
    const auto [error, bytes, reads] = archive(device);
    ASSERT_TRUE(Succeeded(error));
    EXPECT_TRUE(bytes == expected);
    EXPECT_EQ(device.handed_over(), handed_over);
    EXPECT_EQ(reads, refused.size()) << "each refused read is made again, and only it";
  }

  // A sector that neither the pool nor the device can read fails the backup.
  HandingOverDisk device(disk, {10 * chunk});
  // Fails any device read whose range contains the sector that the pool refuses too, wherever in
  // the request it lies.
  disk.fails = [&](Fdisk::IoCode code, uint64_t first_sector, uint64_t count) {
    return code == Fdisk::IoCode::kRead && first_sector <= 10 * chunk &&
           10 * chunk < first_sector + count;
  };
  EXPECT_TRUE(FailedWith(std::get<0>(archive(device)), kRead));
}

TEST_F(Image, ProgressCountsOnlyWhatHasBeenReadAndStored) {
  MemoryDisk disk(MixedSectors(6 * kMiB, 3));
  HandingOverDisk device(disk, {});
  const PartitionParameters partition = PartitionOn(device);
  std::vector<std::pair<uint64_t, uint64_t>> reports;  // Done, and read by then.
  const auto builder = OpenBuilder();
  ThrowIfError(builder->BackupPartition(
      partition, {.sector_by_sector = true},
      [&](uint32_t done, uint32_t) { reports.emplace_back(done, device.handed_over()); }));
  ThrowIfError(builder->Close());

  // Enough reports for the comparison to mean something, and at least one for `back()`.
  ASSERT_GT(reports.size(), 10);
  for (const auto& [done, read] : reports) EXPECT_LE(done, read);
  EXPECT_EQ(reports.back().first, disk.sector_count());
  EXPECT_TRUE(Restore(1) == disk.bytes);
}

TEST_F(Image, EveryLongOperationCanBeCancelled) {
  MemoryDisk disk(MixedSectors(kMiB, 1));
  PartitionParameters partition = PartitionOn(disk);
  ASSERT_TRUE(Succeeded(Backup(partition)));
  const auto before = medium.files;

  // Set before the operations begin, so each must notice it by itself. Backup and placement get it
  // through the partition, the check and the export through an argument.
  const CancelFlag cancel = true;
  partition.cancel_flag = &cancel;
  TestArchive copy;
  EXPECT_TRUE(FailedWith(Backup(partition), kCanceled));
  // A cancelled append must leave the archive as it was, with no new file and no changed byte.
  EXPECT_TRUE(medium.files == before);
  EXPECT_TRUE(FailedWith(OpenReader()->PlacePartition(1, partition, {}), kCanceled));
  EXPECT_TRUE(FailedWith(OpenReader()->CheckArchive(&cancel, {}), kCanceled));
  EXPECT_TRUE(
      FailedWith(OpenReader()->ExportPoints(*copy.OpenBuilder(), {{0}}, &cancel, {}), kCanceled));
}

TEST_F(Image, ATargetThatDoesNotFitIsRefusedBeforeTheFirstWrite) {
  ASSERT_TRUE(Succeeded(Backup(Bytes(64 * kSector, 1))));
  MemoryDisk too_small(Bytes(63 * kSector));
  // The same number of sectors as the stored partition, but of another size, so comparing the
  // counts alone would accept it.
  MemoryDisk other_sectors(Bytes(64 * 4096), 4096);
  for (MemoryDisk* disk : {&too_small, &other_sectors}) {
    PartitionParameters target = PartitionOn(*disk);
    EXPECT_TRUE(FailedWith(OpenReader()->PlacePartition(1, target, {}), kResizeImpossible));
    EXPECT_EQ(disk->writes, 0);
  }
}

TEST_F(Image, CopiesFirstWhatALiveSnapshotAsksFor) {
  struct Impatient : SnapshotEmulation {
    using SnapshotEmulation::SnapshotEmulation;
    // At most five sectors per transfer, so a chunk has to be put together from many requests.
    uint32_t GetMaxTransfer() override { return 5 * kSector; }
    bool GetPending(Pending& pending) override {
      // Hands out the wishes from the back, 1500 first and then 600. Once the list is empty it
      // still returns true, with a default `Pending` that asks for nothing.
      pending = wanted.empty() ? Pending() : Pending{this, wanted.back()};
      if (!wanted.empty()) wanted.pop_back();
      return true;
    }
    std::vector<uint32_t> wanted = {600, 1500};
  };
  MemoryDisk disk(MixedSectors(kMiB, 1));
  const PartitionParameters partition = PartitionOn(disk);
  std::vector<uint64_t> reads;
  disk.fails = [&](auto, uint64_t sector, auto) { return reads.push_back(sector), false; };

  Impatient snapshot(partition);
  const auto builder = OpenBuilder();
  ThrowIfError(builder->BackupVolume(&snapshot, partition, {}, {}));
  ThrowIfError(builder->Close());
  // Sector 1024 begins the chunk that holds sector 1500, the first wish. Without regard to wishes
  // the copy would start at sector 0.
  EXPECT_EQ(reads.front(), 1024);
  EXPECT_TRUE(Restore(1) == disk.bytes);
}

// Cuts and random damage anywhere in the volume files, framing included.
class DamagedImage : public Image, public testing::WithParamInterface<uint64_t> {};

TEST_P(DamagedImage, GivesAnErrorButNeverACrashAHangOrAHugeAllocation) {
  volume_size = GetParam();
  parameters.chunk_size = 16 * kKiB;
  const Bytes first = MixedSectors(256 * kKiB, 3);
  ASSERT_TRUE(Succeeded(Backup(first)));
  ASSERT_TRUE(Succeeded(Backup(Changed(first, 100 * kKiB))));
  const auto sound = medium.files;
  // Seeded by the parameter, so a round named in a failure message meets the same damage when the
  // test is run again.
  std::mt19937_64 random(GetParam());
  for (int round = 0; round < 1000; ++round) {
    medium.files = sound;
    Bytes& bytes = std::next(medium.files.begin(), random() % medium.files.size())->second;
    const size_t at = random() % bytes.size();
    const int damage = random() % 3;
    // Cuts the file short, flips one bit, or overwrites up to four bytes with 0xFF, which turns a
    // length or count there into a huge one. The last kind stops at the end of the file.
    if (damage == 0) {
      bytes.resize(at);
    } else if (damage == 1) {
      bytes[at] ^= 1 << random() % 8;
    } else {
      std::fill(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 4), 0xFF);
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", damage " << damage << " at " << at);
    // Damage may go unnoticed or give other errors, but running out of memory would mean that a
    // damaged length was believed, and an internal error that a broken rule was met too late.
    const auto expect_sound_failure = [](const ErrorRef& error) {
      EXPECT_FALSE(error.Is(kNotEnoughMemory) || error.Is(kInternal)) << error;
    };
    const auto start = std::chrono::steady_clock::now();
    expect_sound_failure(ErrorOf([&] {
      const auto reader = OpenReader();
      expect_sound_failure(reader->CheckArchive(nullptr, {}));
      for (uint32_t item = 0; item < reader->GetItemCount(); ++item) {
        PartitionParameters target;
        FsDescription description;
        // The order matters: `target` has its size only once `GetPartitionInfo` has succeeded.
        // Partitions that claim more sectors than the original had are left out, as the disk below
        // is made no larger than that.
        if (reader->GetItemKind(item) != ItemKind::kPartition ||
            reader->GetPartitionInfo(item, target, description) ||
            target.partition_sectors > first.size() / kSector) {
          continue;
        }
        MemoryDisk disk(Bytes(first.size()));
        target.device = &disk;
        expect_sound_failure(reader->PlacePartition(item, target, {.DoNotFixGeometry = true}));
      }
    }));
    // The limit covers opening, checking and placing together and turns a near-endless loop over a
    // damaged count into a failure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

INSTANTIATE_TEST_SUITE_P(OneOrManyVolumes, DamagedImage,
                         testing::Values(backupmedia::kNoSizeLimit, 40 * kKiB));

}  // namespace
}  // namespace resizer
