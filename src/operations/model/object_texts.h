// How messages, lists and step descriptions name disks, partitions and file systems.
//
// `object` is a partition's engine id; 0, and a function without it, mean the current selection.
// The selection is left as it was.
#pragma once

#include <cstdint>

#include "imaging/volume/fs_type.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

// The `computer_value` of a computer that calls its disks and partitions by Linux device names.
inline constexpr uint32_t kDeviceNamesKind = 3;
// Whether the current computer is one.
bool UsesDeviceNames();

// Without trailing blanks.
String GetVolumeLabel();
// Does nothing where the file system has no label.
void SetVolumeLabel(const String& label);

// 'A' to 'Z', or 0.
char GetDriveLetter(uint32_t object = 0);

// "C:", or without a letter "1-2" for the second partition of the first disk.
String ObjectDisplayText(uint32_t object = 0);

enum class NameStyle {
  kDisplay,   // As ObjectDisplayText.
  kFirmware,  // "d(0)p(1)"
  kLinux,     // "hda1"
};
// The last two styles give nothing for a partition without a number.
String ObjectName(NameStyle style, uint32_t object = 0);

// Of the current disk, the disk of easy volumes: whether it holds volumes and each fills a disk
// without a table, and its title, which says what its volumes are.
bool EasyVolumesFillTheirDisks();
String EasyVolumeDiskTitle();

// "text (note)", or the text alone for an empty note.
String WithNote(const String& text, const String& note);

// "SYSTEM (C:)" or "NTFS (1-2)". Where given, `name` stands for the label, `location` for the part
// in brackets, and `fallback` for the file system's name.
String PartitionText(const String& name = {}, const String& location = {},
                     const String& fallback = {});
// 0 is the current disk.
String DiskText(uint32_t number = 0);

String FileSystemTypeName(resizer::FsType fs, uint32_t fat_bits = 16);
// The catalogue text of that name, which lives as long as the process.
const char16_t* FileSystemTypeNameText(resizer::FsType fs, uint32_t fat_bits = 16);
// The byte in hexadecimal, and its name.
String PartitionTypeText(uint8_t type);
// The file system's name, with the partition type where the two disagree. `fat_bits` tells FAT12
// from FAT16.
String FileSystemText(uint8_t type, resizer::FsType fs, uint32_t fat_bits = 16);

}  // namespace DaProcessor
