// Giving a whole copy the name of the entry that it replaces.
#pragma once

#include <optional>

#include "runtime/base/directory.h"

namespace Archive {

// The name, shortened if need be, with "~" and eight characters behind it: four random ones and
// four that follow from all before them, by which a later run knows a copy that a killed one left.
std::u16string TemporaryName(std::u16string_view name);
// What every temporary name of the name begins with, "~" and all.
std::u16string TemporaryStem(std::u16string_view name);
// The stem of a temporary name, checked; nothing for any other name.
std::optional<std::u16string_view> StemOfTemporary(std::u16string_view candidate);

ErrorRef Rename(rio_dir& folder, std::u16string_view from, std::u16string_view to);
// Deletes the old entry last, and undoes its steps if one fails.
ErrorRef RenameReplacing(rio_dir& folder, std::u16string_view from, std::u16string_view to);

// Removes a file or an empty folder that the restore has made, if it can.
void Discard(rio_dir& folder, std::u16string_view name);

}  // namespace Archive
