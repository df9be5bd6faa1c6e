/*
 * Keeps each portion's device tied to the location that the same portion owns. Copies therefore
 * build a new device over a cloned location, while the placeholder location throws when asked for
 * one.
 */
#include "disks/model/portion.h"

#include "disks/model/model_errors.h"

namespace Fdisk {

void DummyLocation::Accept(LocationVisitor& /*visitor*/) {
  throw Error({ErrorCode::kNotSupported, ErrorLocation(0x7CDAA59B717A0287)});
}

std::unique_ptr<PortionLocation> DummyLocation::Clone() const {
  return std::make_unique<DummyLocation>();
}

SimpleDisk* DummyLocation::GetSimpleDisk() {
  throw Error({ErrorCode::kNotSupported, ErrorLocation(0x7CDAA59B717A0291)});
}

PSPortion::PSPortion(ObjectId driver, std::unique_ptr<Location> location, bool reserved,
                     AccessMode mode)
    : driver_(driver), reserved_(reserved), location_(std::move(location)) {
  // Asks the member, because the parameter has been moved from and is null by now.
  device_ = std::make_unique<SimpleDiskRestricted>(location_->GetSimpleDisk(), mode);
}

PSPortion::PSPortion() : driver_{}, reserved_(true), location_(std::make_unique<DummyLocation>()) {
  device_ = std::make_unique<SimpleDiskRestricted>(location_->GetSimpleDisk(), AccessMode::kRefuse);
}

PSPortion::PSPortion(const PSPortion& from)
    : IdObject(from),
      driver_(from.driver_),
      reserved_(from.reserved_),
      location_(from.location_->Clone()) {
  // Stands on the clone; a device over the source's location would dangle once the source was
  // gone.
  device_ =
      std::make_unique<SimpleDiskRestricted>(location_->GetSimpleDisk(), from.device_->mode());
}

PSPortion& PSPortion::operator=(const PSPortion& from) {
  // The copy is complete before the move assignment changes anything, so a throw while copying
  // leaves this portion as it was.
  if (this != &from) *this = PSPortion(from);
  return *this;
}

PSPortion::~PSPortion() { device_.reset(); }

// Both maps are in id order, so one parallel walk is enough. Locations and access modes are not
// compared: a portion altered under the same id still counts as the same.
bool SameLayer(const PortionMap& a, const PortionMap& b) {
  if (a.size() != b.size()) return false;
  for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
    if (left->first != right->first || left->second.GetId() != right->second.GetId()) return false;
  }
  return true;
}

}  // namespace Fdisk
