// The sectors that a read got as zeros because the user chose to pass over them (see
// smart_op_disk), told to whoever on the same thread wants to know where those zeros went: a file
// backup names the files whose bytes they stand in for.
//
//   disks::ZeroedReadWatch watch;
//   file.Read(buffer);
//   if (watch.Take() != 0) ...  // some of `buffer` may be such zeros
//
// Only the innermost watch of a thread sees a sector, so that a read made again inside another
// one is told apart from it.
#pragma once

#include <cstdint>

namespace disks {

class ZeroedReadWatch {
 public:
  ZeroedReadWatch();
  ZeroedReadWatch(const ZeroedReadWatch&) = delete;
  ZeroedReadWatch& operator=(const ZeroedReadWatch&) = delete;
  ~ZeroedReadWatch();

  // How many sectors were read as zeros since the watch began or was last taken.
  uint64_t Take();

 private:
  friend void NoteZeroedRead();

  ZeroedReadWatch* const outer_;
  uint64_t sectors_ = 0;
};

// A sector of a read on this thread was filled with zeros in place of what could not be read.
void NoteZeroedRead();

}  // namespace disks
