// The category of every trace of driver injection.
#pragma once

namespace ZazedadOzudedur {

inline constexpr int kTraceDrivers = 29;

}  // namespace ZazedadOzudedur
