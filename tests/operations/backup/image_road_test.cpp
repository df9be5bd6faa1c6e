// Backups, checks and restores of archive files, run from scripts and judged by the checkers.
#include "disks/holders/holder.h"
#include "disks/mount/volume_mount_manager.h"
#include "framework/batch/commit_impl.h"
#include "script_fixture.h"
#include "support/directory_access.h"

namespace {

using DaProcessor::PitType;
using support::FileTree;
using support::PartitionEntry;
using testing::ElementsAre;
using testing::HasSubstr;
using enum BatchResult;

constexpr PartitionEntry kFat = {2048, 65536, 0x06, true};
const std::string kSource = R"(<source disk="2"/>)";
const std::string kIncrement = kSource + R"(<options incremental="true"/>)";

std::string Archive(const std::string& more = "") {
  return "<archive><file>C:\\a.svb</file>" + more + "</archive>";
}

// Drive 0 takes the archives, drive 1 is backed up, and drive 2 is restored to.
class ImageRoad : public ScriptTest {
 protected:
  static constexpr size_t kStore = 0;
  static constexpr size_t kOriginal = 1;
  static constexpr size_t kTarget = 2;

  void Start(const std::vector<support::PartitionContent>& partitions, uint64_t store_mib = 60) {
    store_ = &machine_.AddDisk(64 * kMiB, {{{2048, store_mib * 2048, 0x06}, VolumeType::kFat16}});
    original_ = &machine_.AddDisk(200 * kMiB, partitions);
    target_ = &machine_.AddBlankDisk(200 * kMiB);
    Open();
  }
  void Start() { Start({{kFat, VolumeType::kFat16, tree_}}); }

  static rio_dir& Root() { return *disks::mount_manager_root(); }

  void AddToSource(const std::string& name, Bytes content) {
    support::PutFile(Root(), String("D:\\" + name).View(), content);
    ASSERT_FALSE(support::Dismount(*Root().OpenDir(u"D:\\")));
    tree_[name] = std::move(content);
  }

  FileTree Stored() const {
    const support::Path volume = machine_.scratch() / "store.img";
    const support::Path& disk = machine_.Image(kStore);
    support::ExtractPartition(disk, support::ReadPartitionTable(disk).at(0), volume);
    EXPECT_TRUE(support::VolumeIsClean(volume, VolumeType::kFat16));
    return support::ExtractTree(volume, VolumeType::kFat16);
  }

  testing::AssertionResult TargetHolds(size_t row, VolumeType type, const FileTree& tree) const {
    const support::Path& disk = machine_.Image(kTarget);
    return support::PartitionHolds(disk, support::ReadPartitionTable(disk).at(row), type, tree);
  }

  support::TestMachine::Device* store_ = nullptr;
  support::TestMachine::Device* original_ = nullptr;
  support::TestMachine::Device* target_ = nullptr;
  FileTree tree_ = support::SeededTree(11, 25, 300 * kKiB);
};

TEST_F(ImageRoad, ASplitProtectedArchiveBringsBackTheWholeDisk) {
  const FileTree flat = support::FlatTree(tree_);
  Start({{{2048, 81920, 0x0B, true}, VolumeType::kFat32, tree_},
         {{83968, 61440, 0x07}, VolumeType::kNtfs, flat},
         {{145408, 90000, 0x05}},
         {{147456, 81920, 0x83}, VolumeType::kExt3, tree_}});
  const std::string archive = Archive("<password>пароль</password>");
  messenger_->answers = {MessageFlags::kOk};

  ASSERT_EQ(BackUp(archive + kSource + R"(<options compression="high" split="500000"/>)"),
            kSucceeded);
  const FileTree volumes = Stored();
  EXPECT_GT(volumes.size(), 2u);
  for (const auto& [name, content] : volumes) EXPECT_LE(content.size(), 500000u) << name;
  EXPECT_EQ(Check(archive), kSucceeded);
  EXPECT_EQ(Check(Archive("<password>паролъ</password>")), kFailed);
  EXPECT_EQ(Check(Archive()), kFailed);

  const std::string script = PlanDiskRestore(archive, kTarget);
  EXPECT_THAT(script, testing::Not(HasSubstr("пароль")));
  ASSERT_EQ(Restore(script), kSucceeded);
  EXPECT_EQ(support::ReadPartitionTable(machine_.Image(kTarget)),
            support::ReadPartitionTable(machine_.Image(kOriginal)));
  EXPECT_TRUE(TargetHolds(0, VolumeType::kFat32, tree_));
  EXPECT_TRUE(TargetHolds(1, VolumeType::kNtfs, flat));
  EXPECT_TRUE(TargetHolds(3, VolumeType::kExt3, tree_));
}

TEST_F(ImageRoad, EveryPointRestoresItsOwnState) {
  Start();
  std::vector<FileTree> states;
  for (const std::string options :
       {R"(description="Первый")", R"(incremental="on")", R"(differential="1" description="3")"}) {
    AddToSource("new" + std::to_string(states.size()),
                support::RandomContent(50000, states.size()));
    ASSERT_EQ(BackUp(Archive() + R"(<source letter="D"/><options )" + options + "/>"), kSucceeded);
    states.push_back(tree_);
  }
  EXPECT_LT(Stored().at("a2.svb").size(), 600000u);

  const std::vector<Point> points = ListPoints(Archive());
  using testing::_;
  using testing::FieldsAre;
  ASSERT_THAT(points, ElementsAre(FieldsAre(_, PitType::kFull, String(u"Первый")),
                                  FieldsAre(_, PitType::kIncremental, String()),
                                  FieldsAre(_, PitType::kDifferential, String(u"3"))));
  const auto restores = [&](const std::string& archive, const FileTree& state) {
    ASSERT_EQ(Restore(PlanPartitionRestore(archive, kOriginal)), kSucceeded);
    const support::Path& disk = machine_.Image(kOriginal);
    EXPECT_TRUE(support::PartitionHolds(disk, support::ReadPartitionTable(disk).at(0),
                                        VolumeType::kFat16, state));
  };
  for (const size_t point : {1, 2, 0}) {
    restores(Archive("<pit>" + points[point].id + "</pit>"), states[point]);
  }
  restores(Archive(), states.back());
  EXPECT_EQ(Check(Archive("<pit>01234567-89AB-CDEF-0123-456789ABCDEF</pit>")), kFailed);
}

TEST_F(ImageRoad, ACheckFindsDamage) {
  Start();
  ASSERT_EQ(BackUp(Archive() + kSource + R"(<options compression="none" split="400000"/>)"),
            kSucceeded);
  const Bytes good = support::GetFile(Root(), u"C:\\a2.svb");
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 1;

  support::PutFile(Root(), u"C:\\a2.svb", flipped);
  EXPECT_EQ(Check(Archive()), kFailed);
  EXPECT_EQ(Restore(PlanDiskRestore(Archive(), kTarget)), kFailed);
  Root().DeleteFile(u"C:\\a2.svb");
  EXPECT_EQ(Check(Archive()), kFailed);
  support::PutFile(Root(), u"C:\\a2.svb", good);
  EXPECT_EQ(Check(Archive()), kSucceeded);
}

TEST_F(ImageRoad, ACheckMissesNoPointBehindALostVolume) {
  Start();
  for (int point = 0; point < 3; ++point) ASSERT_EQ(BackUp(Archive() + kIncrement), kSucceeded);
  Root().DeleteFile(u"C:\\a2.svb");
  EXPECT_EQ(Check(Archive()), kFailed);
}

TEST_F(ImageRoad, AnIncrementReplacesAnUnusableBaseOnlyWithConsent) {
  Start();
  const auto plain = MakeRef<DaProcessor::Backup>();
  Read(DaProcessor::BackupScript(*plain), Archive() + kIncrement);
  EXPECT_EQ(Run(*plain), kFailed) << "without the product layer a missing base is final";

  const Bytes other = support::RandomContent(5000, 1);
  support::PutFile(Root(), u"C:\\a.svb", other);
  messenger_->answers = {MessageFlags::kNo};
  EXPECT_EQ(BackUp(Archive() + kIncrement), kCancelled);
  EXPECT_NE(BackUp(Archive() + kIncrement + R"(<quiet message="all"/>)"), kSucceeded);
  EXPECT_EQ(messenger_->requests.size(), 1u);
  EXPECT_EQ(support::GetFile(Root(), u"C:\\a.svb"), other);

  messenger_->answers = {MessageFlags::kYes};
  EXPECT_EQ(BackUp(Archive() + kSource + R"(<options differential="true"/>)"), kSucceeded);
  ASSERT_EQ(ListPoints(Archive()).size(), 1u);
  EXPECT_EQ(ListPoints(Archive())[0].type, PitType::kFull);
}

TEST_F(ImageRoad, ABackupThatCannotStartLeavesTheArchiveAlone) {
  Start();
  const std::string archive = Archive("<password>secret</password>");
  ASSERT_EQ(BackUp(archive + kSource), kSucceeded);
  const FileTree before = Stored();
  for (const std::string& script : {
           archive,
           archive + R"(<source disk="9"/>)",
           archive + R"(<source letter="Q"/>)",
           archive + R"x(<source strid="\local\hd_sign(0BADF00D)"/>)x",
           archive + "<files><include>D:\\absent</include></files>",
           Archive("<password>secreT</password>") + kIncrement,
           Archive() + kIncrement,
           kSource,
           kSource + R"(<target file="C:\absent\a.svb"/><quiet message="all"/>)",
           kSource + R"(<target file="Q:\a.svb"/><quiet message="all"/>)",
       }) {
    EXPECT_EQ(BackUp(script), kFailed) << script;
  }
  EXPECT_TRUE(support::SameTree(Stored(), before));
  EXPECT_EQ(BackUp(archive + kIncrement), kSucceeded);
}

class CancellingProgress : public Processor::ProgressCommitImpl {
 public:
  // Cancels at the first step of the work, or halfway through its copy, the second step.
  explicit CancellingProgress(Processor::Operation& operation, bool halfway = false)
      : operation_(operation), halfway_(halfway) {}

  void Update(const Processor::ProgressState& report) override {
    if (report.step_kind != Processor::StepKind::kWorking) return;
    if (report.step_total != 0 && report.step_total != step_total_) {
      step_total_ = report.step_total;
      ++steps_;
    }
    if (report.step_position > 0 && report.step_position < report.step_total &&
        (!halfway_ || (steps_ == 2 && report.step_position * 2 >= report.step_total))) {
      operation_.Cancel();
    }
  }

 private:
  Processor::Operation& operation_;
  bool halfway_;
  uint64_t step_total_ = 0;
  int steps_ = 0;
};

// A new archive of many volumes, cut off halfway or by the full disk, leaves none of them behind.
TEST_F(ImageRoad, ACancelledOrFailedNewArchiveLeavesNoVolumeBehind) {
  Start({{kFat, VolumeType::kFat16, tree_}}, 12);
  AddToSource("large", support::RandomContent(14 * kMiB, 2));
  const std::string script = Archive() + kSource + R"(<options split="1000000"/>)";

  const auto backup = MakeRef<Stelvarin::Backup>(messenger_);
  Read(Stelvarin::BackupScript(*backup), script);
  EXPECT_EQ(Run(*backup, MakeRef<CancellingProgress>(*backup, true).get()), kCancelled);
  EXPECT_THAT(Stored(), testing::IsEmpty());
  EXPECT_THAT(ListPoints(Archive()), testing::IsEmpty());

  EXPECT_EQ(BackUp(script + R"(<quiet message="all"/>)"), kFailed) << "disk full";
  EXPECT_THAT(Stored(), testing::IsEmpty());
  EXPECT_THAT(ListPoints(Archive()), testing::IsEmpty());
  EXPECT_EQ(Check(Archive()), kFailed);
}

TEST_F(ImageRoad, ACancelledOrFailedIncrementLeavesTheEarlierPoints) {
  Start({{kFat, VolumeType::kFat16, tree_}}, 12);
  ASSERT_EQ(BackUp(Archive() + kSource), kSucceeded);
  const FileTree before = Stored();
  AddToSource("large", support::RandomContent(14 * kMiB, 2));

  const auto backup = MakeRef<Stelvarin::Backup>(messenger_);
  Read(Stelvarin::BackupScript(*backup), Archive() + kIncrement);
  EXPECT_EQ(Run(*backup, MakeRef<CancellingProgress>(*backup).get()), kCancelled);
  EXPECT_THAT(messenger_->requests, testing::IsEmpty());
  EXPECT_TRUE(support::SameTree(Stored(), before));

  EXPECT_EQ(BackUp(Archive() + kIncrement + R"(<quiet message="all"/>)"), kFailed) << "disk full";
  EXPECT_TRUE(support::SameTree(Stored(), before));
  EXPECT_EQ(Check(Archive()), kSucceeded);

  Root().DeleteFile(u"D:\\large");
  EXPECT_EQ(Run(*backup), kSucceeded);
  EXPECT_EQ(ListPoints(Archive()).size(), 2u);
}

TEST_F(ImageRoad, AnIncrementCancelledHalfwayKeepsEveryVolumeOfASplitArchive) {
  Start();
  const std::string split = R"(<options split="1000000"/>)";
  ASSERT_EQ(BackUp(Archive() + kSource + split), kSucceeded);
  const FileTree before = Stored();
  ASSERT_GT(before.size(), 1u);
  AddToSource("large", support::RandomContent(24 * kMiB, 3));

  const auto backup = MakeRef<Stelvarin::Backup>(messenger_);
  Read(Stelvarin::BackupScript(*backup), Archive() + kIncrement + split);
  EXPECT_EQ(Run(*backup, MakeRef<CancellingProgress>(*backup, true).get()), kCancelled);
  EXPECT_TRUE(support::SameTree(Stored(), before));
  EXPECT_EQ(ListPoints(Archive()).size(), 1u);
  EXPECT_EQ(Check(Archive()), kSucceeded);
}

TEST_F(ImageRoad, NoDiskFailureEndsInSuccess) {
  using platform::memory::Transfers;
  Start();
  const std::string backup = Archive() + kSource + R"(<quiet message="all"/>)";
  ASSERT_EQ(BackUp(backup), kSucceeded);
  EXPECT_EQ(store_->counters().unflushed_writes, 0u);

  target_->FailFlushes();
  EXPECT_EQ(Restore(PlanDiskRestore(Archive(), kTarget)), kFailed);
  target_->Repair();
  original_->FailSectors(Transfers::kReads, kFat.start + 1000);
  EXPECT_NE(BackUp(backup), kSucceeded);
  original_->Repair();
  store_->FailFlushes();
  EXPECT_NE(BackUp(backup), kSucceeded);
  store_->Repair();
}

TEST_F(ImageRoad, AnUnreadableFileSystemIsImagedWholeOnlyWithConsent) {
  Start({{{2048, 32768, 0x83}, VolumeType::kExt4, tree_}});
  EXPECT_EQ(BackUp(Archive() + kSource + R"(<quiet message="all"/>)"), kCancelled);
  EXPECT_EQ(BackUp(Archive() + kSource), kCancelled);
  ASSERT_EQ(messenger_->requests.size(), 1u);
  EXPECT_EQ(messenger_->requests[0].code, ToNumber(Stelvarin::ArchiveMessage::kSectorBySector));
  EXPECT_THAT(Stored(), testing::IsEmpty());

  messenger_->answers = {MessageFlags::kOk};
  ASSERT_EQ(BackUp(Archive() + kSource), kSucceeded);
  ASSERT_EQ(Restore(PlanDiskRestore(Archive(), kTarget)), kSucceeded);
  EXPECT_TRUE(TargetHolds(0, VolumeType::kExt4, tree_));
}

TEST_F(ImageRoad, ARestoreThatCannotBeDoneFailsAndWritesNothing) {
  Start({{{2048, 32768, 0x06}, VolumeType::kFat16, tree_}});
  ASSERT_EQ(BackUp(Archive() + R"(<source letter="D"/>)"), kSucceeded);
  const std::string stale = PlanPartitionRestore(Archive(), kOriginal);
  const std::string onto_archive = PlanPartitionRestore(Archive(), kStore);
  Close();
  support::WriteFileRange(machine_.Image(kOriginal), 0, Bytes(100, 0x90));
  const auto checksums = [&] {
    return std::pair(support::FileChecksum(machine_.Image(kStore)),
                     support::FileChecksum(machine_.Image(kOriginal)));
  };
  const auto before = checksums();
  Open();

  for (const std::string& script :
       {stale, onto_archive, Archive(), std::string(),
        Archive() + "<da_batch><raw_batch>[state] version 1 [commands]</raw_batch></da_batch>"}) {
    EXPECT_EQ(Restore(script), kFailed) << script;
  }
  Close();
  EXPECT_EQ(checksums(), before);
}

TEST_F(ImageRoad, AVolumeCanBeBackedUpIntoItself) {
  Start();
  AddToSource("large", support::RandomContent(9 * kMiB, 4));
  const std::string archive = "<archive><file>D:\\self.svb</file></archive>";
  ASSERT_EQ(BackUp(archive + kSource), kSucceeded);
  ASSERT_EQ(Restore(PlanDiskRestore(archive, kTarget)), kSucceeded);
  EXPECT_TRUE(TargetHolds(0, VolumeType::kFat16, tree_));
}

TEST_F(ImageRoad, RotationStartsAFullArchiveAfterEachCycle) {
  struct Counting : DaProcessor::Backup {
    std::optional<uint32_t> CountBackups() override { return count; }
    uint32_t count = 0;
  };
  Start();
  const auto backup = MakeRef<Counting>();
  std::vector<size_t> points;
  for (; backup->count < 5; ++backup->count) {
    Read(DaProcessor::BackupScript(*backup), Archive() + kIncrement + R"(<options rotation="2"/>)");
    ASSERT_EQ(Run(*backup), kSucceeded);
    points.push_back(ListPoints(Archive()).size());
  }
  EXPECT_THAT(points, ElementsAre(1, 2, 3, 4, 1));
}

TEST_F(ImageRoad, AnotherLocationShowsAnotherArchive) {
  Start();
  ASSERT_EQ(BackUp(Archive() + kSource + R"(<options description="a"/>)"), kSucceeded);
  ASSERT_EQ(BackUp(R"(<target file="C:\b.svb"/><options description="b"/>)" + kSource), kSucceeded);
  const auto archive = MakeRef<DaProcessor::ImageArchive>();
  for (const std::string name : {"a", "b"}) {
    ASSERT_TRUE(archive->SetFileLocation(String("C:\\" + name + ".svb")));
    EXPECT_EQ(archive->CreatePitsIterator()->GetCurrentItem()->GetDescription(), String(name));
  }
}

}  // namespace
