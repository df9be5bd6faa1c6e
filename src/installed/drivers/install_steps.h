// The small objects through which the install engine asks and tells the run: which INF classes a
// pass takes, how a location is searched, and who hears of progress and missing files.
#pragma once

#include <string>
#include <vector>

#include "installed/drivers/inf_processor.h"
#include "installed/drivers/install_callback.h"

namespace ZazedadOzudedur {

// Takes the INF classes a Windows needs to start: IDE and SCSI controllers, computer, system.
class IdeScsiHalInfFilter final : public InfFilter {
 public:
  uint32_t Check(const Inf& inf) override;
};

// Takes network adapters.
class NetInfFilter final : public InfFilter {
 public:
  uint32_t Check(const Inf& inf) override;
};

// A storage or a folder the user gave: searched with its subfolders.
LocationInfo& EnableRecursion();
// The user's forced drivers: they win ties.
LocationInfo& EnableForcing();

// Hears the engine on behalf of a pass, and ends it with 0x1D0001 when the user has cancelled.
class CallbacksImpl final : public OperationsProgress, public LocationCallback {
 public:
  // The install callback may be null: then nothing is asked.
  explicit CallbacksImpl(InstallDriversCallback* install_callback)
      : install_callback_(install_callback) {}

  void OnInfFile(std::u16string_view file_name) override;
  void OnStep(std::u16string_view step) override;
  void OnProgress(uint32_t done, uint32_t total) override;
  void OnDeviceStart(const DeviceIds& ids, std::u16string_view manufacturer,
                     std::u16string_view model) override;
  void OnDeviceDone(const DeviceIds& ids, uint32_t result) override;

  std::shared_ptr<i_dir> OnMissingFile(std::u16string_view file_name) override;
  // Put to the install callback by the file's path, as a file left out of its driver.
  void OnNameLeavesFolder(i_dir& folder, std::u16string_view name) override;

  // The devices reported installed, in that order.
  const DeviceIdList& GetInstalled() const { return installed_; }

 private:
  void CheckCancel();

  InstallDriversCallback* install_callback_;
  DeviceIdList installed_;
  Processor::String manufacturer_;
  Processor::String model_;
};

}  // namespace ZazedadOzudedur
