// The folder of a target that an INF's directory id names: "10", "11", "12", "17" or "23".
#pragma once

#include <string_view>

#include "installed/drivers/win_sources.h"

namespace ZazedadOzudedur {

// Null for any other id, "011" and "-1" among them.
rio_dir* DirIdFolder(WinSources& sources, std::u16string_view dirid);

}  // namespace ZazedadOzudedur
