#include "platform/machine.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/disks.h"
#include "platform/interrupts.h"
#include "platform/process.h"

namespace platform {

Machine& ThisMachine() {
  static auto* machine = new Machine;  // Outlives the static destructors that ask.
  return *machine;
}

HostMemory QueryHostMemory() {
  const auto read = [](int name) { return static_cast<uint64_t>(std::max(sysconf(name), 0L)); };
  const uint64_t page_bytes = read(_SC_PAGESIZE);
  return {.total_bytes = read(_SC_PHYS_PAGES) * page_bytes,
          .free_bytes = read(_SC_AVPHYS_PAGES) * page_bytes};
}

void KeepLargeBlocksApart() {
  // A fixed threshold also ends the host's raising of it, which is what kept them.
  constexpr int kLargeBlockBytes = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  // It also leaves the free memory that a heap keeps at its end before giving it back at its
  // smallest, 128 KiB: a compute job that deflates a block of the item tree, whose compressor
  // takes a quarter of a MiB for the job, gave those pages back at its end and faulted them in
  // again in the next job, a thousand times a backup. Half a MiB covers that, and no heap keeps
  // much more free than that.
  constexpr int kKeptFreeBytes = 512 << 10;
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}

void ReleasePages(void* start, size_t size) {
  static const auto page_bytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<uintptr_t>(start);
  const uintptr_t begin = (first + page_bytes - 1) / page_bytes * page_bytes;
  const uintptr_t end = (first + size) / page_bytes * page_bytes;
  if (begin >= end) return;
  // Advice only: where the host refuses it, the pages simply stay.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

std::optional<std::string> GetEnvironment(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return value;
  return std::nullopt;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), /*replace=*/1);
}

void SwitchPower(PowerAction action) {
  const auto& power_switch = ThisMachine().power_switch;
  // No other thread may write behind the last flush.
  if (!power_switch) SetInterruptPointHook(nullptr);
  const bool flushed = FlushAllDisks() == DiskStatus::kOk;
  if (!flushed) std::fputs("Не удалось записать данные на диск.\n", stderr);
  if (power_switch) return power_switch(action);
  EndProgram(flushed ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace platform
