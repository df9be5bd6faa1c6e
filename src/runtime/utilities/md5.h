// The MD5 digest (RFC 1321) and the password hash built on it. Both are pure computations, so
// compute jobs may call them.
#pragma once

#include <array>
#include <span>

#include "runtime/base/bytes.h"

class MD5 {
 public:
  using Digest = std::array<uint8_t, 16>;

  static Digest Of(ConstByteSpan data);

  MD5() { Init(); }

  void Init();
  void Update(ConstByteSpan data);
  // Does what `digests[i].Update(data[i])` does for each i, several digests side by side: up to
  // this many where the processor allows, else four.
  static constexpr size_t kMostLanes = 8;
  static void UpdateEach(std::span<MD5> digests, std::span<const ConstByteSpan> data);
  // Also forgets the data and starts afresh. Copy the object first to go on with it.
  Digest Final();

 private:
  static constexpr size_t kBlockSize = 64;

  // Completes a pending block from the front of `data`; returns the rest.
  ConstByteSpan TopUp(ConstByteSpan data);

  std::array<uint32_t, 4> state_;
  uint64_t length_;
  std::array<uint8_t, kBlockSize> pending_;  // The first `length_ % kBlockSize` bytes count.
};

// As a backup image stores it.
struct PasswordHash {
  std::array<uint8_t, 4> salt;
  MD5::Digest digest;

  bool operator==(const PasswordHash&) const = default;
};
static_assert(sizeof(PasswordHash) == 20);

// The "$1$" scheme with a binary salt and result: fills `hash.digest` from `hash.salt`.
void md5_crypt(PasswordHash& hash, ConstByteSpan password);
