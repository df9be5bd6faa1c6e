// The places a driver search looks in: a path of the drive-letter name space, which may be a share
// reached with a user name and a password, or a folder that is already open, such as the root of a
// removable medium.
#pragma once

#include <memory>
#include <vector>

#include "installed/drivers/driver_model.h"

class i_dir;
class rio_dir;

namespace ZazedadOzudedur {

using DriverStorageList = std::vector<Processor::AutoRef<DriverStorage>>;

// The password is held in clear text in memory only; no trace shows it.
Processor::AutoRef<DriverStorage> CreateDriverStorage(const Processor::String& path,
                                                      const Processor::String& user_name,
                                                      const Processor::String& password);

// Null for a null folder. Its path and credentials are empty and cannot be set.
Processor::AutoRef<DriverStorage> CreateLocalDriverStorage(std::unique_ptr<i_dir> folder);

}  // namespace ZazedadOzudedur
