/*
 * Two device wrappers are tested over an in-memory disk that counts its reads, writes and flushes.
 * One maps a run of sectors onto its parent, the other passes or refuses requests by mode. Calls
 * return an error reference that is true on failure, so a bare EXPECT_TRUE on a write expects it
 * to fail. The counters show whether a refused request reached the disk below.
 */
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

  // The run has sectors 0 to 3. Two sectors from 3 would need sector 4, and from UINT64_MAX the
  // end would wrap round to 1.
  for (const uint64_t first : {uint64_t{3}, UINT64_MAX}) {
    EXPECT_TRUE(FailedWith(run.Write(first, two_sectors), Fdisk::DeviceError::kOutsideDevice));
  }
  // A hundred bytes are not a whole number of sectors.
  EXPECT_TRUE(run.Write(0, Bytes(100)));
  EXPECT_EQ(parent.writes, 0u);

  EXPECT_TRUE(Succeeded(run.Write(2, two_sectors)));
  // Sector 2 of the run is sector 3 + 2 = 5 of the parent.
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(parent.bytes).subspan(5 * 512, 1024), two_sectors));
  EXPECT_TRUE(Succeeded(run.Flush()));
  EXPECT_EQ(parent.flushes, 1u);
}

}  // namespace

namespace {

using Restricted = Fdisk::SimpleDiskRestricted;

TEST(SimpleDiskRestricted, PassesOrRefusesByMode) {
  support::MemoryDisk inner(Bytes(8 * 512, 0x5A));
  Bytes sector(512);

  for (const Restricted::Mode mode :
       {Restricted::Mode::kPassThrough, Restricted::Mode::kPassThroughToo}) {
    Restricted device(&inner, mode);
    EXPECT_EQ(device.sector_count(), 8u);
    EXPECT_TRUE(Succeeded(device.Read(7, sector)));
    EXPECT_EQ(sector[0], 0x5A);
    EXPECT_TRUE(Succeeded(device.IoOp(Fdisk::IoCode::kSectorZeroWritten, 0, nullptr, 1)));
  }
  const uint64_t reads = inner.reads;

  Restricted refusing(&inner, Restricted::Mode::kRefuse);
  EXPECT_TRUE(FailedWith(refusing.Read(0, sector), Fdisk::DeviceError::kAccessRefused));
  // A mode outside the named ones is refused too, with an error of its own.
  Restricted unknown(&inner, Restricted::Mode{7});
  EXPECT_TRUE(FailedWith(unknown.Write(0, sector), Fdisk::DeviceError::kUnsupportedRequest));
  EXPECT_EQ(inner.reads, reads);
  EXPECT_EQ(inner.writes, 0u);
}

TEST(SimpleDiskRestricted, WithoutInnerDeviceKeepsDefaultShapeAndThrowsOnPassThrough) {
  Restricted empty(nullptr, Restricted::Mode::kPassThrough);
  EXPECT_EQ(empty.sector_size(), 0u);
  EXPECT_EQ(empty.last_sector(), 0u);
  EXPECT_EQ(empty.geometry(), (ChsAddress{.sector = 63, .head = 15, .cylinder = 0}));
  const ErrorRef thrown =
      support::ErrorOf([&] { (void)empty.IoOp(Fdisk::IoCode::kRead, 0, nullptr, 0); });
  EXPECT_TRUE(FailedWith(thrown, Fdisk::DeviceError::kNoDevice));
  // The refusing mode answers before it looks for an inner device, so here the error is returned,
  // not thrown, and is not kNoDevice.
  Restricted missing(nullptr, Restricted::Mode::kRefuse);
  EXPECT_TRUE(FailedWith(missing.IoOp(Fdisk::IoCode::kRead, 0, nullptr, 0),
                         Fdisk::DeviceError::kAccessRefused));
}

}  // namespace
