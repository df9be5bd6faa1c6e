// Sleeping on a word. Unlike a condition variable it needs no construction or destruction, so it
// works at any point in the life of the process.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

namespace platform::host {

// Sleeps if `word` holds `value`. May return early.
void FutexWait(std::atomic<uint32_t>& word, uint32_t value,
               std::optional<std::chrono::nanoseconds> timeout = std::nullopt);

// Wakes up to `count` sleepers, all by default. Never blocks. Uses only the address, so the word
// may be gone already.
void FutexWake(std::atomic<uint32_t>& word, int count = INT_MAX);

}  // namespace platform::host
