// With the partition type, the volume label by which a Keepvault is known.
#pragma once

#include <string_view>

namespace DaProcessor {

inline constexpr std::u16string_view kKeepvaultLabel = u"CORVANE KV";

}  // namespace DaProcessor
