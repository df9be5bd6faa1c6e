// What file system a format, a copy or a resize is to build. Zero means "choose for me".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "imaging/volume/partition_parameters.h"

namespace resizer {

struct FormatParameters {
  FsType FS = FsType::kNone;
  uint8_t BlockSize = 0;  // sectors per block or cluster
  uint16_t ReservedSectors = 0;
  uint8_t FATCount = 0;
  uint16_t RootSize = 0;  // sectors of a FAT12/16 root directory
  bool Enable64KClusters = false;
  uint32_t BytesPerInode = 0;
  uint32_t FSOptions = 0;       // fs_option
  uint32_t FSOptionsMask = 0;   // which bits of FSOptions are given
  bool DisableFitting = false;  // take the given sizes as they are
  bool MinimizeSize = false;    // as small as the data allows
  // For a plan, which knows no devices: the target is the source's own partition, from the same
  // first sector on, so that a resize there works in place.
  bool InPlace = false;
  bool NewSerialNumber = false;
  bool SetVolumeLabel = false;
  LabelBytes VolumeLabel{};
  uint32_t ExtPartitionStart = 0;  // where the hidden sectors of a boot record are counted from
  bool DoNotFixGeometry = false;   // leave the boot record's geometry and hidden sectors alone
  std::optional<std::u16string> MergeDirName;  // the folder that takes the second volume
  ProgressCallback Callback;
};

inline void ClearOperationParameters(FormatParameters& parameters) { parameters = {}; }

}  // namespace resizer
