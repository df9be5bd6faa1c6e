// The sectors that the user let a run pass over at its questions about a transfer that failed, and
// the lines that tell them under the run's closing message: a run that passed over a sector did
// not do all that it was asked, however it ended.
//
//   skipped.note(disk, code, sector, answer);     // after each question
//   if (skipped.any()) text += u"\n\n" + skipped.text();
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "disks/holders/hooks.h"
#include "gui/base/string.h"
#include "runtime/base/error.h"
#include "runtime/base/simple_disk.h"

class CvSkippedSectors {
 public:
  // The answer to the question about `sector` of the disk with that engine handle; only Skip and
  // Skip all count. After Skip all the disk asks no more, and every later failed sector of it
  // is passed over unasked, and noted as such, so that the sectors side by side are named as one
  // range. A read of a volume's lost record, which the volume is read without through its copy, is
  // told apart: no zeros took the place of its data.
  void note(uint32_t disk, Fdisk::IoCode code, uint32_t sector, disks::HookAnswer answer);
  // The answer already given for that sector, which a run that reads or writes it once more gets
  // again unasked: Skip where it was passed over, Skip all where the user passed over every later
  // failed sector of that disk.
  std::optional<disks::HookAnswer> earlierAnswer(uint32_t disk, Fdisk::IoCode code,
                                                 uint32_t sector) const;
  void clear();
  bool any() const { return !skips_.empty(); }
  // Whether a sector passed over left zeros, or nothing, in place of its data.
  bool anyLost() const;
  // Whether a write was passed over, which leaves out what the run had to write.
  bool anyUnwritten() const;
  // Whether the failure that ends a run may follow from a sector passed over, so that the user
  // knows of it already: the failure that the disk gives a request for the sector passed over (the
  // flush after a skipped write cannot say that the disk holds what it was given, and a table is
  // not read over a hole), or a failure other than a write from a read passed over (a file system
  // read from zeros). A write that failed otherwise is a fault of its own, however alike its
  // error.
  bool mayExplain(const ErrorRef& failure) const;
  // What a run made of the sectors that it could not read. An image holds zeros in their place; a
  // backup of files puts zeros only into the bytes of a file that it could not read, and leaves out
  // an entry that it cannot read without them, as one that a folder or a table of the volume names;
  // a run that kept no archive kept nothing of them.
  struct UnreadCost {
    enum class Road : uint8_t { kStoredAsZeros, kFiles, kNoArchive };
    Road road = Road::kStoredAsZeros;
    bool zeros = false;    // of files: some file's bytes hold zeros
    bool entries = false;  // of files: entries, or parts of folders, were left out
  };
  // A paragraph for the sectors not read, in words that fit `cost`, one for the lost records read
  // through their copies and one for those not written, with a line break between; empty when
  // nothing was passed over.
  UiString text(const UnreadCost& cost) const;
  // The same, of sectors stored as zeros.
  UiString text() const;

 private:
  struct Skip {
    uint32_t disk;
    uint32_t disk_number;
    bool write;
    uint32_t sector;
    bool later_too;
    bool through_copy;
  };
  enum class Kind { kUnread, kThroughCopy, kUnwritten };
  static Kind KindOf(const Skip& skip);
  // As many as a script passes over before it stops.
  static constexpr size_t kMostNoted = 10000;
  std::vector<Skip> skips_;
  std::set<std::tuple<uint32_t, bool, uint32_t>> noted_;  // disk, write, sector
};
