#include "disks/model/property_keys.h"
#include "support/errors.h"

namespace Fdisk::NamedVars {
namespace {

using support::ErrorOf;
using support::FailedWith;

TEST(VarContainer, ReadsAValueOnlyAsItsOwnType) {
  VarContainer properties;
  properties.Set(keys::Size, -1);
  EXPECT_EQ(properties.Get(keys::Size), UINT64_MAX);

  properties.Set(keys::DiskID, ObjectId{7});
  const VarContainer before = properties;
  properties.Set("DiskID", 7u);
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { properties.GetOr(keys::DiskID, {}); }), ErrorCode::kWrongType));
  EXPECT_EQ(before.Get(keys::DiskID), ObjectId{7});
}

TEST(VarContainer, TellsThreeKindsOfAbsence) {
  const VarContainer properties;
  EXPECT_EQ(properties.GetOr(keys::ChunkSize, 64), 64u);
  EXPECT_THROW(properties.Get(keys::ChunkSize), Error);
  try {
    properties.GetRequired(keys::ChunkSize);
    FAIL();
  } catch (const Fdisk::Error&) {
    FAIL();
  } catch (const Common::Error& error) {
    EXPECT_TRUE(FailedWith(error, ErrorCode::kRequiredMissing));
    EXPECT_EQ(error.Cause().GetText(), u"ChunkSize");
  }
}

}  // namespace
}  // namespace Fdisk::NamedVars
