// What a dynamic volume keeps of a plex, or a RAID-5 column, that missed a write which the volume
// took: the plex flag 0x2 or the subdisk flag 0x8 in the group's database, the marks that a
// reactivation clears once it has copied or rebuilt the data. The next rescan builds the volume
// without the stale piece, and every other reader of the database sees the plex stale.
//
// The mark goes into the database as the disks hold it, read anew, and not from the driver's
// records, which may hold changes that are not to be written yet. The driver's records then take
// the mark and the stamps of that commit, so that its next commit keeps the mark; where the commit
// fails they take the mark alone, so that no device built from them, nor a copy of the driver,
// reads the piece, and the driver's next commit stores it. The disks of the
// stale piece get the copy too, but one that fails to take it fails nothing: the rescan finds its
// copy older and stalls the disk, which leaves the piece out as well.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disks/ldm/ldm_model.h"
#include "runtime/scheduler/mutex.h"

namespace Fdisk::Ldm {

// The driver's view of the disks, shared with the devices of its volumes: the disks and layer its
// last rescan read, and its records while the driver lives.
struct LiveDatabase {
  LdmComputer* computer = nullptr;
  std::vector<PresentDisk> disks;
  PortionMap lower;
  Mutex mutex;  // One mark at a time: each reads and rewrites the whole database.
};

class StaleMarkWriter {
 public:
  StaleMarkWriter(std::shared_ptr<LiveDatabase> live, std::string group_guid, uint64_t volume_rid)
      : live_(std::move(live)), group_guid_(std::move(group_guid)), volume_rid_(volume_rid) {}

  // The plex of that number (as its name gives it); the disks are those of the stale piece.
  ErrorRef MarkPlex(uint32_t plex_number, const std::set<ObjectId>& disks);
  // A column of the volume's first plex.
  ErrorRef MarkColumn(uint32_t column, const std::set<ObjectId>& disks);

 private:
  struct Piece {
    std::optional<uint32_t> plex_number;
    std::optional<uint32_t> column;
  };
  ErrorRef Mark(const Piece& piece, const std::set<ObjectId>& disks);

  std::shared_ptr<LiveDatabase> live_;
  std::string group_guid_;
  uint64_t volume_rid_;
};

}  // namespace Fdisk::Ldm
