// The codes of the storage model's own failures.
#pragma once

#include <cstdint>

namespace Fdisk {

enum class ErrorCode : uint32_t {
  kNotSupported = 0x1003E9,
  kNoMemory = 0x1003EE,
  kBadRefreshMode = 0x100BBC,
  kNoMdMember = 0x101B58,
  kNoStage = 0x101B59,
  kNoDriver = 0x101B5A,
  kNoComputer = 0x101B5B,
  kNoDisk = 0x101B5C,
  kNoVolume = 0x101B5D,
  kNoPortion = 0x101B5E,
  kNoLayer = 0x101B5F,
  kOutsideRun = 0x101F40,
  kCreateFailed = 0x102328,
  kDeleteFailed = 0x102329,
  kChangeFailed = 0x10232A,
};

}  // namespace Fdisk
