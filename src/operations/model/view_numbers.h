// The numbers that the disk model and its views agree on.
#pragma once

namespace DaProcessor {

// What a model object is; browsers filter by it.
enum class HolderType {
  kComputer = 1,
  kDisk = 2,
  kUnsupportedDisk = 3,
  kDynamicDisk = 4,
  kEasyVolumeDisk = 5,  // The pseudo-disk that holds the volumes of dynamic and GPT disks.
  kGptDisk = 6,
  kTable = 7,
  kDiskSpace = 8,  // The inside of an unsupported disk.
  kUnknownDiskSpace = 9,
  kFreeSpace = 10,
  kPrimaryPartition = 11,
  kLogicalPartition = 12,
  kEasyVolume = 13,
  kMbr = 14,
};

// The kinds of text that Processor::TextInterface gives.
enum Column : int {
  kColumnName = 0,
  kColumnSummary = 1,
  kColumnType = 5,
  kColumnShortType = 6,
  kColumnLongType = 7,
  kColumnSize = 8,
  kColumnNumber = 9,
  kColumnSystemName = 10,
  kColumnModel = 11,
  kColumnBus = 12,
  kColumnBusPosition = 13,
  kColumnPartitioning = 14,
  kColumnLabel = 15,
  kColumnLetter = 16,
  kColumnTypeByte = 17,
  kColumnFileSystem = 18,
  kColumnAttributes = 19,
  kColumnFree = 20,
  kColumnFreePercent = 21,
  kColumnUsed = 22,
  kColumnUsedPercent = 23,
  kColumnFirstSector = 24,
  kColumnLastSector = 25,
  // The four "change" columns show "before -> after" where the plan changes the value.
  kColumnMethod2LetterChange = 26,
  kColumnMethod3LetterChange = 27,
  kColumnFirmwareNameChange = 28,
  kColumnFirmwareName = 29,
  kColumnLinuxNameChange = 30,
  kColumnLinuxName = 31,
  kColumnBytesInFiles = 33,
  kColumnPath = 34,
};

// The arguments and answers of Processor::IconInterface.
enum IconMode : int { kIconModeUsual = 0, kIconModeState = 1 };

enum Icon : int {
  kIconComputer = 0,
  kIconDisk = 1,
  kIconEasyVolumeDisk = 2,
  kIconPrimary = 3,
  kIconActivePrimary = 4,
  kIconHiddenPrimary = 5,
  kIconLogical = 6,
  kIconHiddenLogical = 7,
  kIconFreeSpace = 8,
  kIconTable = 9,
  kIconKeepvault = 10,
  kIconError = 11,
  kIconNone = 12,
};

enum OverlayIcon : int { kOverlayNone = 0, kOverlayError = 1 };

// The answers of Processor::ColorInterface.
enum Color : int {
  kColorPrimary = 0,
  kColorLogical = 1,
  kColorUnallocated = 2,
  kColorUnsupported = 3,
  kColorVolume = 4,
};

}  // namespace DaProcessor
