// The numbers by which callers talk to the engine: properties and commands, errors, and the
// constants that some properties take.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/base/flags.h"

enum class DaId : int32_t {
#define DA_ID(name, number) name = number,
#include "engine/core/da_id_list.inc"
#undef DA_ID

  // These have no name in a journal.
  last_parameter = 122,
  computer_value = 136,  // 1 on the local computer; on an archive, the hide mode that it stores.
  disk_lock_target = 220,
  useful_high = 314,  // The high half of the bytes in files; `useful` is the low half.
  vol_description = 318,
  vol_write_counter_high = 322,
};

// Empty for a number without a name.
std::string_view da_api_name_of(DaId id);
// DaId::unknown for a name that is not in the list.
DaId da_api_id_of(std::string_view name);

// What `error` reads.
enum class DaError : uint32_t {
  kNone = 0,
  kNoContext = 1,
  kNoFreeRegion = 2,
  kNoDisk = 3,
  kNoBuilder = 4,
  kDoesNotFit = 5,
  kUnknownId = 6,  // Or the object has no such property, or the value is of the wrong kind.
  kNoPartition = 7,
  kOperationFailed = 8,  // The reason went to the error hook and is in `resizer_error`.
  kUnsuitableDisk = 11,
  kNoTableSlot = 12,  // A primary, or a logical, partition cannot go there.
  kNoLabel = 13,
  kStackEmpty = 14,
  kFileSystemError = 15,
  kBadParameters = 16,
  kTypeRefused = 17,
  kNotComputed = 18,
  kNoComputer = 19,
  kInconsistent = 20,  // Under `consistency`, a property did not have the expected value.
  kBackupFailed = 21,
  kDiskUnchangeable = 22,
  kUserStepFailed = 23,
  kWipeFailed = 24,
  kIdHasMoreParts = 25,
  kIdAmbiguous = 26,
  kIdAmbiguousWithMoreParts = 27,
  kNotLocked = 28,  // A volume that the step needs is in use.
  kDeleteUnderTmp = 29,
  kNoSystemRestore = 30,
  kUnfinishedMerge = 31,
  kLastMergeError = 37,  // Merge and split own the codes from kUnfinishedMerge to here.
};

// The flags of da_api_open. The computers get all of them; see disks::ComputerFlags.
enum class DaOpen : uint32_t {
  kNone = 0,
  kVolumeList = 0x8,
  kEasyVolumes = 0x10,
  kRecordCommands = 0x100,   // `tmp` starts as 0, not as 1.
  kNoLocalComputer = 0x200,  // It is opened by `open_local`.
  kShowEasyVolumes = 0x1000,
  kWholeDiskVolumesOnly = 0x4000,
};
STELVARIN_FLAGS(DaOpen);

// For `backup_disk` and `backup_part`.
enum class DaBackupMark : uint32_t {
  kNone = 0,
  kUsedBlocks = 1,
  kEverySector = 2,
  kExcluded = 3,  // A partition that is left out although its disk is marked.
};

// For `sort_method`.
enum class DaSortMethod : uint32_t { kByLetter = 1, kBySequence = 2, kByBegin = 3, kBySize = 4 };

// For the opt_ properties and their desired_ forms.
enum class DaOption : uint32_t { kNotGiven = 0, kOff = 1, kOn = 2 };

// `id` with this value selects the partition that the open context is planning.
inline constexpr uint32_t kDaContextPartition = 1;
// `archive_pit_cur` when no point is selected.
inline constexpr int32_t kDaNoPoint = -1;
