// The file system of one partition, as a merge reaches it.
#include <gmock/gmock.h>

#include "disks/holders/holder.h"
#include "engine/merge/mounter.h"
#include "support/machine/test_machine.h"

namespace parter_operation {
namespace {

using support::VolumeType;

class MounterTest : public testing::Test {
 protected:
  MounterTest() {
    machine_.AddDisk(64 * kMiB, {{{2048, 40960, 0x06}, VolumeType::kFat16, {{"x/y.txt", {1, 2}}}}});
    machine_.Open();
  }

  support::TestMachine machine_;
};

TEST_F(MounterTest, CreatesTheMissingFoldersOfAPathAndSkipsEmptyNames) {
  Mounter mounter(machine_.Partition(0, 1).Id());
  EXPECT_EQ(mounter.GetSeparator(), u'\\');
  ASSERT_TRUE(mounter.CreateDirectoryPath(u"\\a\\\\b\\"));
  EXPECT_EQ(mounter.GetKind(u"a\\b"), EntryKind::kDirectory);
  // Folders that exist are only opened.
  EXPECT_TRUE(mounter.CreateDirectoryPath(u"x"));
  EXPECT_TRUE(mounter.Exists(u"x\\y.txt"));
  EXPECT_EQ(mounter.GetKindIn(u"x\\", u"missing"), EntryKind::kOther);
  // An empty name asks for the folder's listing.
  const std::unique_ptr<i_dir::iterator> listing = mounter.FindEntryIn(u"x\\", u"");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->GetName(), u"y.txt");
  EXPECT_FALSE(mounter.OpenFile(u"x\\none"));
  ASSERT_TRUE(mounter.OpenFile(u"x\\y.txt"));
}

TEST_F(MounterTest, KeepsItsVolumeUntilUnmountedAndMountsAgainWhenAsked) {
  Mounter mounter(machine_.Partition(0, 1).Id());
  ASSERT_TRUE(mounter.Exists(u"x"));
  mounter.SetVolume(12345);
  EXPECT_TRUE(mounter.Exists(u"x"));
  EXPECT_TRUE(mounter.Unmount());
  EXPECT_FALSE(mounter.IsMounted());
  EXPECT_FALSE(mounter.Exists(u"x"));
  EXPECT_FALSE(mounter.QueryVolumeExtension());
  EXPECT_EQ(mounter.GetFreeSpace(), 0u);
  mounter.SetVolume(machine_.Partition(0, 1).Id());
  EXPECT_TRUE(mounter.Exists(u"x"));
  EXPECT_TRUE(mounter.QueryVolumeExtension());
  EXPECT_GT(mounter.GetFreeSpace(), 0u);
}

}  // namespace
}  // namespace parter_operation
