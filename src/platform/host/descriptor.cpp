/*
 * Keeps file descriptors clear of the standard streams, and turns pread and pwrite into transfers
 * that end whole or fail.
 */
#include "platform/host/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::host {
namespace {

template <typename Transfer, typename Byte>
bool TransferAll(Transfer transfer, int descriptor, uint64_t offset, std::span<Byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(
        transfer(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset)));
    // Zero is the end of the file for a read; going on would loop forever.
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
    offset += count;
  }
  return true;
}

}  // namespace

Descriptor::Descriptor(int number) : number_(number) {
  if (!valid() || number > STDERR_FILENO) return;
  // The lowest free number from 3 up. If there is none, -1 leaves the descriptor invalid.
  number_ = fcntl(number, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(number);
}

bool Descriptor::ReadAt(uint64_t offset, std::span<uint8_t> buffer) const {
  return TransferAll(pread, number_, offset, buffer);
}

bool Descriptor::WriteAt(uint64_t offset, std::span<const uint8_t> data) const {
  return TransferAll(pwrite, number_, offset, data);
}

// The number is given up first, so a second call closes nothing and returns true.
bool Descriptor::Close() { return !valid() || close(std::exchange(number_, -1)) == 0; }

}  // namespace platform::host
