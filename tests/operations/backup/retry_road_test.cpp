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

enum class Damaged { kFolderCluster, kFileCluster, kFatSector, kArchiveData };

struct RetryCase {
  const char* name;
  Damaged place;
  MessageFlags disk_answer;  // To the disk's question about the sector.
};

std::ostream& operator<<(std::ostream& out, const RetryCase& test) { return out << test.name; }

// Drive C takes the archives, D is backed up, and E is restored to.
class FailingRoad : public ScriptTest {
 protected:
  FailingRoad() {
    archives_ = &machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    source_ = &machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16, tree_}});
    machine_.AddDisk(64 * kMiB, {{kFat, VolumeType::kFat16}});
    // As a disk of the host, which the work done ahead reads from other threads.
    archives_->HandOverReads();
    source_->HandOverReads();
  }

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

  testing::AssertionResult TargetHoldsTheTree() const {
    FileTree placed;
    for (const auto& [path, content] : tree_) placed["Drive(D)/" + path] = content;
    return support::PartitionHolds(machine_.Image(kTarget), kFat, VolumeType::kFat16, placed);
  }

  const FileTree tree_ = Tree();
  support::TestMachine::Device* archives_ = nullptr;
  support::TestMachine::Device* source_ = nullptr;
  const AutoRef<MendingMessenger> user_ = MakeRef<MendingMessenger>();
};

class RetryRoad : public FailingRoad, public testing::WithParamInterface<RetryCase> {};

// The disk's question is answered with Skip or Cancel, the question about the entry that then
// fails with Retry once the disk is mended: the run reads the place again and every file comes back
// byte for byte. A folder's block that reads on the retry is named once more, as read, for the
// walk to go on past its place to its entries: the user skips that place, and nothing is lost.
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
  user_->mend = [failing] { failing->Repair(); };
  user_->answers = {test.disk_answer, MessageFlags::kRetry, MessageFlags::kSkip};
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
  if (test.place == Damaged::kFolderCluster) {
    EXPECT_THAT(asked, testing::ElementsAre(testing::HasSubstr("Ошибка при чтении сектора"),
                                            testing::HasSubstr("не удалось прочитать"),
                                            testing::HasSubstr("прочитан при повторной попытке")));
  } else {
    EXPECT_THAT(asked, testing::ElementsAre(testing::HasSubstr("Ошибка при чтении сектора"),
                                            testing::HasSubstr("Ошибка чтения файла")));
  }
  EXPECT_TRUE(TargetHoldsTheTree());
}

INSTANTIATE_TEST_SUITE_P(
    , RetryRoad,
    testing::Values(RetryCase{"FolderClusterSkipped", Damaged::kFolderCluster, MessageFlags::kSkip},
                    RetryCase{"FolderClusterNotRead", Damaged::kFolderCluster,
                              MessageFlags::kCancel},
                    RetryCase{"FileClusterNotRead", Damaged::kFileCluster, MessageFlags::kCancel},
                    RetryCase{"FatSectorSkipped", Damaged::kFatSector, MessageFlags::kSkip},
                    RetryCase{"FatSectorNotRead", Damaged::kFatSector, MessageFlags::kCancel},
                    // A Cancel there ends a restore: the disk's question was its one question.
                    RetryCase{"ArchiveDataSkipped", Damaged::kArchiveData, MessageFlags::kSkip}),
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
