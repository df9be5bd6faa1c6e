/*
 * Strips every occurrence of a valueless option from a command line in one pass.
 */
#include "app/system/flag_argument.h"

#include <algorithm>

namespace app {

bool TakeFlag(std::vector<char*>& arguments, std::string_view name) {
  // Without a first entry, begin() + 1 would be out of range.
  if (arguments.empty()) return false;
  const auto rest =
      std::ranges::remove_if(arguments.begin() + 1, arguments.end(),
                             [&](const char* argument) { return argument && argument == name; });
  const bool found = !rest.empty();
  arguments.erase(rest.begin(), rest.end());
  return found;
}

}  // namespace app
