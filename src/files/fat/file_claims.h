// The clusters of the files of a mounted FAT volume, each as far as its entry counts bytes, by the
// file that holds them.
//
// Two files whose chains cross share the clusters after the crossing. Neither can tell which bytes
// are its own, so both are kept as they read and each is named with the other files that hold some
// of its clusters, as a checker names such files: with the first 16 that a walk meets, and "и
// другие" where there are more.
//
// Which files share clusters is found as a checker finds it, by one walk over every folder of the
// volume the first time it is asked: so each file is told the same, with all of its other owners,
// whatever order the listings meet the files in.

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/driver/file_system_driver.h"
#include "files/fat/entry_table.h"

namespace fat {

class FATDriver;

class FileClaims {
 public:
  struct Owner {
    FileSystemDriver::DirectoryId folder = 0;
    Slot slot = 0;
    std::u16string name;
  };

  // The clusters of a chain that hold the file's `kept` bytes: those behind them are not its own,
  // as a checker cuts the chain there.
  static std::vector<ClusterRun> Held(const std::vector<ClusterRun>& chain, uint64_t kept,
                                      uint32_t cluster_size);

  struct Found {
    std::vector<Owner> others;  // The first that the walk met, at most 16.
    bool more_others = false;   // Others beyond those, unnamed.
  };
  // The other files that hold some of the clusters of the file `owner`, which holds `held` now, in
  // the order a walk from the root meets them. The walk is made once for each mount: the volume's
  // own changes never make two files share a cluster, so a file that holds other clusters than the
  // walk found, as one written since, or one that the walk did not meet, shares none. Reads that
  // fail ask nothing: a folder or chain that cannot be read is asked about in its turn.
  Found Claim(FATDriver& driver, const Owner& owner, const std::vector<ClusterRun>& held);
  // Makes that walk now where it has not been made, which leaves every folder that it could read
  // known to the driver (see FolderTails).
  void Survey(FATDriver& driver);

 private:
  void WalkAndSweep(FATDriver& driver);

  bool surveyed_ = false;
  using Place = std::pair<FileSystemDriver::DirectoryId, Slot>;
  // Of each file that the walk met and that shares clusters, what it held and the others.
  struct Shared {
    std::vector<ClusterRun> held;
    Found found;
  };
  std::map<Place, Shared> shared_;
};

}  // namespace fat
