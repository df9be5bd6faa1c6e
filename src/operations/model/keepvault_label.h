// The partitions that this system knows by their volume labels: the Keepvault, with its partition
// type, and the service partition that a computer's maker prepared.
#pragma once

#include <cstdint>
#include <string_view>

namespace DaProcessor {

inline constexpr std::u16string_view kKeepvaultLabel = u"CORVANE KV";
// A FAT partition whose label begins with this.
inline constexpr std::u16string_view kServiceLabelPrefix = u"CORVANE SVC";

// By the engine's id; 0 is the selected partition. The selection stays.
bool IsKeepvaultPartition(uint32_t partition = 0);

// The engine's id of the maker's service partition on the local computer, or 0.
uint32_t FindServicePartition();

}  // namespace DaProcessor
