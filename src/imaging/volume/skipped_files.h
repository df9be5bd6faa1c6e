// Swap, hibernation and suspend files: backups keep their names but not their contents.
#pragma once

#include <string_view>

// Compares without regard to case. The whole list applies to the root of a volume; without
// `whole_list` only the two files that Windows 9x keeps in its own folder match.
bool IsSkippedFile(std::u16string_view name, bool whole_list);
