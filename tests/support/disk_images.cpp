/*
 * Builds disk images with a partition table and moves volumes between them and files of their own.
 * sfdisk writes and reads the table, while each volume is made, edited or checked as a separate
 * file and copied to or from its place. Entries count in sectors, so each start and size is
 * multiplied by kSector before it is used as a byte offset or length.
 */
#include "support/disk_images.h"

#include <cinttypes>
#include <sstream>

#include "runtime/base/simple_disk.h"

namespace support {
namespace {

constexpr uint64_t kSector = kDefaultSectorSize;

}  // namespace

// A volume made in its own file cannot tell where its partition starts, so the tool is told. The
// second comparison relies on the FAT types standing first in VolumeType. An empty `volume` would
// pass it too, but MakeDisk skips those before calling this.
Command OptionsFor(const PartitionContent& partition) {
  Command options = partition.options;
  const std::string start = std::to_string(partition.entry.start);
  if (partition.volume == VolumeType::kNtfs) {
    options.insert(options.end(), {"-p", start});
  } else if (partition.volume <= VolumeType::kFat32) {
    options.insert(options.end(), {"-h", start, "-g", "255/63"});
  }
  return options;
}

// Gives a line of sfdisk's script, such as "start=2048, size=4096, type=7, bootable". The type is
// cast because a byte would print as a character, and the stream is set back to decimal for the
// next entry.
std::ostream& operator<<(std::ostream& stream, const PartitionEntry& entry) {
  return stream << "start=" << entry.start << ", size=" << entry.size << ", type=" << std::hex
                << int{entry.type} << std::dec << (entry.active ? ", bootable" : "");
}

void MakeDisk(const Path& image, uint64_t size, uint32_t signature,
              const std::vector<PartitionContent>& partitions) {
  MakeSparseFile(image, size);
  std::ostringstream script;
  script << "label: dos\nlabel-id: 0x" << std::hex << signature << std::dec << "\n\n";
  for (const PartitionContent& partition : partitions) script << partition.entry << '\n';
  OutputOf({"sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", image}, script.str());

  const ScratchDir scratch;
  for (const PartitionContent& partition : partitions) {
    // Without a volume, the partition has its entry in the table and nothing is written to its
    // sectors.
    if (!partition.volume) continue;
    const uint64_t bytes = partition.entry.size * kSector;
    MakeVolume(scratch / "volume", *partition.volume, bytes, partition.tree, OptionsFor(partition));
    CopyFileRange(scratch / "volume", 0, image, partition.entry.start * kSector, bytes);
  }
}

std::vector<PartitionEntry> ReadPartitionTable(const Path& image) {
  std::vector<PartitionEntry> entries;
  std::istringstream dump(OutputOf({"sfdisk", "--dump", image}));
  for (std::string line; std::getline(dump, line);) {
    const size_t fields = line.find("start=");
    // The header lines of the dump have no "start=" and are passed over.
    if (fields == line.npos) continue;
    PartitionEntry& entry = entries.emplace_back();
    std::sscanf(&line[fields], "start=%" SCNu64 ", size=%" SCNu64 ", type=%" SCNx8, &entry.start,
                &entry.size, &entry.type);
    entry.active = line.ends_with("bootable");
  }
  return entries;
}

testing::AssertionResult SfdiskIsClean(const Path& image) {
  const CommandResult result = RunCommand({"sfdisk", "-V", image.string()});
  // Status 0 is not enough: the message must be there and the standard error empty, so a mere
  // warning fails too.
  if (result.status == 0 && result.out.find("No errors detected") != std::string::npos &&
      result.err.empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << result.out << result.err;
}

void ExtractPartition(const Path& disk, const PartitionEntry& entry, const Path& volume) {
  MakeSparseFile(volume, entry.size * kSector);
  CopyFileRange(disk, entry.start * kSector, volume, 0, entry.size * kSector);
}

void ReplacePartition(const Path& disk, const PartitionEntry& entry, const Path& volume) {
  // Turns the old range into zeros without changing the image's size, so that nothing of the
  // former volume remains beneath the copy.
  OutputOf({"fallocate", "--punch-hole", "--offset", std::to_string(entry.start * kSector),
            "--length", std::to_string(entry.size * kSector), disk});
  CopyFileRange(volume, 0, disk, entry.start * kSector, entry.size * kSector);
}

void EditPartition(const Path& disk, const PartitionEntry& entry,
                   const std::function<void(const Path& volume)>& edit) {
  const ScratchDir scratch;
  const Path volume = scratch / "volume";
  ExtractPartition(disk, entry, volume);
  // If `edit` throws, the partition is not replaced and the disk stays as it was.
  edit(volume);
  ReplacePartition(disk, entry, volume);
}

void EditExtPartition(const Path& disk, const PartitionEntry& entry, const std::string& commands) {
  EditPartition(disk, entry, [&](const Path& volume) {
    // "-f -" makes debugfs read the commands from its standard input.
    OutputOf({"debugfs", "-w", "-f", "-", volume}, commands);
  });
}

testing::AssertionResult PartitionHolds(const Path& disk, const PartitionEntry& entry,
                                        VolumeType type, const FileTree& expected) {
  const ScratchDir scratch;
  const Path volume = scratch / "volume";
  ExtractPartition(disk, entry, volume);
  // The volume's structure is checked before its files, on a copy, so neither step touches the
  // disk image.
  if (auto clean = VolumeIsClean(volume, type); !clean) return clean;
  return SameTree(ExtractTree(volume, type), expected);
}

}  // namespace support
