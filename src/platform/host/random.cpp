#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {
namespace {

constinit RandomSource* replacement = nullptr;

}  // namespace

RandomSource* ReplaceRandomSource(RandomSource* source) {
  return std::exchange(replacement, source);
}

void FillRandom(std::span<uint8_t> bytes) {
  if (replacement != nullptr) return replacement->Fill(bytes);
  while (!bytes.empty()) {
    const ssize_t count = getrandom(bytes.data(), bytes.size(), 0);
    if (count >= 0) {
      bytes = bytes.subspan(count);
    } else if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "no random bytes");
    }
  }
}

}  // namespace platform
