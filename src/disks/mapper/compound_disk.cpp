/*
 * Puts a shared device mapper behind the plain sector-device interface, refusing ranges that
 * exceed the size given at construction.
 */
#include "disks/mapper/compound_disk.h"

#include "disks/model/profile.h"
#include "runtime/base/arithmetic.h"

namespace Fdisk {
namespace {

constexpr char kFile[] = "disks/mapper/compound_disk";

}  // namespace

CompoundDisk::CompoundDisk(std::shared_ptr<DM::DeviceMapper> mapper, uint64_t last_sector,
                           uint32_t sector_size, const ChsAddress& geometry)
    : mapper_(std::move(mapper)) {
  last_sector_ = last_sector;
  sector_size_ = sector_size;
  geometry_ = geometry;
}

ErrorRef CompoundDisk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  const Profile::CheckPoint check_point(kFile, __LINE__, "IoOp");
  // The limit comes from the constructor's last sector, not from the mapper: with 99, reading two
  // sectors at 99 is refused. Codes other than read and write skip this check.
  if ((code == IoCode::kRead || code == IoCode::kWrite) &&
      !RangeFits(first_sector, count, sector_count())) {
    return make_error(DeviceError::kOutsideDevice);
  }
  return mapper_->GetPlextor().GetIO().IoOp(code, first_sector, buffer, count);
}

}  // namespace Fdisk
