#include "platform/console/vga_planes.h"

namespace platform {

uint8_t VgaPlanes::Read(size_t offset) {
  latches_ = cells_[offset];
  return latches_[read_plane_];
}

void VgaPlanes::Write(size_t offset, uint8_t value) {
  Cell cell = latches_;
  if (write_mode_ == WriteMode::kColor) {
    for (size_t plane = 0; plane < kPlaneCount; ++plane) {
      if (function_ == Function::kReplace) cell[plane] &= ~bit_mask_;
      if (value >> plane & 1) cell[plane] ^= bit_mask_;
    }
  }
  cells_[offset] = cell;
}

uint8_t VgaPlanes::ColorAt(size_t row_offset, int x) const {
  const Cell& cell = cells_[row_offset + x / 8];
  uint8_t color = 0;
  for (size_t plane = 0; plane < kPlaneCount; ++plane) {
    color |= (cell[plane] >> (7 - x % 8) & 1) << plane;
  }
  return color;
}

}  // namespace platform
