// The install step of the storage search: a driver that Windows' Plug and Play is to install at
// the first start. Its files are copied below %SystemRoot%\Temp, in a folder of their own that
// keeps their disk and sub-folder layout, and that folder is added to the DevicePath value of
// Software\Microsoft\Windows\CurrentVersion.
#pragma once

#include <string>

#include "framework/holders/file_copy.h"
#include "installed/drivers/inf_processor.h"
#include "installed/drivers/install_callback.h"

namespace ZazedadOzudedur {

class ScheduleInstall final : public CustomInstall, public Processor::Implements<DriverCallback> {
 public:
  // Present only: every driver is already in the target, and nothing is copied.
  explicit ScheduleInstall(bool present_only) : present_only_(present_only) {}
  explicit ScheduleInstall(InstallDriversCallback* install_callback)
      : install_callback_(install_callback) {}

  void SetDriver(i_dir& folder, const DeviceIds& ids, const Section& install,
                 std::u16string_view inf_file_name) override;
  void SetDescription(std::u16string_view manufacturer, std::u16string_view model) override;
  uint32_t Run(WinSources& sources, WindowsRegistry& registry) override;

  std::shared_ptr<i_dir> LocateFile(const Processor::String& location, Driver* driver,
                                    Processor::String& found_path,
                                    const Processor::String& file_name) override;
  std::shared_ptr<i_dir> LocateDriver(const Processor::String& location,
                                      const std::string& device_id) override;

 private:
  // Makes the driver's folder in Temp, and answers its name; empty on failure.
  std::u16string MakeFolder(rio_dir& temp) const;
  // Tells of the driver's files that its views leave out; false when the install is not to go on.
  bool TellLeftOut(PrivateDriver& driver);
  // False when the copy is to stop.
  bool LeftOutOfCopy(const Processor::String& path, Processor::LeftOut why);

  i_dir* folder_ = nullptr;
  DeviceIds ids_;
  const Section* section_ = nullptr;
  Processor::String manufacturer_;
  Processor::String model_;
  std::u16string inf_file_name_;
  InstallDriversCallback* install_callback_ = nullptr;
  bool present_only_ = false;
};

// Appends "%SystemRoot%\Temp\<folder>" to DevicePath. A value that is missing is left so; one that
// cannot be read or written gives 0x1D0192.
uint32_t AddDevicePath(WindowsRegistry& registry, std::u16string_view folder_name);

}  // namespace ZazedadOzudedur
