// Which files of a mounted NTFS volume hold a cluster that the runs of another file name too: the
// volume's own files, as $MFT or $LogFile, and folders' indexes among them.
//
// Two files whose runs name one cluster both read its bytes, and neither can tell whose they are.
// Both are kept as they read, as a checker's copy keeps them, and named: each with every other
// file that holds one of its clusters, the 16 lowest records, and "и другие" where there are more.
//
// Which files share clusters is found as a checker finds it, by one pass over every record of the
// MFT in use, the first time it is asked: so each file is told the same, with all of its other
// owners, whatever order the listings meet the files in. Sparse runs, and so the holes of
// compressed units, claim nothing; an extension counts only where its base lists it, and once
// however often. A file whose runs name one of its clusters twice is told that cluster, as a file
// that holds bytes of which one place is not its own; one whose runs lie on clusters that $Bitmap
// gives as free, with the first of them. A volume whose check before the first change found each
// cluster claimed once pays nothing: no two files share one for the rest of the mount.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ntfs {

class NTFSDriver;

class ClusterClaims {
 public:
  // Another file that holds some of the same clusters.
  struct Owner {
    uint32_t record = 0;
    // The folder that names it, by its record, and the name there; none where it has no name.
    std::optional<uint32_t> folder;
    std::u16string name;
    // Its path below the root, "pics\\p1.bin", or the name alone where the way up is lost.
    std::u16string path;
    bool is_folder = false;
    bool is_system = false;  // one of the volume's own files
  };
  struct Found {
    std::vector<Owner> others;  // By record, the lowest only where there are many.
    bool more_others = false;   // Others beyond those, unnamed.
    // The first cluster that its own runs name at two places of the file: the bytes of one of them
    // are not its.
    std::optional<uint64_t> named_twice;
    // The first cluster of its runs that $Bitmap gives as free: bytes there may be a deleted
    // file's.
    std::optional<uint64_t> on_free;
  };

  explicit ClusterClaims(NTFSDriver& driver) : driver_(driver) {}

  // The other files whose runs name clusters that those of `record` name. Reads that fail, in the
  // pass or the search for names, ask nothing: what they hold is left to the reads of the listing
  // and of the file.
  Found Claim(uint32_t record);

 private:
  void Survey();
  const Owner& OwnerOf(uint32_t record);

  NTFSDriver& driver_;
  bool surveyed_ = false;
  // By record, the others that share a cluster with it.
  std::map<uint32_t, std::vector<uint32_t>> sharers_;
  // By record, the first cluster that the file's own runs name twice.
  std::map<uint32_t, uint64_t> named_twice_;
  // By record, the first cluster of the file's runs that $Bitmap gives as free.
  std::map<uint32_t, uint64_t> on_free_;
  // Those of `sharers_` that share clusters with more others than it keeps.
  std::set<uint32_t> crowded_;
  // Of the files in `sharers_`, once named.
  std::map<uint32_t, Owner> owners_;
};

}  // namespace ntfs
