// The clusters of the files of a mounted FAT volume, each as far as its entry counts bytes, by the
// file that holds them.
//
// Two files whose chains cross share the clusters after the crossing. Neither can tell which bytes
// are its own, so both are kept as they read and each is named with every other file that holds
// some of its clusters, as a checker names such files.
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

  // The other files that hold some of the clusters of the file `owner`, in the order a walk from
  // the root meets them. What was found holds only as long as the volume does not change. Reads
  // that fail ask nothing: a folder or chain that cannot be read is asked about in its turn.
  std::vector<Owner> Claim(FATDriver& driver, const Owner& owner);

 private:
  void Survey(FATDriver& driver);

  std::optional<uint64_t> surveyed_;  // The volume's count of changes when the walk was made.
  std::map<std::pair<FileSystemDriver::DirectoryId, Slot>, std::vector<Owner>> others_;
};

}  // namespace fat
