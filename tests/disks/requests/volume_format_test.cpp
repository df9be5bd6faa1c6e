/*
 * Checks what follows once a create has made a new portion: a volume maker, set for the whole
 * program, supplies a volume whose file system only records the call to format it. The fixture's
 * tests cover the one-step create through the stage, the two-step one through the operation
 * object, and a format that fails after the table is written. The last test stands apart and
 * drives the visitor that tells disks of changes to a location.
 */
#include <gtest/gtest.h>

#include "disks/model/file_system.h"
#include "disks/requests/portion_operations.h"
#include "requests_fixture.h"

namespace requests_test {
namespace {

// Leaves room behind the two partitions, which end at 53248, for both creates: 64260 to 80325 and
// 96390 to 112455.
constexpr uint64_t kSectors = 131072;
// A key of the tests' own: 42 arriving in `Format` shows that the caller's variables got through,
// while 0 means that they were lost.
inline constexpr Fdisk::NamedVars::VarKey<int> kMarker{"Marker"};

// Records what it is asked to format with, and answers as told.
class RecordingFileSystem : public Fdisk::FileSystem {
 public:
  ErrorRef Format(const Fdisk::NamedVars::VarContainer& parameters) override {
    ++formats;
    marker = parameters.GetOr(kMarker, 0);
    portion = parameters.GetOr(keys::PortionID, ObjectId{});
    return answer;
  }
  int formats = 0;
  int marker = 0;
  ObjectId portion{};
  ErrorRef answer;
};

class MadeVolume : public Fdisk::Volume {
 public:
  MadeVolume(RecordingFileSystem& file_system, ObjectId portion)
      : Volume(0), file_system_(&file_system) {
    GetVars().Set(keys::PortionID, portion);
  }
  void Accept(Fdisk::VolumeVisitor& /*visitor*/) override {}
  Fdisk::SimpleDisk* GetSimpleDisk() override { return nullptr; }
  Fdisk::FileSystem* GetFileSystem() override { return file_system_; }

 private:
  RecordingFileSystem* file_system_;
};

class VolumeOfANewPortion : public RequestsTest {
 protected:
  void SetUp() override {
    AddImage(ObjectId{1}, kSectors, kSfdisk, kTwoPrimaries);
    Scan();
    // The maker captures the fixture, so `TearDown` has to reset it before the fixture goes. The
    // portion in its request is the new one, not the one by which the caller chose the driver.
    Fdisk::SetVolumeMaker([this](const Fdisk::NamedVars::VarContainer& request) {
      made_for = request.Get(keys::PortionID);
      return std::make_unique<MadeVolume>(file_system, made_for);
    });
  }
  void TearDown() override { Fdisk::SetVolumeMaker(nullptr); }

  Fdisk::NamedVars::VarContainer CreateRequest() const {
    Fdisk::NamedVars::VarContainer create = PartitionRequest(PieceAt(ObjectId{1}, 2048).portion);
    create.Set(kMarker, 42);
    return create;
  }

  RecordingFileSystem file_system;
  ObjectId made_for{};
};

TEST_F(VolumeOfANewPortion, IsRegisteredAndFormattedFromTheCallersRequest) {
  const Fdisk::NamedVars::VarContainer create = CreateRequest();
  const Fdisk::IdResult created = Fdisk::Utility::GetStage(stage_).Create(create);
  ASSERT_TRUE(Succeeded(created.error));
  ASSERT_NE(created.id, ObjectId{});
  const Fdisk::Volume& volume = Fdisk::Utility::GetVolume(stage_, computer_, created.id);
  EXPECT_EQ(volume.GetVars().Get(keys::PortionID), made_for);
  EXPECT_NE(made_for, create.Get(keys::PortionID));
  EXPECT_EQ(file_system.formats, 1);
  EXPECT_EQ(file_system.marker, 42);
  // The one-step create formats with the caller's request, the two-step one with its own copy.
  EXPECT_EQ(file_system.portion, create.Get(keys::PortionID));
  EXPECT_TRUE(Balanced());

  Scan();
  Fdisk::NamedVars::VarContainer again = CreateRequest();
  // The first create took 64260 to 80325, so this one starts at the free cylinder 6 * 16065.
  again.Set(keys::Start, uint64_t{96390});
  {
    // The block ends the operation's life before the locks are checked.
    Fdisk::Operations::Create operation(again);
    ASSERT_TRUE(Succeeded(operation.Execute()));
    EXPECT_EQ(file_system.portion, operation.GetPortionId());
  }
  EXPECT_TRUE(Balanced());
}

TEST_F(VolumeOfANewPortion, AFailedFormatReleasesTheDisksAndLeavesThePortion) {
  file_system.answer = make_error(0x123456);
  // The lambda drops the result, so the error can reach `ErrorOf` only as an exception.
  EXPECT_TRUE(FailedWith(
      ErrorOf([&] { (void)Fdisk::Utility::GetStage(stage_).Create(CreateRequest()); }), 0x123456));
  EXPECT_TRUE(Balanced());
  // The partition stays in the table, as nothing rolls it back. The blanks are sfdisk's padding
  // and must match exactly.
  EXPECT_NE(support::OutputOf({"sfdisk", "-d", images_[0].string()}).find("start=       64260"),
            std::string::npos);
}

TEST(InvalidateDisks, TellsEveryPieceOfADynamicVolumeAndRefusesAnUnknownDisk) {
  support::ScratchDir scratch;
  const Path image = scratch / "d.img";
  support::MakeSparseFile(image, 64 * 512);
  ImageDisk first(ObjectId{1}, image);
  ImageDisk second(ObjectId{2}, image);
  const Fdisk::DiskMap disks = {{ObjectId{1}, &first}, {ObjectId{2}, &second}};
  Fdisk::Operation::InvalidateDiskVisitor visitor(disks);
  Fdisk::LdmLocation ldm(
      {{0, {.disk = ObjectId{1}}}, {1, {.disk = ObjectId{2}}}, {2, {.disk = ObjectId{1}}}},
      nullptr);
  ldm.Accept(visitor);
  // Pieces 0 and 2 lie on disk 1: a disk is told once for each piece, not once per volume.
  EXPECT_EQ(first.invalidated, 2);
  EXPECT_EQ(second.invalidated, 1);

  // The device works, so what fails is the lookup of id 3, which the map lacks.
  Fdisk::MbrLocation stranger(ObjectId{3}, 1, 8, 8, 1, 0x83, first.device());
  try {
    stranger.Accept(visitor);
    ADD_FAILURE() << "an unknown disk was invalidated";
  } catch (const Fdisk::Error& error) {
    EXPECT_TRUE(FailedWith(error, Fdisk::ErrorCode::kNoDisk));
    EXPECT_EQ(error.Location(), 0xD7898D077E221728u);
  }
}

}  // namespace
}  // namespace requests_test
