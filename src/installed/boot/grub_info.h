// The two-stage GRUB finds itself by absolute sector numbers:
//
//   stage 1, in sector 0  ->  first sector of stage 2, a file  ->  the runs of the rest of that
//   file
//                         or  stage 1.5, in the sectors behind sector 0
//
// Before a commit these are translated into places in the file, and afterwards back into sectors.
#pragma once

#include <array>
#include <map>
#include <variant>

#include "installed/boot/partition_history.h"

namespace bwl {

class grub_info {
 public:
  // Records nothing for a disk without a GRUB that is understood.
  void AddGrubInfo(const computer_info& computer, const DiskView& disk);
  // Throws Common::Error when a sector that needs a change cannot be read or written.
  void RestoreGrubInfo(const computer_info& computer, const disk_info& disk,
                       const PartitionHistory& history) const;

 private:
  struct Stage2 {
    partition_identifier partition;
    std::u16string path;
    std::array<uint32_t, 2> run_offsets;  // In the file.
  };
  using Stage15 = Bytes;

  static std::optional<Stage2> LocateStage2(const DiskView& disk, uint32_t sector);
  static void RestoreStage2(const Stage2& stage2, const disk_info& disk,
                            const PartitionHistory& history);

  std::map<disk_identifier, std::variant<Stage15, Stage2>> records_;
};

}  // namespace bwl
