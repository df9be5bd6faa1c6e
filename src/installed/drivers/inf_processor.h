// The engine that installs drivers into a Windows that is not running: it is told where drivers
// lie, which INF files to pass over and who listens, and then installs for a list of devices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "installed/drivers/device_ids.h"

class i_dir;
class rio_dir;
class WindowsRegistry;

namespace ZazedadOzudedur {

class Inf;
class Section;
class WinSources;

// Results of the engine's steps; the high half is the driver-injection facility.
enum InfResult : uint32_t {
  kInfSuccess = 0x1D0000,
  kInfStopped = 0x1D0001,  // a filter or a listener ended the run
  kInfBadArguments = 0x1D0002,
  kInfCriticalDatabase = 0x1D0004,
  kInfNoWinSources = 0x1D0190,
  kInfNoRegistry = 0x1D0191,
  kInfNoDriver = 0x1D0192,
  kInfMissingFile = 0x1D0195,
  kInfOtherClass = 0x1D0198,
  kInfNoModel = 0x1D0194,
  kInfDependencyUnreadable = 0x1D0199,
  kInfBadDependency = 0x1D019A,  // also an empty service name, or an INF without a class
  kInfNoInfFile = 0x1D019B,
  kInfNoLocation = 0x1D019C,
  kInfCopyFailed = 0x1D019D,
  kInfServiceFailed = 0x1D019F,
};

enum class InfPlatform : uint32_t { kNone = 0, kX86 = 1, kIa64 = 2, kAmd64 = 3 };

class InfFilter {
 public:
  virtual ~InfFilter() = default;
  // kInfSuccess accepts the INF, kInfStopped ends the run; any other code leaves it to the next.
  virtual uint32_t Check(const Inf& inf) = 0;
};

// Instances live until the program ends and are never deleted through this class.
class LocationInfo {
 public:
  virtual bool IsForcing() = 0;  // its drivers win ties
  virtual bool IsRecursive() = 0;

 protected:
  ~LocationInfo() = default;
};

// Replaces the engine's own install of a chosen section.
class CustomInstall {
 public:
  virtual ~CustomInstall() = default;
  virtual void SetDriver(i_dir& folder, const DeviceIds& ids, const Section& install,
                         std::u16string_view inf_file_name) = 0;
  virtual void SetDescription(std::u16string_view manufacturer, std::u16string_view model) = 0;
  virtual uint32_t Run(WinSources& sources, WindowsRegistry& registry) = 0;
};

// Listeners may throw Common::Error to end the run (a cancel is 0x1D0001).
class OperationsProgress {
 public:
  virtual ~OperationsProgress() = default;
  virtual void OnInfFile(std::u16string_view file_name) = 0;
  virtual void OnStep(std::u16string_view step) = 0;
  virtual void OnProgress(uint32_t done, uint32_t total) = 0;  // total is 100
  virtual void OnDeviceStart(const DeviceIds& ids, std::u16string_view manufacturer,
                             std::u16string_view model) = 0;
  virtual void OnDeviceDone(const DeviceIds& ids, uint32_t result) = 0;
};

// Asked where a file that no source holds may be found.
class LocationCallback {
 public:
  virtual ~LocationCallback() = default;
  // Null: no folder. May throw Common::Error to end the run.
  virtual std::shared_ptr<i_dir> OnMissingFile(std::u16string_view file_name) = 0;
  // The INF names a file of `folder` by a name that would lead out of it: the file is left out.
  // May throw Common::Error to end the run.
  virtual void OnNameLeavesFolder(i_dir& folder, std::u16string_view name) = 0;
};

class InfProcessor {
 public:
  virtual ~InfProcessor() = default;
  // Filters, options, listeners and the callback are not owned and must outlive their use.
  virtual void AddFilter(InfFilter* filter) = 0;
  virtual void RemoveFilter(InfFilter* filter) = 0;
  // False for a null folder. A location already listed answers true and is not added again.
  virtual bool AddLocation(std::shared_ptr<i_dir> folder, LocationInfo* options) = 0;
  virtual bool RemoveLocation(i_dir* folder) = 0;
  virtual bool AddProgressListener(OperationsProgress* listener) = 0;
  virtual void RemoveProgressListener(OperationsProgress* listener) = 0;
  virtual void SetLocationCallback(LocationCallback* callback) = 0;
  // Installs the best driver found for each device into the Windows folder below `root`, and
  // answers an InfResult.
  virtual uint32_t Execute(const DeviceIdList& devices, rio_dir* root,
                           std::u16string_view windows_folder, bool search_target_drivers,
                           CustomInstall* custom_install) = 0;
};

std::unique_ptr<InfProcessor> CreateInfProcessor(InfPlatform platform);

}  // namespace ZazedadOzudedur
