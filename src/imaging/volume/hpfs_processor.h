// HPFS is only recognised and measured; such a volume is imaged sector by sector.
#pragma once

#include "imaging/volume/fs_processor.h"

namespace resizer {

class HPFSProcessor final : public FSProcessor {
 public:
  FsType GetType() const override { return FsType::kHpfs; }
  void ReadSuperblock() override;
  bool MayBeMine() const override;

  // These refuse.
  void ReadControlStructures(ReadMode mode, const PartitionParameters* previous) override;
  void CalculateParameters(const FormatParameters& parameters, FSProcessor* source) override;
  void Resize(FSProcessor& source) override;
  void Format() override;
  void GetBitmap(Bitmap& used_blocks) override;
};

}  // namespace resizer
