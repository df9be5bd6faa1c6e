// Which files of a mounted ext2 volume hold a block that another file's or a folder's map names
// too: data and tables of pointers alike.
//
// Two files whose maps name one block both read its bytes, and neither can tell whose they are;
// a file whose map gives one of its own tables of pointers as data reads those pointers as its
// bytes. Both are kept as they read, as a checker's clone keeps them, and named: each with every
// other file that holds one of its blocks.
//
// Which files share blocks is found as a checker finds it, by one pass over the maps of every
// regular file and folder in use, the first time it is asked: so each file is told the same, with
// all of its other owners, whatever order the listings meet the files in. The pass reads the inode
// tables as far as their bitmaps mark inodes in use, and the tables of pointers of files and
// folders too large for the inode's own pointers; only where some block is claimed twice does it
// read them again, and the folders, to find the owners and their names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/ext2/block_map.h"

namespace parter_ext2 {

class BlockClaims {
 public:
  // Another file that holds some of the same blocks.
  struct Owner {
    uint32_t inode = 0;
    // The folder that names it, by its inode, and the name there; 0 where no folder names it.
    uint32_t folder = 0;
    std::u16string name;
    bool is_folder = false;
  };
  struct Found {
    std::vector<Owner> others;          // By inode, the lowest only where there are many.
    bool more_others = false;           // Others beyond those, unnamed.
    std::optional<uint32_t> own_table;  // A table of its own pointers that its map gives as data.
    // A block that its map names at two places of the file: the bytes of one of them are not its.
    std::optional<uint32_t> named_twice;
    // The first block of its map that the block bitmaps give as free: bytes there may be a deleted
    // file's.
    std::optional<uint32_t> on_free;
  };

  explicit BlockClaims(ext2Super& super) : super_(super) {}

  // What the map of `inode`, given by these runs and tables, shares. What was found holds only as
  // long as the volume does not change; one that takes changes had its maps checked before the
  // first, and shares nothing. Reads that fail, in the pass or the search for names, ask nothing:
  // what they hold is left to the reads of the listing and of the file.
  Found Claim(const std::vector<BlockMap::Run>& data, const std::vector<uint32_t>& tables,
              uint32_t inode);
  // The other records that name `block` as theirs of extended attributes, where more name it than
  // its count of `references` says: none where the count holds them all, as a block of attributes
  // may be shared.
  std::vector<Owner> AttributeSharers(uint32_t block, uint32_t references, uint32_t inode);

 private:
  // Calls `claim(inode, first, count)` for each run of data and table of every regular file and
  // folder in use, and `folder(inode)` for each folder in use; `attributes(inode, block)` for each
  // record in use that names a block of attributes.
  template <typename ClaimRun, typename Folder, typename Attributes>
  void ForEachClaim(const ClaimRun& claim, const Folder& folder, const Attributes& attributes);
  template <typename ClaimRun, typename Folder>
  void ForEachClaim(const ClaimRun& claim, const Folder& folder) {
    ForEachClaim(claim, folder, [](uint32_t, uint32_t) {});
  }
  static std::optional<uint32_t> BlockNamedTwice(std::vector<BlockMap::Run> data);
  std::optional<uint32_t> FirstFree(const std::vector<BlockMap::Run>& data);
  void Survey();
  void SurveyIfChanged();
  // The owner of `inode` by its first name, once the folders have been read for them.
  Owner OwnerOf(uint32_t inode);
  void FindNames();
  // Whether the pass found `inode` to be a folder in use.
  bool IsFolder(uint32_t inode) const;

  ext2Super& super_;
  std::optional<uint64_t> surveyed_;  // The volume's count of changes when the pass was made.
  // By inode, the others that share a block with it.
  std::map<uint32_t, std::vector<uint32_t>> sharers_;
  // Those of `sharers_` that share blocks with more others than it keeps.
  std::set<uint32_t> crowded_;
  // The folders in use, by inode, found by the pass.
  std::vector<uint32_t> folders_;
  // By block of attributes that more than one record names, those records.
  std::map<uint32_t, std::vector<uint32_t>> attribute_owners_;
  std::set<uint32_t> attribute_sharers_;  // the records of those
  // Of the files in `sharers_` and `attribute_owners_`, where a folder names them, once `named_`.
  std::map<uint32_t, Owner> names_;
  bool named_ = false;
};

}  // namespace parter_ext2
