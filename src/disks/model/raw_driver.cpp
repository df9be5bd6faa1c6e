/*
 * Makes one portion out of each disk that offers a simple disk and can be read, and keeps them in
 * a map that PSManager takes over as the raw layer. Requests to create, delete or change a
 * portion, and the commit, are answered with kNotSupported.
 */
#include "disks/model/raw_driver.h"

#include "disks/model/disk.h"
#include "disks/model/locations.h"
#include "disks/model/master.h"
#include "disks/model/model_errors.h"
#include "disks/model/profile.h"

namespace Fdisk {
namespace {

constexpr char kFile[] = "disks/model/raw_driver";

}  // namespace

ErrorRef PSRawDriver::ProcessDisks(const DiskMap& disks, const PortionMap& seed) {
  const Profile::CheckPoint check_point(kFile, __LINE__, "ProcessDisks");
  // Replaces what an earlier run left, so portions of disks that have gone do not linger.
  portions_ = seed;
  for (const auto& [id, disk] : disks) {
    SimpleDisk* device = disk->GetSimpleDisk();
    // Such a disk is skipped without a trace, unlike an unreadable one.
    if (device == nullptr) continue;
    std::unique_ptr<RawLocation> location;
    try {
      location = std::make_unique<RawLocation>(id, *device);
    } catch (const Common::Error& error) {
      // One disk that cannot be read must not hide the others.
      Log("Raw driver: disk %u left out, sector 0 unreadable (0x%08X)", static_cast<uint32_t>(id),
          error.Code());
      continue;
    }
    PSPortion portion(GetId(), std::move(location), false, PSPortion::AccessMode::kPassThrough);
    const ObjectId portion_id = portion.GetId();
    // An entry that the seed already holds under this id would stay, since emplace does not
    // overwrite.
    portions_.emplace(portion_id, std::move(portion));
  }
  // Success even when disks were left out; the log lines are the sign of it.
  return NoError;
}

IdResult PSRawDriver::CreatePortion(const NamedVars::VarContainer& /*request*/) {
  const Profile::CheckPoint check_point(kFile, __LINE__, "CreatePortion");
  // Returned, not thrown; PSManager::CreatePortion wraps it as the cause of its kCreateFailed.
  return {make_error({ErrorCode::kNotSupported, ErrorLocation(0xF514988596497C00)}), ObjectId{}};
}

ErrorRef PSRawDriver::DeletePortion(const NamedVars::VarContainer& /*request*/) {
  const Profile::CheckPoint check_point(kFile, __LINE__, "DeletePortion");
  return make_error({ErrorCode::kNotSupported, ErrorLocation(0xF514988596497C06)});
}

ErrorRef PSRawDriver::ChangePortion(const NamedVars::VarContainer& /*request*/) {
  const Profile::CheckPoint check_point(kFile, __LINE__, "ChangePortion");
  return make_error({ErrorCode::kNotSupported, ErrorLocation(0xF514988596497C0E)});
}

ErrorRef PSRawDriver::Commit() {
  return make_error({ErrorCode::kNotSupported, ErrorLocation(0x4018E9E86F65EC7C)});
}

}  // namespace Fdisk
