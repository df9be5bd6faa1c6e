// The restore wizard's driver injection: the engine's operation with Windows' own drivers searched
// by default, and a mode in which the targets are the partitions restored since the program
// started, read from the disk model when the operation runs or describes itself. A place of
// drivers that can be reached only while the run lasts, such as the partitions of an archive that
// the engine presents again only by then, is made by a source when the run begins.
//
//   auto operation = Stelvarin::CreateInstallDriversOperation();
//   operation->SetPreviouslyRestored(true);
//   operation->Execute(progress);
#pragma once

#include <functional>

#include "installed/drivers/driver_storage.h"
#include "installed/drivers/install_drivers_op.h"

struct ZazedadOzudedurSettings;
struct ZazedadOzudedurSharesSettings;

namespace Stelvarin {

// Called on the thread of the run; empty when there is nothing to search this time.
using RunDriverSource = std::function<ZazedadOzudedur::DriverStorageList()>;

class InstallDriversOp
    : public Processor::Iface<InstallDriversOp, 0xab034589, ZazedadOzudedur::InstallDriversOp> {
 public:
  virtual void SetPreviouslyRestored(bool restored) = 0;
  virtual bool IsPreviouslyRestored() = 0;
  // With the mode on, makes the restored partitions of this computer the targets; false when
  // there are none or the mode is off, and the targets stay as they were.
  virtual bool CollectRestoredTargets() = 0;
  // Its storages are system sources for one run, and dropped when the run ends. An empty source
  // makes none.
  virtual void SetRunSource(RunDriverSource source) = 0;
};

// Over the engine's operation with the product's install engine.
Processor::AutoRef<InstallDriversOp> CreateInstallDriversOperation();
// Over a given inner operation, for tests.
Processor::AutoRef<InstallDriversOp> WrapInstallDriversOperation(
    Processor::AutoRef<ZazedadOzudedur::InstallDriversOp> inner);

// What the restore wizard's driver pages chose: the forced drivers only when forcing was chosen,
// the storages when their list is ticked, the callback that asks the user, and the search of
// removable media; Windows' own drivers are searched when the operation or the settings say so.
void ApplyDriverSettings(ZazedadOzudedur::InstallDriversOp& operation,
                         const ZazedadOzudedurSettings& drivers,
                         const ZazedadOzudedurSharesSettings& sources);

}  // namespace Stelvarin
