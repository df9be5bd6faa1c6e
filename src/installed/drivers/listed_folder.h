// A read-only folder of the program's own files that can be listed. Host folders cannot be, so
// whoever writes such a folder notes each entry that it makes, and the view lists what was noted.
// Names are found without regard to case, as a driver package expects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/base/directory.h"

namespace ZazedadOzudedur {

struct FolderListing {
  struct Entry {
    std::u16string name;
    uint64_t size = 0;
    std::shared_ptr<FolderListing> folder;  // null for a file
  };
  std::vector<Entry> entries;  // in the order they were made

  // The entry of that name in any case, or null.
  const Entry* FindEntry(std::u16string_view name) const;
};

// `keep` is held as long as the view or anything opened from it, so that the files stay.
std::unique_ptr<ri_dir> CreateListedFolder(std::shared_ptr<rio_dir> folder,
                                           std::shared_ptr<const FolderListing> listing,
                                           std::shared_ptr<void> keep = nullptr);

}  // namespace ZazedadOzudedur
