// Giving a whole copy the name of the entry that it replaces.
#pragma once

#include "runtime/base/directory.h"

namespace Archive {

// The name, shortened if need be, with "~" and eight random characters behind it.
std::u16string TemporaryName(std::u16string_view name);

ErrorRef Rename(rio_dir& folder, std::u16string_view from, std::u16string_view to);
// Deletes the old entry last, and undoes its steps if one fails.
ErrorRef RenameReplacing(rio_dir& folder, std::u16string_view from, std::u16string_view to);

// Removes a file or an empty folder that the restore has made, if it can.
void Discard(rio_dir& folder, std::u16string_view name);

}  // namespace Archive
