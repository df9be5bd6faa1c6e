// How the file-name box finds what a typed text names: the longest leading part of the text that
// names an existing folder, found through the file layer from a folder of the caller's own. The
// box's workers call these on their threads, each with directories that no other thread uses.
#pragma once

#include <memory>
#include <string_view>

#include "gui/browser/file_browser_item.h"

namespace file_name_lookup {

struct Located {
  std::unique_ptr<CvFileBrowserItem> folder;  // none when no leading part names a folder
  size_t consumed = 0;  // the units of the text that named it, with a separator after them
};

Located locate(const CvFileBrowserItem& start, std::u16string_view text);

// The folder again, over a directory object of its own; none when it has no directory.
std::unique_ptr<CvFileBrowserItem> ownCopy(const CvBrowserItem& folder);

}  // namespace file_name_lookup
