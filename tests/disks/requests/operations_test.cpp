/*
 * Creates, changes and deletes partitions through the stage's one-call requests and through
 * operation objects that are built first and executed later. The tests check which error comes
 * back, whether the image files changed and which disks were locked. Locks are followed by the
 * counters that each ImageDisk keeps, and Balanced compares them at the end. Simulated write
 * errors cover the failure paths, and a generated dynamic-disk group covers requests that must
 * lock several disks at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "disks/ldm/disk_group_seeker.h"
#include "disks/model/old_volume.h"
#include "disks/requests/portion_operations.h"
#include "requests_fixture.h"

namespace requests_test {
namespace {

constexpr uint64_t kSectors = 131072;
// An arbitrary marker that the simulated error carries, so it can be recognised below the errors
// that wrap it.
constexpr uint16_t kSimulated = 0x4321;

// A volume that names no portion.
class LooseVolume : public Fdisk::Volume {
 public:
  // Sets no PortionID variable, so a request that looks up this volume's portion fails with
  // kNoSuchName.
  LooseVolume() : Volume(0) {}
  void Accept(Fdisk::VolumeVisitor& /*visitor*/) override {}
  Fdisk::SimpleDisk* GetSimpleDisk() override { return nullptr; }
  Fdisk::FileSystem* GetFileSystem() override { return nullptr; }
};

// Starts with two disks of the same layout, already scanned. disks_[0] is disk 1 and disks_[1] is
// disk 2; a disk that a test adds comes after them.
class Operations : public RequestsTest {
 protected:
  void SetUp() override {
    AddImage(ObjectId{1}, kSectors, kSfdisk, kTwoPrimaries);
    AddImage(ObjectId{2}, kSectors, kSfdisk, kTwoPrimaries);
    Scan();
  }
  Fdisk::Stage& stage() const { return Fdisk::Utility::GetStage(stage_); }
  ObjectId FirstVolume() const { return VolumeOf(PieceAt(ObjectId{1}, 2048).portion); }
  // Pieces come sorted by start, so this is the free piece nearest the start of the disk. Without
  // one the test is marked as failed and goes on with an empty id.
  ObjectId FreePortion(ObjectId disk) const {
    for (const Piece& piece : PiecesOn(disk)) {
      if (piece.reserved) return piece.portion;
    }
    ADD_FAILURE() << "no free space";
    return {};
  }
};

TEST_F(Operations, RefusedRequestsWriteNothingAndLockNothing) {
  // A volume placed on free space by hand. It can be found by its id, so the refusal has to come
  // from the check of its portion.
  const ObjectId reserved_volume = computer().AddVolume(
      std::make_unique<Fdisk::Old::Volume>(stage_, computer_, FreePortion(ObjectId{1})));
  const ObjectId loose = computer().AddVolume(std::make_unique<LooseVolume>());
  // One row is a request and its refusal: fill adds fields to a request that already names the
  // stage and the computer, run sends it, and code is a plain number because the expected values
  // come from two different enums.
  struct Case {
    const char* what;
    std::function<void(Fdisk::NamedVars::VarContainer&)> fill;
    std::function<void(const Fdisk::NamedVars::VarContainer&)> run;
    uint32_t code;
  };
  const auto create = [&](const auto& r) { (void)stage().Create(r); };
  const auto change = [&](const auto& r) { (void)stage().Change(r); };
  // Delete returns its error where Create and Change throw theirs; the wrapper makes the three
  // alike for ErrorOf.
  const auto remove = [&](const auto& r) { ThrowIfError(stage().Delete(r)); };
  const uint32_t missing = static_cast<uint32_t>(Fdisk::NamedVars::ErrorCode::kRequiredMissing);
  const uint32_t no_name = static_cast<uint32_t>(Fdisk::NamedVars::ErrorCode::kNoSuchName);
  const uint32_t no_volume = static_cast<uint32_t>(Fdisk::ErrorCode::kNoVolume);
  const uint32_t no_portion = static_cast<uint32_t>(Fdisk::ErrorCode::kNoPortion);
  const Case kCases[] = {
      {"create without a portion", [](auto&) {}, create, missing},
      {"create on an unknown portion", [](auto& r) { r.Set(keys::PortionID, ObjectId{7777}); },
       create, no_portion},
      {"change without a volume", [](auto&) {}, change, missing},
      {"change of an unknown volume", [](auto& r) { r.Set(keys::VolumeID, ObjectId{7777}); },
       change, no_volume},
      {"change of a reserved portion", [&](auto& r) { r.Set(keys::VolumeID, reserved_volume); },
       change, no_portion},
      {"change of a volume without a portion", [&](auto& r) { r.Set(keys::VolumeID, loose); },
       change, no_name},
      {"delete of an unknown volume", [](auto& r) { r.Set(keys::VolumeID, ObjectId{7777}); },
       remove, no_volume},
      {"delete of a reserved portion", [&](auto& r) { r.Set(keys::VolumeID, reserved_volume); },
       remove, no_portion},
      {"delete of a volume without a portion", [&](auto& r) { r.Set(keys::VolumeID, loose); },
       remove, no_name},
  };
  const std::vector<uint64_t> before = Checksums();
  for (const Case& c : kCases) {
    Fdisk::NamedVars::VarContainer request = Request();
    c.fill(request);
    EXPECT_TRUE(FailedWith(ErrorOf([&] { c.run(request); }), c.code)) << c.what;
    // The count is taken after each row, so a lock that was taken and released again would show as
    // well. Balanced would miss that.
    EXPECT_EQ(disks_[0]->locks, 0) << c.what;
  }
  EXPECT_EQ(Checksums(), before);
  EXPECT_TRUE(computer().GetVolumes().contains(reserved_volume));
}

class FailingTableWrites : public RequestsTest {
 protected:
  // The error is tied to interface target 1, which AddImage gives to disk 1, and to sector 0. The
  // image itself is made by sfdisk, outside the model, so it gets its table in spite of the error.
  void SetUp() override {
    computer().AddSimulatedError({.type = Fdisk::HDInterfaceType::Ide, .target = 1},
                                 {.operation = 3,
                                  .first_sector = 0,
                                  .sector_count = 1,
                                  .kind = 0,
                                  .error_code = kSimulated});
    AddImage(ObjectId{1}, kSectors, kSfdisk, kTwoPrimaries);
    Scan();
  }
};

// The cause chain of an error holds the simulated code.
bool CausedBySimulation(ErrorRef error) {
  // Starts with the error itself and follows its causes down to an empty reference, so an
  // unwrapped error is recognised as well. An empty error gives false.
  for (; error; error = error.Cause()) {
    if (error.Is(kSimulated)) return true;
  }
  return false;
}

// Sends the three requests one after another to the same disk without a scan in between. Each can
// work only if the failure before it left the portions and volumes in place.
TEST_F(FailingTableWrites, EveryRequestReportsTheFailureAndLeavesTheDiskAsItWas) {
  const std::vector<uint64_t> before = Checksums();
  Fdisk::Stage& stage = Fdisk::Utility::GetStage(stage_);
  const ObjectId first = PieceAt(ObjectId{1}, 2048).portion;

  // Asks for a partition at sector 64260 of disk 1, the place that PartitionRequest fixes. Create
  // wraps the driver's failure in kCreateFailed, and the simulated code must remain among its
  // causes.
  const Fdisk::NamedVars::VarContainer create = PartitionRequest(first);
  const ErrorRef created = ErrorOf([&] { (void)stage.Create(create); });
  EXPECT_TRUE(FailedWith(created, Fdisk::ErrorCode::kCreateFailed));
  EXPECT_TRUE(CausedBySimulation(created));

  Fdisk::NamedVars::VarContainer change = Request();
  change.Set(keys::VolumeID, VolumeOf(first));
  change.Set(keys::Type, uint32_t{0x0C});
  const ErrorRef changed = ErrorOf([&] { (void)stage.Change(change); });
  // The driver's own error class is not the model's, so the manager passes it on unwrapped.
  EXPECT_TRUE(changed);
  EXPECT_TRUE(CausedBySimulation(changed));

  Fdisk::NamedVars::VarContainer remove = Request();
  remove.Set(keys::VolumeID, VolumeOf(first));
  const ErrorRef deleted = stage.Delete(remove);
  EXPECT_TRUE(FailedWith(deleted, Fdisk::ErrorCode::kDeleteFailed));
  EXPECT_TRUE(CausedBySimulation(deleted));

  EXPECT_EQ(Checksums(), before);
  EXPECT_TRUE(Balanced());
  // One lock for each of the three requests, and by the balance check as many unlocks, though all
  // of them failed.
  EXPECT_EQ(disks_[0]->locks, 3);
}

TEST_F(Operations, TheLockerUnlocksWhatItLockedWhenADiskRefuses) {
  AddImage(ObjectId{3}, kSectors, kSfdisk, kTwoPrimaries);
  Scan();
  std::vector<ObjectId> order;
  // The disks share one vector and append their ids to it as they are locked, which shows the
  // order across disks.
  for (ImageDisk* disk : disks_) disk->lock_order = &order;
  const std::vector<ObjectId> portions = {
      PieceAt(ObjectId{3}, 2048).portion, PieceAt(ObjectId{1}, 2048).portion,
      PieceAt(ObjectId{1}, 32768).portion, PieceAt(ObjectId{2}, 2048).portion};
  Fdisk::Utility::DiskLocker locker(stage_, computer_, portions);
  // The portions lie on disks 3, 1, 1 and 2. Repeats are dropped and the order of first appearance
  // is kept, which gives 3, 1, 2.
  EXPECT_EQ(locker.GetDiskSet(), (std::vector<ObjectId>{ObjectId{3}, ObjectId{1}, ObjectId{2}}));

  // Disk 1 is second in that order. Lock takes disk 3, fails on disk 1, releases disk 3 and does
  // not go on to disk 2. Note that disks_[2] is disk 3 and disks_[1] is disk 2.
  disks_[0]->lock_fails = true;
  EXPECT_TRUE(FailedWith(locker.Lock(), Fdisk::ErrorCode::kNoDisk));
  EXPECT_EQ(order, std::vector<ObjectId>{ObjectId{3}});
  EXPECT_EQ(disks_[2]->unlocks, 1);
  EXPECT_EQ(disks_[1]->locks, 0);
  EXPECT_TRUE(Balanced());

  disks_[0]->lock_fails = false;
  // The failed attempt leaves the locker usable: the same object can lock again once the disk
  // allows it.
  EXPECT_TRUE(Succeeded(locker.Lock()));
  EXPECT_TRUE(Succeeded(locker.Unlock()));
  EXPECT_TRUE(Balanced());
  // A raw portion stands for its disk alone.
  const ObjectId raw = computer().GetPSManager().GetRawLayer().begin()->first;
  EXPECT_EQ(Fdisk::Utility::DiskLocker(stage_, computer_, std::vector{raw}).GetDiskSet().size(),
            1u);
}

// The constructor checks the request and takes the locks, Execute does the work and the destructor
// releases the locks. The scopes in this test are there to end each operation before the balance
// or the table is checked.
TEST_F(Operations, TwoStepFormsLockFromConstructionToDestruction) {
  const ObjectId first = PieceAt(ObjectId{1}, 2048).portion;
  {
    const Fdisk::NamedVars::VarContainer create = PartitionRequest(first);
    Fdisk::Operations::Create operation(create);
    // There is no portion to name before Execute has run, so the call throws.
    EXPECT_TRUE(
        FailedWith(ErrorOf([&] { (void)operation.GetPortionId(); }), Fdisk::ErrorCode::kNoVolume));
    EXPECT_EQ(disks_[0]->locks, 1);
    ASSERT_TRUE(Succeeded(operation.Execute()));
    EXPECT_NE(operation.GetPortionId(), ObjectId{});
    EXPECT_EQ(disks_[0]->unlocks, 0);
  }
  EXPECT_TRUE(Balanced());
  // sfdisk reads the image itself and must show the start sector that PartitionRequest asked for.
  EXPECT_NE(support::OutputOf({"sfdisk", "-d", images_[0].string()}).find("64260"),
            std::string::npos);

  // Rereads the disk after the create, so the ids taken below belong to the current layout.
  Scan();
  const ObjectId reserved = FreePortion(ObjectId{1});
  Fdisk::NamedVars::VarContainer refused = Request();
  refused.Set(keys::PortionID, reserved);
  // The destructor does not run for an object whose constructor throws, so any lock taken by then
  // must be released before the exception leaves. The balance check below covers both refusals.
  EXPECT_TRUE(FailedWith(ErrorOf([&] { Fdisk::Operations::Change change(refused); }),
                         Fdisk::ErrorCode::kNoPortion));
  Fdisk::NamedVars::VarContainer gone = Request();
  gone.Set(keys::PortionID, ObjectId{7777});
  EXPECT_TRUE(FailedWith(ErrorOf([&] { Fdisk::Operations::Delete deletion(gone); }),
                         Fdisk::ErrorCode::kNoPortion));
  EXPECT_TRUE(Balanced());

  const ObjectId second = PieceAt(ObjectId{1}, 32768).portion;
  // A baseline, because earlier steps may have invalidated the disk already. The successful change
  // must add exactly one.
  const int invalidated = disks_[0]->invalidated;
  {
    Fdisk::NamedVars::VarContainer change = Request();
    change.Set(keys::PortionID, second);
    change.Set(keys::Type, uint32_t{0x83});
    Fdisk::Operations::Change operation(change);
    ASSERT_TRUE(Succeeded(operation.Execute()));
    EXPECT_EQ(disks_[0]->invalidated, invalidated + 1);
    // An overlapping move is the driver's refusal, and invalidates nothing.
    Fdisk::NamedVars::VarContainer overlap = change;
    // Would move the second partition onto the first, which starts at 2048. The first operation is
    // still alive here, so this one locks the same disk a second time.
    overlap.Set(keys::Start, uint64_t{2048});
    Fdisk::Operations::Change refused_move(overlap);
    EXPECT_TRUE(FailedWith(refused_move.Execute(), Fdisk::ErrorCode::kChangeFailed));
    EXPECT_EQ(disks_[0]->invalidated, invalidated + 1);
  }
  EXPECT_NE(support::OutputOf({"sfdisk", "-d", images_[0].string()})
                .find("start=       32768, size=       20480, type=83"),
            std::string::npos);
  {
    // Uses the same id as the change above without another scan, so changing the type must not
    // replace the portion.
    Fdisk::NamedVars::VarContainer remove = Request();
    remove.Set(keys::PortionID, second);
    Fdisk::Operations::Delete operation(remove);
    ASSERT_TRUE(Succeeded(operation.Execute()));
  }
  EXPECT_EQ(support::OutputOf({"sfdisk", "-d", images_[0].string()}).find("start=       32768"),
            std::string::npos);
  EXPECT_TRUE(Balanced());
}

class DynamicDisks : public RequestsTest {};

// Each volume of the group, whichever members it uses, must give a locker that covers all the
// member disks in the order in which they were added.
TEST_F(DynamicDisks, AVolumeLocksItsWholeGroup) {
  const std::vector<ObjectId> ids = AddDynamicGroup();
  ASSERT_GE(ids.size(), 2u);
  Scan();
  size_t volumes = 0;
  for (const auto& [id, portion] : computer().GetPSManager().GetTopLayer()) {
    // Tells LDM portions from the rest by which overload Accept calls. Raw portions and other
    // kinds leave found false and are skipped.
    struct IsLdm : Fdisk::LocationVisitor {
      void Visit(Fdisk::LdmLocation& /*location*/) override { found = true; }
      bool found = false;
    } ldm;
    portion.GetLocation().Accept(ldm);
    if (!ldm.found || portion.IsReserved()) continue;
    ++volumes;
    Fdisk::Utility::DiskLocker locker(stage_, computer_, id);
    EXPECT_EQ(locker.GetDiskSet(), ids);
    EXPECT_TRUE(Succeeded(locker.Lock()));
    EXPECT_TRUE(Succeeded(locker.Unlock()));
  }
  // Without this the test would pass when the loop found no LDM volume at all.
  EXPECT_GT(volumes, 0u);
  EXPECT_TRUE(Balanced());
}

}  // namespace
}  // namespace requests_test

namespace requests_test {
namespace {

TEST(DiskGroups, APieceListMatchesOnlyAContiguousRunOfAGroupsMembers) {
  using Ids = std::vector<ObjectId>;
  // The empty group comes first to show that it is passed over: an empty piece list must give the
  // three-member group. That group is listed as 3, 1, 2 but comes back sorted.
  const std::vector<Ids> groups = {{}, {ObjectId{3}, ObjectId{1}, ObjectId{2}}, {ObjectId{5}}};
  const Ids all = {ObjectId{1}, ObjectId{2}, ObjectId{3}};
  struct Case {
    Ids pieces;
    Ids group;
  };
  // Pieces 3 and 2 match because they are neighbours in the sorted group 1, 2, 3, whatever their
  // own order. Pieces 1 and 3 leave out 2, a repeated 1 is no run, and 4 is in no group, so these
  // three give an empty result.
  const Case kCases[] = {
      {{ObjectId{3}, ObjectId{2}}, all}, {{ObjectId{1}, ObjectId{3}}, {}},
      {{ObjectId{1}, ObjectId{1}}, {}},  {{}, all},
      {{ObjectId{5}}, {ObjectId{5}}},    {{ObjectId{4}}, {}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Fdisk::Utility::FindDiskGroup(c.pieces, groups), c.group) << c.pieces.size();
  }
}

}  // namespace
}  // namespace requests_test
