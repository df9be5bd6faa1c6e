#include "imaging/volume/boot_record.h"

#include "runtime/base/byte_reader.h"

namespace resizer {

bool HasBootSignature(ConstByteSpan sector) {
  return LoadRecord<le16>(sector, kBootSignatureOffset) == kBootSignature;
}

bool IsBootSector(ConstByteSpan sector) {
  return HasBootSignature(sector) && (sector[0] == kNearJump || sector[0] == kShortJump);
}

void SetBootGeometry(ByteSpan sector, uint32_t geometry, uint32_t hidden_sectors) {
  auto& parameters = RecordAt<BootParameterBlock>(sector);
  parameters.geometry = geometry;
  parameters.hidden_sectors = hidden_sectors;
}

}  // namespace resizer
