// The engine's values of the current partition or disk as the disk views show them, and back: the
// short name of a file system, the volume label, the serial number, and the cylinder, head and
// sector of a sector. They work on the engine's selection and leave it as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "gui/base/string.h"
#include "imaging/volume/fs_type.h"

// "FAT12" for FAT with the variant 12; an unknown type gives the model's "unknown" text. The text
// is the catalogue's own and lives as long as the process.
const char16_t* fsShortNameFor(resizer::FsType type, uint32_t fat_variant);

// Stores what fits in the current file system's label; one without a label takes nothing.
void setVolumeLabel(const UiString& text);

// As the file system's own tools write it: NTFS XXXX-XXXX-XXXX-XXXX, FAT XXXX-XXXX (high word
// first), ext2 and ext3 the UUID 8-4-4-4-12. Empty for every other file system.
UiString volumeSerialText();
// The same of given serial bytes.
UiString volumeSerialText(resizer::FsType type, std::span<const uint8_t> serial);

struct CvDaChs {
  uint64_t cylinder = 0;  // from 0
  uint8_t head = 0;       // from 0
  uint8_t sector = 1;     // from 1
  bool operator==(const CvDaChs&) const = default;
};

// The address of a sector of the current object's disk. None for a disk without a geometry.
std::optional<CvDaChs> lbaToChs(uint64_t sector);
