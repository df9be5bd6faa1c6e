// The folders of a target Windows that INF files name by their directory ids.
#pragma once

#include <memory>
#include <string_view>

class rio_dir;

namespace ZazedadOzudedur {

// A folder is opened on first use and stays owned by this object; null when it is missing.
class WinSources {
 public:
  virtual ~WinSources() = default;
  virtual rio_dir* GetWindowsDir() = 0;
  virtual rio_dir* GetSystemDir() = 0;       // system32
  virtual rio_dir* GetDriversDir() = 0;      // system32\drivers
  virtual rio_dir* GetDriverCacheDir() = 0;  // Driver Cache
  virtual rio_dir* GetInfDir() = 0;
  virtual rio_dir* GetColorDir() = 0;  // system32\spool\drivers\color
};

// Null when the Windows folder does not open below `root`.
std::unique_ptr<WinSources> CreateWinSources(rio_dir& root, std::u16string_view windows_folder);

}  // namespace ZazedadOzudedur
