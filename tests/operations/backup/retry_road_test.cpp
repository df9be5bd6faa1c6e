// The user's answers about a place of a disk that cannot be read: a Retry, once the disk is mended,
// reads the disk again on every road that asks, and a Skip all holds for its own operation.
#include <functional>

#include "framework/batch/commit_impl.h"
#include "script_fixture.h"
#include "support/disk_images.h"

namespace {

using support::FileTree;
using support::PartitionEntry;
using enum BatchResult;

constexpr PartitionEntry kFat = {2048, 65536, 0x06};
constexpr size_t kArchives = 0;
constexpr size_t kSource = 1;
constexpr size_t kTarget = 2;

const std::string kArchive = "<archive><file>C:\\a.svb</file></archive>";
const std::string kAllFiles = "<files><include></include></files><destination>E:\\</destination>";

// Mends the disk before it answers Retry, as a user would.
class MendingMessenger : public FakeMessenger {
 public:
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    const MessageFlags answer = FakeMessenger::Ask(request);
    if (answer == MessageFlags::kRetry && mend) mend();
    return answer;
  }

  std::function<void()> mend;
};

FileTree Tree() {
  FileTree tree;
  for (int index = 0; index < 60; ++index) {
    tree["d/f" + std::to_string(index)] = support::RandomContent(700, index);
  }
  // Its chain of clusters goes on in the second sector of the table.
  tree["big"] = support::RandomContent(400 * kKiB, 99);
  return tree;
}

uint64_t SectorOf(const Bytes& image, ConstByteSpan bytes) {
  const auto found = std::ranges::search(image, bytes);
  if (found.empty()) throw std::runtime_error("bytes not found on the disk");
  return (found.begin() - image.begin()) / kSector;
}

uint64_t SectorOf(const Bytes& image, std::string_view text) {
  return SectorOf(image, ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The disk's sector of the active table that holds the link from `big`'s 300th cluster on.
uint64_t FatSectorUnderBig(const Bytes& image) {
  const auto at = [&](uint64_t offset) { return image[offset] | image[offset + 1] << 8; };
  const uint64_t reserved = at(kFat.start * kSector + 14);
  const auto entry = std::ranges::search(image, std::string_view("BIG        "));
  const uint64_t first_cluster = at(entry.begin() - image.begin() + 26);
  return kFat.start + reserved + (first_cluster + 300) * 2 / kSector;
}

// The sectors of each copy of the table.
uint64_t FatSectors(const Bytes& image) {
  return image[kFat.start * kSector + 22] | image[kFat.start * kSector + 23] << 8;
}

enum class Damaged { kFolderCluster, kFileCluster, kFatSector, kArchiveData };

struct RetryCase {
  const char* name;
  Damaged place;
  MessageFlags disk_answer;  // To the disk's question about the sector.
};

std::ostream& operator<<(std::ostream& out, const RetryCase& test) { return out << test.name; }

// Runs operations whose questions the user answers.
class AskingTest : public ScriptTest {
 protected:
  BatchResult Asking(Processor::Operation& operation, Processor::Script&& script,
                     const std::string& xml) {
    Read(std::move(script), xml);
    const auto progress = MakeRef<Processor::ProgressCommitImpl>();
    progress->SetMessenger(user_);
    return Run(operation, progress.get());
  }
  BatchResult BackUpAsking(const std::string& xml) {
    const auto backup = MakeRef<Stelvarin::Backup>();
    return Asking(*backup, Stelvarin::BackupScript(*backup), xml);
  }
  BatchResult RestoreAsking(const std::string& xml) {
    const auto restore = MakeRef<Stelvarin::Restore>();
    return Asking(*restore, Stelvarin::RestoreScript(*restore), xml);
  }

  // Backs up the volume of `letter` answering the question of each of its `places` with `answer`
  // (a Skip all answers the first alone), then restores its files unasked onto `destination`: the
  // backup and the restore each name those places kept `way`, the restore by the lines that the
  // backup asked with, or by `named` where the one question was the disk's.
  void ExpectThePlacesKept(Kept way, size_t places, MessageFlags answer, const std::string& letter,
                           const std::string& destination, const std::string& named = {}) {
    const size_t questions = answer == MessageFlags::kSkipAll ? 1 : places;
    user_->answers = std::deque(questions, answer);
    const auto backup = MakeRef<Stelvarin::Backup>();
    ASSERT_EQ(Asking(*backup, Stelvarin::BackupScript(*backup),
                     kArchive + "<files><include>" + letter + ":\\</include></files>"),
              kSucceeded)
        << log();
    ASSERT_EQ(user_->requests.size(), questions) << log();
    EXPECT_EQ(backup->GetLeftOut().KeptCount(), places);
    EXPECT_EQ(backup->GetLeftOut().KeptCount(way), places);
    EXPECT_EQ(backup->GetLeftOut().EntryCount(), 0u);

    // With a messenger, as the window and the script restore: the archive's record asks nothing.
    const std::vector<Processor::MessageRequest> asked_at_backup = user_->requests;
    const auto restore = MakeRef<Stelvarin::Restore>();
    ASSERT_EQ(Asking(*restore, Stelvarin::RestoreScript(*restore),
                     kArchive + "<files><include></include></files><destination>" + destination +
                         ":\\</destination>"),
              kSucceeded)
        << log();
    EXPECT_EQ(user_->requests.size(), asked_at_backup.size());
    const DaProcessor::LeftOut& restored = restore->GetLeftOut();
    EXPECT_EQ(restored.KeptCount(), places);
    EXPECT_EQ(restored.KeptCount(way), places);
    EXPECT_FALSE(restored.HasUnnamedDamage());
    std::string lines;
    for (const auto& paragraph : restored.Paragraphs(10)) {
      for (const auto& line : paragraph.lines) lines += line.ToUtf8() + "\n";
    }
    if (!named.empty()) {
      EXPECT_THAT(lines, testing::HasSubstr(named)) << lines;
      return;
    }
    for (const auto& request : asked_at_backup) {
      const std::string asked = request.details.ToUtf8();
      EXPECT_THAT(lines, testing::HasSubstr(asked.substr(0, asked.find('\n')))) << lines;
    }
  }

  const AutoRef<MendingMessenger> user_ = MakeRef<MendingMessenger>();
};

// Drive C takes the archives, D is backed up, and E is restored to.
class FailingRoad : public AskingTest {
 protected:
  FailingRoad() {
    archives_ = &machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    source_ = &machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16, tree_}});
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    // As a disk of the host, which the work done ahead reads from other threads.
    archives_->HandOverReads();
    source_->HandOverReads();
  }

  testing::AssertionResult TargetHoldsTheTree() const {
    FileTree placed;
    for (const auto& [path, content] : tree_) placed["Drive(D)/" + path] = content;
    return support::PartitionHolds(machine_.Image(kTarget), kFat, VolumeType::kFat16, placed);
  }

  const FileTree tree_ = Tree();
  support::TestMachine::Device* archives_ = nullptr;
  support::TestMachine::Device* source_ = nullptr;
};

class RetryRoad : public FailingRoad, public testing::WithParamInterface<RetryCase> {};

// The disk's question is answered with Skip or Cancel, the question about the entry that then
// fails with Retry once the disk is mended: the run reads the place again and every file comes back
// byte for byte. A folder's block that reads on the retry is asked about no more: the walk goes on
// past its place to its entries.
TEST_P(RetryRoad, ARetryOnceTheDiskIsMendedReadsItAgain) {
  const RetryCase& test = GetParam();
  support::TestMachine::Device* failing = source_;
  uint64_t sector = 0;
  const Bytes source = support::ReadFile(machine_.Image(kSource));
  switch (test.place) {
    case Damaged::kFolderCluster:
      sector = SectorOf(source, "F30        ");
      break;
    case Damaged::kFileCluster:
      sector = SectorOf(source, ConstByteSpan(tree_.at("d/f30")).subspan(300, 16));
      break;
    case Damaged::kFatSector:
      sector = FatSectorUnderBig(source);
      break;
    case Damaged::kArchiveData: {
      Open();
      ASSERT_EQ(BackUp(kArchive + R"(<source letter="D"/><options compression="none"/>)"),
                kSucceeded);
      Close();
      failing = archives_;
      const Bytes archives = support::ReadFile(machine_.Image(kArchives));
      sector = SectorOf(archives, ConstByteSpan(tree_.at("d/f30")).subspan(300, 16));
      break;
    }
  }
  failing->FailSectors(platform::memory::Transfers::kReads, sector);
  // The second copy of the table, which would stand in for the first, fails there too.
  if (test.place == Damaged::kFatSector) {
    failing->FailSectors(platform::memory::Transfers::kReads, sector + FatSectors(source));
  }
  user_->mend = [failing] { failing->Repair(); };
  user_->answers = {test.disk_answer, MessageFlags::kRetry};
  Open();

  if (test.place == Damaged::kArchiveData) {
    ASSERT_EQ(RestoreAsking(kArchive + kAllFiles), kSucceeded) << log();
  } else {
    ASSERT_EQ(BackUpAsking(kArchive + "<files><include>D:\\</include></files>"), kSucceeded)
        << log();
    ASSERT_EQ(Restore(kArchive + kAllFiles), kSucceeded) << log();
  }
  std::vector<std::string> asked;
  for (const auto& request : user_->requests) asked.push_back(request.details.ToUtf8());
  const char* const entry_question = test.place == Damaged::kFolderCluster ? "не удалось прочитать"
                                     : test.place == Damaged::kFatSector
                                         ? "Таблицу FAT в секторе тома"
                                         : "Ошибка чтения файла";
  EXPECT_THAT(asked, testing::ElementsAre(testing::HasSubstr("Ошибка при чтении сектора"),
                                          testing::HasSubstr(entry_question)));
  // The window puts no question whose cause was skipped at the disk's: a table sector passed over
  // there is the one question of the chains that it cuts.
  ASSERT_EQ(user_->requests.size(), 2u);
  EXPECT_EQ(HasFlag(user_->requests[1].flags, MessageFlags::kCauseSkipped),
            test.place == Damaged::kFatSector && test.disk_answer == MessageFlags::kSkip);
  EXPECT_TRUE(TargetHoldsTheTree());
}

INSTANTIATE_TEST_SUITE_P(
    , RetryRoad,
    testing::Values(RetryCase{"FolderClusterSkipped", Damaged::kFolderCluster, MessageFlags::kSkip},
                    RetryCase{"FolderClusterNotRead", Damaged::kFolderCluster,
                              MessageFlags::kCancel},
                    RetryCase{"FileClusterNotRead", Damaged::kFileCluster, MessageFlags::kCancel},
                    // A Cancel there ends a restore: the disk's question was its one question.
                    RetryCase{"ArchiveDataSkipped", Damaged::kArchiveData, MessageFlags::kSkip}),
    [](const auto& info) { return std::string(info.param.name); });

class TableSectorRoad : public FailingRoad, public testing::WithParamInterface<MessageFlags> {};

// The sector of the table after `big`'s links fails in both copies: it holds the links of small
// files alone, each of whose one cluster holds all its bytes. The disk's question about it is the
// one question of the chains that it cuts, and whatever its answer, Skip, Cancel, or a Retry once
// the disk is mended, every file comes back whole: a chain cut at the sector keeps its clusters
// up to there, which hold them.
TEST_P(TableSectorRoad, TheDisksQuestionIsItsOneQuestion) {
  const Bytes source = support::ReadFile(machine_.Image(kSource));
  const uint64_t sector = FatSectorUnderBig(source);
  source_->FailSectors(platform::memory::Transfers::kReads, sector);
  source_->FailSectors(platform::memory::Transfers::kReads, sector + FatSectors(source));
  user_->mend = [this] { source_->Repair(); };
  user_->answers = {GetParam()};
  Open();
  ASSERT_EQ(BackUpAsking(kArchive + "<files><include>D:\\</include></files>"), kSucceeded) << log();
  ASSERT_EQ(user_->requests.size(), 1u);
  EXPECT_THAT(user_->requests[0].details.ToUtf8(), testing::HasSubstr("Ошибка при чтении сектора"));
  ASSERT_EQ(Restore(kArchive + kAllFiles), kSucceeded) << log();
  EXPECT_TRUE(TargetHoldsTheTree());
}

INSTANTIATE_TEST_SUITE_P(, TableSectorRoad,
                         testing::Values(MessageFlags::kSkip, MessageFlags::kCancel,
                                         MessageFlags::kRetry),
                         [](const auto& info) {
                           return std::string(info.param == MessageFlags::kSkip     ? "Skipped"
                                              : info.param == MessageFlags::kCancel ? "NotRead"
                                                                                    : "Retried");
                         });

// A sector of the first copy of the table that fails is read from the second, unasked: every file
// is backed up whole and nothing is left out, but the backup names the copy that it read, and so
// ends as one that met damage.
TEST_F(FailingRoad, ASectorOfTheFirstTableIsReadFromTheSecond) {
  source_->FailSectors(platform::memory::Transfers::kReads,
                       FatSectorUnderBig(support::ReadFile(machine_.Image(kSource))));
  Open();
  // Asked once, as of a place kept whole: the sector itself is never asked about.
  user_->answers = {MessageFlags::kSkip};
  const auto backup = MakeRef<Stelvarin::Backup>();
  // The answer tells the user's will, which the closing box follows; the script, which asks
  // nothing, ends with 1.
  ASSERT_EQ(Asking(*backup, Stelvarin::BackupScript(*backup),
                   kArchive + "<files><include>D:\\</include></files>"),
            kSucceeded)
      << log();
  ASSERT_EQ(user_->requests.size(), 1u);
  EXPECT_FALSE(HasFlag(user_->requests[0].flags, MessageFlags::kRetry));
  EXPECT_THAT(user_->requests[0].details.ToUtf8(),
              testing::HasSubstr("не удалось прочитать: том прочитан по копии, которая "
                                 "начинается в секторе тома"));
  EXPECT_EQ(backup->GetLeftOut().KeptCount(), 1u);
  EXPECT_EQ(backup->GetLeftOut().EntryCount(), 0u);
  // Every file comes back whole; the restore names the copy as the backup did (KeptRoad).
  ASSERT_EQ(Restore(kArchive + kAllFiles), kSucceeded) << log();
  EXPECT_TRUE(TargetHoldsTheTree());
}

// A place that a damaged volume keeps in a way of its own, as the backup of files meets it, with
// the user's answer to its warning.
template <class Place>
struct KeptCase {
  const char* name;
  Place place;
  Kept way;
};

template <class Place>
std::ostream& operator<<(std::ostream& out, const KeptCase<Place>& test) {
  return out << test.name;
}

template <class Place>
using KeptParam = std::tuple<KeptCase<Place>, MessageFlags>;

const auto kKeptAnswers = testing::Values(MessageFlags::kSkip, MessageFlags::kSkipAll);

template <class Place>
std::string KeptParamName(const testing::TestParamInfo<KeptParam<Place>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == MessageFlags::kSkipAll ? "SkippedAll" : "Skipped");
}

// On FAT.
enum class KeptPlace { kTableSector, kFolderLoop, kNameTwice };

class KeptRoad : public FailingRoad, public testing::WithParamInterface<KeptParam<KeptPlace>> {
 protected:
  // Damages the source as the case says, on both copies of the table where it changes a link.
  void Damage(KeptPlace place) {
    const Bytes image = support::ReadFile(machine_.Image(kSource));
    const auto at = [&](uint64_t offset) { return image[offset] | image[offset + 1] << 8; };
    switch (place) {
      case KeptPlace::kTableSector:
        source_->FailSectors(platform::memory::Transfers::kReads, FatSectorUnderBig(image));
        return;
      case KeptPlace::kFolderLoop: {
        // The last link of the folder's chain leads back to its first cluster.
        const uint64_t table = (kFat.start + at(kFat.start * kSector + 14)) * kSector;
        const auto entry = std::ranges::search(image, std::string_view("D          \x10"));
        ASSERT_FALSE(entry.empty());
        const uint16_t first = at(entry.begin() - image.begin() + 26);
        uint16_t last = first;
        while (at(table + last * 2) < 0xFFF8) last = at(table + last * 2);
        for (uint64_t copy = 0; copy < 2; ++copy) {
          support::WriteFileRange(
              machine_.Image(kSource), table + copy * FatSectors(image) * kSector + last * 2,
              Bytes{static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)});
        }
        return;
      }
      case KeptPlace::kNameTwice: {
        // `d/f11` takes the short name of `d/f10`.
        const auto entry = std::ranges::search(image, std::string_view("F11        "));
        ASSERT_FALSE(entry.empty());
        support::WriteFileRange(machine_.Image(kSource), entry.begin() - image.begin(),
                                Bytes{'F', '1', '0'});
        return;
      }
    }
  }
};

// Whatever the user answers at the warning of a place kept in a way of the volume's own, Skip or
// Skip all, the backup keeps the place in its archive with the line that named it, and a restore
// of files out of that archive names it again, as a script's backup, which answers every question
// alike, does.
TEST_P(KeptRoad, TheArchiveKeepsThePlaceWhateverTheAnswer) {
  const auto& [test, answer] = GetParam();
  Damage(test.place);
  if (HasFatalFailure()) return;
  Open();
  ExpectThePlacesKept(test.way, 1, answer, "D", "E");
  if (HasFatalFailure()) return;
  // Each file is kept whole, the second of a name under another.
  if (test.place != KeptPlace::kNameTwice) {
    EXPECT_TRUE(TargetHoldsTheTree());
  }
}

INSTANTIATE_TEST_SUITE_P(
    , KeptRoad,
    testing::Combine(
        testing::Values(KeptCase{"TableReadThroughCopy", KeptPlace::kTableSector,
                                 Kept::kThroughCopy},
                        KeptCase{"FolderCutAtItsLoop", KeptPlace::kFolderLoop, Kept::kCut},
                        KeptCase{"SecondOfANameKeptWhole", KeptPlace::kNameTwice, Kept::kWhole}),
        kKeptAnswers),
    KeptParamName<KeptPlace>);

// On ext2, where debugfs damages an inode.
enum class Ext2Kept {
  kSharedBlock,
  kBlockPastVolume,
  kSizePastMap,
  kAttributesPastVolume,
  kFolderUnlinked
};
using Ext2KeptCase = KeptCase<Ext2Kept>;

// Drive C takes the archive, D is restored to, and E, of ext2, is backed up.
class Ext2KeptRoad : public AskingTest, public testing::WithParamInterface<KeptParam<Ext2Kept>> {
 protected:
  static constexpr size_t kExt2Source = 2;
  static constexpr PartitionEntry kExt2 = {2048, 65536, 0x83};

  Ext2KeptRoad() {
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    machine_.AddDisk(64 * kMiB, {{kExt2, VolumeType::kExt2, tree_}});
  }

  static FileTree SmallFiles() {
    FileTree tree;
    for (int index = 0; index < 8; ++index) {
      tree["d/f" + std::to_string(index)] = support::RandomContent(700, 200 + index);
    }
    return tree;
  }

  // The volume's block that holds the first bytes of `file`.
  uint64_t BlockOf(const std::string& file) const {
    const Bytes image = support::ReadFile(machine_.Image(kExt2Source));
    const uint64_t super = kExt2.start * kSector + 1024;
    const uint64_t block_size = uint64_t{1024} << image[super + 24];
    return (SectorOf(image, ConstByteSpan(tree_.at(file)).subspan(0, 16)) - kExt2.start) * kSector /
           block_size;
  }

  std::string Commands(Ext2Kept place) const {
    constexpr const char* kPastVolume = "9000000";
    switch (place) {
      case Ext2Kept::kSharedBlock:
        return "sif /d/f1 block[0] " + std::to_string(BlockOf("d/f2"));
      case Ext2Kept::kBlockPastVolume:
        return std::string("sif /d/f3 block[0] ") + kPastVolume;
      case Ext2Kept::kSizePastMap:
        // Past all that the map of a file can reach, whatever the size of its blocks.
        return "sif /d/f4 size 0x110000000000";
      case Ext2Kept::kAttributesPastVolume:
        return std::string("sif /d/f5 file_acl ") + kPastVolume;
      case Ext2Kept::kFolderUnlinked:
        return "unlink /d";
    }
    return {};
  }

  const FileTree tree_ = SmallFiles();
};

// The same of the ways that an ext2 volume keeps a file: as read where two files claim a block,
// with zeros for a block past the volume, cut where its size runs past its map, whole without an
// attribute block past the volume, and found again by its inode where no entry names its folder.
TEST_P(Ext2KeptRoad, TheArchiveKeepsThePlaceWhateverTheAnswer) {
  const auto& [test, answer] = GetParam();
  support::EditExtPartition(machine_.Image(kExt2Source), kExt2, Commands(test.place));
  Open();
  // Each of two files that claim a block is named, with the other.
  ExpectThePlacesKept(test.way, test.place == Ext2Kept::kSharedBlock ? 2 : 1, answer, "E", "D");
}

INSTANTIATE_TEST_SUITE_P(
    , Ext2KeptRoad,
    testing::Combine(
        testing::Values(
            Ext2KeptCase{"SharedBlock", Ext2Kept::kSharedBlock, Kept::kAsRead},
            Ext2KeptCase{"BlockPastVolume", Ext2Kept::kBlockPastVolume, Kept::kWithZeros},
            Ext2KeptCase{"SizePastMap", Ext2Kept::kSizePastMap, Kept::kCut},
            Ext2KeptCase{"AttributesPastVolume", Ext2Kept::kAttributesPastVolume, Kept::kWhole},
            Ext2KeptCase{"FolderUnlinked", Ext2Kept::kFolderUnlinked, Kept::kFound}),
        kKeptAnswers),
    KeptParamName<Ext2Kept>);

// Drive C takes the archive, D is restored to, and E, of NTFS, is backed up: its boot sector
// fails, and the volume is read through the copy in its last sector.
class NtfsKeptRoad : public AskingTest, public testing::WithParamInterface<MessageFlags> {
 protected:
  static constexpr PartitionEntry kNtfs = {2048, 65536, 0x07};

  NtfsKeptRoad() {
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    source_ = &machine_.AddDisk(64 * kMiB, {{kNtfs, VolumeType::kNtfs, tree_}});
  }

  const FileTree tree_ = {{"d/a", support::RandomContent(700, 1)},
                          {"d/b", support::RandomContent(5000, 2)}};
  support::TestMachine::Device* source_ = nullptr;
};

// The one question is the disk's, about the boot sector; the copy that the volume is read through
// is named all the same.
TEST_P(NtfsKeptRoad, TheArchiveKeepsTheCopyWhateverTheAnswer) {
  source_->FailSectors(platform::memory::Transfers::kReads, kNtfs.start);
  Open();
  ExpectThePlacesKept(Kept::kThroughCopy, 1, GetParam(), "E", "D",
                      "Том прочитан по копии потерянной записи: 'E:\\[загрузочный сектор]'. "
                      "Загрузочный сектор тома не удалось прочитать: том прочитан по его копии в "
                      "последнем секторе тома (65535).");
  EXPECT_THAT(user_->requests[0].details.ToUtf8(), testing::HasSubstr("Ошибка при чтении сектора"));
}

INSTANTIATE_TEST_SUITE_P(, NtfsKeptRoad, kKeptAnswers, [](const auto& info) {
  return std::string(info.param == MessageFlags::kSkipAll ? "SkippedAll" : "Skipped");
});

// A Skip all holds for the backup in which it was answered: the next one asks again about the same
// sectors, once, and passes over the others unasked, as the first did.
TEST_F(FailingRoad, ASkipAllHoldsForItsOwnBackupAlone) {
  const Bytes source = support::ReadFile(machine_.Image(kSource));
  for (const std::string file : {"d/f10", "d/f40"}) {
    source_->FailSectors(platform::memory::Transfers::kReads,
                         SectorOf(source, ConstByteSpan(tree_.at(file)).subspan(300, 16)));
  }
  Open();
  for (const std::string archive : {"a", "b"}) {
    SCOPED_TRACE(archive);
    user_->requests.clear();
    user_->answers = {MessageFlags::kSkipAll};
    ASSERT_EQ(BackUpAsking("<archive><file>C:\\" + archive +
                           ".svb</file></archive><files><include>D:\\</include></files>"),
              kSucceeded)
        << log();
    ASSERT_EQ(user_->requests.size(), 1u);
    EXPECT_THAT(user_->requests[0].details.ToUtf8(),
                testing::HasSubstr("Ошибка при чтении сектора"));
  }
}

// A place that fails once and is mended before the user answers Retry, on each file system, read
// by a backup of files or, out of an image of the volume, by a restore of files.
enum class Healed { kFolderBlock, kFolderRecord, kFileData, kPointerBlock };
enum class Reader { kFileBackup, kImageRestore };

struct HealCase {
  const char* name;
  VolumeType type;
  Healed place;
  Reader reader;
  // To the disk's question about the sector. After a Cancel or a Skip the Retry answers the
  // question about the entry that could not be read.
  MessageFlags disk_answer;
};

std::ostream& operator<<(std::ostream& out, const HealCase& test) { return out << test.name; }

// Enough names for the folder to take several blocks of each file system.
FileTree FolderTree() {
  FileTree tree;
  for (int index = 0; index < 150; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "d/f%03d.dat", index);
    tree[name] = support::RandomContent(700, index);
  }
  tree["d/big.dat"] = support::RandomContent(24 * kKiB, 999);
  return tree;
}

// The sector that holds the entry of `d/f070.dat` in the folder's block, on the volume or in an
// image of it.
uint64_t FolderSector(const Bytes& bytes, VolumeType type) {
  if (type == VolumeType::kFat16) return SectorOf(bytes, "F070    DAT");
  if (type == VolumeType::kExt2)
    return SectorOf(bytes, std::string_view("\x08\x01"
                                            "f070.dat",
                                            10));
  return support::NtfsIndexSectorOf(bytes, u"f070.dat");
}

// The sector of an ext2 volume's table of pointers that maps `d/big.dat` from its 13th block on:
// the one that holds the numbers of the blocks where the data from there lie, in a row.
uint64_t PointerSector(const Bytes& bytes, const Bytes& content, uint64_t volume_start) {
  const uint64_t block_size = 1024 << (bytes[(volume_start * kSector) + 1024 + 24] & 7);
  const uint64_t data_sector = SectorOf(bytes, ConstByteSpan(content).subspan(12 * block_size, 16));
  const auto block = static_cast<uint32_t>((data_sector - volume_start) * kSector / block_size);
  const le32 numbers[] = {block, block + 1, block + 2};
  return SectorOf(bytes, ConstByteSpan(reinterpret_cast<const uint8_t*>(numbers), sizeof numbers));
}

// Drive C takes the archives, D is restored to, and E is backed up: the last disk, which takes the
// last letter whatever its file system.
class HealingRetry : public AskingTest, public testing::WithParamInterface<HealCase> {
 protected:
  static constexpr size_t kHealingSource = 2;
  static constexpr size_t kHealingTarget = 1;

  HealingRetry() {
    archives_ = &machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    source_ = &machine_.AddDisk(
        64 * kMiB,
        {{{2048, 65536, support::PartitionTypeOf(GetParam().type)}, GetParam().type, tree_}});
    archives_->HandOverReads();
    source_->HandOverReads();
  }

  // The disk and its sector that hold the place.
  std::pair<support::TestMachine::Device*, uint64_t> FailingPlace(size_t drive) const {
    const HealCase& test = GetParam();
    const Bytes bytes = support::ReadFile(machine_.Image(drive));
    const Bytes& big = tree_.at("d/big.dat");
    const uint64_t sector = test.place == Healed::kFolderBlock ? FolderSector(bytes, test.type)
                            : test.place == Healed::kFolderRecord
                                ? support::NtfsFolderRecordSectorOf(bytes, "d")
                            : test.place == Healed::kPointerBlock
                                ? PointerSector(bytes, big, 2048)
                                : SectorOf(bytes, ConstByteSpan(big).subspan(10000, 16));
    return {drive == kHealingSource ? source_ : archives_, sector};
  }

  // The questions, for a failure's message.
  std::string Asked() const {
    std::string asked;
    for (const auto& request : user_->requests) {
      asked += request.message.ToUtf8() + "\n  " + request.details.ToUtf8() + "\n";
    }
    return asked;
  }

  const FileTree tree_ = FolderTree();
  support::TestMachine::Device* archives_ = nullptr;
  support::TestMachine::Device* source_ = nullptr;
};

// The Retry that reads the place is its last question: the run goes on with what it read, every
// file comes back byte for byte, and nothing is named as left out.
TEST_P(HealingRetry, ARetryThatReadsThePlaceCostsNothing) {
  const HealCase& test = GetParam();
  const std::string files_back =
      kArchive + R"(<files><include></include></files><destination>D:\</destination>)";
  const auto restore = MakeRef<Stelvarin::Restore>();
  const auto backup = MakeRef<Stelvarin::Backup>();
  DaProcessor::ArchiveOperationImpl* asking = nullptr;
  if (test.reader == Reader::kImageRestore) {
    Open();
    ASSERT_EQ(BackUp(kArchive + R"(<source letter="E"/><options compression="none"/>)"), kSucceeded)
        << log();
    Close();
  }
  const auto [failing, sector] =
      FailingPlace(test.reader == Reader::kImageRestore ? kArchives : kHealingSource);
  failing->FailSectors(platform::memory::Transfers::kReads, sector);
  user_->mend = [failing] { failing->Repair(); };
  user_->answers = {test.disk_answer, MessageFlags::kRetry};
  Open();

  if (test.reader == Reader::kImageRestore) {
    asking = restore.get();
    ASSERT_EQ(Asking(*restore, Stelvarin::RestoreScript(*restore), files_back), kSucceeded)
        << Asked();
  } else {
    asking = backup.get();
    ASSERT_EQ(Asking(*backup, Stelvarin::BackupScript(*backup),
                     kArchive + R"(<files><include>E:\</include></files>)"),
              kSucceeded)
        << log();
    ASSERT_EQ(Restore(files_back), kSucceeded) << log();
  }
  std::vector<std::string> asked;
  for (const auto& request : user_->requests) asked.push_back(request.details.ToUtf8());
  const size_t questions = test.disk_answer == MessageFlags::kRetry ? 1 : 2;
  EXPECT_EQ(asked.size(), questions) << testing::PrintToString(asked);
  // The failing sector was read before the user's answer alone: by a read ahead, which asks
  // nothing, then as a few reads that ask once do, and, of a FAT folder's cluster, once more
  // alone, to keep the entries of the cluster's others.
  EXPECT_LE(failing->counters().failed_reads, 5u);
  const bool in_sectors = test.type == VolumeType::kFat16 && test.place == Healed::kFolderBlock;
  EXPECT_LE(failing->failed_handed_over_reads(), in_sectors ? 3u : 2u);
  EXPECT_TRUE(asking->GetLeftOut().empty());
  FileTree placed;
  for (const auto& [path, content] : tree_) placed["Drive(E)/" + path] = content;
  EXPECT_TRUE(
      support::PartitionHolds(machine_.Image(kHealingTarget), kFat, VolumeType::kFat16, placed));
}

using enum VolumeType;
using enum Healed;
using enum Reader;

INSTANTIATE_TEST_SUITE_P(
    , HealingRetry,
    testing::Values(
        HealCase{"Ext2FolderBlock", kExt2, kFolderBlock, kFileBackup, MessageFlags::kRetry},
        HealCase{"Ext2FolderBlockNotRead", kExt2, kFolderBlock, kFileBackup, MessageFlags::kCancel},
        HealCase{"Ext2FileData", kExt2, kFileData, kFileBackup, MessageFlags::kRetry},
        HealCase{"Ext2FileDataNotRead", kExt2, kFileData, kFileBackup, MessageFlags::kCancel},
        // A Skip there keeps the file with zeros for what the table maps, as of a data sector.
        HealCase{"Ext2PointerBlock", kExt2, kPointerBlock, kFileBackup, MessageFlags::kRetry},
        HealCase{"NtfsIndexBlock", kNtfs, kFolderBlock, kFileBackup, MessageFlags::kRetry},
        HealCase{"NtfsIndexBlockNotRead", kNtfs, kFolderBlock, kFileBackup, MessageFlags::kCancel},
        // The folder's files are not taken for ones lost with its record, found by their own.
        HealCase{"NtfsFolderRecord", kNtfs, kFolderRecord, kFileBackup, MessageFlags::kRetry},
        HealCase{"NtfsFolderRecordSkipped", kNtfs, kFolderRecord, kFileBackup, MessageFlags::kSkip},
        HealCase{"NtfsFileData", kNtfs, kFileData, kFileBackup, MessageFlags::kRetry},
        HealCase{"NtfsFileDataNotRead", kNtfs, kFileData, kFileBackup, MessageFlags::kCancel},
        HealCase{"FatFolderCluster", kFat16, kFolderBlock, kFileBackup, MessageFlags::kRetry},
        HealCase{"FatFolderClusterNotRead", kFat16, kFolderBlock, kFileBackup,
                 MessageFlags::kCancel},
        HealCase{"FatFileData", kFat16, kFileData, kFileBackup, MessageFlags::kRetry},
        HealCase{"FatFileDataNotRead", kFat16, kFileData, kFileBackup, MessageFlags::kCancel},
        // Out of an image a Cancel of the disk's question ends the restore, whose data are gone.
        HealCase{"Ext2FolderBlockOfAnImage", kExt2, kFolderBlock, kImageRestore,
                 MessageFlags::kRetry},
        HealCase{"Ext2FolderBlockOfAnImageSkipped", kExt2, kFolderBlock, kImageRestore,
                 MessageFlags::kSkip},
        HealCase{"NtfsIndexBlockOfAnImageSkipped", kNtfs, kFolderBlock, kImageRestore,
                 MessageFlags::kSkip},
        HealCase{"NtfsFolderRecordOfAnImageSkipped", kNtfs, kFolderRecord, kImageRestore,
                 MessageFlags::kSkip},
        HealCase{"FatFolderClusterOfAnImageSkipped", kFat16, kFolderBlock, kImageRestore,
                 MessageFlags::kSkip},
        HealCase{"NtfsFileDataOfAnImageSkipped", kNtfs, kFileData, kImageRestore,
                 MessageFlags::kSkip}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A folder below the root whose block fails in the image, far from the root's own blocks.
class RetryBelowTheRoot : public AskingTest {
 protected:
  RetryBelowTheRoot() : RetryBelowTheRoot(Tree()) {}
  explicit RetryBelowTheRoot(FileTree tree) : tree_(std::move(tree)) {
    archives_ = &machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x83}, VolumeType::kExt2, tree_}});
    archives_->HandOverReads();
  }

  static FileTree Tree() {
    FileTree tree = FolderTree();
    tree["a.bin"] = support::RandomContent(2 * kMiB, 5);
    return tree;
  }

  // The image of the volume, as its archive's disk holds it.
  Bytes BackUpTheVolume() {
    Open();
    EXPECT_EQ(BackUp(kArchive + R"(<source letter="E"/><options compression="none"/>)"), kSucceeded)
        << log();
    Close();
    return support::ReadFile(machine_.Image(kArchives));
  }

  const FileTree tree_;
  support::TestMachine::Device* archives_ = nullptr;
};

// The restore lists the root, and meets the volume's note of the files that it found again where
// the folder's place failed beside it, before it asks about that place; a Retry then reads it, the
// files come back in their folder, and no note of found files stays. The Retry may also come at a
// file whose data lie beside that place, before the folder of found files is met.
struct BelowTheRootCase {
  const char* name;
  const char* files;               // What the restore takes.
  std::vector<const char*> asked;  // The start of each question.
};

std::ostream& operator<<(std::ostream& out, const BelowTheRootCase& test) {
  return out << test.name;
}

class RetryBelowTheRootRoad : public RetryBelowTheRoot,
                              public testing::WithParamInterface<BelowTheRootCase> {};

TEST_P(RetryBelowTheRootRoad, LeavesNoNoteOfFoundFiles) {
  const Bytes bytes = BackUpTheVolume();
  archives_->FailSectors(platform::memory::Transfers::kReads,
                         FolderSector(bytes, VolumeType::kExt2));
  user_->mend = [this] { archives_->Repair(); };
  user_->answers = {MessageFlags::kSkip, MessageFlags::kRetry};
  Open();
  const auto restore = MakeRef<Stelvarin::Restore>();
  const BatchResult result =
      Asking(*restore, Stelvarin::RestoreScript(*restore),
             kArchive + "<files>" + GetParam().files + R"(</files><destination>D:\</destination>)");
  std::vector<std::string> asked;
  for (const auto& request : user_->requests) asked.push_back(request.message.ToUtf8());
  ASSERT_EQ(result, kSucceeded) << testing::PrintToString(asked);
  ASSERT_EQ(asked.size(), GetParam().asked.size()) << testing::PrintToString(asked);
  for (size_t index = 0; index < asked.size(); ++index) {
    EXPECT_THAT(asked[index], testing::StartsWith(GetParam().asked[index]));
  }
  EXPECT_TRUE(restore->GetLeftOut().empty());
  FileTree placed;
  for (const auto& [path, content] : tree_) {
    if (std::string_view(GetParam().files).find(path) == std::string_view::npos) {
      placed["Drive(E)/" + path] = content;
    }
  }
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(1), kFat, VolumeType::kFat16, placed));
}

INSTANTIATE_TEST_SUITE_P(
    , RetryBelowTheRootRoad,
    testing::Values(
        BelowTheRootCase{
            "AtTheFolder",
            R"(<include></include><exclude>E:\a.bin</exclude>)",
            {"Не удалось считать данные с диска.",
             "Не удалось восстановить файл или папку: 'D:\\Drive(E)\\d\\[блок 1 из 3]'."}},
        BelowTheRootCase{"AtAFileBeside",
                         "<include></include>",
                         {"Не удалось считать данные с диска.",
                          "Не удалось восстановить файл или папку: 'D:\\Drive(E)\\a.bin'."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two folders below the root whose places fail, in chunks of the image of their own: a Retry reads
// the first, a Skip loses the second. The note of found files counts those of the second alone,
// which come back under the folder of found files, and the first's files in their folder.
class RetryOfOneOfTwo : public RetryBelowTheRoot {
 protected:
  RetryOfOneOfTwo() : RetryBelowTheRoot(TwoFolders()) {}

  static FileTree TwoFolders() {
    FileTree tree = Tree();
    tree["dz.bin"] = support::RandomContent(2 * kMiB, 6);
    for (int index = 0; index < 150; ++index) {
      char name[16];
      std::snprintf(name, sizeof name, "e/g%03d.dat", index);
      tree[name] = support::RandomContent(700, 1000 + index);
    }
    return tree;
  }
};

TEST_F(RetryOfOneOfTwo, TheNoteCountsTheFoundFilesThatAreLeft) {
  const Bytes bytes = BackUpTheVolume();
  const uint64_t first = FolderSector(bytes, VolumeType::kExt2);
  const uint64_t second = SectorOf(bytes, std::string_view("\x08\x01g070.dat", 10));
  archives_->FailSectors(platform::memory::Transfers::kReads, first);
  archives_->FailSectors(platform::memory::Transfers::kReads, second);
  user_->mend = [&] {
    archives_->Repair();
    archives_->FailSectors(platform::memory::Transfers::kReads, second);
  };
  user_->answers = {MessageFlags::kSkip, MessageFlags::kRetry};
  user_->answers.insert(user_->answers.end(), 300, MessageFlags::kSkip);
  Open();
  const auto restore = MakeRef<Stelvarin::Restore>();
  const BatchResult result =
      Asking(*restore, Stelvarin::RestoreScript(*restore),
             kArchive + R"(<files><include></include><exclude>E:\a.bin</exclude>)" +
                 R"(<exclude>E:\dz.bin</exclude></files><destination>D:\</destination>)");
  std::vector<std::string> asked;
  for (const auto& request : user_->requests) {
    asked.push_back(request.message.ToUtf8() + "\n" + request.details.ToUtf8());
  }
  ASSERT_EQ(result, kSucceeded) << testing::PrintToString(asked);
  Close();
  const support::ScratchDir scratch;
  support::ExtractPartition(machine_.Image(1), kFat, scratch / "volume");
  // Those that the search found, restored or asked about.
  size_t found = std::ranges::count_if(asked, [](const std::string& question) {
    return question.find("\\[найденные файлы и папки]\\#") != std::string::npos;
  });
  size_t in_first = 0;
  for (const auto& [path, content] : support::ExtractTree(scratch / "volume", VolumeType::kFat16)) {
    const std::string below = "Drive(E)/[найденные файлы и папки]/";
    if (path.starts_with(below)) {
      ++found;
    } else if (path.starts_with("Drive(E)/d/")) {
      EXPECT_EQ(content, tree_.at(path.substr(9))) << path;
      ++in_first;
    }
  }
  EXPECT_EQ(in_first, 151u);
  ASSERT_FALSE(asked.empty());
  EXPECT_THAT(asked.back(),
              testing::HasSubstr("Найдены файлы и папки, которые содержали потерянные "
                                 "папки тома: " +
                                 std::to_string(found) + ";"))
      << testing::PrintToString(asked);
  // The second folder's, whose blocks lie in one chunk of the image.
  EXPECT_EQ(found, 150u);
}

}  // namespace
