/*
 * Turns the head layer into one where arrays stand in for their members, and switches partitions
 * between the member and plain Linux types. ProcessDisks copies the incoming portions, groups the
 * copy into store_, takes the array portions built from it and adds back the portions that no
 * array took. Deploy and Remove both go through SetTypes, which asks each MBR partition's own
 * driver for the change. The calls that would edit an array, and Commit, refuse.
 */
#include "disks/md/ps_md_driver.h"

#include "disks/model/location_visitors.h"
#include "disks/model/profile.h"

namespace Fdisk {

namespace {

constexpr uint32_t kLinuxRaidType = 0xFD;
constexpr uint32_t kLinuxType = 0x83;

// The md arrays that a running system assembled itself: none here, where nothing reads the host's.
struct LiveDevice {
  uint32_t major = 0;
  uint32_t minor = 0;
};
std::vector<LiveDevice> ListLiveDevices() { return {}; }

// Visit returns nothing, so a refused change leaves as a thrown Error, which passes through
// SetTypes to the caller of Deploy or Remove.
class MDDeployer : public LocationVisitor {
 public:
  MDDeployer(PSDriver& owner, ObjectId portion, uint32_t type)
      : owner_(&owner), portion_(portion), type_(type) {}
  void Visit(MbrLocation& /*location*/) override {
    NamedVars::VarContainer request;
    request.Set(keys::PortionID, portion_);
    request.Set(keys::Type, type_);
    if (ErrorRef error = owner_->ChangePortion(request)) throw Error(error);
  }

 private:
  PSDriver* owner_;
  ObjectId portion_;
  uint32_t type_;
};

}  // namespace

ErrorRef PSMDDriver::ProcessDisks(const PortionMap& /*raw*/, const PortionMap& head) {
  Profile::CheckPoint check("disks/md/ps_md_driver", __LINE__, "ProcessDisks");
  MD::Log("Enter to process disks in MD Driver (id = %d)", static_cast<int>(GetId()));
  portions_.clear();
  if (!ListLiveDevices().empty()) MD::Log("Live md devices are not read on this system");
  for (const auto& [id, portion] : head) portions_.emplace(id, portion);

  // A copy, because portions_ is replaced below while the last loop still walks the layer as it
  // came in.
  const PortionMap layer = portions_;
  // Replacing the store destroys the previous one, so a pointer got earlier from GetStoreLocation
  // must not be used after this.
  store_ = std::make_unique<MD::StoreLayerBuilder>(layer);
  MD::GroupDevices(layer, *store_);
  portions_ = MD::BuildHeadLayer(layer, GetId());
  for (const auto& [id, portion] : layer) {
    PushUpPortion member;
    portion.GetLocation().Accept(member);
    // Portions without the flag move up under their own id. An entry that BuildHeadLayer already
    // made under that id stays, as emplace does not overwrite.
    if (!member.flag) portions_.emplace(id, portion);
  }
  MD::Log("Exit from process disks in MD Driver (id = %d)", static_cast<int>(GetId()));
  return NoError;
}

// The owning driver can differ from portion to portion, so each gets its own deployer.
void PSMDDriver::SetTypes(PSDriverFactory& factory, const PortionMap& portions, uint32_t type) {
  for (const auto& [id, portion] : portions) {
    MDDeployer deployer(factory.GetDriver(portion.GetDriverId()), id, type);
    portion.GetLocation().Accept(deployer);
  }
}

ErrorRef PSMDDriver::Deploy(PSDriverFactory& factory, const PortionMap& /*raw*/,
                            const PortionMap& portions,
                            const NamedVars::VarContainer& /*request*/) {
  Profile::CheckPoint check("disks/md/ps_md_driver", __LINE__, "Deploy");
  SetTypes(factory, portions, kLinuxRaidType);
  return NoError;
}

ErrorRef PSMDDriver::Remove(PSDriverFactory& factory, const PortionMap& /*raw*/,
                            const PortionMap& portions,
                            const NamedVars::VarContainer& /*request*/) {
  Profile::CheckPoint check("disks/md/ps_md_driver", __LINE__, "Remove");
  SetTypes(factory, portions, kLinuxType);
  return NoError;
}

IdResult PSMDDriver::CreatePortion(const NamedVars::VarContainer& /*request*/) {
  Profile::CheckPoint check("disks/md/ps_md_driver", __LINE__, "CreatePortion");
  return {make_error(ErrorCode::kNotSupported), ObjectId{}};
}

ErrorRef PSMDDriver::DeletePortion(const NamedVars::VarContainer& /*request*/) {
  Profile::CheckPoint check("disks/md/ps_md_driver", __LINE__, "DeletePortion");
  return make_error(ErrorCode::kNotSupported);
}

ErrorRef PSMDDriver::ChangePortion(const NamedVars::VarContainer& /*request*/) {
  Profile::CheckPoint check("disks/md/ps_md_driver", __LINE__, "ChangePortion");
  return make_error(ErrorCode::kNotSupported);
}

ErrorRef PSMDDriver::Commit() {
  Profile::CheckPoint check("disks/md/ps_md_driver", __LINE__, "Commit");
  return make_error(ErrorCode::kNotSupported);
}

}  // namespace Fdisk
