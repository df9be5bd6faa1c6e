// The tables behind da_api_get. All of these refuse what they cannot read.
#pragma once

#include <algorithm>
#include <span>

#include "engine/core/engine.h"
#include "engine/core/refusal.h"

namespace engine {

// A property that is read from a `Subject`.
template <typename... Subject>
struct Property {
  DaId id;
  DaValue (*read)(Subject... subject);
};

// Null when the table does not have it.
template <typename Row, size_t kRows>
const Row* FindProperty(const Row (&table)[kRows], DaId id) {
  const Row* found = std::ranges::find(table, id, &Row::id);
  return found == std::end(table) ? nullptr : found;
}

DaValue ReadProperty(DaId id);

// These two answer nothing for a property that is not theirs.
std::optional<DaValue> ReadComputerProperty(DaId id, const Selection& selection);
std::optional<DaValue> ReadDiskProperty(DaId id, const Selection& selection);
DaValue ReadHolderProperty(DaId id, const Selection& selection);
DaValue ReadOperationProperty(DaId id);

bool IsFsProperty(DaId id);
DaValue ReadFsProperty(DaId id, const resizer::PartitionParameters& information);

// Null when the walk over the pending operations is not at one.
const PendingOperation* ViewedOperation();
std::u16string ErrorText(const ErrorRef& error);
// The type byte that makes the disk's partitioning unsupported, or 0.
uint8_t UnsupportedPartitioning(stddisk& disk);

// An absent text or record reads as the number 0.
template <typename Container>
DaValue UnlessEmpty(Container container) {
  return container.empty() ? DaValue() : DaValue(std::move(container));
}

}  // namespace engine
