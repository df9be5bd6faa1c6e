#include "installed/drivers/install_runs.h"

#include <algorithm>

#include "framework/text/trace.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/hal_detection.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/install_steps.h"
#include "installed/drivers/mini_setup.h"
#include "installed/drivers/pci_ids.h"
#include "installed/drivers/schedule_install.h"
#include "runtime/base/directory.h"
#include "texts/driver_injection.h"

namespace ZazedadOzudedur {
namespace {

using Processor::AutoRef;
using Processor::String;

constexpr uint32_t kCancelled = 0x1D0001;
constexpr uint32_t kNoStorages = 0x1D0002;
constexpr uint32_t kNeeds64Bit = 0x1D0008;
constexpr uint32_t kStorageCancelled = 0x1D0193;
constexpr uint32_t kNoEngine = 0x1D0199;

void Debug(const String& pattern) {
  Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0, pattern);
}

std::unique_ptr<InfProcessor> MakeEngine(rio_dir& root, std::u16string_view windows_folder,
                                         const EngineFactory& engines) {
  const WindowsPlatform platform = GetWindowsPlatform(root, windows_folder);
  if ((platform == WindowsPlatform::kIa64 || platform == WindowsPlatform::kAmd64) &&
      !CpuSupportsLongMode()) {
    const String text(texts::k64BitImageOn32BitMachine);
    Processor::trace_format(Processor::kTraceError, kTraceCategory, 0, text);
    throw Common::Error(kNeeds64Bit, text);
  }
  std::unique_ptr<InfProcessor> engine =
      engines ? engines(static_cast<InfPlatform>(platform)) : nullptr;
  if (!engine) {
    Debug(u"Failed to create inf processor");
    throw Common::Error(kNoEngine);
  }
  return engine;
}

DeviceIdList DevicesOfClass(const DeviceIdList& all, uint8_t base_class) {
  DeviceIdList kept;
  ClassCodeFilter filter{.base_class = base_class};
  for (const DeviceIds& ids : all) {
    if (ClassFilterMatch(filter, ids)) kept.push_back(ids);
  }
  return kept;
}

void RemoveInstalled(DeviceIdList& devices, const DeviceIdList& installed) {
  std::erase_if(devices, [&](const DeviceIds& ids) {
    return std::ranges::any_of(installed,
                               [&](const DeviceIds& done) { return SameIdLists(ids, done); });
  });
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         String(text.substr(0, prefix.size())).foldCase() == String(prefix).foldCase();
}

// The PCI ids that the txtsetup.oem of a forced text-mode driver names for it.
void AddOemScsiDevices(DeviceIdList& devices, DriverList& drivers) {
  for (uint32_t index = 0; index < drivers.GetCount(); ++index) {
    const AutoRef<Driver> driver = drivers.GetItem(index);
    const AutoRef<Sources> sources = driver ? driver->GetSources(nullptr) : nullptr;
    const std::shared_ptr<i_dir> folder = sources ? sources->GetFolder(0) : nullptr;
    if (!folder) continue;
    folder->ClearError();
    const std::unique_ptr<i_file> opened = folder->OpenFile(u"txtsetup.oem", true);
    auto* file = dynamic_cast<ri_file*>(opened.get());
    if (!file) continue;
    const std::unique_ptr<Inf> oem = ParseInf(*file, nullptr, kInfOemDialect);
    const Section* scsi = oem ? oem->FindSection(u"scsi") : nullptr;
    if (!scsi) continue;
    const String model = driver->GetModel();
    for (size_t line = 0; line < scsi->GetEntryCount(); ++line) {
      const SectionEntry& entry = *scsi->GetEntry(line);
      const std::u16string* description = entry.GetValue(0);
      if (!description || String(*description).foldCase() != String(model).foldCase()) continue;
      const Section* ids = oem->FindSection(u"HardwareIds.scsi." + entry.GetKey());
      for (size_t at = 0; ids && at < ids->GetEntryCount(); ++at) {
        const std::u16string* id = ids->GetEntry(at)->GetValue(0);
        if (id && StartsWithNoCase(*id, u"PCI\\")) devices.push_back({String(*id).ToUtf8()});
      }
    }
  }
}

}  // namespace

void InstallDrivers(rio_dir& root, std::u16string_view windows_folder, const RunContext* context,
                    const EngineFactory& engines) {
  const std::unique_ptr<InfProcessor> engine = MakeEngine(root, windows_folder, engines);
  IdeScsiHalInfFilter filter;
  engine->AddFilter(&filter);

  DeviceIdList all;
  ScanPciBus(all);
  DeviceIdList devices = DevicesOfClass(all, kMassStorageClass);
  for (DeviceIds& ids : DevicesOfClass(all, kIntelligentIoClass)) devices.push_back(ids);
  DeviceIdList hal;
  DetectHalType(hal);
  devices.insert(devices.end(), hal.begin(), hal.end());
  devices.push_back({"primary_ide_channel"});
  devices.push_back({"secondary_ide_channel"});

  InstallDriversCallback* callback = context ? context->install_callback : nullptr;
  CallbacksImpl callbacks(callback);
  if (context) {
    engine->AddProgressListener(&callbacks);
    engine->SetLocationCallback(&callbacks);
    if (context->forced_drivers) {
      AddOemScsiDevices(devices, *context->forced_drivers);
      if (const AutoRef<Sources> sources = context->forced_drivers->GetSources(nullptr)) {
        for (uint32_t index = 0; index < sources->GetCount(); ++index) {
          engine->AddLocation(sources->GetFolder(index), &EnableForcing());
        }
      }
    }
    DriverStorageList searched = context->storages;
    searched.insert(searched.end(), context->system_sources.begin(), context->system_sources.end());
    for (const AutoRef<DriverStorage>& storage : searched) {
      i_dir* folder = storage->Connect();
      if (!folder && callback) {
        callback->OnStorageUnavailable(*storage);
        if (callback->IsCancelled()) throw Common::Error(kStorageCancelled);
        folder = storage->Connect();
      }
      Processor::trace_format(Processor::kTraceInfo, kTraceCategory, 0,
                              u"There are driver storage '{0}' {1}.", storage->GetPath(),
                              String(folder ? u"used" : u", not connected"));
      // The storage owns its folder and outlives the run.
      if (folder)
        engine->AddLocation(std::shared_ptr<i_dir>(std::shared_ptr<i_dir>(), folder),
                            &EnableRecursion());
    }
  }

  std::vector<std::shared_ptr<i_dir>> pending;
  for (;;) {
    const uint32_t result = engine->Execute(devices, &root, windows_folder, true, nullptr);
    if (result != kInfSuccess && !(result == kInfNoDriver && callback)) {
      throw Common::Error(result);
    }
    for (const auto& folder : pending) engine->RemoveLocation(folder.get());
    pending.clear();
    RemoveInstalled(devices, callbacks.GetInstalled());
    if (devices.empty()) break;
    if (!callback) throw Common::Error(kInfNoModel);
    for (const DeviceIds& ids : devices) {
      Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                              u"Driver for '{0}' not found.", String(ids.front()));
      std::shared_ptr<i_dir> folder = callback->OnDriverNotFound(ids.front());
      if (callback->IsCancelled()) throw Common::Error(kCancelled);
      if (folder) {
        engine->AddLocation(folder, nullptr);
        pending.push_back(std::move(folder));
      }
    }
    if (pending.empty()) break;
  }
  if (context) engine->RemoveProgressListener(&callbacks);
  Debug(u"Exit InstallDrivers.");
}

void CopyDriversForDevices(uint8_t pci_class, rio_dir& root, std::u16string_view windows_folder,
                           const DriverStorageList& storages,
                           InstallDriversCallback* install_callback, const EngineFactory& engines) {
  if (storages.empty()) {
    Debug(u"Empty storage list isn't allowed.");
    throw Common::Error(kNoStorages);
  }
  Debug(u"Copy drivers for selected devices.");
  DeviceIdList all;
  ScanPciBus(all);
  DeviceIdList devices = DevicesOfClass(all, pci_class);
  if (devices.empty()) {
    Processor::trace_format(Processor::kTraceInfo, kTraceCategory, 0,
                            String(texts::kNoSuitableDevice));
    return;
  }
  const std::unique_ptr<InfProcessor> engine = MakeEngine(root, windows_folder, engines);
  NetInfFilter filter;
  engine->AddFilter(&filter);

  std::vector<i_dir*> usable;
  for (const AutoRef<DriverStorage>& storage : storages) {
    i_dir* folder = storage->Connect();
    if (!folder && install_callback) {
      install_callback->OnStorageUnavailable(*storage);
      folder = storage->Connect();
    }
    if (!folder) {
      Processor::trace_format(Processor::kTraceWarning, kTraceCategory, 0,
                              String(texts::kStorageUnreachable), storage->GetPath());
      continue;
    }
    usable.push_back(folder);
  }
  if (usable.empty()) {
    const String text(texts::kNoDriverSources);
    Processor::trace_format(Processor::kTraceError, kTraceCategory, 0, text);
    throw Common::Error(kInfNoDriver, text);
  }

  CallbacksImpl callbacks(install_callback);
  engine->AddProgressListener(&callbacks);
  const auto present = Processor::MakeRef<ScheduleInstall>(true);
  const uint32_t first = engine->Execute(devices, &root, windows_folder, true, present.get());
  if (first == kInfSuccess) {
    RemoveInstalled(devices, callbacks.GetInstalled());
    if (devices.empty()) {
      engine->RemoveProgressListener(&callbacks);
      Debug(u"There are drivers for devices in system.");
      return;
    }
  }
  for (i_dir* folder : usable) {
    engine->AddLocation(std::shared_ptr<i_dir>(std::shared_ptr<i_dir>(), folder),
                        &EnableRecursion());
  }
  Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                          u"There are no drivers found in windows\\inf({0}), check in driver "
                          u"storages.",
                          first);
  const auto schedule = Processor::MakeRef<ScheduleInstall>(install_callback);
  const uint32_t second = engine->Execute(devices, &root, windows_folder, false, schedule.get());
  engine->RemoveProgressListener(&callbacks);
  if (second != kInfSuccess) throw Common::Error(kInfNoDriver);
  Debug(u"Copying successfully completed.");
}

}  // namespace ZazedadOzudedur
