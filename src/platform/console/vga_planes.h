// The memory of the 16-colour modes: four bit planes behind the VGA's graphics controller.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform {

// A byte stands for eight pixels, the leftmost in the top bit.
class VgaPlanes {
 public:
  static constexpr size_t kPlaneCount = 4;
  static constexpr size_t kPlaneSize = 64 * 1024;

  enum class WriteMode {
    kLatches = 1,  // Stores the latches, whatever is written.
    kColor = 2,    // Gives the pixels of the bit mask the written colour; the rest is latched.
  };
  enum class Function { kReplace, kXor };

  void SetWriteMode(WriteMode mode) { write_mode_ = mode; }
  void SetFunction(Function function) { function_ = function; }
  void SetBitMask(uint8_t mask) { bit_mask_ = mask; }
  void SelectReadPlane(size_t plane) { read_plane_ = plane; }

  // Also loads the latches from all four planes.
  uint8_t Read(size_t offset);
  void Write(size_t offset, uint8_t value);

  // What the monitor is sent for pixel `x` of the row that starts at `row_offset`.
  uint8_t ColorAt(size_t row_offset, int x) const;

 private:
  using Cell = std::array<uint8_t, kPlaneCount>;

  std::vector<Cell> cells_ = std::vector<Cell>(kPlaneSize);
  Cell latches_{};
  WriteMode write_mode_ = WriteMode::kColor;
  Function function_ = Function::kReplace;
  uint8_t bit_mask_ = 0xFF;
  size_t read_plane_ = 0;
};

}  // namespace platform
