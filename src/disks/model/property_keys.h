// The properties of the storage model's objects, each declared once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disks/model/named_vars.h"
#include "runtime/utilities/uuid.h"

namespace disks {
class stddisk;
}

namespace Fdisk {

// A type of its own, so that an identifier is never read as a plain number or the other way round.
enum class ObjectId : uint32_t {};

// The types of the scheme drivers and the device mapper, which define them.
struct AdvancedLocus;
enum class HDInterfaceType : uint32_t;
namespace DM {
enum class PlexType : uint32_t;
enum class LayoutType : uint32_t;
enum class PlexStatus : uint32_t;
enum class VolumeStatus : uint32_t;
}  // namespace DM
namespace Mbr {
enum class HiddenMode : uint32_t;
}  // namespace Mbr
enum class LdmVolType : uint32_t;

// One disk of a request for a dynamic volume: the model disk, the sectors asked of it, and a word
// that a mirror's growth reads as the number of the plex the disk grows.
struct LdmOpRequest {
  ObjectId disk{};
  uint64_t size = 0;
  uint32_t word = 0;
};

namespace keys {

using NamedVars::VarKey;

inline constexpr VarKey<ObjectId> StageID{"StageID"};
inline constexpr VarKey<ObjectId> ComputerID{"ComputerID"};
inline constexpr VarKey<ObjectId> DiskID{"DiskID"};
inline constexpr VarKey<ObjectId> DiskGroupID{"DiskGroupID"};
inline constexpr VarKey<ObjectId> VolumeID{"VolumeID"};
inline constexpr VarKey<ObjectId> DriverID{"DriverID"};
inline constexpr VarKey<ObjectId> PortionID{"PortionID"};

// Operations
inline constexpr VarKey<bool> RealOperation{"RealOperation"};
inline constexpr VarKey<bool> RemoveCleanup{"RemoveCleanup"};

// Volumes over several disks
inline constexpr VarKey<DM::PlexType> PlexTypeName{"PlexTypeName"};
inline constexpr VarKey<DM::LayoutType> LayoutName{"LayoutName"};
inline constexpr VarKey<uint32_t> ChunkSize{"ChunkSize"};
inline constexpr VarKey<bool> Composite{"Composite"};
inline constexpr VarKey<DM::PlexStatus> PlexStatus{"PlexStatus"};
inline constexpr VarKey<DM::VolumeStatus> VolumeStatus{"VolumeStatus"};

// Disks
inline constexpr VarKey<uint32_t> SectorSize{"SectorSize"};
inline constexpr VarKey<Fdisk::AdvancedLocus> AdvancedLocus{"AdvancedLocus"};
inline constexpr VarKey<int> BIOS_NUMBER{"BIOS_NUMBER"};
inline constexpr VarKey<Fdisk::HDInterfaceType> HDInterfaceType{"HDInterfaceType"};
inline constexpr VarKey<uint32_t> HDInterfaceHost{"HDInterfaceHost"};
inline constexpr VarKey<uint32_t> HDInterfaceBus{"HDInterfaceBus"};
inline constexpr VarKey<uint32_t> HDInterfaceTarget{"HDInterfaceTarget"};
inline constexpr VarKey<std::string> Model{"Model"};
inline constexpr VarKey<std::u16string> PhysicalName{"PhysicalName"};
inline constexpr VarKey<std::u16string> HWSerialNumber{"HWSerialNumber"};
inline constexpr VarKey<uint32_t> NtSerial{"NtSerial"};
inline constexpr VarKey<uint32_t> Ordinal{"Ordinal"};
inline constexpr VarKey<int> Major{"Major"};
inline constexpr VarKey<int> Minor{"Minor"};
inline constexpr VarKey<uint32_t> DiskNumber{"DiskNumber"};

inline constexpr VarKey<std::vector<disks::stddisk*>> OldDiskList{"OldDiskList"};  // Not owned.
inline constexpr VarKey<uint64_t> Size{"Size"};

// Requests to the scheme drivers
inline constexpr VarKey<uint64_t> Start{"Start"};
inline constexpr VarKey<uint32_t> Type{"Type"};  // An MBR type byte.
inline constexpr VarKey<bool> PrimaryFlag{"PrimaryFlag"};
inline constexpr VarKey<Mbr::HiddenMode> HiddenFlag{"HiddenFlag"};
inline constexpr VarKey<bool> BeginAligned{"BeginAligned"};
inline constexpr VarKey<bool> FlagPartitionAsHardwarePart{"FlagPartitionAsHardwarePart"};
inline constexpr VarKey<uint32_t> Attributes{"Attributes"};
inline constexpr VarKey<int32_t> NumberInOrder{"NumberInOrder"};
// One name, two schemes: a GPT type is a GUID and its name UTF-16; an Apple type is a 32-byte name
// and its name 8-bit.
inline constexpr VarKey<Uuid> PartitionType{"PartitionType"};
inline constexpr VarKey<std::u16string> FriendlyName{"FriendlyName"};

// Requests for dynamic volumes and disks. The manager routes a change by "PortionID", while the
// dynamic-disk driver reads the lower-case "portion": a caller sets both.
inline constexpr VarKey<LdmVolType> VolumeType{"VolumeType"};
inline constexpr VarKey<uint64_t> VolumeSize{"VolumeSize"};  // Sectors.
inline constexpr VarKey<int32_t> NumberOfMirrors{"NumberOfMirrors"};
inline constexpr VarKey<int32_t> StripeSize{"StripeSize"};  // Sectors.
inline constexpr VarKey<std::vector<LdmOpRequest>> OpRequest{"OpRequest"};
inline constexpr VarKey<std::string> DriveHint{"DriveHint"};
inline constexpr VarKey<bool> BreakMirror{"BreakMirror"};
inline constexpr VarKey<bool> AddMirror{"AddMirror"};
inline constexpr VarKey<bool> RemoveMirror{"RemoveMirror"};
inline constexpr VarKey<bool> ReplaceColumn{"ReplaceColumn"};
inline constexpr VarKey<int32_t> PlexIndex{"PlexIndex"};
inline constexpr VarKey<int32_t> StripeIndex{"StripeIndex"};
inline constexpr VarKey<bool> ModifyVolumeType{"ModifyVolumeType"};
inline constexpr VarKey<bool> ReactivateVolume{"ReactivateVolume"};
inline constexpr VarKey<bool> WindowsLdm{"WindowsLdm"};
inline constexpr VarKey<bool> InitWindowsLdm{"InitWindowsLdm"};
inline constexpr VarKey<bool> ImportForeign{"ImportForeign"};
inline constexpr VarKey<Uuid> GroupGuid{"GroupGuid"};
inline constexpr VarKey<ObjectId> portion{"portion"};
inline constexpr VarKey<std::array<char, 32>> ApplePartitionType{"PartitionType"};
inline constexpr VarKey<std::string> AppleFriendlyName{"FriendlyName"};

}  // namespace keys
}  // namespace Fdisk
