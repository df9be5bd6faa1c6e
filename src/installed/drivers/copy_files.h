// Copies the files of one "CopyFiles" value of an INF into the target Windows: a file section of
// the INF, or "@name" for one file. Sources are sought next to the INF, in the driver's source
// disks, in the target's own driver cabinets (for its own INFs), and last where the user says.
#pragma once

#include <memory>
#include <string_view>

#include "runtime/base/error.h"

class i_dir;

namespace ZazedadOzudedur {

class DriverSources;
class Inf;
class LocationCallback;
class WinSources;

class FileCopyOp {
 public:
  virtual ~FileCopyOp() = default;
  // Neither is owned; null is allowed.
  virtual void SetSources(const DriverSources* sources) = 0;
  virtual void SetLocationCallback(LocationCallback* callback) = 0;
  // 0x1D0000 when every file was copied or skipped; 0x1D0002 for an empty value; else 0x1D019D
  // caused by the first failure. A file is replaced only once its new copy is complete.
  virtual ErrorRef CopyFiles(const Inf& inf, i_dir& source_folder, std::u16string_view value) = 0;
};

std::unique_ptr<FileCopyOp> CreateFileCopyOp(WinSources& sources, uint32_t platform);

struct CabinetTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// -1 when `a` is earlier, 1 when later, 0 when equal.
int CompareFileTimes(const CabinetTime& a, const CabinetTime& b);

}  // namespace ZazedadOzudedur
