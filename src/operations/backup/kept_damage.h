// What an image backup by the used blocks keeps of a damaged volume as it was read: the script and
// the window name it in the same words once the backup has read its sources.
#pragma once

#include <optional>
#include <vector>

#include "framework/text/format_message.h"

namespace DaProcessor {

class Backup;

// Of the selected partition, brief, to stand after a colon; nothing for a volume without such
// damage, or one saved sector by sector, whose reason tells.
std::optional<Processor::String> KeptDamageOfSelection();
// The same of a volume whose reading said `kept`, and read a FAT boot sector through its copy
// where `fat_boot_copy`.
std::optional<Processor::String> KeptDamageText(bool fat_boot_copy, Processor::String kept);

// Once the backup has read its sources: a line for each partition among them that it saved by its
// used blocks with damage kept as it was read, naming the partition and the damage (a FAT32 boot
// sector or an ext2 superblock read by its copy, files whose chains cross). `named_in_check` is set
// where one was saved sector by sector with blocks that two files claim, which its failed check
// named; `checked`, where given, gets a line for each such partition too, for a reader of the
// result that the check's words do not stand beside, as the window's closing box. A volume whose
// reading failed on a fault of its own (an exhausted heap, a broken invariant) is saved sector by
// sector too: it sets `named_in_check`, and `faulted`, where given, gets a line for it.
std::vector<Processor::String> KeptDamageOfSources(
    Backup& backup, bool& named_in_check, std::vector<Processor::String>* checked = nullptr,
    std::vector<Processor::String>* faulted = nullptr);

// What is wrong with the partition tables of the whole disks among the backup's sources, as the run
// said it before reading them: such an image holds the disk's layout only as far as those tables
// lead. A partition kept on its own, or its files, does not depend on the rest of its disk's
// tables, unless they show the disk's partitions from damaged entries.
std::vector<Processor::String> TableFaultsOfSources(Backup& backup);

}  // namespace DaProcessor
