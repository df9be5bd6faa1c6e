// The places of a device that failed during the probe of its thread (Fdisk::ProbeReads), so that
// the probe's later reads of the same sectors neither read the medium again nor wait for it.
//
//   if (ErrorRef known = failures.Covered(probe, first, count)) ...  // fails unread
//   failures.NoteFailed(probe, first, count, error, alone);
//   failures.NoteSucceeded(first, count);
//
// A place is a whole request that failed, or a sector that failed when read alone; what a probe
// learns is forgotten once another begins. A transfer that succeeds over a place drops it: the
// disk may have been mended at a Retry.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/base/error.h"

namespace disks {

class ProbeFailures {
 public:
  // The failure of a place of `probe` that lies within the `count` sectors from `first`: a
  // request that covers it fails as it did.
  ErrorRef Covered(uint64_t probe, uint64_t first, uint64_t count);
  // The failure of `sector` where it failed when read alone in `probe`.
  ErrorRef FailedAlone(uint64_t probe, uint64_t sector);

  void NoteFailed(uint64_t probe, uint64_t first, uint64_t count, const ErrorRef& error,
                  bool alone);
  void NoteSucceeded(uint64_t first, uint64_t count);

 private:
  struct Place {
    uint64_t first;
    uint64_t count;
    ErrorRef error;
    bool alone;  // A sector read by itself, as at its question.
  };
  // A probe reads a few places of a few structures; a device whose every read fails must not
  // keep a list that grows with them.
  static constexpr size_t kMostPlaces = 64;

  void Begin(uint64_t probe);

  uint64_t probe_ = 0;
  std::vector<Place> places_;
};

}  // namespace disks
