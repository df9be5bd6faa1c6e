// Random bytes: the host's unpredictable ones, unless a test asks for a repeatable sequence (see
// memory/seeded_random.h).
#pragma once

#include <cstdint>
#include <span>

namespace platform {

class RandomSource {
 public:
  virtual void Fill(std::span<uint8_t> bytes) = 0;

 protected:
  ~RandomSource() = default;
};

// Returns the source that served before; null stands for the host's.
RandomSource* ReplaceRandomSource(RandomSource* source);

void FillRandom(std::span<uint8_t> bytes);

}  // namespace platform
