// A services section and the service-install section that a line names:
//
//   [drv.Services]
//   AddService = name, flags, drv_Service, drv_EventLog, System, source
//   [drv_Service]
//   ServiceType = 1          ->  Type          StartType    ->  Start
//   ErrorControl = 1         ->  ErrorControl  ServiceBinary -> ImagePath (expandable)
//   DisplayName, Description, LoadOrderGroup (Group), Dependencies (multi-string), AddReg

#include "installed/drivers/addservice.h"

#include <array>
#include <set>

#include "installed/drivers/addreg.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_processor.h"
#include "installed/drivers/inf_text.h"
#include "installed/drivers/win_sources.h"
#include "installed/drivers/windows_variables.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/directory.h"
#include "runtime/base/file.h"
#include "runtime/utilities/number_text.h"
#include "texts/driver_install.h"

namespace ZazedadOzudedur {
namespace {

enum ServiceFlags : uint32_t {
  kAssociated = 0x2,
  kKeepDisplayName = 0x8,
  kKeepStart = 0x10,
  kKeepErrorControl = 0x20,
  kKeepGroup = 0x40,
  kKeepDependencies = 0x80,
  kKeepDescription = 0x100,
};

// INFs that include one another are followed no deeper than this.
constexpr size_t kMaxNesting = 8;

constexpr std::array<std::u16string_view, 61> kLoadOrderGroups = {
    u"System Reserved",
    u"Boot Bus Extender",
    u"System Bus Extender",
    u"SCSI miniport",
    u"Port",
    u"Primary Disk",
    u"SCSI Class",
    u"SCSI CDROM Class",
    u"FSFilter Infrastructure",
    u"FSFilter System",
    u"FSFilter Bottom",
    u"FSFilter Copy Protection",
    u"FSFilter Security Enhancer",
    u"FSFilter Open File",
    u"FSFilter Physical Quota Management",
    u"FSFilter Encryption",
    u"FSFilter Compression",
    u"FSFilter HSM",
    u"FSFilter Cluster File System",
    u"FSFilter System Recovery",
    u"FSFilter Quota Management",
    u"FSFilter Content Screener",
    u"FSFilter Continuous Backup",
    u"FSFilter Replication",
    u"FSFilter Anti-Virus",
    u"FSFilter Undelete",
    u"FSFilter Activity Monitor",
    u"FSFilter Top",
    u"Filter",
    u"Boot File System",
    u"Base",
    u"Pointer Port",
    u"Keyboard Port",
    u"Pointer Class",
    u"Keyboard Class",
    u"Video Init",
    u"Video",
    u"Video Save",
    u"File System",
    u"Event Log",
    u"Streams Drivers",
    u"NDIS Wrapper",
    u"COM Infrastructure",
    u"UIGroup",
    u"LocalValidation",
    u"PlugPlay",
    u"PNP_TDI",
    u"NDIS",
    u"TDI",
    u"NetBIOSGroup",
    u"ShellSvcGroup",
    u"SchedulerGroup",
    u"SpoolerGroup",
    u"AudioGroup",
    u"SmartCardGroup",
    u"NetworkProvider",
    u"RemoteValidation",
    u"NetDDEGroup",
    u"Parallel arbitrator",
    u"Extended Base",
    u"PCI Configuration"};

const std::u16string* FirstValue(const Section& section, std::u16string_view key) {
  const SectionEntry* entry = section.FindEntry(key);
  const std::u16string* value = entry ? entry->GetValue(0) : nullptr;
  return value && !value->empty() ? value : nullptr;
}

std::u16string Expanded(const Inf& inf, const std::u16string& text, ExternalVariables* variables) {
  return inf.ExpandString(text, variables).value_or(std::u16string());
}

std::optional<uint32_t> Number(const Inf& inf, const std::u16string& text) {
  const std::optional<uint64_t> number = ParseUInt64(Expanded(inf, text, nullptr));
  if (!number) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

bool ApplyAddRegs(const Inf& inf, const Section& install, const AddRegContext& context,
                  WindowsRegistry& registry) {
  for (size_t i = 0; i < install.GetEntryCount(); ++i) {
    const SectionEntry& entry = *install.GetEntry(i);
    if (!EqualsNoCase(entry.GetKey(), u"AddReg")) continue;
    for (size_t v = 0; v < entry.GetValueCount(); ++v)
      if (!AddReg(inf, *entry.GetValue(v), &context, registry)) return false;
  }
  return true;
}

struct Nesting {
  std::set<std::u16string> active;  // "file|section" of every call under way
  size_t depth = 0;
};

bool InstallServicesIn(const Inf& inf, std::u16string_view inf_name, std::u16string_view name,
                       WindowsRegistry& registry, WinSources& sources,
                       std::optional<std::u16string>* associated, LocationCallback* callback,
                       Nesting& nesting);

// The entry's value at `index`, empty where it has none.
std::u16string ValueOf(const SectionEntry& entry, size_t index) {
  const std::u16string* text = entry.GetValue(index);
  return text ? *text : std::u16string();
}

// The service that the device is associated with is the first that the INF marks so; a later one
// takes its place only where its install section puts it in a known load order group.
void Associate(const std::u16string& service, const Section& install,
               const Processor::String& section_name, std::optional<std::u16string>& associated) {
  if (!associated || associated->empty()) {
    associated = service;
    return;
  }
  const SectionEntry* group = install.FindEntry(u"LoadOrderGroup");
  if (!group) return;
  const std::u16string* first = group->GetValue(0);
  const bool known = first && std::any_of(kLoadOrderGroups.begin(), kLoadOrderGroups.end(),
                                          [&](std::u16string_view known_group) {
                                            return EqualsNoCase(*first, known_group);
                                          });
  if (known) {
    associated = service;
    Trace(3, u"InstallServices({0}): Replace associated service.", section_name);
  } else {
    Trace(3, u"InstallServices({0}): Omit associated service '{1}'.", section_name,
          Processor::String(service));
  }
}

// An AddService entry: the service, its flags, its install section, and where it names one, the
// section of its event log and the log's type and name.
bool AddServiceOf(const Inf& inf, const SectionEntry& entry, WindowsRegistry& registry,
                  std::optional<std::u16string>* associated,
                  const Processor::String& section_name) {
  uint32_t flags = 0;
  if (!ValueOf(entry, 1).empty()) {
    const std::optional<uint32_t> parsed = Number(inf, ValueOf(entry, 1));
    if (!parsed) return false;
    flags = *parsed;
  }
  const Section* install = ValueOf(entry, 2).empty() ? nullptr : inf.FindSection(ValueOf(entry, 2));
  if (!install) return false;
  const std::u16string service = ValueOf(entry, 0);
  if (!AddService(inf, flags, service, *install, registry)) return false;
  if (associated && (flags & kAssociated)) Associate(service, *install, section_name, *associated);
  const Section* event_log =
      ValueOf(entry, 3).empty() ? nullptr : inf.FindSection(ValueOf(entry, 3));
  if (event_log) {
    const std::u16string type = ValueOf(entry, 4);
    std::u16string path = EqualsNoCase(type, u"Security")      ? u"Eventlog\\Security"
                          : EqualsNoCase(type, u"Application") ? u"Eventlog\\Application"
                                                               : u"Eventlog\\System";
    path += u"\\" + (ValueOf(entry, 5).empty() ? service : ValueOf(entry, 5));
    // The service starts without an event-log source; the log only lacks its messages' texts.
    static_cast<void>(AddEventLog(inf, path, *event_log, registry));
  }
  return true;
}

// A Needs entry: the services of the section that it names, in the INF file that the section's
// Include entry names in the target's INF folder. An entry whose file is not there, does not read
// or would lead out of its folder is passed by.
bool InstallNeededServices(const Section& section, const SectionEntry& entry,
                           WindowsRegistry& registry, WinSources& sources,
                           std::optional<std::u16string>* associated, LocationCallback* callback,
                           Nesting& nesting, const Processor::String& section_name) {
  const SectionEntry* include = section.FindEntry(u"Include");
  const std::u16string* file_name = include ? include->GetValue(0) : nullptr;
  const std::u16string* needed = entry.GetValue(0);
  rio_dir* folder = sources.GetInfDir();
  if (!file_name || !needed || !folder) return true;
  if (!IsPlainFileName(*file_name)) {
    Trace(4, u"InstallServices({0}): The name '{1}' leaves its folder", section_name,
          Processor::String(*file_name));
    if (callback) callback->OnNameLeavesFolder(*folder, *file_name);
    return true;
  }
  std::unique_ptr<i_file> file = folder->OpenFile(*file_name, true);
  folder->ClearError();
  auto* readable = dynamic_cast<ri_file*>(file.get());
  const std::unique_ptr<Inf> included = readable ? ParseInf(*readable, nullptr, 0) : nullptr;
  if (!included) return true;
  return InstallServicesIn(*included, *file_name, *needed, registry, sources, associated, callback,
                           nesting);
}

bool InstallServicesIn(const Inf& inf, std::u16string_view inf_name, std::u16string_view name,
                       WindowsRegistry& registry, WinSources& sources,
                       std::optional<std::u16string>* associated, LocationCallback* callback,
                       Nesting& nesting) {
  const Section* section = inf.FindSection(name);
  const Processor::String section_name(name);
  if (!section) {
    Trace(1, u"InstallServices: No service section '{0}' found", section_name);
    return false;
  }
  Processor::String key_text(std::u16string(inf_name) + u"|" + std::u16string(name));
  key_text.foldCase();
  const std::u16string key(key_text.getBuffer(), key_text.length());
  if (nesting.depth >= kMaxNesting || !nesting.active.insert(key).second) {
    Trace(4, u"InstallServices: Section '{0}' includes itself", section_name);
    return false;
  }
  ++nesting.depth;
  const auto leave = [&](bool result) {
    nesting.active.erase(key);
    --nesting.depth;
    return result;
  };
  Trace(1, u"InstallServices: Section {0}", section_name);
  if (nesting.depth == 1 && associated) associated->reset();

  for (size_t i = 0; i < section->GetEntryCount(); ++i) {
    const SectionEntry& entry = *section->GetEntry(i);
    if (EqualsNoCase(entry.GetKey(), u"AddService")) {
      if (!AddServiceOf(inf, entry, registry, associated, section_name)) return leave(false);
    } else if (EqualsNoCase(entry.GetKey(), u"Needs")) {
      if (!InstallNeededServices(*section, entry, registry, sources, associated, callback, nesting,
                                 section_name)) {
        return leave(false);
      }
    }
  }
  return leave(true);
}

}  // namespace

bool InstallServices(const Inf& inf, std::u16string_view section, WindowsRegistry& registry,
                     WinSources& sources, std::optional<std::u16string>* associated,
                     LocationCallback* callback) {
  Nesting nesting;
  return InstallServicesIn(inf, u"", section, registry, sources, associated, callback, nesting);
}

bool AddService(const Inf& inf, uint32_t flags, std::u16string_view name, const Section& install,
                WindowsRegistry& registry) {
  RegistryKey* services = registry.OpenServices();
  if (!services) return false;
  const Processor::String service_name(name);
  const std::unique_ptr<RegistryKey> key = services->CreateKey(service_name);
  if (!key) {
    Trace(4, texts::kServiceKeyNotOpened, service_name);
    return false;
  }
  Trace(1, u"AddService({0})", service_name);
  const auto keep = [&](uint32_t flag, const char16_t* value_name) {
    return (flags & flag) && key->FindValue(value_name);
  };
  const auto text = [&](const char16_t* entry, const char16_t* value_name, uint32_t flag) {
    const std::u16string* first = FirstValue(install, entry);
    if (!first || keep(flag, value_name)) return;
    // Names, descriptions and the load-order group are for people and ordering; a service that
    // lacks them still starts, so only the values it cannot start without fail the service.
    static_cast<void>(key->SetString(value_name, Expanded(inf, *first, nullptr), false));
  };
  text(u"DisplayName", u"DisplayName", kKeepDisplayName);
  text(u"Description", u"Description", kKeepDescription);
  const auto number = [&](const char16_t* entry, const char16_t* value_name, uint32_t flag) {
    const std::u16string* first = FirstValue(install, entry);
    if (!first) return false;
    if (flag && keep(flag, value_name)) return true;
    const std::optional<uint32_t> parsed = Number(inf, *first);
    return parsed && key->SetDword(value_name, *parsed);
  };
  if (!number(u"ServiceType", u"Type", 0) || !number(u"StartType", u"Start", kKeepStart) ||
      !number(u"ErrorControl", u"ErrorControl", kKeepErrorControl))
    return false;
  const std::u16string* binary = FirstValue(install, u"ServiceBinary");
  services::MapWindowsDirectoy variables;
  if (!binary || !key->SetString(u"ImagePath", Expanded(inf, *binary, &variables), true))
    return false;
  text(u"LoadOrderGroup", u"Group", kKeepGroup);
  if (const SectionEntry* dependencies = install.FindEntry(u"Dependencies");
      dependencies && FirstValue(install, u"Dependencies") &&
      !keep(kKeepDependencies, u"Dependencies")) {
    std::vector<Processor::String> names;
    for (size_t i = 0; i < dependencies->GetValueCount(); ++i) {
      std::u16string expanded = Expanded(inf, *dependencies->GetValue(i), nullptr);
      if (!expanded.empty()) names.emplace_back(expanded);
    }
    static_cast<void>(key->SetMultiString(u"Dependencies", names));  // as the texts above
  }
  return ApplyAddRegs(inf, install, {.kind = AddRegContext::kService, .path = std::u16string(name)},
                      registry);
}

bool AddEventLog(const Inf& inf, std::u16string_view key_path, const Section& install,
                 WindowsRegistry& registry) {
  RegistryKey* services = registry.OpenServices();
  if (!services) return false;
  const Processor::String path(key_path);
  if (!services->OpenKey(path) && !services->CreateKey(path)) return false;
  Trace(1, u"AddEventLog({0})", path);
  return ApplyAddRegs(
      inf, install, {.kind = AddRegContext::kEventLog, .path = std::u16string(key_path)}, registry);
}

}  // namespace ZazedadOzudedur
