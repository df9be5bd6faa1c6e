// What the planners read from the engine about disks and the regions on them. Disks are named as by
// `cur_disk`, partitions as by `id`. Nothing here moves the selection or enters the history.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/da_api.h"
#include "runtime/base/string.h"

namespace plan {

struct DiskFacts {
  static DiskFacts Of(uint32_t disk);

  uint32_t CylinderSize() const { return heads * sectors_per_track; }

  uint64_t sectors = 0;  // 0 for a disk that does not exist.
  uint32_t heads = 0;
  uint32_t sectors_per_track = 0;
  bool writable = false;
  // Its partition table could not be read: what it holds is not known, so nothing goes onto it.
  bool tables_unread = false;
  bool whole = false;  // Not so in an archive that holds only chosen partitions of it.
  // One volume fills it from sector 0, without a partition table.
  bool whole_volume = false;
};

// A partition, a partition table or free space, as the plan has left it so far.
struct Extent {
  static Extent OfSelection();

  bool IsPartition() const { return name.kind == DaHolder::Kind::kPartition; }
  bool IsFree() const { return name.kind == DaHolder::Kind::kFree; }
  bool IsTable() const { return name.kind == DaHolder::Kind::kTable; }
  bool IsKeepvault() const;
  uint64_t end() const { return uint64_t{begin} + size; }
  bool Overlaps(const Extent& other) const { return begin < other.end() && other.begin < end(); }

  DaHolder name;
  uint32_t disk = 0;
  uint32_t begin = 0;
  uint32_t size = 0;
  uint8_t type = 0;
};

// In the order of their start.
std::vector<Extent> ExtentsOf(uint32_t disk);
std::vector<Extent> PartitionsOf(uint32_t disk);

// The disks of the selected computer; of an archive, those of the selected point in time.
std::vector<uint32_t> DisksOfSelectedComputer();
std::vector<uint32_t> LocalDisks();

// What is wrong with the tables of the local disks, a line each, the disks numbered as LocalDisks
// orders them. Reads the tables where they were not read yet.
std::vector<Processor::String> LocalTableFaults();
// Those of one of the local disks, by its handle; none for another disk.
std::vector<Processor::String> LocalTableFaultsOf(uint32_t handle);
// The line of a local disk whose partition table could not be read, by its handle: nothing may be
// restored, cloned or created on it, since what it holds is not known.
std::optional<Processor::String> UnreadTableOfLocal(uint32_t handle);

// Restores the selected computer, point in time, disk and holder when the scope ends.
class [[nodiscard]] KeptSelection {
 private:
  // Selecting a computer resets the point, so the point is restored last.
  DaScope point_{DaId::archive_pit_cur};
  DaScope objects_{DaId::computer, DaId::cur_disk, DaId::holder};
};

}  // namespace plan
