// The places of a disk that failed to be read during one run: the opening of the computer, or an
// operation from its plan to its end. Each scheme of partitions, each kind of file system and each
// driver reads a disk's first sectors, and a volume's records, in its own way; a sector that fails
// may take long to fail again, and two failures within one step of the run are enough for all of
// those reads. A place that failed once is read again: a medium often reads at the second try, and
// a sector that would now read must never be lost to what the run remembers.
//
// While a FailedSectors::Run lives, a read that holds a place met failing twice (a request read
// whole and then its sector alone, or one place read by two layers) fails as it did, unread: the
// question about it is put as before, and the answer given to it stands as before. The place is
// read again once a request over some of it reads, whichever thread made the read, once the user
// asks to try again (a Retry, which forgets it), once at each step of the run, and in the next run,
// as the user may mend the disk in between.
//
//   const FailedSectors::Run run;                       // for the opening or the operation
//   if (ErrorRef known = FailedSectors::Covering(disk, first, count)) return known;
//   FailedSectors::Note(disk, first, count, error, FailedSectors::Failures::kFirst);
//   FailedSectors::Forget(disk, first, count);           // read, or to be read again
#pragma once

#include <cstdint>

#include "runtime/base/error.h"

namespace platform {
class ConcurrentReader;
}

namespace disks {

class FailedSectors {
 public:
  // Keeps failed sectors from its start to its end; runs nest, and the outermost forgets them.
  class [[nodiscard]] Run {
   public:
    Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();
  };

  // What a failed read tells of its place: that it failed, or that it failed again, where the same
  // request had just met it failing (read whole, then alone).
  enum class Failures { kFirst, kAgain };

  // `disk` is the handle of the disk that the sectors lie on, which are counted from its start.
  // The failure of a place met failing twice that lies within the `count` sectors from `first`.
  static ErrorRef Covering(uint32_t disk, uint64_t first, uint64_t count);
  // Kept while a run lives, and only then. A place noted again is met failing twice.
  static void Note(uint32_t disk, uint64_t first, uint64_t count, const ErrorRef& error,
                   Failures failures);
  static void Forget(uint32_t disk, uint64_t first, uint64_t count);
  // Every place is met again by the next read that holds it, and stands again once it fails
  // there: for a new step of the run, which must read what may have healed, once.
  static void ReadEachAgain();
  // Every disk's: the user may have mended a disk before trying again.
  static void ForgetAll();
  // Reads `medium`, whose sectors of 512 bytes are those of `disk` from its start, and forgets
  // the places of each read that succeeds, as a read in turn does: for reads handed over to other
  // threads. It lives as long as the program. Past a few hundred media, `medium` itself.
  static const platform::ConcurrentReader* ForgettingReader(
      uint32_t disk, const platform::ConcurrentReader* medium);
};

}  // namespace disks
