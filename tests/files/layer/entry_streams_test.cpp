/*
 * Checks the sequences of typed streams that an entry is backed up as and restored from.
 * BackupEntry fills a Store with streams, Restore plays such a list into a folder, and many tests
 * build the list by hand to reach records that a backup made here would not hold. The targets are
 * FAT volumes, a host folder, and PosixDirectory, which only logs what it is asked to make. Tests
 * of refused input also look at the target afterwards, since a failed restore must leave no file
 * behind.
 */
#include "files/layer/backup_callbacks.h"
#include "files/layer/backup_data.h"
#include "files/layer/dos_dir.h"
#include "files/layer/entry_backup.h"
#include "files/layer/entry_copy.h"
#include "files/layer/entry_restore.h"
#include "files/layer/the_identifier.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/memory_file.h"
#include "support/backup_streams.h"
#include "support/fat_volume.h"

namespace support {
namespace {

using enum BackupStreamKind;
using testing::ElementsAre;
using Name = std::u16string_view;

// The first word is the size of the whole record: five words of 4 bytes and 10 bytes of target
// make 30. Kind, user, group and mode follow, then the target's length of 3 units, its UTF-16 text
// and a closing zero unit.
const Bytes kLinkRecord = Join({Words({30, 5, 7, 8, 0777}), {3, 0, 'a', 0, '/', 0, 'b', 0, 0, 0}});
// Seven words make the 28 bytes; the last two are the device's major and minor numbers.
const Bytes kDeviceRecord = Words({28, 2, 7, 8, 0660, 3, 65});

// Its one entry is of the given kind, and it tells what it is asked to make.
struct PosixDirectory : host_dir {
  struct Entry : iterator {
    explicit Entry(EntryKind given) : kind(given) {}
    void Next() override {}
    std::unique_ptr<file_identifier> GetIdentifier() override { return nullptr; }
    std::u16string GetName() override { return u"entry"; }
    uint64_t GetSize() override { return 0; }
    EntryKind GetKind() override { return kind; }
    uint32_t GetMode() override { return kind == EntryKind::kSymlink ? 0777 : 0660; }
    uint32_t GetUser() override { return 7; }
    uint32_t GetGroup() override { return 8; }
    uint32_t GetDeviceMajor() override { return 3; }
    uint32_t GetDeviceMinor() override { return 65; }
    std::u16string GetSymlinkTarget() override { return u"a/b"; }
    EntryKind kind;
  };

  explicit PosixDirectory(EntryKind given) : host_dir(u"/nonexistent", {}), kind(given) {}

  // The identifier is ignored, so any will do to reach the one entry.
  std::unique_ptr<iterator> IteratorAt(Id) override { return std::make_unique<Entry>(kind); }
  void CreateSymlink(Name, Name target) override { log << "link " << Processor::String(target); }
  void MakeNode(Name, EntryKind node, uint32_t, uint32_t major, uint32_t minor) override {
    log << "node " << static_cast<int>(node) << " " << major << ":" << minor;
  }
  void SetOwner(Name, uint32_t user, uint32_t group) override {
    log << " owner " << user << ":" << group;
  }
  // std::oct stays set on the stream, so the owner has to be logged before the mode: after it,
  // group 8 would read as 10.
  void SetMode(Name, uint32_t mode) override { log << " mode " << std::oct << mode; }
  std::unique_ptr<rio_dir> MakeDir(Name) const override { return nullptr; }
  std::unique_ptr<rio_file> MakeFile(std::unique_ptr<platform::HostFile>, const std::string&,
                                     platform::FileAccess) const override {
    return nullptr;
  }

  EntryKind kind;
  std::ostringstream log;
};

TEST(EntryStreams, LinksAndNodesTravelAsPosixRecords) {
  const struct {
    EntryKind kind;
    Bytes record;
    const char* made;
  } cases[] = {
      {EntryKind::kSymlink, kLinkRecord, "link a/b"},
      {EntryKind::kBlockDevice, kDeviceRecord, "node 2 3:65 owner 7:8 mode 660"},
      {EntryKind::kFifo, Words({20, 3, 7, 8, 0660}), "node 3 0:0 owner 7:8 mode 660"},
  };
  const the_identifier id;
  FatVolume fat(VolumeType::kFat12, {{"kept", {1}}});
  for (const auto& [kind, record, made] : cases) {
    PosixDirectory directory(kind);
    Store store;
    ASSERT_TRUE(Succeeded(BackupEntry(&directory, &id, {&store})));
    // The directory kept its entry kind to the tests, so the attributes are 0 and the kind travels
    // in the second stream alone.
    EXPECT_EQ(store.streams, (Streams{{kAttributes, Words({0})}, {kPosix, record}}));
    EXPECT_TRUE(Succeeded(Restore(directory, u"entry", store.streams)));
    // A link gets neither owner nor mode, while a node gets its owner first and its mode after
    // that.
    EXPECT_EQ(directory.log.str(), made);

    // FAT cannot hold them: the entry is refused alone, and a file of the same name must not
    // suffer for it.
    EXPECT_TRUE(FailedWith(Restore(*fat.root, u"new", store.streams), FileError::kCreate));
    // Replace is asked for here, so the refusal has to come before the old file is touched.
    EXPECT_TRUE(FailedWith(CopyEntry(&directory, &id, {fat.root.get(), u"kept", true}),
                           FileError::kCreate));
  }
  fat.ExpectHolds({{"kept", {1}}});
}

TEST(EntryStreams, AnEmptyFileHasAttributesDataAndTimes) {
  FatVolume fat(VolumeType::kFat12, {{"empty", {}}});
  const auto entry = fat.root->Find(u"empty");
  Store store;
  ASSERT_TRUE(Succeeded(BackupEntry(fat.root.get(), entry->GetIdentifier().get(), {&store})));
  // The data stream is there though it is empty, and the order counts. Of the times only the
  // record's size is checked.
  ASSERT_THAT(store.streams,
              ElementsAre(testing::Pair(kAttributes, Words({0x20})), testing::Pair(kData, Bytes()),
                          testing::Pair(kTimes, testing::SizeIs(sizeof(BackupTimesRecord)))));
}

// A volume of one creation time takes the birth where the record has one, and else the creation,
// as from the records of 16 and 36 bytes that archives made before hold.
TEST(EntryStreams, AFileGetsItsBirthOrElseItsCreationAsItsCreationTime) {
  constexpr int64_t kWrite = 1'600'000'000'000;
  constexpr int64_t kCreation = 1'500'000'000'000;
  constexpr int64_t kBirth = 1'400'000'000'000;
  // Three different times, so that a field taken for another one shows. The cut records below are
  // views of this one and end before its birth, which must then not be found.
  const BackupTimesRecord full =
      TimesRecordOf({.write = kWrite, .creation = kCreation, .birth = kBirth, .birth_ns = 500});
  const BackupTimesRecord unborn = TimesRecordOf({.write = kWrite, .creation = kCreation});
  const struct {
    ConstByteSpan record;
    int64_t creation;
  } kCases[] = {
      {BytesOf(full).first(BackupTimesRecord::kShortSize), kCreation},
      {BytesOf(full).first(offsetof(BackupTimesRecord, birth)), kCreation},
      {BytesOf(unborn), kCreation},
      {BytesOf(full), kBirth},
  };
  for (const auto& [record, creation] : kCases) {
    SCOPED_TRACE(record.size());
    FatVolume fat(VolumeType::kFat12);
    const Bytes times(record.begin(), record.end());
    ASSERT_TRUE(Succeeded(Restore(*fat.root, u"file", {{kData, {1}}, {kTimes, times}})));
    const auto entry = fat.root->Find(u"file");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetWriteTime(), kWrite);
    EXPECT_EQ(entry->GetCreationTime(), creation);
  }
}

TEST(EntryStreams, WindowsDataKeepsItsHolesAndDropsOtherRecords) {
  const Bytes piece = RandomContent(20'000, 1);
  // Only the blocks with an offset reach the file. The named record of kind 4 holds the same
  // 20,000 bytes as they do, so taking it in by mistake would lengthen the file.
  const Bytes data =
      Join({Record(3, {1, 2, 3}), Record(1, {}), SparseBlock(0, piece), Record(4, piece, {'s', 0}),
            SparseBlock(65'536, piece), SparseBlock(100'000, {})});
  FatVolume fat;
  ASSERT_TRUE(Succeeded(Restore(*fat.root, u"sparse", {{kWindowsData, data}})));
  // 20,000 bytes and a hole of 45,536 reach offset 65,536; the second piece ends at 85,536, and
  // the empty block at 100,000 adds 14,464 zeros to set the final size.
  fat.ExpectHolds({{"sparse", Join({piece, Bytes(45'536), piece, Bytes(14'464)})}});

  // Read as a stream, the data ends with an error at its first hole.
  Replay reader({{kAttributes, Words({0})}, {kWindowsData, data}});
  ErrorRef error;
  const auto file = OpenBackedUpData(reader, error);
  EXPECT_EQ(stream_read_rest(*file), piece);
  EXPECT_TRUE(file->failed_with(FileError::kDamaged));
  // The one entry is used up, which is told as the end of the file and not as damage.
  EXPECT_FALSE(OpenBackedUpData(reader, error));
  EXPECT_TRUE(FailedWith(error, FileError::kEndOfFile));
}

TEST(EntryStreams, AMalformedSequenceFailsAndLeavesNothing) {
  using enum FileError;
  // Takes off the last byte, so that a record is one byte shorter than it claims.
  const auto cut = [](Bytes bytes) { return bytes.pop_back(), bytes; };
  const Streams::value_type data{kData, {1, 2, 3}};
  // Most cases miss a limit narrowly: times of 15 bytes where 16 are the least, a link target
  // without its closing zero, a device without its minor number, a block at offset 8 after one
  // that ends at 9, an offset of 7 bytes instead of 8, and one with its top bit set. Input that
  // stops inside a record's data, or 19 bytes into the next header, is the end of the file rather
  // than damage.
  const std::pair<Streams, FileError> cases[] = {
      {{}, kDamaged},
      {{data, data}, kDamaged},
      {{data, {kAttributes, Words({0x10})}}, kDamaged},
      {{data, {kTimes, Bytes(15)}}, kDamaged},
      // Encrypted data is refused as this one file, never as the target's lack.
      {{{kAttributes, Words({0})}, {kEncryptedData, {1}}}, kCreate},
      {{{kPosix, cut(kLinkRecord)}}, kDamaged},
      {{{kPosix, Words({24, 5, 0, 0, 0, 0x00610001})}}, kDamaged},
      {{{kPosix, Words({24, 1, 0, 0, 0, 3})}}, kDamaged},
      {{data, {kPosix, Words({0xFFFFFFFF, 0, 0, 0, 0})}}, kDamaged},
      {{{kWindowsData, Join({SparseBlock(0, Bytes(9)), SparseBlock(8, {1})})}}, kDamaged},
      {{{kWindowsData, Record(9, Bytes(7))}}, kDamaged},
      {{{kWindowsData, Record(9, Words({0, 0x80000000, 1}))}}, kDamaged},
      {{{kWindowsData, cut(Record(1, Bytes(9)))}}, kEndOfFile},
      {{{kWindowsData, Join({Record(1, Bytes(9)), Bytes(19)})}}, kEndOfFile},
  };
  FatVolume fat(VolumeType::kFat12);
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    EXPECT_TRUE(FailedWith(Restore(*fat.root, u"file", test.first), test.second));
    // The volume and the name serve all cases, so the folder must be empty again before the next
    // one.
    EXPECT_THAT(ListNames(*fat.root), ElementsAre());
  }
}

TEST(EntryStreams, ADirectoryMayExistButNotAsAFile) {
  const FileTree tree{{"folder/inner", {1}}, {"file", {2}}};
  FatVolume fat(VolumeType::kFat12, tree);
  // The attribute 0x10 marks a directory. The record of kind 3 is dropped as it is for a file, so
  // it does not get in the way.
  const Streams directory{{kAttributes, Words({0x10})}, {kWindowsData, Record(3, {1})}};
  EXPECT_TRUE(Succeeded(Restore(*fat.root, u"folder", directory)));
  EXPECT_TRUE(FailedWith(Restore(*fat.root, u"file", directory), FileError::kAlreadyExists));
  fat.ExpectHolds(tree);
}

TEST(EntryStreams, AStoredNameCannotLeaveTheTarget) {
  const ScratchDir scratch;
  std::filesystem::create_directory(scratch / "target");
  dos_dir target((scratch / "target").u16string());
  for (const Name name : {u"../out", u"..\\out", u"..", u""}) {
    EXPECT_TRUE(FailedWith(Restore(target, name, {{kData, {1}}}), FileError::kNotFound));
  }
  EXPECT_TRUE(Succeeded(Restore(target, u"in", {{kData, {1}}, {kTimes, Bytes(16, 1)}})));
  // Reads the folder above the target, where a file that got out would show up.
  EXPECT_TRUE(SameTree(ReadTree(scratch.path()), {{"target/in", {1}}}));
}

TEST(EntryStreams, ProgressAddsUpAndACancelRemovesTheFile) {
  struct Watcher : backup_callback {
    void Progress(uint64_t done) override { reports.push_back(done); }
    // True only while there are exactly three reports, so a restore that went on would add a
    // fourth and no longer be cancelled.
    bool IsCancelled() override { return reports.size() == 3; }
    std::vector<uint64_t> reports;
  } watcher;
  BackupSizeAccumulator accumulator(watcher);
  accumulator.AddEarlierBytes(1'000'000);
  accumulator.SetSizeLimit(40'000);

  FatVolume fat(VolumeType::kFat12);
  EXPECT_TRUE(FailedWith(Restore(*fat.root, u"file", {{kData, Bytes(100'000)}}, &accumulator),
                         FileError::kCancelled));
  // Pieces of 16,384 bytes are added to the earlier 1,000,000. The third would make 49,152 but is
  // held at the limit of 40,000, and the cancel comes before the rest of the 100,000 bytes.
  EXPECT_THAT(watcher.reports, ElementsAre(1'016'384, 1'032'768, 1'040'000));
  fat.ExpectHolds({});
}

}  // namespace
}  // namespace support
