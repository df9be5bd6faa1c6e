// A PC for one test. It starts without disks, and restarting it does not end the program. When it
// goes, its disks are detached and the machine is as before.
#pragma once

#include <string>

#include "platform/machine.h"
#include "platform/memory/memory_disk.h"

namespace platform::memory {

class ScopedMachine {
 public:
  ScopedMachine();
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

  // To change the DOS version, say: `machine->dos_version = ...`.
  Machine* operator->() const { return &ThisMachine(); }

  // Each attaches the next drive: a blank disk, or an image file that checkers can look at.
  MemoryDisk& AddDisk(uint64_t sector_count, DiskAccess access = DiskAccess::kReadWrite);
  MemoryDisk& AddImage(const std::string& path, DiskAccess access = DiskAccess::kReadWrite);

 private:
  Machine previous_;
};

}  // namespace platform::memory
