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

// A computer, one of its disks or a partition, by the handle that selects it in the engine
// (`computer`, `cur_disk`, `id`). A computer stands for the partitions of all its disks, in disk
// order, and a disk for its partitions.
struct DriverTarget {
  enum class Kind { kComputer, kDisk, kPartition };

  static DriverTarget Computer(uint32_t handle) { return {Kind::kComputer, handle}; }
  static DriverTarget Disk(uint32_t handle) { return {Kind::kDisk, handle}; }
  static DriverTarget Partition(uint32_t id) { return {Kind::kPartition, id}; }

  Kind kind = Kind::kPartition;
  uint32_t handle = 0;  // 0 names nothing

  bool operator==(const DriverTarget&) const = default;
};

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
  // Targets of the disk model: setting them leaves the folder target.
  virtual bool SetTargets(const std::vector<DriverTarget>& targets) = 0;
  virtual bool GetTargets(std::vector<DriverTarget>& targets) = 0;
  // One target and the Windows folder to treat there; compared without regard to case.
  virtual bool SetTarget(DriverTarget target, const Processor::String& windows) = 0;
  // As SetTarget, but only over targets of the disk model already set: false, and nothing
  // changes, before any.
  virtual bool ChangeTarget(DriverTarget target, const Processor::String& windows) = 0;
  virtual bool SetDrivers(Processor::AutoRef<DriverList> drivers) = 0;
  virtual Processor::AutoRef<DriverList> GetDrivers() = 0;
  virtual bool SetDriverCallback(Processor::AutoRef<DriverCallback> callback) = 0;
  virtual Processor::AutoRef<DriverCallback> GetDriverCallback() = 0;
  // Places searched after the storages for the drivers that a system needs to start, and for
  // nothing else: no network driver is copied from them, and no first-boot setup names them.
  virtual void SetSystemSources(const DriverStorageList& sources) = 0;
  virtual DriverStorageList GetSystemSources() = 0;
  // The result code of the last run: 0 when every system was treated.
  virtual uint32_t GetResultCode() = 0;
  // The files that drivers named and that the last run went on without, each left out at the
  // user's word or under Skip all, as the question about it named it: those drivers were not
  // installed whole.
  virtual std::vector<Processor::String> FilesLeftOut() = 0;
  bool LeftOutFiles() { return !FilesLeftOut().empty(); }
};

// `engines` makes the install engine of a run.
Processor::AutoRef<InstallDriversOp> CreateInstallDriversOp(EngineFactory engines);

}  // namespace ZazedadOzudedur
