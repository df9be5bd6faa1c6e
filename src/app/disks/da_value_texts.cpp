/*
 * Turns engine values into the texts and addresses the disk views show. The serial number is
 * formatted from raw bytes by file system type, and a sector is split by the geometry of the
 * current object's disk.
 */
#include "app/disks/da_value_texts.h"

#include <cstdio>

#include "engine/core/da_api.h"
#include "operations/model/object_texts.h"

using resizer::FsType;

const char16_t* fsShortNameFor(FsType type, uint32_t fat_variant) {
  // Only the FAT16 type carries a variant; the others pass a fixed 16, whatever the caller gave.
  return DaProcessor::FileSystemTypeNameText(type, type == FsType::kFat16 ? fat_variant : 16);
}

void setVolumeLabel(const UiString& text) {
  DaProcessor::SetVolumeLabel(Processor::String(text.view()));
}

UiString volumeSerialText(FsType type, std::span<const uint8_t> serial) {
  char text[48] = {};
  // Reads two bytes, low byte first: 34 12 gives 0x1234.
  const auto word = [&](size_t at) { return unsigned(serial[at] | serial[at + 1] << 8); };
  // Too few bytes for the type leave the text empty. Bytes 01 to 08 give 0807-0605-0403-0201.
  if (type == FsType::kNtfs && serial.size() >= 8) {
    std::snprintf(text, sizeof text, "%04X-%04X-%04X-%04X", word(6), word(4), word(2), word(0));
  } else if ((type == FsType::kFat16 || type == FsType::kFat32) && serial.size() >= 4) {
    std::snprintf(text, sizeof text, "%04X-%04X", word(2), word(0));
  } else if ((type == FsType::kExt2 || type == FsType::kExt3) && serial.size() >= 16) {
    char* out = text;
    for (size_t index = 0; index < 16; ++index) {
      if (index == 4 || index == 6 || index == 8 || index == 10) *out++ = '-';
      // Size 3 is two digits and the terminator, which the next write covers; 32 digits and 4
      // dashes fit in the 48.
      out += std::snprintf(out, 3, "%02X", unsigned(serial[index]));
    }
  }
  return UiString::fromUtf8(text);
}

UiString volumeSerialText() {
  const Bytes serial = da_api_get(DaId::sernum).Data();
  return volumeSerialText(da_api_get(DaId::fs).As<FsType>(), serial);
}

std::optional<CvDaChs> lbaToChs(uint64_t sector) {
  uint64_t heads = 0;
  uint64_t per_track = 0;
  {
    // The disk of the current object, and back to the current object afterwards.
    const DaScope saved{DaId::cur_disk};
    da_api_set(DaId::cur_disk, da_api_get(DaId::disk));
    // The highest head counts from 0, hence the 1 added.
    heads = uint64_t{da_api_get(DaId::max_head)} + 1;
    per_track = da_api_get(DaId::max_sect);
  }
  const uint64_t per_cylinder = per_track * heads;
  // A disk may have no geometry: then there is no address.
  if (per_track == 0 || per_cylinder == 0) return std::nullopt;
  // With 255 heads and 63 sectors a cylinder has 16065; sector 16128 leaves 63, which is cylinder
  // 1, head 1, sector 1.
  const uint64_t rest = sector % per_cylinder;
  return CvDaChs{sector / per_cylinder, static_cast<uint8_t>(rest / per_track),
                 static_cast<uint8_t>(rest % per_track + 1)};
}
