// Disks that fail at every point of a run: whatever transfer fails, an operation either fails or
// leaves the data right, and the points that were there before stay whole.
#include "disks/mount/volume_mount_manager.h"
#include "script_fixture.h"
#include "support/directory_access.h"

namespace {

using platform::memory::MemoryDisk;
using platform::memory::Transfers;
using support::FileTree;
using support::PartitionEntry;
using testing::HasSubstr;
using enum BatchResult;

constexpr PartitionEntry kStore = {2048, 65536, 0x06};
constexpr PartitionEntry kSource = {2048, 65536, 0x06};
// The target disk has the source's size first, and then a smaller one for resizing restores.
constexpr PartitionEntry kSameSize = {2048, 65536, 0x06};
constexpr PartitionEntry kSmaller = {67584, 49152, 0x06};
// How many failing transfers each device gets at most in one sweep, spread over the whole run.
constexpr uint64_t kPointsPerSweep = 12;

const std::string kArchive = R"(<archive><file>C:\a.svb</file></archive>)";
const std::string kImage = kArchive + R"(<source disk="2"/><quiet message="all"/>)";
const std::string kIncrement = kImage + R"(<options incremental="true"/>)";
const std::string kFileArchive = R"(<archive><file>C:\f.svb</file></archive>)";
const std::string kFiles =
    kFileArchive + R"(<files><include>D:\</include></files><quiet message="all"/>)";

// Drive 0 takes the archives, drive 1 is backed up, and drive 2 is restored to.
class FaultSweep : public ScriptTest {
 protected:
  static constexpr size_t kStoreDrive = 0;
  static constexpr size_t kSourceDrive = 1;
  static constexpr size_t kTargetDrive = 2;

  FaultSweep() {
    store_ = &machine_.AddDisk(40 * kMiB, {{kStore, VolumeType::kFat16}});
    source_ = &machine_.AddDisk(40 * kMiB, {{kSource, VolumeType::kFat16, tree_}});
    target_ = &machine_.AddDisk(64 * kMiB,
                                {{kSameSize, VolumeType::kFat16}, {kSmaller, VolumeType::kFat16}});
    Open();
  }

  static rio_dir& Root() { return *disks::mount_manager_root(); }

  void AddToSource(const std::string& name, size_t size) {
    tree_[name] = support::RandomContent(size, tree_.size());
    support::PutFile(Root(), String("D:\\" + name).View(), tree_[name]);
    ASSERT_FALSE(support::Dismount(*Root().OpenDir(u"D:\\")));
  }

  // The images of the disks that a run may change, to be put back before the next.
  struct Snapshot {
    Bytes store;
    Bytes target;
  };
  Snapshot Take() {
    Close();
    Snapshot snapshot{support::ReadFile(machine_.Image(kStoreDrive)),
                      support::ReadFile(machine_.Image(kTargetDrive))};
    Open();
    return snapshot;
  }
  // After an injected fault the disks may still have something to report.
  void CloseAfterFault() {
    da_api_close();
    std::ignore = machine_.Close();
  }
  void PutBack(const Snapshot& snapshot) {
    CloseAfterFault();
    support::WriteFile(machine_.Image(kStoreDrive), snapshot.store);
    support::WriteFile(machine_.Image(kTargetDrive), snapshot.target);
    Open();
  }

  // The partition in that row of the target's table, wherever a restore has put it.
  testing::AssertionResult Holds(size_t row, const FileTree& tree, const std::string& folder = "") {
    FileTree placed;
    for (const auto& [path, content] : tree) placed[folder + path] = content;
    Close();
    const support::Path& disk = machine_.Image(kTargetDrive);
    testing::AssertionResult result = support::PartitionHolds(
        disk, support::ReadPartitionTable(disk).at(row), VolumeType::kFat16, placed);
    Open();
    return result;
  }

  // The newest point, restored onto the target's first partition, holds `tree`.
  testing::AssertionResult NewestPointHolds(const FileTree& tree) {
    if (Check(kArchive) != kSucceeded) return testing::AssertionFailure() << "the check fails";
    if (Restore(PlanPartitionRestore(kArchive, kTargetDrive)) != kSucceeded) {
      return testing::AssertionFailure() << "the restore fails";
    }
    return Holds(0, tree);
  }

  // Runs `run` once as it is, to count the transfers of each device; then again from `snapshot`
  // with the n-th transfer failing, for n spread over the whole run. After each run `judge` hears
  // whether it succeeded.
  void Sweep(const Snapshot& snapshot, const std::function<BatchResult()>& run,
             const std::function<void(bool succeeded)>& judge) {
    struct Device {
      const char* name;
      MemoryDisk* disk;
      uint64_t transfers = 0;
    };
    std::vector<Device> devices = {{"store", store_}, {"source", source_}, {"target", target_}};
    PutBack(snapshot);
    for (Device& device : devices) {
      device.transfers = device.disk->counters().reads + device.disk->counters().writes;
    }
    ASSERT_EQ(run(), kSucceeded);
    for (Device& device : devices) {
      device.transfers =
          device.disk->counters().reads + device.disk->counters().writes - device.transfers;
    }
    {
      SCOPED_TRACE("without faults");
      CloseAfterFault();
      Open();
      judge(true);
      if (HasFailure()) return;
    }
    for (const Device& device : devices) {
      if (device.transfers == 0) continue;
      const uint64_t stride = std::max<uint64_t>(1, device.transfers / kPointsPerSweep);
      // The last transfer too: often the final flush of what tells that the run is whole.
      for (uint64_t n = 1; n <= device.transfers;
           n = n == device.transfers ? n + 1 : std::min(n + stride, device.transfers)) {
        // Once alone, which a retry gets over, and from there on, as a disk that breaks down.
        for (const uint64_t times : {uint64_t{1}, MemoryDisk::kForever}) {
          SCOPED_TRACE(testing::Message() << device.name << " transfer " << n << " of "
                                          << device.transfers << (times == 1 ? " once" : " on"));
          PutBack(snapshot);
          device.disk->FailTransfer(Transfers::kAll, n, times);
          const BatchResult result = run();
          device.disk->Repair();
          CloseAfterFault();
          Open();
          judge(result == kSucceeded);
          if (HasFailure()) return;
        }
      }
    }
  }

  MemoryDisk* store_ = nullptr;
  MemoryDisk* source_ = nullptr;
  MemoryDisk* target_ = nullptr;
  FileTree tree_ = support::SeededTree(21, 12, 120 * kKiB);
};

TEST_F(FaultSweep, AFullBackupFailsOrRestoresItsSource) {
  const Snapshot blank = Take();
  Sweep(
      blank, [&] { return BackUp(kImage); },
      [&](bool succeeded) {
        if (succeeded) {
          EXPECT_TRUE(NewestPointHolds(tree_));
        }
      });
}

TEST_F(FaultSweep, AnAppendFailsOrRestoresAndTheEarlierPointStays) {
  ASSERT_EQ(BackUp(kImage), kSucceeded);
  const FileTree first = tree_;
  AddToSource("appended.bin", 300 * kKiB);
  const Snapshot one_point = Take();
  Sweep(
      one_point, [&] { return BackUp(kIncrement); },
      [&](bool succeeded) {
        const size_t points = ListPoints(kArchive).size();
        EXPECT_EQ(points, succeeded ? 2u : 1u);
        if (succeeded) {
          EXPECT_TRUE(NewestPointHolds(tree_));
        }
        if (points == 0) return;
        const std::string oldest = R"(<archive><file>C:\a.svb</file><pit>)" +
                                   ListPoints(kArchive).front().id + "</pit></archive>";
        EXPECT_EQ(Check(oldest), kSucceeded);
        if (!succeeded) {
          ASSERT_EQ(Restore(PlanPartitionRestore(oldest, kTargetDrive)), kSucceeded);
          EXPECT_TRUE(Holds(0, first));
        }
      });
}

TEST_F(FaultSweep, ARestoreFailsOrBringsBackTheDisk) {
  ASSERT_EQ(BackUp(kImage), kSucceeded);
  const std::string plan = PlanPartitionRestore(kArchive, kTargetDrive);
  const Snapshot before = Take();
  Sweep(
      before, [&] { return Restore(plan); },
      [&](bool succeeded) {
        if (succeeded) {
          EXPECT_TRUE(Holds(0, tree_));
        }
        EXPECT_EQ(Check(kArchive), kSucceeded);
      });
}

TEST_F(FaultSweep, AResizingRestoreFailsOrFitsTheFiles) {
  ASSERT_EQ(BackUp(kImage), kSucceeded);
  const std::string plan = PlanPartitionRestore(kArchive, kTargetDrive, 2);
  const Snapshot before = Take();
  Sweep(
      before, [&] { return Restore(plan); },
      [&](bool succeeded) {
        if (succeeded) {
          EXPECT_TRUE(Holds(1, tree_));
        }
      });
}

TEST_F(FaultSweep, AFileRestoreFailsOrBringsBackTheFiles) {
  ASSERT_EQ(BackUp(kFiles), kSucceeded);
  const std::string restore =
      kFileArchive + R"(<files><include></include></files><destination>E:\</destination>)";
  const Snapshot before = Take();
  Sweep(
      before, [&] { return Restore(restore); },
      [&](bool succeeded) {
        if (succeeded) {
          EXPECT_TRUE(Holds(0, tree_, "Drive(D)/"));
        }
      });
}

// An archive volume that fills up: the backup says so, and the volume and the points on it are as
// they were.
class FullVolume : public ScriptTest, public testing::WithParamInterface<VolumeType> {};

TEST_P(FullVolume, FailsClearlyAndKeepsTheEarlierPoints) {
  const uint8_t type = GetParam() == VolumeType::kNtfs   ? 0x07
                       : GetParam() == VolumeType::kExt3 ? 0x83
                                                         : 0x06;
  const PartitionEntry store = {2048, 20480, type};
  // A Linux volume takes its letter after the others, so the archives' volume stays C:.
  const PartitionEntry source = {2048, 65536, 0x83};
  machine_.AddDisk(12 * kMiB, {{store, GetParam()}});
  machine_.AddDisk(
      40 * kMiB,
      {{source, VolumeType::kExt2, {{"noise.bin", support::RandomContent(3 * kMiB, 1)}}}});
  Open();
  ASSERT_EQ(BackUp(kImage), kSucceeded);
  const auto stored = [&] {
    Close();
    const support::ScratchDir scratch;
    support::ExtractPartition(machine_.Image(0), store, scratch / "volume");
    EXPECT_TRUE(support::VolumeIsClean(scratch / "volume", GetParam()));
    FileTree files = support::ExtractTree(scratch / "volume", GetParam());
    Open();
    return files;
  };
  const FileTree before = stored();

  support::PutFile(*disks::mount_manager_root(), u"D:\\more.bin",
                   support::RandomContent(10 * kMiB, 2));
  ASSERT_FALSE(support::Dismount(*disks::mount_manager_root()->OpenDir(u"D:\\")));
  log().clear();
  EXPECT_EQ(BackUp(kIncrement), kFailed);
  EXPECT_THAT(log(), HasSubstr("Диск полон."));
  EXPECT_TRUE(support::SameTree(stored(), before));
  EXPECT_EQ(ListPoints(kArchive).size(), 1u);
  EXPECT_EQ(Check(kArchive), kSucceeded);
}

INSTANTIATE_TEST_SUITE_P(, FullVolume,
                         testing::Values(VolumeType::kFat16, VolumeType::kNtfs, VolumeType::kExt3),
                         testing::PrintToStringParamName());

// Looking at a disk, and backing it up, writes nothing to it.
TEST_F(FaultSweep, ASignedSourceStaysByteForByte) {
  Close();
  const uint64_t before = support::FileChecksum(machine_.Image(kSourceDrive));
  Open();
  ASSERT_EQ(BackUp(kImage), kSucceeded);
  ASSERT_EQ(BackUp(kIncrement), kSucceeded);
  ASSERT_EQ(BackUp(kFiles), kSucceeded);
  EXPECT_EQ(Check(kArchive), kSucceeded);
  EXPECT_EQ(Check(kFileArchive), kSucceeded);
  EXPECT_EQ(ListPoints(kArchive).size(), 2u);
  EXPECT_THAT(PlanPartitionRestore(kArchive, kTargetDrive), HasSubstr("<restore"));
  EXPECT_THAT(PlanDiskRestore(kArchive, kTargetDrive), HasSubstr("<restore"));
  EXPECT_THAT(PlanPartitionRestore(kArchive, kSourceDrive), HasSubstr("<restore"));
  Close();
  EXPECT_EQ(support::FileChecksum(machine_.Image(kSourceDrive)), before);
  Open();
}

}  // namespace
