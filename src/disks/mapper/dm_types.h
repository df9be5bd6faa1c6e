// The small types of the device mapper, which presents a volume spread over several disks (striped,
// mirrored, with parity) as one sector device.
#pragma once

#include <cstdint>
#include <map>

#include "disks/model/property_keys.h"
#include "runtime/base/simple_disk.h"

namespace Fdisk::DM {

enum class PlexType : uint32_t {
  kStriped = 0,
  kConcatenated = 1,
  kRaid4 = 4,
  kRaid5 = 5,
};

// Where the parity of a RAID-5 stripe lies and in which order the data chunks follow it.
enum class LayoutType : uint32_t {
  kLeftAsymmetric = 0,
  kLeftSymmetric = 1,
  kRightAsymmetric = 2,
  kRightSymmetric = 3,
};
inline constexpr uint32_t kLayoutCount = 4;

// Statuses only ever rise while the objects live.
enum class PlexStatus : uint32_t { kHealthy = 0, kDegraded = 1, kFailed = 2 };
enum class VolumeStatus : uint32_t { kHealthy = 0, kDegraded = 1, kFailed = 2 };

template <typename Status>
void RaiseStatus(Status& held, Status status) {
  if (status > held) held = status;
}

enum class ErrorCode : uint32_t {
  kVolumeFailed = 0x11ADB6,   // No plex could read, or none could write, the range.
  kSubDiskFailed = 0x11ADB7,  // The sub-disk is marked failed, or its disk's transfer failed.
  kPlexFailed = 0x11ADB8,     // The plex cannot carry the request.
  kUnknownLayout = 0x11ADB9,  // An array whose parity layout the device mapper does not know.
  kNoSuchPlex = 0x11ADBA,
  kBeyondColumn = 0x11ADBB,  // A sector past the end of a column.
  kPartialWrite = 0x11ADBC,  // Some plexes took the write, others did not.
  kStaleNotKept = 0x11ADBD,  // A member missed a write, or is missing: the volume cannot record it.
};

class Error : public Fdisk::Error {
 public:
  using Fdisk::Error::Error;
};

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kDefaultChunkSize = 128;

// The devices of the members by key; the device mapper does not own them.
using MemberDisks = std::map<uint32_t, SimpleDisk*>;

// One range of sectors on a member, the unit of a column. The sub-disks of a column follow each
// other in the order in which they were added.
struct SubDiskDescriptor {
  uint32_t column = 0;
  uint64_t offset = 0;  // First sector on the member.
  uint64_t length = 0;
  uint32_t member_key = 0;
  uint32_t failed = 0;  // The member is absent or has failed; never cleared.

  bool operator==(const SubDiskDescriptor&) const = default;
};

// The transfer interface of every layer: read (2), write (3); other codes are passed on or ignored
// as each layer says. Buffers hold count times 512 bytes.
class DeviceMapperIO {
 public:
  virtual ~DeviceMapperIO() = default;
  virtual ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) = 0;
};

}  // namespace Fdisk::DM
