/*
 * Tests backup, restore, security descriptors and damage notes of the NTFS driver on small volume
 * images. The tests build an image, let the driver back up, restore or read, and check the result
 * through the driver and in many places with independent NTFS tools too, so that the driver is not
 * its own only witness. A backup is handled as a list of stream kinds with their bytes, which
 * tests compare byte for byte or feed back in pieces. Several tests write into the image file
 * itself to plant damage, so it matters whether the volume is mounted at that moment.
 */
#include <regex>

#include "files/layer/entry_backup.h"
#include "files/ntfs/ntfs_volume.h"
#include "runtime/base/byte_reader.h"
#include "support/backup_streams.h"

namespace support {
namespace {

using enum BackupStreamKind;
using ntfs::AttributeType;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;

// Saves one entry into memory and returns the streams that the store collected. A failure is
// thrown, so callers can catch it with ErrorOf.
Streams Backup(rio_dir& directory, std::u16string_view name, BackupOptions options = {}) {
  Store store;
  const auto id = directory.Find(name)->GetIdentifier();
  ThrowIfError(BackupEntry(&directory, id.get(), {&store, nullptr, options}));
  return store.streams;
}

Bytes Utf16(std::u16string_view text) {
  ByteWriter writer;
  writer.WriteUtf16(text);
  return writer.Take();
}

// One user owns the file and may do anything; `entries` makes it longer.
Bytes Descriptor(uint32_t user, uint32_t entries = 1) {
  // The owner S-1-5-21-1-2-3-user as 28 bytes: revision 1 with five numbers, authority 5, then the
  // numbers.
  const Bytes sid = Words({0x0501, 0x05000000, 21, 1, 2, 3, user});
  // The header takes 20 bytes, so the owner lies at 20, the group at 48 and the access list at 76.
  // The list has 8 bytes of its own and 36 for each entry, 8 before a 28-byte owner: one entry
  // gives 8 + 36 = 44 and a descriptor of 120 bytes, 60 entries give 2168 and 2244.
  Bytes descriptor = Join({Words({0x80040001, 20, 48, 0, 76}), sid, sid,
                           Words({2 | (8 + 36 * entries) << 16, entries})});
  while (entries-- > 0) descriptor = Join({descriptor, Words({36 << 16, 0x1F01FF}), sid});
  return descriptor;
}

Bytes SecurityOf(rio_dir& directory, std::u16string_view name) {
  GetSecurityRequest request;
  directory.Find(name)->QueryExtension(request);
  return request.data;
}

// Of the first stream that ntfsinfo describes with one.
uint64_t StoredSize(const std::string& description) {
  std::smatch match;
  if (!std::regex_search(description, match, std::regex("Compressed size:\\s+(\\d+)"))) return 0;
  return std::stoull(match[1]);
}

void MakeSparse(NtfsVolume& volume, std::u16string_view name, uint64_t size) {
  // The tool takes the file by its record number. The part it adds gets no clusters, which makes
  // the file sparse.
  const std::string number = std::to_string(volume.Record(name)->number());
  volume.RunTool({"ntfstruncate", "-q", volume.image, number, std::to_string(size)});
}

// A unit stored compressed whose clusters lie in several runs, as a volume whose free room is cut
// up leaves it: each of its bytes depends on every stored sector of the unit, wherever they lie,
// which the naming of the sectors that an image passed over needs.
TEST(NtfsCompressedUnits, EachByteOfAUnitNamesEveryStoredSectorOfIt) {
  FileTree fillers;
  // Two clusters each at 4 KiB, so that deleting every second one leaves gaps of 8 KiB that a
  // packed unit has to be spread over.
  for (int index = 0; index < 40; ++index) {
    fillers["f" + std::to_string(index)] = RandomContent(8192, index);
  }
  NtfsVolume volume(fillers, {"-C"});
  // Takes the rest of the free room, or the new file would go there in one piece.
  volume.FillUp(u"full");
  for (int index = 0; index < 40; index += 2) {
    volume.root->DeleteFile(Wide("f" + std::to_string(index)));
  }
  ASSERT_TRUE(Succeeded(Dismount(*volume.root)));
  const Path source = volume.scratch / "comp.bin";
  WriteFile(source, CompressibleContent(200'000, 1));
  volume.RunTool({"ntfscp", "-q", volume.image, source, "comp.bin"});

  const ntfs::RecordPtr record = volume.Record(u"comp.bin");
  const ntfs::ClusterMap& map = record->MapOf({AttributeType::kData});
  const uint64_t sectors = volume.driver->geometry().cluster_size / 512;
  std::vector<SectorRequest::Run> stored;  // of the file's second unit
  // A unit is 16 clusters of 4 KiB, so the second is clusters 16 to 31, bytes 65536 to 131071. The
  // sparse rest of it is the room that packing saved.
  for (const ntfs::ClusterRun& run : map.Slice(16, 32)) {
    if (!run.sparse()) {
      stored.push_back({.first = run.lcn * sectors, .count = run.length * sectors});
    }
  }
  // With a single run the checks below would say nothing about units in pieces.
  ASSERT_GT(stored.size(), 1u) << volume.Describe("comp.bin");
  const ntfs::Attribute data = ntfs::Attribute::Require(*record, {AttributeType::kData});
  // The first byte, one inside and the last byte of the unit: all three depend on the same
  // sectors.
  for (const uint64_t offset : {65536, 65536 + 40'000, 131071}) {
    const std::vector<SectorRequest::Run> runs = data.SectorsOf(offset);
    ASSERT_EQ(runs.size(), stored.size()) << offset;
    for (size_t at = 0; at < runs.size(); ++at) {
      EXPECT_EQ(runs[at].first, stored[at].first) << offset;
      EXPECT_EQ(runs[at].count, stored[at].count) << offset;
    }
  }
}

// Units of a compressed file whose data does not expand are named as the read that copies the
// file finds them, whether it is judged before the read, after it or after a part of it, and
// what the read judged stays the file's judgement though the clusters change behind it.
enum class JudgedWhen { kBeforeRead, kAfterRead, kAfterFirstUnit, kAfterReadChangedBehind };
struct DamagedUnitsCase {
  const char* name;
  std::vector<uint64_t> damaged;  // units, counted from 0; the file has 5, the last one short
  JudgedWhen when;
};

class NtfsUndecodedUnits : public testing::TestWithParam<DamagedUnitsCase> {};

TEST_P(NtfsUndecodedUnits, AreThoseThatTheReadZeroes) {
  constexpr uint64_t kUnit = 65536;
  const Bytes content = CompressibleContent(300'000, 7);
  NtfsVolume volume({{"comp.bin", content}}, {"-C"});
  const uint64_t cluster = volume.driver->geometry().cluster_size;
  // The first stored cluster of a unit, where a chunk header that says more than a chunk holds
  // makes it malformed.
  const auto first_cluster = [&](uint64_t unit) {
    const ntfs::ClusterMap& map = volume.Record(u"comp.bin")->MapOf({AttributeType::kData});
    const ntfs::ClusterRun run = map.RunFrom(unit * kUnit / cluster);
    EXPECT_FALSE(run.sparse());
    return run.lcn * cluster;
  };
  for (const uint64_t unit : GetParam().damaged) {
    volume.Patch(first_cluster(unit), Bytes{0xFE, 0x0F});
  }
  std::vector<FileExtent> expected;
  Bytes kept = content;
  for (const uint64_t unit : GetParam().damaged) {
    // Units 0 to 3 are whole; unit 4 begins at 262144 and has only 300000 - 262144 = 37856 bytes.
    const uint64_t length = std::min(kUnit, content.size() - unit * kUnit);
    std::fill_n(kept.begin() + static_cast<ptrdiff_t>(unit * kUnit), length, 0);
    // Neighbours join into one extent: units 1 and 2 give {65536, 131072}, while 0 and 4 stay {0,
    // 65536} and {262144, 37856}.
    if (!expected.empty() && expected.back().start + expected.back().length == unit * kUnit) {
      expected.back().length += length;
    } else {
      expected.push_back({unit * kUnit, length});
    }
  }

  const ntfs::RecordPtr record = volume.Record(u"comp.bin");
  const ntfs::Attribute data = ntfs::Attribute::Require(*record, {AttributeType::kData});
  Bytes read(content.size());
  const JudgedWhen when = GetParam().when;
  std::vector<FileExtent> named;
  if (when == JudgedWhen::kBeforeRead) named = data.UndecodedUnits();
  if (when == JudgedWhen::kAfterFirstUnit) {
    // Reads unit 0 alone, so the answer has to join what this read found with a judgement of the
    // units it did not reach.
    data.ReadExact(0, std::span(read).first(kUnit));
    named = data.UndecodedUnits();
  }
  data.ReadExact(0, read);
  // Unit 3 is the one damaged before the read. Were the clusters judged again, unit 0 would be
  // named too.
  if (when == JudgedWhen::kAfterReadChangedBehind) {
    // A unit that the read found sound, which it copied as such.
    WriteFileRange(volume.image, first_cluster(0), Bytes{0xFE, 0x0F});
  }
  if (when == JudgedWhen::kAfterRead || when == JudgedWhen::kAfterReadChangedBehind) {
    named = data.UndecodedUnits();
  }
  EXPECT_EQ(named, expected);
  EXPECT_TRUE(read == kept);
  // Asked again, it names the same.
  EXPECT_EQ(data.UndecodedUnits(), expected);
}

// The cases meet the edges: neighbours that join, a short last unit, damage on both sides of what
// was read, and no damage, which must give an empty list.
INSTANTIATE_TEST_SUITE_P(
    , NtfsUndecodedUnits,
    testing::Values(DamagedUnitsCase{"SecondBeforeRead", {1}, JudgedWhen::kBeforeRead},
                    DamagedUnitsCase{"SecondAfterRead", {1}, JudgedWhen::kAfterRead},
                    DamagedUnitsCase{"SecondAfterFirstUnit", {1}, JudgedWhen::kAfterFirstUnit},
                    DamagedUnitsCase{"TwoTogetherAfterRead", {1, 2}, JudgedWhen::kAfterRead},
                    DamagedUnitsCase{"FirstAndShortLast", {0, 4}, JudgedWhen::kAfterFirstUnit},
                    DamagedUnitsCase{
                        "ChangedBehindTheRead", {3}, JudgedWhen::kAfterReadChangedBehind},
                    DamagedUnitsCase{"None", {}, JudgedWhen::kAfterRead}),
    [](const auto& info) { return std::string(info.param.name); });

// A walk that lists a whole folder before it copies any of it, as a restore of files out of an
// image does, leaves the judgement of a compressed file's units to the read that copies the file:
// the listing gives no note, and the note asked for after the read names what that read put zeros
// in, though a unit went bad between the listing and the read.
TEST(NtfsDataNotes, AreWhatTheCopyReadFound) {
  constexpr uint64_t kUnit = 65536;
  const Bytes content = CompressibleContent(300'000, 7);
  NtfsVolume volume({{"comp.bin", content}, {"plain.txt", RandomContent(900, 8)}}, {"-C"});
  const uint64_t cluster = volume.driver->geometry().cluster_size;
  const auto first_cluster = [&](uint64_t unit) {
    const ntfs::ClusterMap& map = volume.Record(u"comp.bin")->MapOf({AttributeType::kData});
    return map.RunFrom(unit * kUnit / cluster).lcn * cluster;
  };
  const Bytes malformed{0xFE, 0x0F};
  // Unit 1 is bad before the listing and unit 3 goes bad only after it, so a judgement kept from
  // the listing would miss unit 3.
  volume.Patch(first_cluster(1), malformed);

  std::vector<std::u16string> listed;
  bool deferred = false;
  for (auto at = volume.root->CreateIterator(); at->ok(); at->Next()) {
    listed.push_back(at->GetName());
    DataNotesRequest request;
    at->QueryExtension(request);
    // An error left by the query would end the loop, as it goes on only while the iterator is ok.
    at->ClearError();
    if (listed.back() == u"comp.bin") deferred = request.deferred;
    EXPECT_TRUE(request.notes.empty());
  }
  EXPECT_TRUE(deferred);
  EXPECT_THAT(listed, ElementsAre(u"comp.bin", u"plain.txt"));

  WriteFileRange(volume.image, first_cluster(3), malformed);
  Bytes read(content.size());
  const auto file = volume.root->OpenFile(u"comp.bin", false);
  ASSERT_TRUE(file);
  // The damaged units count as read: the call gives the whole length, with zeros in their places.
  ASSERT_EQ(file->Read(read), read.size());
  Bytes kept = content;
  for (const uint64_t unit : {1, 3}) {
    std::fill_n(kept.begin() + static_cast<ptrdiff_t>(unit * kUnit), kUnit, 0);
  }
  EXPECT_TRUE(read == kept);

  DataNotesRequest request;
  // The listing asked with the default step and got no notes; this one collects what the read
  // left.
  request.step = DataNotesRequest::Step::kTake;
  volume.root->Find(u"comp.bin")->QueryExtension(request);
  ASSERT_EQ(request.notes.size(), 1u);
  EXPECT_THAT(Processor::String(request.notes[0].place).ToUtf8(), HasSubstr("comp.bin"));
  EXPECT_TRUE(request.notes[0].reason.Is(FileError::kDamaged));
  // Both ends are included: unit 1 is 65536 to 131071, and unit 3 begins at 3 * 65536 = 196608 and
  // ends at 262143.
  EXPECT_THAT(request.notes[0].reason.GetText().ToUtf8(),
              HasSubstr("65536\u2013131071, 196608\u2013262143"));
}

TEST(NtfsBackup, PackedFilesAndNamedStreamsArriveWhole) {
  const Bytes start = RandomContent(5000, 1);
  const Bytes named = RandomContent(70'000, 2);
  NtfsVolume plain({{"sparse", start}, {"empty", {}}});
  MakeSparse(plain, u"sparse", kMiB);
  WriteFile(plain.scratch / "named", named);
  plain.RunTool({"ntfscp", "-q", "-N", "x", plain.image, plain.scratch / "named", "sparse"});
  // A file cannot be a directory: the bit must not turn up in the copy, whose attributes are
  // compared below with hidden and sparse alone.
  plain.root->SetAttributes(u"sparse", DosAttribute::kHidden | DosAttribute::kDirectory);
  // In units of 64 KiB, units 0 and 1 pack well, units 3 and 4 are all zeros and become holes,
  // unit 6 is random and cannot shrink, and the rest mix two kinds.
  const Bytes mixed = Join({CompressibleContent(150'000, 3), Bytes(200'000),
                            RandomContent(140'000, 4), CompressibleContent(3333, 5)});
  NtfsVolume packed({{"compressed", mixed}}, {"-C"});
  ASSERT_LT(ntfs::ClustersIn(packed.Record(u"compressed")->AllRuns()), 200);
  ASSERT_THAT(packed.Describe("compressed"), HasSubstr("<HOLE>"));

  NtfsVolume target;
  // Fills the volume and frees it again, so that the restored files land in clusters that were in
  // use before.
  target.FillUp(u"old");
  target.root->DeleteFile(u"old");
  ASSERT_TRUE(Succeeded(Restore(*target.root, u"sparse", Backup(*plain.root, u"sparse"))));
  ASSERT_TRUE(Succeeded(Restore(*target.root, u"empty", Backup(*plain.root, u"empty"))));
  ASSERT_TRUE(Succeeded(Restore(*target.root, u"compressed", Backup(*packed.root, u"compressed"))));
  const Bytes sparse = Join({start, Bytes(kMiB - start.size())});
  target.ExpectHolds({{"sparse", sparse}, {"empty", {}}, {"compressed", mixed}});
  EXPECT_TRUE(target.Cat("sparse", {"-n", "x"}) == named);

  // The copies are packed as the originals are, the compressed one as tightly as the tool did.
  EXPECT_THAT(target.Describe("sparse"), ContainsRegex("flags:\\s+0x8000"));
  // The 5000 bytes need two clusters of 4 KiB; the rest of the 1 MiB takes none.
  EXPECT_THAT(target.Describe("sparse"), ContainsRegex("Compressed size:\\s+8192 "));
  EXPECT_THAT(target.Describe("compressed"), ContainsRegex("flags:\\s+0x0001"));
  EXPECT_EQ(StoredSize(target.Describe("compressed")), StoredSize(packed.Describe("compressed")));

  const auto original = plain.root->Find(u"sparse");
  const auto copy = target.root->Find(u"sparse");
  EXPECT_EQ(copy->GetAttributes(), DosAttribute::kHidden | ntfs::file_attribute::kSparse);
  EXPECT_EQ(copy->GetSize(), kMiB);
  EXPECT_EQ(copy->GetWriteTime(), original->GetWriteTime());
  EXPECT_EQ(SecurityOf(*target.root, u"sparse"), SecurityOf(*plain.root, u"sparse"));

  AllocationMapRequest map;
  map.length = UINT64_MAX;
  plain.root->OpenFile(u"sparse", true)->QueryExtension(map);
  EXPECT_THAT(map.extents, ElementsAre(FileExtent{0, 8192}));

  // A packed file can only be replaced.
  EXPECT_TRUE(GetFile(*packed.root, u"compressed") == mixed);
  EXPECT_EQ(packed.root->OpenFileReadWrite(u"compressed", false)->Write(start), 0);
  PutFile(*packed.root, u"compressed", named);
  packed.ExpectHolds({{"compressed", named}});
}

TEST(NtfsBackup, AnUnreadableSectorFailsTheBackup) {
  NtfsVolume volume({{"file", RandomContent(300'000, 1)}});
  const uint32_t record = volume.Record(u"file")->number();
  // One sector holds data, the other the file's own record, so the failure comes once from the
  // content and once from the description of the file.
  const uint64_t sectors[] = {volume.OffsetIn(record, {AttributeType::kData}, 200'000) / 512,
                              volume.OffsetOfRecord(record) / 512};
  volume.Unmount();
  const Bytes image = ReadFile(volume.image);
  for (const uint64_t bad : sectors) {
    MemoryDisk disk(image);
    disk.fails = [&](Fdisk::IoCode code, uint64_t first, uint64_t count) {
      // A read fails when the bad sector is within it: 8 sectors from 96 fail for 96 to 103 and
      // not for 104.
      return code == Fdisk::IoCode::kRead && first <= bad && bad < first + count;
    };
    const auto root = create_ntfs_driver(disk, 0, disk.sector_count())->GetRoot();
    EXPECT_TRUE(FailedWith(ErrorOf([&] { Backup(*root, u"file"); }), FileError::kRead)) << bad;
  }
}

TEST(NtfsBackup, ASparseStreamIsARowOfBlocks) {
  const Bytes start = RandomContent(4096, 1);
  NtfsVolume volume({{"file", start}});
  MakeSparse(volume, u"file", kMiB);
  const Streams streams = Backup(*volume.root, u"file", {.omit_security = true});
  ASSERT_EQ(streams.size(), 3);
  // Each record begins with its kind, attributes (8 for sparse), a size of two words and the
  // length of its name. The stream itself comes with size 0, then the block at offset 0 with 8 +
  // 4096 = 4104 bytes, the 8 being its offset, and last a block of the offset alone, 1 MiB, which
  // gives the file's length.
  EXPECT_TRUE(streams[2].second == Join({Words({1, 8, 0, 0, 0}), Words({9, 8, 4104, 0, 0, 0, 0}),
                                         start, Words({9, 8, 8, 0, 0, kMiB, 0})}));
}

// As an ext2 or ext3 file with holes arrives: blocks without a stream's header before them. The
// holes take no clusters, so that the file fits a volume smaller than itself.
TEST(NtfsRestore, KeepsHolesAsHoles) {
  NtfsVolume volume({}, {}, 4 * kMiB);
  const Bytes head = RandomContent(5000, 1);
  const Bytes middle = RandomContent(3, 2);
  ASSERT_TRUE(
      Succeeded(Restore(*volume.root, u"file",
                        {{kWindowsData, Join({SparseBlock(0, head), SparseBlock(32 * kMiB, middle),
                                              SparseBlock(64 * kMiB, {})})}})));
  // The last, empty block sets only the length: the file ends at 64 MiB though nothing is stored
  // near there.
  Bytes whole(64 * kMiB);
  std::ranges::copy(head, whole.begin());
  std::ranges::copy(middle, whole.begin() + 32 * kMiB);
  volume.ExpectHolds({{"file", whole}});
  const std::string description = volume.Describe("file");
  EXPECT_THAT(description, ContainsRegex("SPARSE_FILE"));
  // Two clusters of 4 KiB for the 5000 bytes and one for the 3 bytes.
  EXPECT_EQ(StoredSize(description), 3 * volume.driver->geometry().cluster_size);
}

TEST(NtfsRestore, TakesRecordsCutAnywhereAndReplacesOldStreams) {
  NtfsVolume volume;
  const Bytes name = Utf16(u":x:$DATA");
  // The first x has 5000 bytes; the later one brings 2, and nothing of the old may follow them.
  ASSERT_TRUE(
      Succeeded(Restore(*volume.root, u"file", {{kWindowsData, Record(4, Bytes(5000, 9), name)}})));
  Streams bytewise;
  // One stream for each byte, so each header, name and offset is cut at all its places and has to
  // be put together across calls.
  for (const uint8_t byte :
       Join({Record(3, Descriptor(7)), Record(7, Bytes(64, 1)), Record(1, {}),
             SparseBlock(2, {5, 6}), SparseBlock(6, {}), Record(4, {1, 2}, name)})) {
    bytewise.emplace_back(kWindowsData, Bytes{byte});
  }
  ASSERT_TRUE(Succeeded(Restore(*volume.root, u"file", bytewise)));
  // The block at 2 leaves a gap of two zeros before it, and the empty one at 6 sets the length to
  // six bytes.
  volume.ExpectHolds({{"file", {0, 0, 5, 6, 0, 0}}});
  EXPECT_THAT(volume.Cat("file", {"-n", "x"}), ElementsAre(1, 2));
  EXPECT_EQ(SecurityOf(*volume.root, u"file"), Descriptor(7));
}

TEST(NtfsRestore, RefusesWhatItCannotStore) {
  NtfsVolume volume({}, {}, 4 * kMiB);
  const Bytes too_much(5 * kMiB);
  // The damaged records announce more than follows, 9 bytes where 4 come, a name or a descriptor
  // of nearly 4 GiB, or have a name of another type than $DATA or without the colon in front.
  const std::tuple<BackupStreamKind, Bytes, FileError> cases[] = {
      {kData, too_much, FileError::kDiskFull},
      {kWindowsData, Record(1, too_much), FileError::kDiskFull},
      {kWindowsData, SparseBlock(kMiB, too_much), FileError::kDiskFull},
      {kWindowsData, Words({1, 0, 9, 0, 0, 1}), FileError::kDamaged},
      {kWindowsData, Words({4, 0, 0, 0, 0xFFFFFFFE}), FileError::kDamaged},
      {kWindowsData, Words({3, 0, 0xFFFFFFFF, 0, 0}), FileError::kDamaged},
      {kWindowsData, Record(4, {}, Utf16(u":x:$EA")), FileError::kDamaged},
      {kWindowsData, Record(4, {}, Utf16(u"x:$DATA")), FileError::kDamaged},
      {kEncryptedData, {1}, FileError::kCreate},
      {kWindowsData, Record(4, too_much, Utf16(u":x:$DATA")), FileError::kDiskFull}};
  // One volume and one name serve all the cases, so what a refused restore leaves behind would get
  // in the way of the next.
  for (const auto& [kind, bytes, error] : cases) {
    EXPECT_TRUE(FailedWith(Restore(*volume.root, u"file", {{kind, bytes}}), error));
  }
  volume.ExpectClean();
}

TEST(NtfsRestore, ReparsePointsAreListedWhileTheirFilesLive) {
  NtfsVolume volume;
  // The last two share a tag: the directory attribute alone decides which kind of link is
  // reported.
  const std::tuple<std::u16string, uint32_t, uint32_t, EntryKind> cases[] = {
      {u"junction", DosAttribute::kDirectory, 0xA0000003, EntryKind::kJunction},
      {u"folder link", DosAttribute::kDirectory, 0xA000000C, EntryKind::kDirectorySymlink},
      {u"link", 0, 0xA000000C, EntryKind::kSymlink}};
  const auto index = [&] { return volume.Describe("$Extend/$Reparse"); };
  for (const auto& [name, attributes, tag, kind] : cases) {
    const Bytes point = Record(8, Words({tag, 12, 0, 0, 0}));
    const Streams streams{{kAttributes, Words({attributes})}, {kWindowsData, point}};
    // The second time replaces the first, and the index must still match the files.
    for (int times = 0; times < 2; ++times) {
      ASSERT_TRUE(Succeeded(Restore(*volume.root, name, streams)));
    }
    EXPECT_EQ(volume.root->Find(name)->GetKind(), kind);
    const Bytes saved = Backup(*volume.root, name, {.omit_security = true}).back().second;
    // A file has an unnamed data stream, empty here, and its record follows the point; a folder
    // has none.
    EXPECT_EQ(saved, attributes != 0 ? point : Join({point, Record(1, {})}));
  }
  volume.ExpectClean();
  EXPECT_THAT(index(), HasSubstr("0xa0000003"));
  volume.root->RemoveDirectory(u"junction");
  volume.ExpectClean();
  EXPECT_THAT(index(), testing::Not(HasSubstr("0xa0000003")));
}

// Volumes before version 3.0 keep no descriptors, object ids or reparse points in `$Extend`.
TEST(NtfsRestore, AnOldVolumeTakesFilesWithoutTheStores) {
  NtfsVolume volume;
  const uint64_t record = volume.OffsetOfRecord(ntfs::kVolumeRecord);
  // The volume's record is number 3 and records take 1024 bytes, so its copy begins 3072 bytes
  // into the mirror.
  const uint64_t mirror = volume.OffsetIn(ntfs::kMirrorRecord, {AttributeType::kData}, 3 * 1024);
  const Bytes stored = ReadFileRange(volume.image, record, 1024);
  // Attribute type 0x70 is the volume information. Its value begins where the 16-bit offset at
  // 0x14 says, and the version lies 8 bytes into the value, major before minor.
  const size_t information = std::ranges::search(stored, Words({0x70})).begin() - stored.begin();
  const size_t version = information + LoadRecord<le16>(stored, information + 0x14) + 8;
  ASSERT_THAT(std::span(stored).subspan(version, 2), ElementsAre(3, 1));
  // Version 1.2 goes into both copies of the record, which have to agree.
  volume.Patch(mirror + version, Bytes{1, 2});
  volume.Patch(record + version, Bytes{1, 2});
  ASSERT_TRUE(volume.root);
  ASSERT_FALSE(volume.driver->HasVersion3());

  const Bytes point = Record(8, Words({0xA000000C, 12, 0, 0, 0}));
  ASSERT_TRUE(Succeeded(
      Restore(*volume.root, u"file", {{kWindowsData, Join({point, Record(1, {1, 2, 3})})}})));
  const Streams streams = Backup(*volume.root, u"file", {.omit_security = true});
  // The link is left out without failing the restore, and the data after it still arrives.
  EXPECT_EQ(streams.back().second, Join({Record(1, {1, 2, 3})}));
  EXPECT_EQ(volume.root->Find(u"file")->GetKind(), EntryKind::kFile);
  volume.ExpectHolds({{"file", {1, 2, 3}}});
  // The short form has 48 bytes; the descriptor id and what else version 3 adds make it 72.
  EXPECT_THAT(volume.Describe("file"), ContainsRegex("STANDARD_INFORMATION[^$]*Data size:\\s+48 "));
}

TEST(NtfsSecurity, DescriptorsAreSharedAndFillBlockAfterBlock) {
  constexpr uint32_t kDistinct = 150;
  NtfsVolume volume;
  // Files 0 and 150 get the same descriptor. With 60 entries it takes 2244 bytes and a header of
  // 20, so 150 of them pass 256 KiB and run on into a second block.
  const auto descriptor = [](uint32_t number) { return Descriptor(1000 + number % kDistinct, 60); };
  for (uint32_t number = 0; number < 2 * kDistinct; ++number) {
    const std::u16string name = Wide(std::to_string(number));
    PutFile(*volume.root, name, {});
    const Bytes data = descriptor(number);
    SetSecurityRequest request;
    request.name = name;
    request.data = data;
    volume.root->QueryExtension(request);
    ASSERT_TRUE(Succeeded(volume.root->last_error()));
  }
  // Mounted anew, so that the descriptors come from the image and not from memory.
  volume.Mount();
  for (const uint32_t number : {0, 149, 299}) {
    EXPECT_EQ(SecurityOf(*volume.root, Wide(std::to_string(number))), descriptor(number));
  }
  volume.ExpectClean();
  const std::string audit = RunCommand({"ntfssecaudit", "-a", volume.image}).out;
  // The two copies in the descriptor stream and the indexes by id and by hash have to count alike.
  // 300 files add 150 entries; the backslash before each name escapes its dollar sign.
  for (const char* place : {"$SDS-1", "$SDS-2", "$SII", "$SDH"}) {
    EXPECT_THAT(audit, testing::ContainsRegex("152 valid (and 0 deleted )?entries in \\" +
                                              std::string(place)));
  }
  EXPECT_THAT(audit, HasSubstr("No errors were found"));
}

// More descriptors than the store keeps at hand, and a file of several names: a listing's details
// in one call give each entry the descriptor and the link count that the calls one by one give.
TEST(NtfsSecurity, DetailsAtOnceGiveEachEntryItsOwnDescriptorAndLinks) {
  constexpr uint32_t kFiles = 40;
  NtfsVolume volume;
  for (uint32_t number = 0; number < kFiles; ++number) {
    const std::u16string name = Wide(std::to_string(100 + number));
    PutFile(*volume.root, name, {});
    // 20 and 3 repeat together only after 60 files, so the 40 files get 40 different descriptors.
    const Bytes descriptor = Descriptor(1000 + number % 20, 1 + number % 3);
    SetSecurityRequest request;
    request.name = name;
    request.data = descriptor;
    volume.root->QueryExtension(request);
    ASSERT_TRUE(Succeeded(volume.root->last_error()));
  }
  // File 100 now shows under two names, which makes 41 entries and a link count of 2 at both.
  volume.root->CreateHardLink(u"linked", u"100");
  volume.Mount();
  const auto one_by_one = volume.root->CreateIterator();
  const auto at_once = volume.root->CreateIterator();
  EntryDetails details;
  size_t entries = 0;
  // Both iterators go through the folder in step, so that the same entry is compared; the count at
  // the end catches a walk that stopped early.
  for (; one_by_one->ok() && at_once->ok(); one_by_one->Next(), at_once->Next(), ++entries) {
    at_once->GetDetails(details, EntryDetails::kAll);
    ASSERT_TRUE(at_once->ok()) << at_once->last_error();
    const std::u16string name = one_by_one->GetName();
    EXPECT_EQ(details.name, name);
    EXPECT_EQ(details.security, SecurityOf(*volume.root, name)) << name.size();
    EXPECT_EQ(details.link_count, one_by_one->GetLinkCount()) << name.size();
    EXPECT_EQ(details.link_count, name == u"100" || name == u"linked" ? 2u : 1u);
  }
  EXPECT_EQ(entries, kFiles + 1);
}

// $Secure keeps each descriptor twice, the second copy a block of 256 KiB behind the first in its
// stream. A first
// copy that is damaged is read from the second; where both are, the files that use the descriptor
// keep their bytes without rights. Either is named once, by the place of $Secure's record that
// every listing of the root gives first, with the descriptor's id.
TEST(NtfsSecurity, ADamagedDescriptorIsReadFromItsCopyOrLeftOutAndNamedOnce) {
  const Bytes content = RandomContent(5000, 1);
  // Files that the driver makes keep their descriptors in $Secure.
  NtfsVolume volume;
  const Bytes descriptor = Descriptor(7);
  // Two files with one descriptor share its id, so damage to it concerns both but may be named
  // only once.
  for (const std::u16string name : {u"a", u"b"}) {
    PutFile(*volume.root, name, content);
    SetSecurityRequest request;
    request.name = name;
    request.data = descriptor;
    volume.root->QueryExtension(request);
    ASSERT_TRUE(Succeeded(volume.root->last_error()));
  }
  volume.Unmount();
  const Bytes sound = ReadFile(volume.image);
  // The record's header goes before its descriptor.
  constexpr size_t kHeader = 20;
  const uint64_t first = std::ranges::search(sound, descriptor).begin() - sound.begin() - kHeader;
  // Begins one byte after the first match, or the search would find that one again.
  const auto found_again =
      std::ranges::search(std::span(sound).subspan(first + kHeader + 1), descriptor);
  ASSERT_FALSE(found_again.empty());
  const uint64_t second = found_again.begin() - std::span(sound).begin() - kHeader;
  ASSERT_TRUE(std::ranges::equal(std::span(sound).subspan(first, kHeader + descriptor.size()),
                                 std::span(sound).subspan(second, kHeader + descriptor.size())));
  for (const bool both : {false, true}) {
    // The first copy loses its header and the second, where both are hit, 8 bytes of the
    // descriptor behind an intact header, so two kinds of damage have to be noticed.
    WriteFileRange(volume.image, first, Bytes(kHeader, 0xEE));
    if (both) WriteFileRange(volume.image, second + kHeader, Bytes(8, 0xEE));
    volume.Mount();
    const Bytes records = Backup(*volume.root, u"a").back().second;
    EXPECT_EQ(std::ranges::search(records, descriptor).empty(), both) << both;
    EXPECT_FALSE(std::ranges::search(records, content).empty()) << both;
    EXPECT_EQ(SecurityOf(*volume.root, u"b").empty(), both) << both;
    std::vector<std::string> said;
    for (const auto files = volume.root->CreateIterator(); files->ok(); files->Next()) {
      EntryDetails details;
      files->GetDetails(details, EntryDetails::kAll);
      if (!files->ok()) {
        said.push_back(Processor::String(details.name).ToUtf8() + " " +
                       files->last_error().GetText().ToUtf8());
      }
    }
    // The id is the second word of the header, read from the sound image because the damage covers
    // it.
    const std::string id = std::to_string(LoadRecord<le32>(sound, first + 4).value());
    EXPECT_THAT(said, ElementsAre(ContainsRegex(
                          "^\\[запись MFT 9\\] Запись 9 MFT \\(\\$Secure\\) повреждена: " +
                          (both ? "дескрипторы безопасности " + id +
                                      " \\(всего 1 из [0-9]+\\) не читаются ни в первой, ни во "
                                      "второй копии: права доступа файлов с ними не сохраняются\\.$"
                                : "первые копии дескрипторов безопасности " + id +
                                      " \\(всего 1 из [0-9]+\\) повреждены: права доступа файлов "
                                      "с ними взяты по вторым копиям\\.$"))))
        << both;
    volume.Unmount();
    // Undone after unmounting, so the next pass begins with a sound image that no open volume
    // writes to.
    WriteFileRange(volume.image, 0, sound);
  }
}

TEST(NtfsEncryption, AnEncryptedFileIsSavedRawAndNeverHarmed) {
  const Bytes sectors = RandomContent(1024, 1);
  // A length of 0x64 = 100 that counts itself: 4 + 60 + 36 bytes.
  const Bytes keys = Join({Words({0x64}), Bytes(0x3C), Words({0x48, 0, 1, 24, 16, 4, 20, 0, 0})});
  NtfsVolume volume({{"secret", sectors}});
  {
    const ntfs::RecordPtr file = volume.Record(u"secret");
    const auto data = ntfs::Attribute::Require(*file, {AttributeType::kData});
    // The file ends at 1000, inside its second sector, yet the saved stream below must hold both
    // sectors whole.
    data.SetSize(1000);
    ntfs::Attribute::FindOrCreate(*file, {AttributeType::kLoggedUtilityStream, u"$EFS"})
        .Replace(keys);
    file->Change([&] { file->Edit(data.entry()).header().flags = 0x4000; });
    ntfs::NTFSFileObject(file).Update({.attributes = 0x4000, .attribute_mask = 0x4000});
  }
  const Streams streams = Backup(*volume.root, u"secret");
  EXPECT_EQ(streams.back().first, kEncryptedData);
  // The lengths count themselves. The block with the keys has 4 + 8 + 4 + 100 = 116 bytes; the
  // last has a header of 4 + 8 + 36 filled up with 464 bytes to 512, and with the 1024 bytes of
  // data comes to 1536.
  EXPECT_EQ(
      streams.back().second,
      Join({Words({0x100}), Utf16(u"ROBS"), Words({0, 0, 30}), Utf16(u"NTFS"), Words({0, 0, 0, 2}),
            Utf16(u"\x1910"), Words({0x64 + 16}), Utf16(u"GURE"), Words({0}), keys, Words({42}),
            Utf16(u"NTFS"), Words({0, 0, 0, 14}), Utf16(u"::$DATA"), Words({1536}), Utf16(u"GURE"),
            Words({0, 0, 0, 496, 1000, 1000, 0x0C0C0000, 0x0001010C, 1024}), Bytes(464), sectors}));

  EXPECT_TRUE(FailedWith(ErrorOf([&] { Backup(*volume.root, u"secret", {.decrypt = true}); }),
                         FileError::kAccessDenied));
  EXPECT_FALSE(volume.root->CreateFile(u"secret", false));
  EXPECT_TRUE(FailedWith(Restore(*volume.root, u"copy", streams), FileError::kCreate));
  EXPECT_THAT(ListNames(*volume.root), ElementsAre(u"secret"));
  // None of the refused calls may have changed the file.
  EXPECT_EQ(Backup(*volume.root, u"secret"), streams);
}

}  // namespace
}  // namespace support
