#pragma once

namespace DaProcessor {

// With the partition type, the volume label by which a Keepvault is known.
inline constexpr char16_t kKeepvaultLabel[] = u"CORVANE KV";

}  // namespace DaProcessor
