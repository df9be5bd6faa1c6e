#include "disks/mapper/chunk_index.h"

namespace Fdisk::DM {

ChunkResult ChunkIndex4::Compute(LayoutType /*layout*/, uint64_t chunk, uint32_t data_members,
                                 uint32_t /*members*/) {
  stripe = chunk / data_members;
  parity = data_members;
  data = static_cast<uint32_t>(chunk % data_members);
  return *this;
}

ChunkResult ChunkIndex5::Compute(LayoutType layout, uint64_t chunk, uint32_t data_members,
                                 uint32_t members) {
  stripe = chunk / data_members;
  const auto d = static_cast<uint32_t>(chunk % data_members);
  const auto turn = static_cast<uint32_t>(stripe % members);
  const bool from_last =
      layout == LayoutType::kLeftAsymmetric || layout == LayoutType::kLeftSymmetric;
  const bool symmetric =
      layout == LayoutType::kLeftSymmetric || layout == LayoutType::kRightSymmetric;
  parity = from_last ? data_members - turn : turn;
  data = symmetric ? (parity + 1 + d) % members : d + (d >= parity ? 1 : 0);
  return *this;
}

}  // namespace Fdisk::DM
