#include "disks/holders/zeroed_reads.h"

#include <utility>

namespace disks {
namespace {

// A watch lives on the stack of the thread that reads, so the thread's own list needs no lock.
constinit thread_local ZeroedReadWatch* innermost = nullptr;

}  // namespace

ZeroedReadWatch::ZeroedReadWatch() : outer_(std::exchange(innermost, this)) {}

ZeroedReadWatch::~ZeroedReadWatch() { innermost = outer_; }

uint64_t ZeroedReadWatch::Take() { return std::exchange(sectors_, 0); }

void NoteZeroedRead() {
  if (innermost) ++innermost->sectors_;
}

}  // namespace disks
