// Which partitions a backup saves sector by sector, and why, as their superblocks tell: such a
// partition is restored only at its size.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/text/format_message.h"

namespace launcher {

struct SectorCopyReason {
  Processor::String text;  // Brief, to stand after a colon.
  // The volume is sound, only not one whose used blocks can be told: reading it is no error.
  bool sound = true;
  // A primary record of the volume was lost and its copy read: a run that saves it ends with 1.
  bool through_copy = false;
};

// Of the selected partition that has a file system; nothing where the backup saves only the used
// blocks.
std::optional<SectorCopyReason> SectorCopyReasonOfSelection();

// Of every partition of the attached disks that has one, by the name that the run's messages give
// it ("D:", or "2-1" without a letter).
std::map<std::string, SectorCopyReason> LocalSectorCopyReasons();

}  // namespace launcher
