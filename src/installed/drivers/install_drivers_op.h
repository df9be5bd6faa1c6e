// The driver-injection operation: gives a restored Windows the drivers it needs to start on this
// machine, then, when asked, the network drivers of the storages and a first-boot setup.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "installed/drivers/install_runs.h"
#include "installed/drivers/setup_op.h"

class i_dir;

namespace ZazedadOzudedur {

class InstallDriversOp
    : public Processor::Iface<InstallDriversOp, 0xa9034589, Processor::Operation>,
      public SetupOp {
 public:
  // A folder target: the root below which the Windows folder lies. Partition targets are set by
  // the caller through the disk model.
  virtual bool SetFolderTarget(std::shared_ptr<rio_dir> folder, const Processor::String& windows,
                               const Processor::String& display_name,
                               const Processor::String& identifier) = 0;
  virtual bool GetFolderTarget(std::shared_ptr<rio_dir>& folder, Processor::String& windows,
                               Processor::String& display_name, Processor::String* identifier) = 0;
  // Partition targets, by the engine's partition ids. Setting them leaves the folder target.
  virtual bool SetTargets(const std::vector<uint32_t>& partitions) = 0;
  virtual bool GetTargets(std::vector<uint32_t>& partitions) = 0;
  // One partition and the Windows folder to treat on it; compared without regard to case.
  virtual bool SetTarget(uint32_t partition, const Processor::String& windows) = 0;
  // As SetTarget, but only over partition targets already set: false, and nothing changes,
  // before any.
  virtual bool ChangeTarget(uint32_t partition, const Processor::String& windows) = 0;
  virtual bool SetDrivers(Processor::AutoRef<DriverList> drivers) = 0;
  virtual Processor::AutoRef<DriverList> GetDrivers() = 0;
  virtual bool SetDriverCallback(Processor::AutoRef<DriverCallback> callback) = 0;
  virtual Processor::AutoRef<DriverCallback> GetDriverCallback() = 0;
  // The result code of the last run: 0 when every system was treated.
  virtual uint32_t GetResultCode() = 0;
};

// `engines` makes the install engine of a run.
Processor::AutoRef<InstallDriversOp> CreateInstallDriversOp(EngineFactory engines);

}  // namespace ZazedadOzudedur
