// The paths by which the folders of an ext2 volume name its inodes, for naming the damage that a
// scan finds in them. The folders are read again, once, and only when there is damage to name.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "imaging/ext2/volume.h"

namespace resizer::ext2 {

class TreeNames {
 public:
  // Reads the blocks of every folder among `used_inodes`. A folder whose map or block cannot be
  // read gives no names; a cancel goes on.
  TreeNames(const Volume& volume, const Bitmap& used_inodes);

  // "\\d\\x.bin" by the first name that a folder reached from the root gives each step; nothing
  // where no such chain of names leads to the root.
  std::optional<std::u16string> PathOf(uint32_t index) const;
  // The folder whose map names `block` as one of its blocks of entries.
  std::optional<uint32_t> FolderHolding(uint32_t block) const;

 private:
  void ReadNames(const Volume& volume, const Bitmap& blocks);

  struct Name {
    uint32_t folder;
    std::string name;
  };
  std::map<uint32_t, Name> names_;        // by the inode's index
  std::map<uint32_t, uint32_t> folders_;  // by block
};

}  // namespace resizer::ext2
