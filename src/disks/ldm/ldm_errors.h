// The codes of the dynamic-disk code's own failures.
#pragma once

#include <cstdint>
#include <source_location>

#include "runtime/base/error.h"

namespace Fdisk::Ldm {

enum class LdmError : uint32_t {
  // Small codes, without facility.
  kInvalidVolumeLayout = 5,  // a volume type that growth cannot handle
  kBadSignature = 6,      // a header copy without its signature; a subdisk on no disk of the group
  kNotDynamicTarget = 8,  // a copy of the database goes only to a dynamic disk
  kInvalidVolumeType = 0xA,  // also: no subdisk of the volume lies on a disk being imported
  kCorrupted = 0x100FA0,
  kNotDynamic = 0x100FA1,
  kBadVolumeParameter = 0x100FA2,
  kNoSpace = 0x100FA3,
  kTooFewEntries = 0x100FA3,
  kBadParameter = 0x100FA4,
  kVolumeExists = 0x100FA5,
  kDiskNotEmpty = 0x100FA6,
  kIncompatible = 0x100FA7,
  kIo = 0x100FA9,
  kBadVblkIndex = 0x100FAA,
  kNoSuchDisk = 0x100FAB,
  kMixedGroups = 0x100FAC,
  kNoIoForType = 0x100FAD,
  kUnsupported = 0x100FAD,
  kNoSpaceForDb = 0x100FAE,
  kFreeSpaceNotFound = 0x100FB0,
  kVolumeNotHealthy = 0x100FB2,
  kStalledDisk = 0x100FB5,
  kMissingDisk = 0x100FB6,
  kNoSuchPlex = 0x101B62,
};

// The places of the dynamic-disk code's failures: the high half of a location names the source
// area, the same for every failure of it, and the low half the line and column of the site.
inline constexpr uint32_t kDriverArea = 0x59C18E89;
inline constexpr uint32_t kDatabaseArea = 0xC3EEF66B;
inline constexpr uint32_t kVolumeIoArea = 0x09CD2C84;

constexpr ErrorLocation AreaSite(uint32_t area, const std::source_location& place) {
  return ErrorLocation(uint64_t{area} << 32 | uint64_t{place.line()} << 8 |
                       (place.column() & 0xFF));
}

}  // namespace Fdisk::Ldm

// Included in a source file after its kArea is defined, these make every failure the file builds
// carry the area's places.
#define LDM_AREA_ERRORS                                                                          \
  template <typename Code>                                                                       \
  ErrorRef make_error(Code code, std::source_location place = std::source_location::current()) { \
    return ::make_error(ErrorOrigin(code, ::Fdisk::Ldm::AreaSite(kArea, place)));                \
  }                                                                                              \
  template <typename Code>                                                                       \
  ErrorRef make_error_text(Code code, const char* text,                                          \
                           std::source_location place = std::source_location::current()) {       \
    return ::make_error_text(ErrorOrigin(code, ::Fdisk::Ldm::AreaSite(kArea, place)), text);     \
  }
