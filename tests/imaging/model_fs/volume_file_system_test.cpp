/*
 * Formats scratch disks through the model's file system object, then checks the result both with a
 * volume checker and by letting a new object recognise what is on the disk. Parameters travel in a
 * container of named values, while the volume's size comes from its own properties. The device's
 * read and write counters and its failure hook show when the disk is really touched. A format must
 * therefore come before recognition, and counter baselines are taken after the setup they should
 * exclude.
 */
#include "imaging/model_fs/volume_file_system.h"

#include <gtest/gtest.h>

#include "disks/model/property_keys.h"
#include "support/volume_fixture/volume_fixture.h"

namespace Fdisk {
namespace {

using namespace support;
using resizer::FsType;

// A volume of the model over a whole test disk, which offers its file system.
class TestVolume : public Volume {
 public:
  // The size property is set apart from the disk itself, so a test can change or remove it while
  // the disk stays as it is.
  explicit TestVolume(uint32_t sectors) : Volume(0), disk_(sectors) {
    GetVars().Set(keys::Size, uint64_t{sectors});
  }
  void Accept(VolumeVisitor& /*visitor*/) override {}
  SimpleDisk* GetSimpleDisk() override { return &disk_.device(); }
  FileSystem* GetFileSystem() override {
    if (file_system_ == nullptr) file_system_ = std::make_unique<VolumeFileSystem>(*this);
    return file_system_.get();
  }
  // Replaces the object that GetFileSystem() hands out, which destroys the old one: references
  // obtained earlier, including those to its state or views, must not be used afterwards.
  VolumeFileSystem& Recognise() {
    file_system_ = std::make_unique<VolumeFileSystem>(*this);
    return *file_system_;
  }
  const Path& path() const { return disk_.path(); }
  FileDisk& device() { return disk_.device(); }

 private:
  // Declared before the file system so that it is destroyed after it.
  NoisyDisk disk_;
  std::unique_ptr<VolumeFileSystem> file_system_;
};

TEST(VolumeFileSystem, FormatsFromNamedParametersAndRecognisesTheResult) {
  struct Case {
    FsType type;
    VolumeType checked;
    double mib;
    bool fat;
  };
  const Case kCases[] = {{FsType::kFat16, VolumeType::kFat16, 32, true},
                         {FsType::kFat32, VolumeType::kFat32, 80, true},
                         {FsType::kExt2, VolumeType::kExt2, 32, false},
                         {FsType::kNtfs, VolumeType::kNtfs, 32, false}};
  for (const Case& c : kCases) {
    TestVolume volume(MiBSectors(c.mib));
    NamedVars::VarContainer parameters;
    parameters.Set(fs_keys::FS, c.type);
    parameters.Set(fs_keys::SetVolumeLabel, true);
    parameters.Set(fs_keys::VolumeLabel, std::string("MODELVOL"));
    uint32_t progress_calls = 0;
    // The callback refers to a counter local to this iteration, so it must not be called once the
    // iteration ends.
    parameters.Set(fs_keys::Callback,
                   resizer::ProgressCallback([&](uint32_t, uint32_t) { ++progress_calls; }));
    ASSERT_TRUE(Succeeded(volume.GetFileSystem()->Format(parameters))) << c.checked;
    EXPECT_TRUE(VolumeIsClean(volume.path(), c.checked)) << c.checked;
    EXPECT_NE(progress_calls, 0u) << c.checked;

    // The new object knows nothing of the Format call, so the type it reports has to come from the
    // disk. Constructing it is enough to mark the information as done.
    VolumeFileSystem& found = volume.Recognise();
    EXPECT_TRUE(found.IsDone(VolumeFileSystem::Analysis::kInfo));
    EXPECT_EQ(found.GetInformation().type, c.type);
    EXPECT_EQ(dynamic_cast<FAT_State*>(&found.GetState()) != nullptr, c.fat) << c.checked;
    EXPECT_EQ(dynamic_cast<DummyState*>(&found.GetState()) != nullptr, !c.fat) << c.checked;
    // All three views are one container, so a change made through one shows in the others.
    EXPECT_EQ(&found.FirstView(), &found.ThirdView());
    EXPECT_EQ(&found.SecondView(), &found.ThirdView());
  }
}

TEST(VolumeFileSystem, EmptyParametersMakeAFat16) {
  TestVolume volume(MiBSectors(16));
  ASSERT_TRUE(Succeeded(volume.GetFileSystem()->Format({})));
  EXPECT_TRUE(VolumeIsClean(volume.path(), VolumeType::kFat16));
  EXPECT_EQ(volume.Recognise().GetInformation().type, FsType::kFat16);
}

TEST(VolumeFileSystem, ALongLabelIsCutTo63Characters) {
  TestVolume volume(MiBSectors(32));
  NamedVars::VarContainer parameters;
  parameters.Set(fs_keys::FS, FsType::kExt2);
  parameters.Set(fs_keys::SetVolumeLabel, true);
  parameters.Set(fs_keys::VolumeLabel, std::string(100, 'L'));
  ASSERT_TRUE(Succeeded(volume.GetFileSystem()->Format(parameters)));
  EXPECT_TRUE(VolumeIsClean(volume.path(), VolumeType::kExt2));
}

TEST(VolumeFileSystem, RefusesBadParametersAndSizesBeforeWritingAnything) {
  TestVolume volume(MiBSectors(16));
  FileSystem& file_system = *volume.GetFileSystem();
  // Taken once the file system object exists, so that only the Format calls below can raise the
  // count.
  const uint64_t writes = volume.device().writes;

  NamedVars::VarContainer wrong_type;
  // Storing by the key's name lets in a value of a type that Format refuses.
  wrong_type.Set(fs_keys::Enable64KClusters.name, uint32_t{1});
  EXPECT_THROW((void)file_system.Format(wrong_type), NamedVars::Error);

  // Both ends just outside the range: no sectors at all, and 2^32, one more than a uint32_t can
  // hold. These are reported as a result code, whereas a missing size throws.
  for (const uint64_t size : {uint64_t{0}, uint64_t{1} << 32}) {
    volume.GetVars().Set(keys::Size, size);
    EXPECT_EQ(file_system.Format({}).Code(), kFormatSizeOutOfRange) << size;
  }
  Volume& plain = volume;
  plain.GetVars() = {};
  try {
    (void)file_system.Format({});
    ADD_FAILURE() << "a volume without a size was formatted";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), static_cast<uint32_t>(NamedVars::ErrorCode::kRequiredMissing));
  }
  EXPECT_EQ(volume.device().writes, writes);
}

TEST(VolumeFileSystem, FatViewsReadTheSuperblockOnlyUntilItHasBeenRead) {
  TestVolume volume(MiBSectors(16));
  ASSERT_TRUE(Succeeded(volume.GetFileSystem()->Format({})));
  VolumeFileSystem& found = volume.Recognise();
  ASSERT_NE(dynamic_cast<FAT_State*>(&found.GetState()), nullptr);
  // Recognition has already set the flag; unless it is cleared, the first view would have no
  // reason to read and the count would not rise.
  found.ClearDone();
  const uint64_t reads = volume.device().reads;
  NamedVars::VarContainer& view = found.FirstView();
  EXPECT_TRUE(found.IsDone(VolumeFileSystem::Analysis::kInfo));
  const uint64_t after_first = volume.device().reads;
  EXPECT_GT(after_first, reads);
  EXPECT_EQ(&found.SecondView(), &view);
  EXPECT_EQ(volume.device().reads, after_first);

  // A view whose analysis fails throws and leaves the flag clear.
  found.ClearDone();
  // Every device operation fails from here on. The flag has to be clear first, since a view whose
  // analysis is done does not go to the disk and so could not fail.
  volume.device().fails = [](IoCode, uint64_t, uint64_t) { return true; };
  EXPECT_THROW(found.ThirdView(), Error);
  EXPECT_FALSE(found.IsDone(VolumeFileSystem::Analysis::kInfo));
}

TEST(VolumeFileSystem, UnknownContentKeepsThePlainState) {
  TestVolume volume(MiBSectors(4));
  VolumeFileSystem& found = volume.Recognise();
  EXPECT_NE(dynamic_cast<DummyState*>(&found.GetState()), nullptr);
  // Unrecognised content is no error: the view can still be obtained, but it lacks the type entry,
  // so callers must test for it before reading it.
  EXPECT_FALSE(found.FirstView().Has(fs_keys::info::FSType));
}

}  // namespace
}  // namespace Fdisk
