// A volume read through the copy of a record that could not be read lists that record as a place
// of its root. While an AskedRecordReads lives on a thread, as while a backup of files walks its
// sources, the record's own sectors are read again where a listing there names that place, in the
// usual way that asks about a sector that fails: the run asks about the lost record as an image of
// the volume asks, once for each record, and its answer stands for the place, which is then named
// without a question of its own (`WasAskedAbout`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "runtime/base/error.h"
#include "runtime/base/thread_mark.h"

class AskedRecordReads {
 public:
  // What became of the record's read.
  enum class Outcome : uint8_t {
    kNotAsked,  // it read, or was not read again: the place is asked about as usual
    kAsked,     // it failed and was asked about, and the run goes on through the copy
    kDeclined,  // the user declined it: the run stops there
  };

  AskedRecordReads();
  AskedRecordReads(const AskedRecordReads&) = delete;
  AskedRecordReads& operator=(const AskedRecordReads&) = delete;
  ~AskedRecordReads();

  // What became of the read of the record at `first_sector` of the volume that `volume` stands
  // for: `read_again` reads it and tells, the first time while one lives; later the same holds.
  // Without one, nothing is read or asked.
  static Outcome AskOnce(const void* volume, uint64_t first_sector,
                         const std::function<Outcome()>& read_again);

  // Set while such a read runs on this thread. A caller without a user says that the volume is
  // read without the sector, through the copy, and passes it over: what it reads there is never
  // kept.
  class Reading : public ThreadMark<Reading> {};

 private:
  std::map<std::pair<const void*, uint64_t>, Outcome> asked_;
  AskedRecordReads* outer_;
};

// The reason of a place whose record was read again and asked about, as `reason` says it.
ErrorRef AskedAbout(const ErrorRef& reason);
bool WasAskedAbout(const ErrorRef& error);

// The reason of a place that a sector cost which the user passed over at the disk's question about
// it, as `reason` says it: that answer stands for the place, which a caller that puts questions to
// a person need not put again. A caller that says each question as a line still says it.
ErrorRef PassedOverAtItsQuestion(const ErrorRef& reason);
bool WasPassedOverAtItsQuestion(const ErrorRef& error);
