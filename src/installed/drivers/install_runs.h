// The two runs of a driver injection over one target Windows: the drivers it needs to start on
// this machine's disk controllers, HAL and IDE channels, installed offline; and the drivers of one
// PCI class found in the driver storages, copied for Plug and Play to install at the first start.
#pragma once

#include <functional>
#include <memory>

#include "installed/drivers/driver_storage.h"
#include "installed/drivers/inf_processor.h"
#include "installed/drivers/install_callback.h"

namespace ZazedadOzudedur {

using EngineFactory = std::function<std::unique_ptr<InfProcessor>(InfPlatform platform)>;

struct RunContext {
  InstallDriversCallback* install_callback = nullptr;
  Processor::AutoRef<DriverList> forced_drivers;
  DriverStorageList storages;
  // Searched by InstallDrivers only.
  DriverStorageList system_sources;
};

// PCI base classes the runs look at.
inline constexpr uint8_t kMassStorageClass = 1;
inline constexpr uint8_t kNetworkClass = 2;
inline constexpr uint8_t kIntelligentIoClass = 14;

// Both throw Common::Error for what ends the run: 0x1D0001 cancelled, 0x1D0008 a 64-bit Windows
// on a 32-bit processor, 0x1D0192 drivers missing, 0x1D0199 no engine, and others of the engine.
// Without a context nothing is asked and no source is added.
void InstallDrivers(rio_dir& root, std::u16string_view windows_folder, const RunContext* context,
                    const EngineFactory& engines);
void CopyDriversForDevices(uint8_t pci_class, rio_dir& root, std::u16string_view windows_folder,
                           const DriverStorageList& storages,
                           InstallDriversCallback* install_callback, const EngineFactory& engines);

}  // namespace ZazedadOzudedur
