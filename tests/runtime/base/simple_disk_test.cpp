#include "runtime/base/simple_disk.h"

#include "support/errors.h"
#include "support/test_disk.h"

namespace {

using support::FailedWith;
using support::Succeeded;

TEST(ContiguousDisk, NeverReachesOutsideItsRun) {
  support::MemoryDisk parent(Bytes(10 * 512));
  Fdisk::ContiguousDisk run(parent, 3, 4);
  const Bytes two_sectors(1024, 0xAB);

  for (const uint64_t first : {uint64_t{3}, UINT64_MAX}) {
    EXPECT_TRUE(FailedWith(run.Write(first, two_sectors), Fdisk::DeviceError::kOutsideDevice));
  }
  EXPECT_TRUE(run.Write(0, Bytes(100)));
  EXPECT_EQ(parent.writes, 0u);

  EXPECT_TRUE(Succeeded(run.Write(2, two_sectors)));
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(parent.bytes).subspan(5 * 512, 1024), two_sectors));
  EXPECT_TRUE(Succeeded(run.Flush()));
  EXPECT_EQ(parent.flushes, 1u);
}

}  // namespace
