// The records that cross the engine's commands: a 32-bit length L, then the payload, with L the
// payload's length + 5 (one spare byte behind it).
#pragma once

#include <optional>

#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"

namespace parter_operation {

inline constexpr uint32_t kBlockSlack = 5;

inline Bytes MakeBlock(ConstByteSpan payload) {
  ByteWriter block;
  block.Write(le32(payload.size() + kBlockSlack));
  block.WriteBytes(payload);
  block.WriteZeros(1);
  return block.Take();
}

// The payload of a block that holds exactly `size` bytes of it; none for a block of another form.
inline std::optional<ConstByteSpan> PayloadOf(ConstByteSpan block, size_t size) {
  if (block.size() < sizeof(le32) + size) return std::nullopt;
  if (LoadRecord<le32>(block) != size + kBlockSlack) return std::nullopt;
  return block.subspan(sizeof(le32), size);
}

}  // namespace parter_operation

namespace parter_operation {

template <typename Payload>
Bytes BlockOf(const Payload& payload) {
  return MakeBlock(BytesOf(payload));
}

// Zero for a block of another form.
template <typename Payload>
Payload LoadPayload(ConstByteSpan block) {
  const std::optional<ConstByteSpan> payload = PayloadOf(block, sizeof(Payload));
  return payload ? LoadRecord<Payload>(*payload) : Payload{};
}

}  // namespace parter_operation
