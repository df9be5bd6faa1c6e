// A flag of a program's command line, an option without a value:
//
//   const bool report_idle = app::TakeFlag(arguments, "--report-idle");
#pragma once

#include <string_view>
#include <vector>

namespace app {

// Removes each argument that is `name` from `arguments`, which keeps its other entries in their
// order and its program's name in front; whether there was one.
bool TakeFlag(std::vector<char*>& arguments, std::string_view name);

}  // namespace app
