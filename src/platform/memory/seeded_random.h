// Makes the platform's random bytes repeatable for as long as it lives.
#pragma once

#include <random>

#include "platform/random.h"

namespace platform::memory {

class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(uint32_t seed) : engine_(seed), previous_(ReplaceRandomSource(this)) {}
  ~SeededRandom() { ReplaceRandomSource(previous_); }
  SeededRandom(const SeededRandom&) = delete;
  SeededRandom& operator=(const SeededRandom&) = delete;

  void Fill(std::span<uint8_t> bytes) override {
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(engine_());
  }

 private:
  std::mt19937 engine_;
  RandomSource* previous_;
};

}  // namespace platform::memory
