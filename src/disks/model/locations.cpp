/*
 * Builds the portion locations, copies them and ties each one to the device that reads it.
 * Partition entries make a ContiguousDisk over their run of the parent disk, while the other kinds
 * take the device they are given or have none. Each Clone goes through the copy constructor, so
 * how the device member is held decides whether a copy shares it.
 */
#include "disks/model/locations.h"

#include <algorithm>

#include "runtime/base/aligned_buffer.h"

namespace Fdisk {

MbrLocation::MbrLocation(ObjectId disk, uint64_t start, uint64_t size, uint64_t entry_size,
                         uint32_t entry_start, uint32_t type, SimpleDisk& parent)
    : disk_(disk),
      start_(start),
      size_(size),
      entry_size_(entry_size),
      entry_start_(entry_start),
      type_(type),
      device_(std::make_shared<ContiguousDisk>(parent, start, size)) {}

// The copy takes another reference to the same ContiguousDisk, which lives until the last clone
// goes.
std::unique_ptr<PortionLocation> MbrLocation::Clone() const {
  return std::make_unique<MbrLocation>(*this);
}

GptLocation::GptLocation(ObjectId disk, uint64_t start, uint64_t size, const Guid& unique,
                         const Guid& type, SimpleDisk& parent)
    : disk_(disk),
      start_(start),
      size_(size),
      unique_(unique),
      type_(type),
      device_(std::make_shared<ContiguousDisk>(parent, start, size)) {}

std::unique_ptr<PortionLocation> GptLocation::Clone() const {
  return std::make_unique<GptLocation>(*this);
}

LdmLocation::LdmLocation(Extents extents, std::shared_ptr<SimpleDisk> device)
    : extents_(std::move(extents)), device_(std::move(device)) {}

std::unique_ptr<PortionLocation> LdmLocation::Clone() const {
  return std::make_unique<LdmLocation>(*this);
}

std::unique_ptr<PortionLocation> SFLocation::Clone() const {
  return std::make_unique<SFLocation>(*this);
}

RawLocation::RawLocation(ObjectId disk, SimpleDisk& device) : disk_(disk), device_(&device) {
  // The buffer holds one device sector and never less than kDefaultSectorSize, even if the device
  // reports 0.
  AlignedBuffer sector(std::max(device.sector_size(), kDefaultSectorSize));
  // The data is dropped: the read only proves that the disk answers, and a failure leaves no
  // location behind.
  ThrowIfError(device.IoOp(IoCode::kRead, 0, sector.data(), 1));
}

std::unique_ptr<PortionLocation> RawLocation::Clone() const {
  // The copy constructor is private, out of reach of make_unique. Copying also skips the read of
  // sector 0.
  return std::unique_ptr<RawLocation>(new RawLocation(*this));
}

ApplePTLocation::ApplePTLocation(ObjectId disk, uint64_t start, uint64_t size,
                                 const AppleTypeName& type, SimpleDisk& parent)
    : disk_(disk), start_(start), size_(size), type_(type), device_(parent, start, size) {}

std::unique_ptr<PortionLocation> ApplePTLocation::Clone() const {
  return std::make_unique<ApplePTLocation>(*this);
}

std::unique_ptr<PortionLocation> MDLiveLocation::Clone() const {
  return std::make_unique<MDLiveLocation>(*this);
}

std::unique_ptr<PortionLocation> UnsupportedLocation::Clone() const {
  return std::make_unique<UnsupportedLocation>(*this);
}

}  // namespace Fdisk
