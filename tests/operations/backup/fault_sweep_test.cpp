// Disks that fail at every point of a run: whatever transfer fails, an operation either fails or
// leaves the data right, and the points that were there before stay whole. Every read and every
// write of each disk of the run takes its turn.
#include "disks/holders/holder.h"
#include "disks/mount/volume_mount_manager.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/keepvault_store.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/seeded_random.h"
#include "script_fixture.h"
#include "support/directory_access.h"
#include "support/sweep_stride.h"

namespace {

using platform::memory::ManualClock;
using platform::memory::MemoryDisk;
using platform::memory::SeededRandom;
using platform::memory::Transfers;
using support::FileTree;
using support::PartitionEntry;
using testing::HasSubstr;
using enum BatchResult;

// Small enough that a sweep over every transfer is cheap, and large enough for several chunks of
// data and several volumes of the archive. Clusters are of one sector, so that data and metadata
// lie in many places.
const support::Command kSmallClusters = {"-s", "1"};
constexpr PartitionEntry kStore = {2048, 8192, 0x06};
constexpr PartitionEntry kVaultStore = {2048, 8192, 0xBC};
struct Layout {
  uint64_t source_disk;
  PartitionEntry source;
  uint64_t target_disk;
  PartitionEntry target;
  bool target_holds_files = false;
};
constexpr Layout kSameSizes = {5 * kMiB, {2048, 8192, 0x06}, 5 * kMiB, {2048, 8192, 0x06}};
// The planner sizes partitions in whole cylinders of 255 heads, of almost 8 MiB: the target ends
// at the second one, with no room after it.
constexpr uint32_t kCylinder = 255 * 63;
constexpr Layout kShrinking = {21 * kMiB, {2048, 40960, 0x06}, 16 * kMiB, {2048, 30082, 0x06}};
// The target holds the files, for a resize in place to one cylinder.
constexpr Layout kResizable = {5 * kMiB, {2048, 8192, 0x06}, 16 * kMiB, {2048, 30082, 0x06}, true};
// Each sweep is cut into this many test cases, which take every n-th transfer in turn.
constexpr int kParts = 3;
// The sanitizers make each run several times slower: under them every second transfer takes its
// turn, and the other builds take them all.
constexpr int kStride = int(support::SweepStride(2));

const std::string kArchive = R"(<archive><file>C:\a.svb</file></archive>)";
const std::string kImage =
    kArchive + R"(<source disk="2"/><options split="400000"/><quiet message="all"/>)";
const std::string kIncrement =
    kArchive + R"(<source disk="2"/><options incremental="true"/>)" + R"(<quiet message="all"/>)";
const std::string kVault = R"(<archive><place>0</place></archive>)";
const std::string kVaultImage = kVault + R"(<source disk="2"/><quiet message="all"/>)";
const std::string kVaultIncrement =
    kVault + R"(<source disk="2"/><options incremental="true"/><quiet message="all"/>)";
const std::string kFileArchive = R"(<archive><file>C:\f.svb</file></archive>)";
const std::string kFiles =
    kFileArchive + R"(<files><include>D:\</include></files><quiet message="all"/>)";

// Sectors, as their first one and the one after.
using Runs = std::map<uint64_t, uint64_t>;
void Add(Runs& runs, uint64_t first, uint64_t end) {
  // Merged with the runs that it meets.
  auto next = runs.upper_bound(first);
  if (next != runs.begin() && std::prev(next)->second >= first) --next;
  while (next != runs.end() && next->first <= end) {
    first = std::min(first, next->first);
    end = std::max(end, next->second);
    next = runs.erase(next);
  }
  runs.emplace(first, end);
}

// Drive 0 takes the archives, drive 1 is backed up, and drive 2 is restored to.
class SmallMachine : public ScriptTest {
 protected:
  static constexpr size_t kSourceDrive = 1;
  static constexpr size_t kTargetDrive = 2;

  // With `keepvault`, the archives' partition is the Keepvault, which has no letter.
  void Build(const Layout& layout = kSameSizes, bool keepvault = false) {
    const support::Command vault = {"-s", "1", "-n", "CORVANE KV"};
    store_ = &machine_.AddDisk(5 * kMiB, {{keepvault ? kVaultStore : kStore,
                                           VolumeType::kFat16,
                                           {},
                                           keepvault ? vault : kSmallClusters}});
    source_ = &machine_.AddDisk(layout.source_disk,
                                {{layout.source, VolumeType::kFat16, tree_, kSmallClusters}});
    target_ = &machine_.AddDisk(layout.target_disk,
                                {{layout.target, VolumeType::kFat16,
                                  layout.target_holds_files ? tree_ : FileTree{}, kSmallClusters}});
    for (MemoryDisk* disk : {store_, source_, target_}) disk->RecordWrites();
    Open();
  }

  static rio_dir& Root() { return *disks::mount_manager_root(); }

  void AddToSource(const std::string& name, size_t size) { AddTo(u"D:\\", name, size); }
  void AddTo(std::u16string_view folder, const std::string& name, size_t size) {
    tree_[name] = support::RandomContent(size, tree_.size());
    support::PutFile(Root(), std::u16string(folder) + std::u16string(String(name).View()),
                     tree_[name]);
    ASSERT_FALSE(support::Dismount(*Root().OpenDir(folder)));
  }

  // What is on each disk.
  using Snapshot = std::array<Bytes, 3>;
  Snapshot Take() {
    Close();
    Snapshot snapshot;
    for (size_t drive = 0; drive < snapshot.size(); ++drive) {
      snapshot[drive] = support::ReadFile(machine_.Image(drive));
    }
    Open();
    return snapshot;
  }
  // After an injected fault the disks may still have something to report.
  void CloseAfterFault() {
    da_api_close();
    std::ignore = machine_.Close();
  }

  // Sectors of each disk.
  using Sectors = std::array<Runs, 3>;
  // Adds to `sectors` those written since the last call.
  void TakeWritten(Sectors& sectors) {
    MemoryDisk* const disks[] = {store_, source_, target_};
    for (size_t drive = 0; drive < sectors.size(); ++drive) {
      for (const auto& [first, count] : disks[drive]->TakeWritten()) {
        Add(sectors[drive], first, first + count);
      }
    }
  }
  static Sectors Joined(Sectors some, const Sectors& more) {
    for (size_t drive = 0; drive < some.size(); ++drive) {
      for (const auto& [first, end] : more[drive]) Add(some[drive], first, end);
    }
    return some;
  }
  // Whether the closed disks hold what `snapshot` holds in those sectors.
  bool Match(const Sectors& sectors, const Snapshot& snapshot, size_t drive) const {
    for (const auto& [first, end] : sectors[drive]) {
      const uint64_t offset = first * kSector;
      const uint64_t size = (end - first) * kSector;
      const Bytes stored = support::ReadFileRange(machine_.Image(drive), offset, size);
      if (!std::equal(stored.begin(), stored.end(), snapshot[drive].begin() + offset)) return false;
    }
    return true;
  }
  bool Match(const Sectors& sectors, const Snapshot& snapshot) const {
    for (size_t drive = 0; drive < snapshot.size(); ++drive) {
      if (!Match(sectors, snapshot, drive)) return false;
    }
    return true;
  }
  // Writes what `snapshot` holds in those sectors of the closed disks.
  void PutBack(const Sectors& sectors, const Snapshot& snapshot) const {
    for (size_t drive = 0; drive < snapshot.size(); ++drive) {
      for (const auto& [first, end] : sectors[drive]) {
        support::WriteFileRange(
            machine_.Image(drive), first * kSector,
            ConstByteSpan(snapshot[drive]).subspan(first * kSector, (end - first) * kSector));
      }
    }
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

  MemoryDisk* store_ = nullptr;
  MemoryDisk* source_ = nullptr;
  MemoryDisk* target_ = nullptr;
  FileTree tree_ = support::SeededTree(40, 8, 512 * kKiB);
};

// Whatever transfer fails, once or from there on, an operation either fails or leaves the data
// right, and the source disk stays as it was. A disk that fails from the n-th transfer on is also
// one whose power went off after the transfer before: what it holds is what those wrote.
class FaultSweep : public SmallMachine, public testing::WithParamInterface<int> {
 protected:
  // Runs `run` from `before` without faults, to count the transfers of each disk; then again for
  // each n of this test's part with the n-th transfer of one disk failing. `judge` hears whether
  // each run succeeded, unless it failed and left the disks as they were, or left the very bytes
  // that the run without faults left, which were judged in full.
  void Sweep(const Snapshot& before, const std::function<BatchResult()>& run,
             const std::function<void(bool succeeded)>& judge) {
    struct Device {
      const char* name;
      MemoryDisk* disk;
      uint64_t transfers = 0;
    };
    std::vector<Device> devices = {{"store", store_}, {"source", source_}, {"target", target_}};
    const auto transfers = [](const Device& device) {
      return device.disk->counters().reads + device.disk->counters().writes;
    };
    // What has been written since the disks held `before`.
    Sectors changed;
    CloseAfterFault();
    TakeWritten(changed);
    // Only the run's own transfers fail: opening and closing the disks is the test's. The clock
    // and the random bytes are the same each time, so that equal runs write equal bytes.
    const auto run_from_before = [&](const std::function<void()>& fault) {
      PutBack(changed, before);
      changed = {};
      Open();
      std::vector<uint64_t> started;
      for (const Device& device : devices) started.push_back(transfers(device));
      fault();
      BatchResult result;
      {
        const ManualClock clock;
        const SeededRandom random(7);
        result = run();
      }
      for (size_t i = 0; i < devices.size(); ++i) {
        devices[i].disk->Repair();
        devices[i].transfers = transfers(devices[i]) - started[i];
      }
      CloseAfterFault();
      TakeWritten(changed);
      EXPECT_TRUE(Match(changed, before, kSourceDrive)) << "the source disk was written to";
      return result;
    };

    ASSERT_EQ(run_from_before([] {}), kSucceeded);
    const std::vector<Device> counted = devices;
    const Sectors changed_clean = changed;
    const Snapshot clean = Take();
    {
      SCOPED_TRACE("without faults");
      judge(true);
      if (HasFailure()) return;
      CloseAfterFault();
      TakeWritten(changed);
    }
    for (const Device& device : counted) {
      for (uint64_t n = 1 + GetParam(); n <= device.transfers; n += kParts * kStride) {
        // Once alone, which a retry gets over, and from there on, as a disk that breaks down.
        for (const uint64_t times : {uint64_t{1}, MemoryDisk::kForever}) {
          SCOPED_TRACE(testing::Message() << device.name << " transfer " << n << " of "
                                          << device.transfers << (times == 1 ? " once" : " on"));
          const bool succeeded = run_from_before([&] {
                                   device.disk->FailTransfer(Transfers::kAll, n, times);
                                 }) == kSucceeded;
          if (Match(Joined(changed, changed_clean), clean) ||
              (!succeeded && Match(changed, before))) {
            continue;
          }
          Open();
          judge(succeeded);
          if (HasFailure()) return;
          CloseAfterFault();
          TakeWritten(changed);
        }
      }
    }
    Open();
  }

  // A partition restore onto a target of the given layout either fails or brings back the files.
  void SweepRestore(const Layout& layout) {
    Build(layout);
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
};

TEST_P(FaultSweep, AFullBackupFailsOrRestoresItsSource) {
  Build();
  const Snapshot blank = Take();
  Sweep(
      blank, [&] { return BackUp(kImage); },
      [&](bool succeeded) {
        // A point that the failed run left and that checks must hold the source too.
        if (!succeeded && (ListPoints(kArchive).empty() || Check(kArchive) != kSucceeded)) {
          return;
        }
        EXPECT_TRUE(NewestPointHolds(tree_));
      });
}

TEST_P(FaultSweep, AFileBackupFailsOrRestoresItsFiles) {
  Build();
  const Snapshot blank = Take();
  const std::string restore =
      kFileArchive + R"(<files><include></include></files><destination>E:\</destination>)";
  Sweep(
      blank, [&] { return BackUp(kFiles); },
      [&](bool succeeded) {
        if (!succeeded && Check(kFileArchive) != kSucceeded) return;
        ASSERT_EQ(Restore(restore), kSucceeded);
        EXPECT_TRUE(Holds(0, tree_, "Drive(D)/"));
      });
}

TEST_P(FaultSweep, AnAppendFailsOrRestoresAndTheEarlierPointStays) {
  Build();
  ASSERT_EQ(BackUp(kImage), kSucceeded);
  const FileTree first = tree_;
  AddToSource("appended.bin", 300 * kKiB);
  const Snapshot one_point = Take();
  Sweep(
      one_point, [&] { return BackUp(kIncrement); },
      [&](bool succeeded) {
        const std::vector<Point> points = ListPoints(kArchive);
        ASSERT_FALSE(points.empty());
        if (succeeded) {
          EXPECT_EQ(points.size(), 2u);
          EXPECT_TRUE(NewestPointHolds(tree_));
        } else if (points.size() > 1 && Check(kArchive) == kSucceeded) {
          // The new point was whole before the run failed.
          EXPECT_TRUE(NewestPointHolds(tree_));
        }
        const std::string oldest =
            R"(<archive><file>C:\a.svb</file><pit>)" + points.front().id + "</pit></archive>";
        EXPECT_EQ(Check(oldest), kSucceeded);
        ASSERT_EQ(Restore(PlanPartitionRestore(oldest, kTargetDrive)), kSucceeded);
        EXPECT_TRUE(Holds(0, first));
      });
}

TEST_P(FaultSweep, AKeepvaultAppendFailsOrRestoresAndTheEarlierPointStays) {
  Build(kSameSizes, /*keepvault=*/true);
  ASSERT_EQ(BackUp(kVaultImage), kSucceeded);
  const FileTree first = tree_;
  AddTo(u"C:\\", "appended.bin", 300 * kKiB);
  const Snapshot one_point = Take();
  const auto restores = [&](const std::string& id, const FileTree& tree) {
    const std::string archive = "<archive><place>0</place><pit>" + id + "</pit></archive>";
    EXPECT_EQ(Check(archive), kSucceeded);
    ASSERT_EQ(Restore(PlanPartitionRestore(archive, kTargetDrive)), kSucceeded);
    EXPECT_TRUE(Holds(0, tree));
  };
  Sweep(
      one_point, [&] { return BackUp(kVaultIncrement); },
      [&](bool succeeded) {
        const std::vector<DaProcessor::KeepvaultPoint> points =
            DaProcessor::ScanImageArchiveFiles(*DaProcessor::FindKeepvaultPlace()->GetDir());
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(Check(kVault), kSucceeded);
        if (succeeded) {
          EXPECT_EQ(points.size(), 2u);
          restores(uuid_text(points.back().id), tree_);
        }
        restores(uuid_text(points.front().id), first);
      });
}

TEST_P(FaultSweep, ARestoreFailsOrBringsBackTheDisk) { SweepRestore(kSameSizes); }

TEST_P(FaultSweep, AResizingRestoreFailsOrFitsTheFiles) { SweepRestore(kShrinking); }

TEST_P(FaultSweep, AFileRestoreFailsOrBringsBackTheFiles) {
  Build();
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
        EXPECT_EQ(Check(kFileArchive), kSucceeded);
      });
}

TEST_P(FaultSweep, AResizeInPlaceFailsOrKeepsTheFiles) {
  Build(kResizable);
  // A file beyond the new end, which the resize must move.
  support::PutFile(Root(), u"E:\\pad.bin", Bytes(7 * kMiB, 1));
  AddTo(u"E:\\", "late.bin", 400 * kKiB);
  Root().OpenDir(u"E:\\")->DeleteFile(u"pad.bin");
  ASSERT_FALSE(support::Dismount(*Root().OpenDir(u"E:\\")));
  const Snapshot before = Take();
  Sweep(
      before,
      [&] {
        da_api_set(DaId::tmp, 0);
        da_api_set(DaId::id, machine_.Partition(kTargetDrive, 1).Id());
        da_api_set(DaId::size, kCylinder);
        if (da_api_error() != DaError::kNone) return kFailed;
        da_api_boot_restore_create();
        return da_api_error() == DaError::kNone ? kSucceeded : kFailed;
      },
      [&](bool succeeded) {
        if (succeeded) {
          EXPECT_TRUE(Holds(0, tree_));
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Part, FaultSweep, testing::Range(0, kParts));

// An archive volume that fills up at any point of a backup, from its start to its last write: the
// backup says so, what it had written is gone, and the volume is clean under its own checker with
// the other files and the points on it as they were.
struct StoreVolume {
  VolumeType type;
  uint8_t partition_type;
  uint32_t sectors;
  support::Command options;
};
class FullVolume : public ScriptTest, public testing::WithParamInterface<StoreVolume> {
 protected:
  static constexpr size_t kTargetDrive = 2;
  static rio_dir& Root() { return *disks::mount_manager_root(); }
  static uint64_t Free() { return Root().OpenDir(u"C:\\")->GetSpaceInfo().available; }
  void Put(const char16_t* path, const Bytes& content) {
    support::PutFile(Root(), path, content);
    ASSERT_FALSE(support::Dismount(*Root().OpenDir(u"C:\\")));
  }
  void Put(const char16_t* path, uint64_t size) { Put(path, Bytes(size, 0xF1)); }

  // The archives' volume C: holds a file and the first point of C:\a.svb, of the Linux volume
  // D:, which has changed since. Drive 2 is blank, to restore to.
  void Build() {
    const StoreVolume& volume = GetParam();
    store_ = &machine_.AddDisk(
        (volume.sectors / 2048 + 2) * kMiB,
        {{{2048, volume.sectors, volume.partition_type}, volume.type, {}, volume.options}});
    store_->RecordWrites();
    // A Linux volume takes its letter after the others, so the archives' volume stays C:.
    machine_.AddDisk(10 * kMiB, {{{2048, 16384, 0x83}, VolumeType::kExt2, first_}});
    machine_.AddDisk(10 * kMiB, {});
    Open();
    Put(u"C:\\notes.bin", support::RandomContent(100 * kKiB, 3));
    ASSERT_EQ(BackUp(kImage), kSucceeded);
    support::PutFile(Root(), u"D:\\more.bin", support::RandomContent(300 * kKiB, 2));
    ASSERT_FALSE(support::Dismount(*Root().OpenDir(u"D:\\")));
  }

  Bytes StoreImage() {
    Close();
    Bytes image = support::ReadFile(machine_.Image(0));
    Open();
    return image;
  }
  // Writes what `image` holds wherever the volume was written since the last call: all that
  // differs when the volume held `image` then, give or take the sectors written since.
  void PutBack(const Bytes& image) {
    da_api_close();
    std::ignore = machine_.Close();
    Runs written;
    for (const auto& [first, count] : store_->TakeWritten()) Add(written, first, first + count);
    for (const auto& [first, end] : written) {
      support::WriteFileRange(
          machine_.Image(0), first * kSector,
          ConstByteSpan(image).subspan(first * kSector, (end - first) * kSector));
    }
    Open();
  }
  // The files on the archives' volume, which must be clean.
  FileTree Stored() {
    Close();
    const support::ScratchDir scratch;
    const PartitionEntry entry = {2048, GetParam().sectors, GetParam().partition_type};
    support::ExtractPartition(machine_.Image(0), entry, scratch / "volume");
    EXPECT_TRUE(support::VolumeIsClean(scratch / "volume", GetParam().type));
    FileTree files = support::ExtractTree(scratch / "volume", GetParam().type);
    Open();
    return files;
  }

  // Runs `backup` with the volume filled up to leave twice the room that it takes, then with the
  // room cut down: to the least that it needs, to a block, found by halving; to `spread` rooms
  // below that; and to as many a half block apart just short of it, where the volume fills at the
  // backup's last writes.
  // `judge` looks at each run that succeeded; each that failed must have said that the disk is
  // full and left the volume as it was, with `fresh`, a new archive, refused. The first point
  // restores at the end.
  void FillDuring(const std::string& backup, const std::string& fresh, uint64_t spread,
                  const std::function<void()>& judge) {
    const Bytes one_point = StoreImage();
    const uint64_t free_at_first = Free();
    ASSERT_EQ(BackUp(backup), kSucceeded);
    const uint64_t kept = free_at_first - Free();
    PutBack(one_point);
    if (free_at_first > 2 * kept) Put(u"C:\\filler.bin", free_at_first - 2 * kept);
    const uint64_t room = Free();
    const Bytes filled = StoreImage();
    const FileTree filled_files = Stored();

    // Runs the backup with the room cut down to about `wanted`, and returns whether it succeeded.
    constexpr uint64_t kBlock = 4 * kKiB;
    const auto back_up_into = [&](uint64_t wanted) {
      PutBack(filled);
      FileTree before = filled_files;
      // Less where the file's own blocks of block numbers do not fit.
      for (uint64_t size = room - std::min(room, wanted); size > 0;) {
        try {
          Put(u"C:\\more.bin", size);
          before["more.bin"] = Bytes(size, 0xF1);
          break;
        } catch (...) {
          PutBack(filled);
          size -= std::min(size, size / 128 + kBlock);
        }
      }
      SCOPED_TRACE(testing::Message() << "room for " << Free() << " bytes, " << kept << " kept");
      log().clear();
      if (BackUp(backup) == kSucceeded) {
        judge();
        std::ignore = Stored();
        return true;
      }
      EXPECT_THAT(log(), HasSubstr("Диск полон."));
      EXPECT_TRUE(support::SameTree(Stored(), before));
      if (!fresh.empty()) {
        EXPECT_NE(Check(fresh), kSucceeded);
      }
      EXPECT_EQ(ListPoints(kArchive).size(), 1u);
      EXPECT_EQ(Check(kArchive), kSucceeded);
      return false;
    };
    uint64_t enough = room;
    ASSERT_TRUE(back_up_into(enough));
    for (uint64_t short_of = 0; enough - short_of > kBlock;) {
      const uint64_t middle = (short_of + enough) / 2;
      (back_up_into(middle) ? enough : short_of) = middle;
      if (HasFailure()) return;
    }
    for (uint64_t part = 0; part < spread; ++part) back_up_into(enough * part / spread);
    for (uint64_t halves = 1; halves <= spread; ++halves) {
      back_up_into(enough - halves * kBlock / 2);
    }

    ASSERT_EQ(Restore(PlanDiskRestore(kArchive, kTargetDrive)), kSucceeded);
    Close();
    const support::Path& disk = machine_.Image(kTargetDrive);
    EXPECT_TRUE(support::PartitionHolds(disk, support::ReadPartitionTable(disk).at(0),
                                        VolumeType::kExt2, first_));
    Open();
  }

  platform::memory::MemoryDisk* store_ = nullptr;
  const FileTree first_ = {{"noise.bin", support::RandomContent(kMiB, 1)}};
};

TEST_P(FullVolume, AnAppendFailsClearlyAtAnyPointAndKeepsTheEarlierPoint) {
  Build();
  FillDuring(kIncrement, "", 6, [&] {
    EXPECT_EQ(ListPoints(kArchive).size(), 2u);
    EXPECT_EQ(Check(kArchive), kSucceeded);
  });
}

// A new archive beside the other one. The sweeps of appends cover the volumes' own ways of
// filling up; these take fewer rooms and leave out FAT32, whose driver FAT16 shares.
class NewArchive : public FullVolume {};

TEST_P(NewArchive, AFullBackupFailsClearlyAtAnyPointAndLeavesNoArchive) {
  Build();
  const std::string second = R"(<archive><file>C:\b.svb</file></archive>)";
  FillDuring(second + R"(<source disk="2"/><options split="400000"/><quiet message="all"/>)",
             second, 3, [&] {
               EXPECT_EQ(ListPoints(second).size(), 1u);
               EXPECT_EQ(Check(second), kSucceeded);
             });
}

TEST_P(NewArchive, AFileBackupFailsClearlyAtAnyPointAndLeavesNoArchive) {
  Build();
  FillDuring(kFiles, kFileArchive, 3, [&] { EXPECT_EQ(Check(kFileArchive), kSucceeded); });
}

// FAT32 needs 65525 clusters at least.
const StoreVolume kFat16Store = {VolumeType::kFat16, 0x06, 8192, {"-s", "1"}};
const StoreVolume kFat32Store = {VolumeType::kFat32, 0x0C, 69632, {"-s", "1"}};
const StoreVolume kNtfsStore = {VolumeType::kNtfs, 0x07, 16384};
const StoreVolume kExt3Store = {VolumeType::kExt3, 0x83, 16384};
const auto kTypeName = [](const auto& info) { return testing::PrintToString(info.param.type); };
INSTANTIATE_TEST_SUITE_P(, FullVolume,
                         testing::Values(kFat16Store, kFat32Store, kNtfsStore, kExt3Store),
                         kTypeName);
INSTANTIATE_TEST_SUITE_P(, NewArchive, testing::Values(kFat16Store, kNtfsStore, kExt3Store),
                         kTypeName);

// Looking at a disk, and backing it up, writes nothing to it.
TEST_F(SmallMachine, ASignedSourceStaysByteForByte) {
  Build();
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
