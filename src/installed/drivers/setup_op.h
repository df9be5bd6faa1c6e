// What the driver-injection operation and the first-boot setup share: the driver storages and the
// search options they carry.
#pragma once

#include <cstdint>

#include "installed/drivers/driver_storage.h"

namespace ZazedadOzudedur {

// Option bits. The last two are the run's own and are never stored in a script.
enum InstallOption : uint32_t {
  kSearchMsDrivers = 1,
  kSearchRemovable = 2,
  kFirstBootSetup = 4,
  kFolderStorageSearch = 16,
};

class SetupOp {
 public:
  virtual bool SetStorageList(const DriverStorageList& storages) = 0;
  // The driver-injection operation answers true only for a list that is not empty.
  virtual bool GetStorageList(DriverStorageList& storages) = 0;
  virtual void SetOptions(uint32_t options) = 0;
  virtual uint32_t GetOptions() = 0;

 protected:
  ~SetupOp() = default;
};

}  // namespace ZazedadOzudedur
