#include "installed/drivers/hardware_cleanup.h"

#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_text.h"
#include "installed/drivers/pci_ids.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/directory.h"
#include "runtime/base/file.h"

namespace ZazedadOzudedur {
namespace {

constexpr char16_t kProcessorClass[] = u"{50127DC3-0F36-415E-A6CC-4CB3BE910B65}";
constexpr char16_t kNetworkClass[] = u"{4D36E972-E325-11CE-BFC1-08002bE10318}";
constexpr uint8_t kNetworkControllers = 0x02;
constexpr uint32_t kServiceDisabled = 4;

std::u16string TextOf(const RegistryKey::Value& value) {
  std::u16string text;
  for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value.bytes[i] | value.bytes[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

std::optional<std::u16string> StringValue(const RegistryKey& key, const char16_t* name,
                                          bool expandable_too) {
  const auto value = key.FindValue(name);
  if (!value) return std::nullopt;
  if (value->type != RegistryKey::ValueType::kString &&
      !(expandable_too && value->type == RegistryKey::ValueType::kExpandString))
    return std::nullopt;
  return TextOf(*value);
}

class ClassInstanceCleaner {
 public:
  ClassInstanceCleaner(WinSources& sources, WindowsRegistry& registry, std::u16string_view guid)
      : sources_(sources), registry_(registry) {
    if (RegistryKey* classes = registry.OpenClass()) {
      Trace(1, u"Cleanup: Clean '{0}'.", Processor::String(guid));
      class_key_ = classes->OpenKey(Processor::String(guid));
    }
  }
  virtual ~ClassInstanceCleaner() = default;

  bool Run() {
    if (!class_key_) return false;
    std::vector<Processor::String> names;
    if (!class_key_->EnumSubkeys([&](const Processor::String& name) { names.push_back(name); })) {
      Trace(4, u"Cleanup: Unable to check subkeys.");
      return false;
    }
    for (const Processor::String& name : names) OnKey(name);
    return true;
  }

 protected:
  virtual bool ShouldClean(const RegistryKey&) { return true; }

 private:
  void OnKey(const Processor::String& name) {
    const auto instance = class_key_->OpenKey(name);
    if (!instance || !ShouldClean(*instance)) return;
    const auto inf_path = StringValue(*instance, u"InfPath", true);
    const auto inf_section = StringValue(*instance, u"InfSection", true);
    if (!inf_path || !inf_section || inf_path->empty()) return;
    rio_dir* folder = sources_.GetInfDir();
    const Processor::String shown(*inf_path);
    std::unique_ptr<i_file> file =
        folder && IsPlainFileName(*inf_path) ? folder->OpenFile(*inf_path, true) : nullptr;
    auto* readable = dynamic_cast<ri_file*>(file.get());
    if (!readable) {
      Trace(1, u"Cleanup: Unable to open '{0}'.", shown);
      return;
    }
    const std::unique_ptr<Inf> inf = ParseInf(*readable, nullptr, 0);
    if (!inf) {
      Trace(1, u"Cleanup: Unable to parse '{0}'.", shown);
      return;
    }
    DisableInstallSectionServices(registry_, *inf, *inf_section);
    const Section* manufacturers = inf->FindSection(u"Manufacturer");
    RegistryKey* devices = registry_.OpenEnum();
    if (!manufacturers || !devices) return;
    for (size_t m = 0; m < manufacturers->GetEntryCount(); ++m) {
      const std::u16string* models_name = manufacturers->GetEntry(m)->GetValue(0);
      const Section* models =
          models_name && !models_name->empty() ? inf->FindSection(*models_name) : nullptr;
      for (size_t l = 0; models && l < models->GetEntryCount(); ++l) {
        const SectionEntry& model = *models->GetEntry(l);
        const std::u16string* install = model.GetValue(0);
        const std::u16string* id = model.GetValue(1);
        if (install && id && !id->empty() && EqualsNoCase(*install, *inf_section))
          devices->DeleteTree(Processor::String(*id));
      }
    }
  }

  WinSources& sources_;
  WindowsRegistry& registry_;
  std::unique_ptr<RegistryKey> class_key_;
};

class NetworkInstanceCleaner final : public ClassInstanceCleaner {
 public:
  NetworkInstanceCleaner(WinSources& sources, WindowsRegistry& registry, std::u16string adapter,
                         const DeviceIdList& present)
      : ClassInstanceCleaner(sources, registry, kNetworkClass),
        adapter_(std::move(adapter)),
        present_(present) {}

 private:
  bool ShouldClean(const RegistryKey& instance) override {
    const auto id = StringValue(instance, u"NetCfgInstanceId", false);
    if (!id || !EqualsNoCase(*id, adapter_)) return false;
    const auto matching = StringValue(instance, u"MatchingDeviceId", false);
    if (!matching) return true;
    for (const DeviceIds& device : present_)
      for (const std::string& hardware_id : device)
        if (EqualsNoCase(Widen(hardware_id), *matching)) return false;
    return true;
  }

  std::u16string adapter_;
  const DeviceIdList& present_;
};

// Best effort: an adapter left with its static address only needs setting up by hand.
void SetDhcp(RegistryKey& key) {
  static_cast<void>(key.SetDword(u"EnableDHCP", 1));
  const Processor::String any[] = {u"0.0.0.0"};
  static_cast<void>(key.SetMultiString(u"IPAddress", any));
}

void CleanNetworkParameters(WinSources& sources, WindowsRegistry& registry) {
  RegistryKey* services = registry.OpenServices();
  if (!services) {
    Trace(1, u"Cleanup: Unable to open 'service' registry.");
    return;
  }
  const auto adapters = services->OpenKey(u"Tcpip\\Parameters\\Adapters");
  if (!adapters) {
    Trace(1, u"Cleanup: No network adapters found.");
    return;
  }
  std::vector<Processor::String> names;
  if (!adapters->EnumSubkeys([&](const Processor::String& name) { names.push_back(name); })) {
    Trace(1, u"Cleanup: Failed to enumerate network parameters by adapter.");
    return;
  }
  const auto interfaces = services->OpenKey(u"Tcpip\\Parameters\\Interfaces");
  if (!interfaces) {
    Trace(1, u"Cleanup: No network parameters found.");
  } else {
    DeviceIdList present;
    // When the bus cannot be read, no adapter can be told to be absent, so none is switched off.
    const bool bus_read = ScanPciBus(present);
    if (!bus_read) Trace(4, u"Cleanup: The PCI bus cannot be read; network adapters are kept.");
    ClassCodeFilter network{.base_class = kNetworkControllers};
    std::erase_if(present, [&](const DeviceIds& ids) { return !ClassFilterMatch(network, ids); });
    for (const Processor::String& name : names) {
      const auto adapter = interfaces->OpenKey(name);
      if (!adapter) continue;
      if (bus_read) {
        NetworkInstanceCleaner cleaner(sources, registry, std::u16string(name.View()), present);
        cleaner.Run();
      }
      if (const auto address = adapter->FindValue(u"IPAddress")) {
        if (TextOf(*address) == u"0.0.0.0") continue;
      }
      SetDhcp(*adapter);
      if (const auto tcpip = services->OpenKey(name + Processor::String(u"\\Parameters\\Tcpip")))
        SetDhcp(*tcpip);
    }
  }
  Trace(1, u"CleanupNetworkParameters.");
}

}  // namespace

void DisableServicesOfSection(WindowsRegistry& registry, const Inf&, const Section& section) {
  RegistryKey* services = registry.OpenServices();
  if (!services) return;
  for (size_t i = 0; i < section.GetEntryCount(); ++i) {
    const SectionEntry& entry = *section.GetEntry(i);
    const std::u16string* name = entry.GetValue(0);
    if (!EqualsNoCase(entry.GetKey(), u"AddService") || !name || name->empty()) continue;
    const auto service = services->OpenKey(Processor::String(*name));
    if (!service) return;
    if (service->SetDword(u"Start", kServiceDisabled))
      Trace(1, u"DisableService: Successfuly disable boot startup of '{0}'.",
            Processor::String(*name));
    else
      Trace(1, u"DisableService: Failed to disable boot startup of '{0}'.",
            Processor::String(*name));
  }
}

void DisableInstallSectionServices(WindowsRegistry& registry, const Inf& inf,
                                   std::u16string_view install_section) {
  const std::u16string base(install_section);
  if (const Section* plain = inf.FindSection(base + u".Services"))
    DisableServicesOfSection(registry, inf, *plain);
  for (const char16_t* decoration : {u"ntx86", u"ntamd64", u"ntia64", u"nt"}) {
    if (const Section* decorated = inf.FindSection(base + u"." + decoration + u".Services"))
      DisableServicesOfSection(registry, inf, *decorated);
  }
}

bool CleanupOldHardware(WindowsRegistry& registry, WinSources& sources) {
  ClassInstanceCleaner processors(sources, registry, kProcessorClass);
  processors.Run();
  CleanNetworkParameters(sources, registry);
  return true;
}

}  // namespace ZazedadOzudedur
