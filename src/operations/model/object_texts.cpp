/*
 * Builds the names of disks, partitions and file systems from what the engine reads for the
 * selection. Functions that take an object go through ReadObject, which selects it just for the
 * read; the others use the selection as it stands. The kind of computer decides the form: Linux
 * names where device names are in use, otherwise a drive letter or the numbers of disk and
 * partition. File system names come from one switch over catalogue ids, which serves both the
 * String and the pointer form.
 */
#include "operations/model/object_texts.h"

#include "disks/bridge/easy_volumes.h"
#include "disks/holders/partition_types.h"
#include "engine/core/fs_vocabulary.h"
#include "framework/text/format_message.h"
#include "operations/model/bus.h"
#include "operations/model/selection.h"
#include "texts/disk_model.h"

namespace DaProcessor {
namespace {

using Processor::format_message;
using resizer::FsType;

constexpr uint32_t kNoPartitionNumber = 0xFFFF;
constexpr uint32_t kFirstBiosDisk = 0x80;

// Answers `read()` with the partition selected.
template <class Read>
auto ReadObject(uint32_t object, Read read) {
  // With 0 nothing is set or restored, so settings that a caller has just made, as
  // PartitionImpl::ReadChange does, apply to the read.
  if (object == 0) return read();
  const Inspection inspection;
  da_api_set(DaId::id, object);
  return read();
}

std::optional<uint32_t> PartitionNumber() {
  const uint32_t number = da_api_get(DaId::number);
  // Both 0 and 0xFFFF mean that there is no number; the firmware and Linux names then come out
  // empty.
  if (number == 0 || number == kNoPartitionNumber) return std::nullopt;
  return number;
}

String FirmwareName() {
  const std::optional<uint32_t> number = PartitionNumber();
  if (!number) return {};
  if (!da_api_get(DaId::disk_has_bios_num)) return format_message("d(?)p({0})", *number);
  // BIOS disk numbers start at 0x80, so 0x81 with partition 2 gives "d(1)p(2)".
  return format_message("d({0})p({1})", da_api_get(DaId::disk_bios_num) - kFirstBiosDisk, *number);
}

String LinuxName() {
  if (UsesDeviceNames()) {
    // The volume's own system name is used whole, without a number added, so even a volume without
    // a partition number gets a name here.
    const String volume = da_api_get(DaId::vol_sysname).Text();
    if (!volume.isEmpty()) return volume;
  }
  const std::optional<uint32_t> number = PartitionNumber();
  if (!number) return {};
  String disk = da_api_get(DaId::disk_sysname).Text();
  if (disk.isEmpty()) disk = BusAddress::OfCurrentDisk().LinuxDeviceName();
  return format_message("{0}{1}", disk, *number);
}

String DisplayName() {
  if (UsesDeviceNames()) return LinuxName();
  if (const char letter = GetDriveLetter()) return String(char16_t(letter)).append(u':');
  return format_message("{0}-{1}", da_api_get(DaId::disk_num).Number(),
                        da_api_get(DaId::number).Number());
}

}  // namespace

bool UsesDeviceNames() { return da_api_get(DaId::computer_value) == kDeviceNamesKind; }

String GetVolumeLabel() { return da_get_volume_label(); }

void SetVolumeLabel(const String& label) { da_set_volume_label(label.View()); }

char GetDriveLetter(uint32_t object) {
  const uint32_t letter = ReadObject(object, [] { return da_api_get(DaId::letter); });
  // Whatever lies outside 'A' to 'Z' becomes 0, so callers can test the result as a condition.
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter) : 0;
}

String ObjectDisplayText(uint32_t object) { return ReadObject(object, DisplayName); }

String ObjectName(NameStyle style, uint32_t object) {
  switch (style) {
    case NameStyle::kDisplay:
      return ReadObject(object, DisplayName);
    case NameStyle::kFirmware:
      return ReadObject(object, FirmwareName);
    case NameStyle::kLinux:
      return ReadObject(object, LinuxName);
  }
  return {};
}

bool EasyVolumesFillTheirDisks() {
  const Inspection inspection;
  bool any = false;
  da_api_set(DaId::holder, 0);
  while (NextHolder(DaId::next_disk)) {
    if (da_api_get(DaId::holder).Get<DaHolder>().kind != DaHolder::Kind::kPartition) continue;
    // One volume with another kind of GUID settles the answer for the whole disk.
    if (!disks::IsWholeDiskVolumeGuid(da_api_get(DaId::ldm_vol_guid).Array<disks::VolumeGuid>())) {
      return false;
    }
    any = true;
  }
  // Still false when the walk met no volume, so an empty disk gets the plain easy volumes title.
  return any;
}

String EasyVolumeDiskTitle() {
  return EasyVolumesFillTheirDisks() ? texts::kWholeDiskEasyVolumes : texts::kEasyVolumes;
}

String WithNote(const String& text, const String& note) {
  return note.isEmpty() ? text : format_message("{0} ({1})", text, note);
}

String PartitionText(const String& name, const String& location, const String& fallback) {
  String text = name.isEmpty() ? GetVolumeLabel() : name;
  // The roles are swapped here: the device name leads and the label goes into the brackets, as in
  // "hda1 (SYSTEM)". Neither `location` nor `fallback` is used.
  if (UsesDeviceNames()) return WithNote(LinuxName(), text);
  if (text.isEmpty()) text = fallback;
  if (text.isEmpty()) text = FileSystemTypeName(da_api_get(DaId::fs).As<FsType>());
  return WithNote(text, location.isEmpty() ? DisplayName() : location);
}

String DiskText(uint32_t number) {
  if (UsesDeviceNames()) {
    const String name = da_api_get(DaId::disk_sysname).Text();
    if (!name.isEmpty()) return name;
  }
  return format_message(texts::kDiskNumber, number ? number : da_api_get(DaId::disk_num).Number());
}

namespace {

TextId FileSystemTypeNameId(FsType fs, uint32_t fat_bits) {
  switch (fs) {
    case FsType::kNone:
      return texts::kFsNone;
    case FsType::kReiser4:
      return texts::kFsReiser4;
    case FsType::kReiser:
      return texts::kFsReiser;
    case FsType::kJfs:
      return texts::kFsJfs;
    case FsType::kExt3:
      return texts::kFsExt3;
    case FsType::kExt2:
      return texts::kFsExt2;
    case FsType::kXfs:
      return texts::kFsXfs;
    case FsType::kNtfs:
      return texts::kFsNtfs;
    case FsType::kHpfs:
      return texts::kFsHpfs;
    case FsType::kFat16:
      // Only this case looks at `fat_bits`: 12 gives FAT12 and every other value FAT16.
      return fat_bits == 12 ? texts::kFsFat12 : texts::kFsFat16;
    case FsType::kFat32:
      return texts::kFsFat32;
    case FsType::kLinuxSwap:
      return texts::kFsLinuxSwap;
  }
  return texts::kUnknown;
}

}  // namespace

String FileSystemTypeName(FsType fs, uint32_t fat_bits) {
  return String(CatalogueText(FileSystemTypeNameId(fs, fat_bits)));
}

const char16_t* FileSystemTypeNameText(FsType fs, uint32_t fat_bits) {
  return CatalogueText(FileSystemTypeNameId(fs, fat_bits));
}

String PartitionTypeText(uint8_t type) {
  const char* name = disks::PartitionTypeName(type);
  // The table may have no name for a type, which is a null pointer; the byte is then still shown,
  // with the text for unknown.
  return WithNote(format_message("0x{0,number,hex}", type),
                  name ? String(name) : String(texts::kUnknown));
}

String FileSystemText(uint8_t type, FsType fs, uint32_t fat_bits) {
  const String name = FileSystemTypeName(fs, fat_bits);
  // The Keepvault type counts as agreeing with every file system, so its type byte is not added to
  // the name.
  if (da_fs_matches_partition_type(fs, type) || type == disks::partition_type::kKeepvault) {
    return WithNote(name, disks::IsLbaPartitionType(type) ? "LBA" : "");
  }
  // Neither side names a file system, so the partition type alone says more than the text for
  // none.
  if (fs == FsType::kNone && da_fs_type_from_partition_type(type) == FsType::kNone) {
    return PartitionTypeText(type);
  }
  return format_message(texts::kFileSystemAndType, name, PartitionTypeText(type));
}

}  // namespace DaProcessor
