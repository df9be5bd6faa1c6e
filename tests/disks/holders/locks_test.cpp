/*
 * Checks what happens when a volume refuses its lock, and how changes of the model are announced.
 * BusyVolume is the volume that refuses, and the fixture's Answer() installs a hook that gives one
 * fixed answer and records the flags of each question. The lock state and the recorded flags
 * together show whether an answer took effect and whether anybody was asked at all. The disk test
 * puts such a volume into a real partition tree, and the last test only counts calls of a hook.
 */
#include "disks/holders/locks.h"

#include "disks/holders/hooks.h"
#include "disks/holders/model_change.h"
#include "partitioned_machine.h"

namespace disks {
namespace {

using enum HookAnswer;

// Cannot be locked until it has been forced twice.
struct BusyVolume final : vol_handler {
  BusyVolume() : vol_handler(LockBits::kNone) {}
  uint64_t GetLockTarget() const override { return 1; }
  bool LockShared() override { return forced >= 2; }
  // The count converts to true from the first call on, so forcing reports success while
  // LockShared() still refuses. That brings about the second question, flagged kVolumeWasForced,
  // in the kForce row below.
  bool ForceRelease() override { return ++forced; }
  int forced = 0;
};

class Locks : public PartitionedMachine {
 protected:
  void Answer(HookAnswer answer) {
    SetVolumeLockFailureHook([this, answer](uint32_t, uint32_t flags, const std::u16string&) {
      asked_flags_.push_back(flags);
      return answer;
    });
  }

  std::vector<uint32_t> asked_flags_;
};

TEST_F(Locks, FollowTheUsersAnswer) {
  const struct {
    HookAnswer answer;
    LockBits request;
    bool result;
    LockBits state;
    std::vector<uint32_t> asked;
  } cases[] = {
      {kAbort, LockBits::kLock, false, LockBits::kNone, {0}},
      {kSkip, LockBits::kLock, true, LockBits::kNone, {0}},
      {kDefer, LockBits::kLock, true, LockBits::kLock | LockBits::kDeferred, {0}},
      {kForce, LockBits::kLock, true, LockBits::kLock, {0, kVolumeWasForced}},
      {kForce, LockBits::kWrite, false, LockBits::kNone, {}},
      {kForce, LockBits::kLock | LockBits::kExclusive, false, LockBits::kNone, {}},
  };
  for (const auto& each : cases) {
    // A fresh volume for each row, as both the force count and the lock state would carry over.
    BusyVolume volume;
    Answer(each.answer);
    EXPECT_EQ(LockVolumeWithRetry(volume, each.request, 1, false), each.result);
    EXPECT_EQ(volume.lock.state, each.state);
    EXPECT_EQ(std::exchange(asked_flags_, {}), each.asked);
  }
}

TEST_F(Locks, SomeAnswersAreRemembered) {
  BusyVolume first;
  BusyVolume second;
  Answer(kSkipAll);
  EXPECT_TRUE(LockVolumeWithRetry(first, LockBits::kLock, 1, false));
  // After Skip all, the same request on the same volume fails instead of passing again.
  EXPECT_FALSE(LockVolumeWithRetry(first, LockBits::kLock, 1, false));
  Answer(kDefer);
  EXPECT_TRUE(LockVolumeWithRetry(second, LockBits::kLock, 2, false));
  EXPECT_TRUE(LockVolumeWithRetry(*std::make_shared<BusyVolume>(), LockBits::kLock, 3, false));
  // Four attempts on refusing volumes raise two questions; the others are settled by an earlier
  // answer.
  EXPECT_EQ(asked_flags_.size(), 2u);
}

TEST_F(Locks, DiskIsLockedWholeOrNotAtAll) {
  machine_.AddDisk(8 * kMiB, {{{2048, 2048, 6}}});
  machine_.Open();
  Partition(6).SetVolume(std::make_shared<BusyVolume>());
  EXPECT_FALSE(LockDiskHolders(Disk(), LockBits::kLock));
  // No holder stays locked after partition 6 has refused.
  EXPECT_EQ(CountUnlockedHolders(Disk()), 5u);
  EXPECT_FALSE(Disk().IsLocked());

  EXPECT_TRUE(LockDiskHolders(Disk(), LockBits::kLock, {.except_id = Partition(6).Id()}));
  EXPECT_EQ(CountUnlockedHolders(Disk()), 1u);
  ASSERT_TRUE(LockHolder(machine_.Partition(1, 1), LockBits::kLock));
  UnlockDiskHolders(Disk(), LockBits::kLock);
  EXPECT_TRUE(Disk().IsLocked());  // As the boot disk, for the other disk's partition.
  UnlockAllHolders(LockBits::kAll);
  EXPECT_FALSE(Disk().IsLocked() || machine_.Disk(1).IsLocked());
}

TEST_F(Locks, HeldNotificationsArriveAsOne) {
  int calls = 0;
  SetDisksChangedHook([&] { ++calls; });
  NotifyModelChange();
  EXPECT_EQ(calls, 0);
  EnableNotifications(true);
  EXPECT_EQ(calls, 1);
  {
    // Changes made while this lives are held back and reported by one call when it ends.
    const UpdateScope hold;
    NotifyModelChange();
    NotifyModelChange();
    EXPECT_EQ(calls, 1);
  }
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace disks
