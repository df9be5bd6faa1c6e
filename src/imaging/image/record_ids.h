// The ids of the tagged records in an image. Some mean different things in different blocks.

#pragma once

#include <array>

#include "imaging/image/records.h"

namespace resizer::record {

// Extents: each takes the next id too.
inline constexpr RecordId kItemTable = 0;
inline constexpr RecordId kStreamMetadata = 0;
inline constexpr RecordId kChunkHashes = 93;
inline constexpr RecordId kChangeTable = 147;

// The trailer.
inline constexpr RecordId kStorageBlockSize = 3;
inline constexpr RecordId kWideComment = 34;
inline constexpr RecordId kObsoleteVerifier = 89;
inline constexpr RecordId kComment = 97;  // Of a backup point too.
inline constexpr RecordId kPasswordVerifier = 98;
inline constexpr RecordId kImageValue = 157;

// Backup points.
inline constexpr RecordId kPointTime = 96;
inline constexpr RecordId kPointZone = 136;
inline constexpr RecordId kFullPoint = 145;
inline constexpr RecordId kDifferentialPoint = 146;
inline constexpr RecordId kDerivedPoint = 158;
inline constexpr RecordId kPointId = 160;

// Stream headers.
inline constexpr RecordId kSectorSize = 2;       // Of disks and partitions too.
inline constexpr RecordId kSectorsPerBlock = 3;  // Of partitions too.
inline constexpr RecordId kBlocksPerChunk = 4;
inline constexpr RecordId kStartOffset = 5;
inline constexpr RecordId kChunkCount = 6;
inline constexpr RecordId kObsoleteStreamValue = 7;
inline constexpr RecordId kSlotsPerChunk = 20;
inline constexpr RecordId kUncompressed = 99;
inline constexpr RecordId kSectorsPerStorageBlock = 140;
inline constexpr RecordId kRandomAccess = 155;
inline constexpr RecordId kIndexRoot = 156;

// Disks and hide-mode items.
inline constexpr RecordId kSavedSectors = 7;
inline constexpr RecordId kSectorCount = 18;  // Of partitions too.
inline constexpr RecordId kDiskItem = 72;
inline constexpr RecordId kDiskNumber = 73;
inline constexpr RecordId kSectorsPerTrack = 74;
inline constexpr RecordId kHighestHead = 75;
inline constexpr RecordId kBiosNumber = 76;
inline constexpr RecordId kHost = 85;
inline constexpr RecordId kBus = 86;
inline constexpr RecordId kTarget = 87;
inline constexpr RecordId kModel = 88;
inline constexpr RecordId kHideModeItem = 105;
inline constexpr RecordId kHideModeFlag = 128;
inline constexpr RecordId kName = 129;  // Of partitions too.
inline constexpr RecordId kTablesOnly = 152;
// Flags, for the types from 1 on.
inline constexpr auto kInterfaceTypes =
    std::to_array<RecordId>({77, 78, 79, 80, 81, 82, 83, 84, 149, 150, 151});

// FsDescription.
inline constexpr RecordId kPrimary = 56;
inline constexpr RecordId kActive = 57;
inline constexpr RecordId kTypeCode = 60;
inline constexpr RecordId kSectorBySector = 90;
inline constexpr RecordId kVolumeIdentifier = 106;
inline constexpr RecordId kBaseItem = 159;
inline constexpr auto kHiddenKinds = std::to_array<RecordId>({58, 59});  // Flags, from kind 1 on.
inline constexpr auto kLetters = std::to_array<RecordId>({61, 62, 63, 64, 65, 66, 67, 68, 107});
inline constexpr auto kNumbers = std::to_array<RecordId>({69, 70, 71});

// PartitionParameters; its plain counters are listed in parameter_records.cpp.
inline constexpr RecordId kObsoletePartitionValue = 5;
inline constexpr RecordId kNotValid = 8;
inline constexpr RecordId kFsSectors = 19;
inline constexpr RecordId kReservedSectors = 22;
inline constexpr RecordId kFatCount = 28;
inline constexpr RecordId kRootSectors = 29;
inline constexpr RecordId kBytesPerInode = 33;
inline constexpr RecordId kLabel = 34;
inline constexpr RecordId kFsIdentifier = 35;
inline constexpr RecordId kFileBytes = 36;
inline constexpr RecordId kExtDataBlocks = 49;
inline constexpr RecordId kExtLargeFiles = 50;
inline constexpr RecordId kExtJournalBlocks = 51;
inline constexpr RecordId kNtfsOldRequiredClusters = 52;
inline constexpr RecordId kNtfsMiddleBootCopy = 53;
inline constexpr RecordId kFatRequiredClusters = 54;
inline constexpr RecordId kActiveFat = 55;
inline constexpr RecordId kBootSectorCopy = 91;
inline constexpr RecordId kNtfsRequiredClusters = 102;
inline constexpr RecordId kReadError = 119;
inline constexpr RecordId kCandidateTypes = 120;
inline constexpr RecordId kChangeStamp = 121;
inline constexpr RecordId kReiserValid = 138;
inline constexpr RecordId kJfsDataBlocks = 153;
inline constexpr RecordId kJfsJournalBlocks = 154;
inline constexpr auto kNtfsIndexSectors =
    std::to_array<RecordId>({108, 109, 110, 111, 112, 113, 100});
// Flags, by FsType.
inline constexpr auto kFsTypes =
    std::to_array<RecordId>({9, 137, 10, 132, 12, 11, 130, 13, 101, 14, 15, 16});
// By bit number.
inline constexpr auto kFsOptions =
    std::to_array<RecordId>({23, 24, 25, 26, 92, 133, 134, 135, 139, 114, 131});
inline constexpr auto kStateFlags = std::to_array<RecordId>({115, 116, 117, 95, 118, 103, 104});

// FormatParameters, beyond what it shares with PartitionParameters.
inline constexpr RecordId kNewSerialNumber = 35;
inline constexpr RecordId kExtPartitionStart = 122;
inline constexpr RecordId kEnable64KClusters = 123;
inline constexpr RecordId kDisableFitting = 124;
inline constexpr RecordId kMinimizeSize = 125;
inline constexpr RecordId kDoNotFixGeometry = 126;
inline constexpr RecordId kMergeDirName = 127;

}  // namespace resizer::record
