/*
 * Answers questions about where a portion lies by visiting its location. The visitors copy what
 * they learn into public fields, which the caller reads after Accept returns. WholeDiskOf uses one
 * of them to tell a raw location from the other kinds.
 */
#include "disks/model/location_visitors.h"

#include <algorithm>

#include "disks/model/scheme_constants.h"

namespace Fdisk {
namespace {

constexpr uint32_t kProtectiveMbrType = 0xEE;
constexpr uint32_t kLinuxRaidType = 0xFD;

}  // namespace

// Returns null unless the location is raw and has a device; `disk` is written only on success, so
// the caller's value survives a failure.
SimpleDisk* WholeDiskOf(const PSPortion& portion, ObjectId& disk) {
  GetRawLocationVisitor raw;
  portion.GetLocation().Accept(raw);
  SimpleDisk* device = portion.GetLocation().GetSimpleDisk();
  if (!raw.found || device == nullptr) return nullptr;
  disk = raw.disk;
  return device;
}

void GetRawLocationVisitor::Visit(RawLocation& location) {
  sector_count = location.GetSectorCount();
  disk = location.GetDiskId();
  found = true;
}

void IsEfiTypeVisitor::Visit(MbrLocation& location) {
  kind = location.GetType() == kProtectiveMbrType ? Kind::kProtectiveMbr : Kind::kNeither;
  disk = location.GetDiskId();
  start = location.GetStart();
  size = location.GetSize();
  entry_size = location.GetEntrySize();
}

void IsEfiTypeVisitor::Visit(GptLocation& location) {
  kind = location.GetGptId() == kGptNullGuid ? Kind::kGptWithoutId : Kind::kNeither;
  disk = location.GetDiskId();
  start = location.GetStart();
  size = location.GetSize();
  entry_size = 0;
}

// The flag is set but not cleared here, so a visitor used on several locations remembers an
// earlier match.
void PushUpPortion::Visit(MbrLocation& location) {
  if (location.GetType() == kLinuxRaidType) flag = true;
}

// The flag is overwritten at each visit. Start, size and disk must all be equal, so an extent that
// merely overlaps does not match, and an empty list gives false.
void SkipFromList::Visit(MbrLocation& location) {
  flag = std::ranges::any_of(extents, [&](const Extent& extent) {
    return extent.start == location.GetStart() && extent.size == location.GetSize() &&
           extent.disk == location.GetDiskId();
  });
}

}  // namespace Fdisk
