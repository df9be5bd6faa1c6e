// Which partitions a backup saves sector by sector, and why, as their superblocks tell: such a
// partition is restored only at its size.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/text/format_message.h"

namespace DaProcessor {
class Backup;
}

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

// What a backup by the used blocks of the selected partition keeps as it was read, brief, to stand
// after a colon; nothing for a volume without such damage, or one saved sector by sector, whose
// reason tells.
std::optional<Processor::String> KeptDamageOfSelection();

// Once the backup has read its sources: a line for each partition among them that it saved by its
// used blocks with damage kept as it was read, naming the partition and the damage (a FAT32 boot
// sector or an ext2 superblock read by its copy, files whose chains cross). `named_in_check` is set
// where one was saved sector by sector with blocks that two files claim, which its failed check
// named.
std::vector<Processor::String> KeptDamageOfSources(DaProcessor::Backup& backup,
                                                   bool& named_in_check);

}  // namespace launcher
