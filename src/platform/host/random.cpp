#include "platform/random.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

namespace platform {
namespace {

constinit RandomSource* replacement = nullptr;

void FillFromHost(std::span<uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = getrandom(bytes.data(), bytes.size(), 0);
    if (count >= 0) {
      bytes = bytes.subspan(count);
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "no random bytes");
    }
  }
}

// Many callers want a few bytes each (every file-system processor draws an identifier, and a
// disk of thousands of partitions makes a dozen processors for each), so the host is asked for a
// page at a time. The lock is held for copies only; the compute pool's threads may draw too.
class HostBytes {
 public:
  void Fill(std::span<uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    while (!bytes.empty()) {
      if (used_ == pool_.size()) {
        FillFromHost(pool_);
        used_ = 0;
      }
      const size_t count = std::min(bytes.size(), pool_.size() - used_);
      const auto taken = std::span(pool_).subspan(used_, count);
      std::ranges::copy(taken, bytes.begin());
      std::ranges::fill(taken, uint8_t{0});  // No byte is handed out twice, nor kept.
      used_ += count;
      bytes = bytes.subspan(count);
    }
  }

 private:
  std::mutex mutex_;
  std::array<uint8_t, 4096> pool_{};
  size_t used_ = pool_.size();
};

constinit HostBytes host_bytes;

}  // namespace

RandomSource* ReplaceRandomSource(RandomSource* source) {
  return std::exchange(replacement, source);
}

void FillRandom(std::span<uint8_t> bytes) {
  if (replacement != nullptr) return replacement->Fill(bytes);
  host_bytes.Fill(bytes);
}

}  // namespace platform
