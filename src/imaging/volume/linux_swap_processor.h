// A Linux swap area. Only its header page is worth keeping, so a copy is a new area.
#pragma once

#include "imaging/volume/fs_processor.h"

namespace resizer {

class LinuxSwapProcessor final : public FSProcessor {
 public:
  FsType GetType() const override { return FsType::kLinuxSwap; }
  void ReadSuperblock() override;
  bool MayBeMine() const override;
  void ReadControlStructures(ReadMode, const PartitionParameters*) override {}
  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  // Keeps the UUID and the label, by which the installed system finds the area.
  void Resize(FSProcessor& source) override;
  void Format() override { WriteHeader({}); }
  void GetBitmap(Bitmap& used_blocks) override;

 private:
  using UuidAndLabel = std::array<uint8_t, 32>;
  struct Header;

  void ReadPageBitmap(ConstByteSpan page);
  void ReadHeader(const Header& header);
  void WriteHeader(const UuidAndLabel& names);
};

}  // namespace resizer
