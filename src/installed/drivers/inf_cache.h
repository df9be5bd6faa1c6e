// The INF files of one folder, each parsed at most once however often it is asked for.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "installed/drivers/inf.h"

class i_dir;

namespace ZazedadOzudedur {

class InfCache {
 public:
  virtual ~InfCache() = default;
  virtual i_dir& GetDirectory() = 0;
  // Null when `inf` is not one of this cache's.
  virtual const std::u16string* GetInfName(const Inf* inf) const = 0;
  // Owned by the cache. A file that does not open or parse gives null, and is tried again next
  // time; so does a name that is not one plain file name of the folder.
  virtual const Inf* OpenInf(std::u16string_view name) = 0;
};

// Told of each name that would lead out of the folder, which the cache refuses.
using LeavingNameHook = std::function<void(i_dir& folder, std::u16string_view name)>;

std::unique_ptr<InfCache> CreateInfCache(std::shared_ptr<i_dir> folder, bool with_checksums,
                                         LeavingNameHook leaving = {});

}  // namespace ZazedadOzudedur
