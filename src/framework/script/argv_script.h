// Feeds a command line to a script. Each pair arrives as the one attribute of a nameless element:
//
//   /size:10  -size:10  --size: 10     size = 10
//   -v                                 v, with an empty value
//   word                               the empty name = word
#pragma once

#include <span>

#include "framework/script/script.h"

namespace Processor {

// The first argument is the program's name. False at the first pair that the script fails on.
bool ArgvScriptProcessor(BaseScript& script, std::span<const char* const> arguments);

// Hands over one pair. A value that starts with a double quote loses its first and last character.
ScriptResult process_argument(BaseScript& script, std::string_view name, String value);

}  // namespace Processor
