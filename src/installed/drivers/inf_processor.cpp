// The engine matches every INF of its locations against each device's identifiers:
//
//   [Manufacturer]  %Maker% = Models, NTx86          a models section, maybe decorated
//   [Models.NTx86]  %Model% = Install, PCI\VEN_..., PCI\CC_...   install section, then ids
//
// rank = models level * N + position of the device id + (N unless the first model id matched),
// N being the device's number of ids; the lowest rank is tried first. Ties go to the newer
// DriverVer, and a forced location beats any other.

#include "installed/drivers/inf_processor.h"

#include <algorithm>
#include <map>
#include <set>

#include "files/layer/union_dir.h"
#include "installed/drivers/addservice.h"
#include "installed/drivers/copy_files.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/file_utils.h"
#include "installed/drivers/hardware_cleanup.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_cache.h"
#include "installed/drivers/inf_text.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/directory.h"
#include "runtime/base/file.h"
#include "runtime/base/file_request.h"
#include "runtime/utilities/number_text.h"
#include "texts/driver_install.h"

namespace ZazedadOzudedur {
namespace {

constexpr int kMaxDecoratedParts = 8;

struct Description {
  std::u16string manufacturer;
  std::u16string model;
};

struct DeviceMatchContext {
  std::map<const Inf*, i_dir*> folders;
  std::map<const Inf*, std::u16string> names;
  DeviceIds device;
  std::map<int32_t, const Section*> candidates;
  std::map<int32_t, Description> descriptions;
};

// What a run's scan of the locations gathers for its installs.
struct InfScan {
  std::vector<DeviceMatchContext> contexts;
  std::vector<std::unique_ptr<Inf>> scheduled;
  std::vector<std::unique_ptr<i_dir>> scheduled_folders;
  bool met_inf = false;
  uint32_t percent = 0;
};

std::vector<std::u16string_view> SplitAt(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::u16string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

const std::u16string* EntryValue(const Inf& inf, std::u16string_view section,
                                 std::u16string_view key, size_t index) {
  const Section* found = inf.FindSection(section);
  const SectionEntry* entry = found ? found->FindEntry(key) : nullptr;
  return entry ? entry->GetValue(index) : nullptr;
}

// Month, day and year; none when unreadable.
std::optional<std::array<uint64_t, 3>> ParseDate(const std::u16string& text) {
  const std::vector<std::u16string_view> parts = SplitAt(text, u'/');
  if (parts.size() > 3) return std::nullopt;
  std::array<uint64_t, 3> date{};
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::optional<uint64_t> number = ParseUInt64(parts[i]);
    if (!number) return std::nullopt;
    date[i] = *number;
  }
  return date;
}

std::optional<std::vector<uint64_t>> ParseVersion(const std::u16string* text) {
  if (!text) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (const std::u16string_view part : SplitAt(*text, u'.')) {
    const std::optional<uint64_t> number = ParseUInt64(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

}  // namespace

// 1 when `a` is newer, -1 when `b` is. A date that does not read counts as older than one that
// does, like a missing one.
int CompareDriverVer(const Inf& a, const Inf& b) {
  const bool a_version = a.FindSection(u"version"), b_version = b.FindSection(u"version");
  if (a_version != b_version) return a_version ? 1 : -1;
  if (!a_version) return 0;
  const SectionEntry* a_entry = a.FindSection(u"version")->FindEntry(u"DriverVer");
  const SectionEntry* b_entry = b.FindSection(u"version")->FindEntry(u"DriverVer");
  if (static_cast<bool>(a_entry) != static_cast<bool>(b_entry)) return a_entry ? 1 : -1;
  if (!a_entry) return 0;
  const auto a_date = a_entry->GetValue(0) ? ParseDate(*a_entry->GetValue(0)) : std::nullopt;
  const auto b_date = b_entry->GetValue(0) ? ParseDate(*b_entry->GetValue(0)) : std::nullopt;
  if (!a_date && !b_date) return 0;
  if (!a_date) return -1;
  if (!b_date) return 1;
  const auto key = [](const std::array<uint64_t, 3>& date) {
    return std::tuple(date[2], date[0], date[1]);
  };
  if (key(*a_date) != key(*b_date)) return key(*a_date) > key(*b_date) ? 1 : -1;
  const auto a_numbers = ParseVersion(a_entry->GetValue(1));
  const auto b_numbers = ParseVersion(b_entry->GetValue(1));
  if (!a_numbers || !b_numbers) return 0;
  for (size_t i = 0; i < std::min(a_numbers->size(), b_numbers->size()); ++i)
    if ((*a_numbers)[i] != (*b_numbers)[i]) return (*a_numbers)[i] > (*b_numbers)[i] ? 1 : -1;
  return 0;
}

namespace {

class InfProcessorImpl final : public InfProcessor {
 public:
  explicit InfProcessorImpl(InfPlatform platform) : platform_(static_cast<uint32_t>(platform)) {
    pattern_ = platform_ == 1   ? u"[.NT[x86]]"
               : platform_ == 3 ? u"[.NT[amd64]]"
               : platform_ == 2 ? u"[.NT[ia64]]"
                                : u"";
    Trace(1, u"Selected platform {0}", Processor::String(pattern_));
  }

  ~InfProcessorImpl() override {
    Trace(1, u"Clear cached search directories.");
    locations_.clear();
    Trace(1, u"Destruct inf processor.");
  }

  void AddFilter(InfFilter* filter) override {
    if (filter) filters_.insert(filter);
  }
  void RemoveFilter(InfFilter* filter) override { filters_.erase(filter); }

  bool AddLocation(std::shared_ptr<i_dir> folder, LocationInfo* options) override {
    if (!folder) return false;
    for (const auto& location : locations_) {
      if (location->Compare(folder.get()) == DirRelation::kSame) {
        Trace(1, u"Install: Such a location '{0}' allready added",
              Processor::String(folder->GetPath()));
        return true;
      }
    }
    locations_.push_back(folder);
    if (options) options_[folder.get()] = options;
    return true;
  }

  bool RemoveLocation(i_dir* folder) override {
    if (!folder) return false;
    for (auto location = locations_.begin(); location != locations_.end(); ++location) {
      if ((*location)->Compare(folder) != DirRelation::kSame) continue;
      options_.erase(location->get());
      locations_.erase(location);
      return true;
    }
    return false;
  }

  bool AddProgressListener(OperationsProgress* listener) override {
    return listener && listeners_.insert(listener).second;
  }
  void RemoveProgressListener(OperationsProgress* listener) override { listeners_.erase(listener); }
  void SetLocationCallback(LocationCallback* callback) override { callback_ = callback; }

  uint32_t Execute(const DeviceIdList& devices, rio_dir* root, std::u16string_view windows_folder,
                   bool search_target_drivers, CustomInstall* custom_install) override;

 private:
  template <typename Call>
  void Notify(const Call& call) {
    // A listener may add or remove listeners while it is called.
    const std::vector<OperationsProgress*> now(listeners_.begin(), listeners_.end());
    for (OperationsProgress* listener : now) call(*listener);
  }
  void Step(std::u16string_view text) {
    Notify([&](OperationsProgress& listener) { listener.OnStep(text); });
  }
  void Progress(uint32_t done) {
    Notify([&](OperationsProgress& listener) { listener.OnProgress(done, 100); });
  }

  LocationInfo* OptionsOf(i_dir* folder) {
    for (const auto& [location, options] : options_)
      if (location->Compare(folder) == DirRelation::kSame) return options;
    return nullptr;
  }

  bool IsForcedLocation(i_dir* folder) {
    if (LocationInfo* own = OptionsOf(folder)) return own->IsForcing();
    for (const auto& [location, options] : options_)
      if (location->Compare(folder) == DirRelation::kInside) return options->IsForcing();
    return false;
  }

  const Section* SelectDecoratedSection(const Inf& inf, std::u16string_view base, int mode,
                                        int& level) const;
  bool MatchInfDevices(const Inf& inf, i_dir* folder, DeviceMatchContext& context, bool forced);
  uint32_t FilterAndMatchInf(const Inf& inf, i_dir* folder, DeviceMatchContext& context,
                             bool forced);
  std::vector<int32_t> OrderCandidates(const DeviceMatchContext& context);
  uint32_t Install(DeviceMatchContext& context, int32_t rank, WinSources& sources,
                   WindowsRegistry& registry, InfCache* cache, CustomInstall* custom, bool nested);
  // The steps of Install, in their order.
  uint32_t CopyInstallFiles(const Section& install, i_dir& folder, WinSources& sources,
                            InfCache* cache);
  uint32_t InstallNeeds(const Section& install, const SectionEntry& needs,
                        const DeviceMatchContext& context, WinSources& sources,
                        WindowsRegistry& registry, InfCache* cache, bool nested);
  uint32_t RegisterCriticalDevice(const DeviceMatchContext& context, const Inf& inf,
                                  WindowsRegistry& registry, const std::u16string& service);
  void ReadTargetOsVersion(WindowsRegistry& registry);
  // The steps of Execute, in their order.
  uint32_t AddTargetDriverLocation(WinSources& sources, bool search_target_drivers,
                                   std::shared_ptr<i_dir>& added);
  uint32_t ScanLocation(const std::shared_ptr<i_dir>& location, uint32_t step, InfScan& scan);
  uint32_t MatchInfFile(i_dir& folder, const std::u16string& name, bool forced, InfScan& scan);
  uint32_t InstallMatched(InfScan& scan, WinSources& sources, WindowsRegistry& registry,
                          CustomInstall* custom_install);

  std::set<InfFilter*> filters_;
  std::vector<std::shared_ptr<i_dir>> locations_;
  std::map<i_dir*, LocationInfo*> options_;
  LocationCallback* callback_ = nullptr;
  uint32_t platform_;
  uint32_t major_ = 0;
  uint32_t minor_ = 0;
  std::u16string pattern_;
  std::set<OperationsProgress*> listeners_;
};

const Section* InfProcessorImpl::SelectDecoratedSection(const Inf& inf, std::u16string_view base,
                                                        int mode, int& level) const {
  std::array<const Section*, kMaxDecoratedParts + 1> by_parts{};
  bool nt_decorated = false;
  uint64_t best_minor = 0;
  const std::u16string_view platform_name = platform_ == 1   ? u"ntx86"
                                            : platform_ == 3 ? u"ntamd64"
                                            : platform_ == 2 ? u"ntia64"
                                                             : u"";
  for (size_t i = 0; i < inf.GetSectionCount(); ++i) {
    const Section* section = inf.GetSection(i);
    const std::u16string_view name = section->GetName();
    if (!StartsWithNoCase(name, base)) continue;
    const std::u16string_view rest = name.substr(base.size());
    if (!rest.empty() && rest.front() != u'.') continue;
    const std::vector<std::u16string_view> parts =
        rest.empty() ? std::vector<std::u16string_view>{} : SplitAt(rest.substr(1), u'.');
    const size_t count = parts.size() + 1;
    bool accepted = true;
    if (parts.size() >= 1) {
      if (mode == 0 && StartsWithNoCase(parts[0], u"nt")) nt_decorated = true;
      accepted = !platform_name.empty() && (EqualsNoCase(parts[0], platform_name) ||
                                            (mode != 1 && EqualsNoCase(parts[0], u"nt")));
    }
    if (accepted && parts.size() >= 2) {
      const auto major = ParseUInt64(parts[1]);
      accepted = major && *major == major_;
    }
    uint64_t minor = 0;
    if (accepted && parts.size() >= 3) {
      const auto parsed = ParseUInt64(parts[2]);
      accepted = parsed && *parsed <= minor_ && *parsed >= best_minor;
      if (accepted) minor = *parsed;
    }
    if (!accepted) continue;
    if (count == 4) best_minor = minor;
    if (count <= kMaxDecoratedParts) by_parts[count] = section;
  }
  for (int parts = 4; parts >= 2; --parts) {
    if (by_parts[parts]) {
      level = 4 - parts;
      return by_parts[parts];
    }
  }
  if (by_parts[1] && (mode == 2 || (mode == 0 && !nt_decorated))) {
    level = 3;
    return by_parts[1];
  }
  return nullptr;
}

bool InstallSectionExists(const Inf& inf, const std::u16string& name) {
  const Section* own = inf.FindSection(name);
  if (own && own->GetEntryCount() > 0) return true;
  const Section* decorated = inf.FindSection(name + u".", true);
  return decorated && decorated->GetEntryCount() > 0;
}

bool InfProcessorImpl::MatchInfDevices(const Inf& inf, i_dir* folder, DeviceMatchContext& context,
                                       bool forced) {
  if (context.device.empty()) return false;
  const std::u16string* signature = EntryValue(inf, u"version", u"signature", 0);
  if (signature && EqualsNoCase(*signature, u"$Windows 95$")) return false;
  const Section* manufacturers = inf.FindSection(u"Manufacturer");
  if (!manufacturers) return false;
  const auto n = static_cast<int32_t>(context.device.size());
  bool changed = false;
  for (size_t m = 0; m < manufacturers->GetEntryCount(); ++m) {
    const SectionEntry& maker = *manufacturers->GetEntry(m);
    if (maker.GetValueCount() == 0) continue;
    const std::u16string manufacturer =
        maker.GetKey().empty() ? *maker.GetValue(0)
                               : inf.ExpandString(maker.GetKey(), nullptr).value_or(u"");
    int level = 0;
    const Section* models = platform_ == 0 ? inf.FindSection(*maker.GetValue(0), true)
                                           : SelectDecoratedSection(inf, *maker.GetValue(0),
                                                                    platform_ == 1 ? 2 : 1, level);
    if (!models) continue;
    for (size_t l = 0; l < models->GetEntryCount(); ++l) {
      const SectionEntry& model = *models->GetEntry(l);
      if (model.GetValueCount() < 2 || !InstallSectionExists(inf, *model.GetValue(0))) continue;
      for (size_t v = 1; v < model.GetValueCount(); ++v) {
        for (int32_t i = 0; i < n; ++i) {
          const std::string& id = context.device[static_cast<size_t>(i)];
          if (id.empty() || !EqualsNoCase(*model.GetValue(v), Widen(id))) continue;
          const int32_t rank = level * n + i + (v != 1 ? n : 0);
          const auto existing = context.candidates.find(rank);
          bool replace = existing == context.candidates.end();
          if (!replace) {
            const Inf* old = &existing->second->GetInf();
            const auto old_folder = context.folders.find(old);
            if (old_folder == context.folders.end() ||
                IsForcedLocation(old_folder->second) == forced)
              replace = CompareDriverVer(inf, *old) == 1;
            else
              replace = forced;
          }
          if (!replace) continue;
          int install_level = 0;
          const Section* install =
              SelectDecoratedSection(inf, *model.GetValue(0), 0, install_level);
          if (!install) continue;
          context.candidates[rank] = install;
          context.folders[&inf] = folder;
          context.descriptions[rank] = {manufacturer,
                                        inf.ExpandString(model.GetKey(), nullptr).value_or(u"")};
          changed = true;
        }
      }
    }
  }
  return changed;
}

uint32_t InfProcessorImpl::FilterAndMatchInf(const Inf& inf, i_dir* folder,
                                             DeviceMatchContext& context, bool forced) {
  uint32_t answer = kInfSuccess;
  bool accepted = filters_.empty();
  for (InfFilter* filter : filters_) {
    answer = filter->Check(inf);
    if (answer == kInfStopped) return answer;
    if (answer == kInfSuccess) {
      accepted = true;
      break;
    }
  }
  if (!accepted) return answer;
  return MatchInfDevices(inf, folder, context, forced) ? kInfSuccess : kInfNoModel;
}

std::vector<int32_t> InfProcessorImpl::OrderCandidates(const DeviceMatchContext& context) {
  std::vector<int32_t> forced, others;
  for (const auto& [rank, section] : context.candidates) {
    const auto folder = context.folders.find(&section->GetInf());
    const bool is_forced = folder != context.folders.end() && IsForcedLocation(folder->second);
    (is_forced ? forced : others).push_back(rank);
  }
  forced.insert(forced.end(), others.begin(), others.end());
  return forced;
}

uint32_t InfProcessorImpl::Install(DeviceMatchContext& context, int32_t rank, WinSources& sources,
                                   WindowsRegistry& registry, InfCache* cache,
                                   CustomInstall* custom, bool nested) {
  const Section& install = *context.candidates.at(rank);
  const Inf& inf = install.GetInf();
  i_dir* folder = context.folders.at(&inf);
  const Processor::String first_id(Widen(context.device.front()));
  const Processor::String section_name(install.GetName());
  if (custom) {
    Trace(1, u"CustomInstall: {0} from section {1}", first_id, section_name);
    custom->SetDriver(*folder, context.device, install, context.names[&inf]);
    const Description& description = context.descriptions[rank];
    custom->SetDescription(description.manufacturer, description.model);
    return custom->Run(sources, registry);
  }
  Trace(1, u"Install: {0} from section {1}", first_id, section_name);
  if (const uint32_t copied = CopyInstallFiles(install, *folder, sources, cache);
      copied != kInfSuccess) {
    return copied;
  }
  if (const SectionEntry* needs = install.FindEntry(u"Needs")) {
    if (const uint32_t result =
            InstallNeeds(install, *needs, context, sources, registry, cache, nested);
        result != kInfSuccess) {
      return result;
    }
  }
  if (install.FindEntry(u"AddReg")) Step(u"AddReg");
  if (nested) return kInfSuccess;
  const std::u16string services_name = install.GetName() + u".Services";
  if (!inf.FindSection(services_name)) {
    Trace(1, u"Install: Section {0} not found", Processor::String(services_name));
    return kInfSuccess;
  }
  Step(services_name);
  std::optional<std::u16string> service;
  if (!InstallServices(inf, services_name, registry, sources, &service, callback_)) {
    return kInfServiceFailed;
  }
  if (!service || service->empty()) return kInfBadDependency;
  return RegisterCriticalDevice(context, inf, registry, *service);
}

// Copies the files of every CopyFiles entry of the install section, from the driver's folder or
// the sources that its layout file names.
uint32_t InfProcessorImpl::CopyInstallFiles(const Section& install, i_dir& folder,
                                            WinSources& sources, InfCache* cache) {
  const Inf& inf = install.GetInf();
  const Inf* layout = nullptr;
  // The cache refuses a name that would lead out of its folder, and tells of it.
  if (cache) {
    if (const std::optional<std::u16string> name = inf.GetLayoutFile())
      layout = cache->OpenInf(*name);
  }
  const std::unique_ptr<DriverSources> driver_sources =
      CreateDriverSources(folder, layout, install);
  const std::unique_ptr<FileCopyOp> copy = CreateFileCopyOp(sources, platform_);
  copy->SetLocationCallback(callback_);
  copy->SetSources(driver_sources.get());
  for (size_t i = 0; i < install.GetEntryCount(); ++i) {
    const SectionEntry& entry = *install.GetEntry(i);
    if (!EqualsNoCase(entry.GetKey(), u"CopyFiles")) continue;
    for (size_t v = 0; v < entry.GetValueCount(); ++v) {
      Step(u"CopyFiles");
      const ErrorRef result = copy->CopyFiles(inf, folder, *entry.GetValue(v));
      if (result.Code() != kInfSuccess) {
        Trace(1, u"Install: Failed to copy from section {0}", Processor::String(*entry.GetValue(v)),
              result.Code());
        return kInfCopyFailed;
      }
    }
  }
  return kInfSuccess;
}

// Installs the section that the Needs entry names from the INF file that the Include entry
// names, in the target's INF folder. A needed section may need nothing more itself.
uint32_t InfProcessorImpl::InstallNeeds(const Section& install, const SectionEntry& needs,
                                        const DeviceMatchContext& context, WinSources& sources,
                                        WindowsRegistry& registry, InfCache* cache, bool nested) {
  Step(u"Needs");
  const SectionEntry* include = install.FindEntry(u"Include");
  if (nested || !include || include->GetValueCount() == 0 || needs.GetValueCount() == 0 ||
      !IsPlainFileName(*include->GetValue(0))) {
    Trace(4, texts::kBadInclude);
    return kInfBadDependency;
  }
  const std::u16string& needed = *needs.GetValue(0);
  const std::u16string& file_name = *include->GetValue(0);
  Trace(1, u"Install: Open section {0} in dependent inf {1}", Processor::String(needed),
        Processor::String(file_name));
  rio_dir* inf_dir = sources.GetInfDir();
  std::unique_ptr<i_file> file = inf_dir ? inf_dir->OpenFile(file_name, true) : nullptr;
  auto* readable = dynamic_cast<ri_file*>(file.get());
  if (!readable) return kInfCopyFailed;
  const std::unique_ptr<Inf> dependent = ParseInf(*readable, nullptr, 0);
  if (!dependent) {
    Trace(4, texts::kDependentInfNotOpened, Processor::String(file_name));
    return kInfDependencyUnreadable;
  }
  const Section* section = dependent->FindSection(needed);
  if (!section) {
    Trace(4, texts::kDependentSectionMissing, Processor::String(needed),
          Processor::String(file_name));
    return kInfBadDependency;
  }
  DeviceMatchContext inner;
  inner.device = context.device;
  inner.candidates[0] = section;
  inner.folders[dependent.get()] = inf_dir;
  inner.names[dependent.get()] = file_name;
  const uint32_t result = Install(inner, 0, sources, registry, cache, nullptr, true);
  if (result != kInfSuccess) {
    Processor::trace_format(4, 100, static_cast<int>(result),
                            Processor::String(texts::kDependentInstallFailed));
  }
  return result;
}

// Enters the device in the critical device database under its most specific id, with the INF's
// class and the service that starts it, so that the system starts the driver at boot.
uint32_t InfProcessorImpl::RegisterCriticalDevice(const DeviceMatchContext& context, const Inf& inf,
                                                  WindowsRegistry& registry,
                                                  const std::u16string& service) {
  Trace(1, u"Update critical device database.");
  RegistryKey* control_set = registry.OpenCurrentControlSet();
  if (!control_set) {
    Processor::trace_format(1, kTraceCategory, kInfCriticalDatabase,
                            u"Unable to open CurrentControlSet.");
    return kInfCriticalDatabase;
  }
  const std::unique_ptr<RegistryKey> database =
      control_set->OpenKey(u"control\\CriticalDeviceDatabase");
  if (!database) {
    Processor::trace_format(1, kTraceCategory, kInfCriticalDatabase,
                            u"Unable to open CriticalDeviceDatabase.");
    return kInfCriticalDatabase;
  }
  size_t position = std::min<size_t>(3, context.device.size() - 1);
  while (position > 0 && context.device[position].empty()) --position;
  std::u16string key_name = Widen(context.device[position]);
  std::replace(key_name.begin(), key_name.end(), u'\\', u'#');
  Step(u"Install to critical database");
  const std::unique_ptr<RegistryKey> device_key = database->CreateKey(key_name);
  if (!device_key) {
    Processor::trace_format(1, kTraceCategory, kInfCriticalDatabase,
                            u"Unable to create subkey {0}.", Processor::String(key_name));
    return kInfCriticalDatabase;
  }
  const std::u16string class_guid = inf.GetClassGuid().value_or(u"");
  if (!device_key->SetString(u"ClassGUID", class_guid, false) ||
      !device_key->SetString(u"Service", service, false))
    return kInfCriticalDatabase;
  return kInfSuccess;
}

void InfProcessorImpl::ReadTargetOsVersion(WindowsRegistry& registry) {
  major_ = minor_ = 0;
  RegistryKey* software = registry.OpenSoftware();
  const auto key = software ? software->OpenKey(u"Microsoft\\Windows NT\\CurrentVersion") : nullptr;
  const auto value = key ? key->FindValue(u"CurrentVersion") : std::nullopt;
  if (!value) return;
  std::u16string text;
  for (size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value->bytes[i] | value->bytes[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  const std::vector<std::u16string_view> parts = SplitAt(text, u'.');
  const auto major = ParseUInt64(parts[0]);
  if (!major) return;
  major_ = static_cast<uint32_t>(*major);
  if (parts.size() < 2) return;
  if (const auto minor = ParseUInt64(parts[1])) minor_ = static_cast<uint32_t>(*minor);
}

bool IsInfName(std::u16string_view name) {
  return name.size() > 3 && EqualsNoCase(name.substr(name.size() - 4), u".inf") &&
         !EqualsNoCase(name, u"layout.inf");
}

// The run's own INF folder joins the locations for this run when the target's drivers are
// searched too; `added` holds it so that it leaves again however the run ends.
uint32_t InfProcessorImpl::AddTargetDriverLocation(WinSources& sources, bool search_target_drivers,
                                                   std::shared_ptr<i_dir>& added) {
  if (!search_target_drivers && locations_.empty()) return kInfNoDriver;
  if (!search_target_drivers) return kInfSuccess;
  if (rio_dir* inf_dir = sources.GetInfDir()) {
    std::shared_ptr<i_dir> own = inf_dir->OpenDir(u".");
    const bool known = std::any_of(locations_.begin(), locations_.end(), [&](const auto& location) {
      return location->Compare(own.get()) == DirRelation::kSame;
    });
    if (own && !known) {
      locations_.insert(locations_.begin(), own);
      added = own;
    }
  }
  return locations_.empty() ? kInfNoLocation : kInfSuccess;
}

// Every INF file of one location is matched against the devices; the first half of the progress
// is shared by the locations, `step` percent each.
uint32_t InfProcessorImpl::ScanLocation(const std::shared_ptr<i_dir>& location, uint32_t step,
                                        InfScan& scan) {
  LocationInfo* options = OptionsOf(location.get());
  const bool recursive = options && options->IsRecursive();
  const auto walker = [&] {
    return recursive ? CreateRecursiveIterator(location.get())
                     : CreatePlainIterator(location.get());
  };
  uint32_t count = 1;
  {
    auto files = walker();
    i_dir* folder = nullptr;
    for (std::u16string name; files && files->Next(folder, name);) count += IsInfName(name);
  }
  const uint32_t increment = count < step ? step / count : 1;
  const uint32_t group = count < step ? 1 : count / step;
  Trace(2, texts::kScanningLocation, Processor::String(location->GetPath()));
  const bool forced = options && options->IsForcing();
  auto files = walker();
  i_dir* folder = nullptr;
  uint32_t in_group = 0;
  for (std::u16string name; files && files->Next(folder, name);) {
    if (!IsInfName(name)) continue;
    scan.met_inf = true;
    Notify([&](OperationsProgress& listener) { listener.OnInfFile(name); });
    if (++in_group >= group) {
      in_group = 0;
      Progress(scan.percent);
      scan.percent += increment;
    }
    if (MatchInfFile(*folder, name, forced, scan) == kInfStopped) return kInfStopped;
  }
  return kInfSuccess;
}

// One INF file, read and matched against each device; one that fits any is scheduled, with its
// folder held open for the install.
uint32_t InfProcessorImpl::MatchInfFile(i_dir& folder, const std::u16string& name, bool forced,
                                        InfScan& scan) {
  std::unique_ptr<i_file> file = folder.OpenFile(name, true);
  auto* readable = dynamic_cast<ri_file*>(file.get());
  if (!readable) {
    Trace(4, texts::kInfNotOpened, Processor::String(name), folder.last_error().Code());
    folder.ClearError();
    return kInfSuccess;
  }
  std::unique_ptr<Inf> inf = ParseInf(*readable, nullptr, 0);
  if (!inf) {
    Trace(4, texts::kInfNotParsed, Processor::String(name));
    return kInfSuccess;
  }
  bool kept = false;
  std::unique_ptr<i_dir> held;
  for (DeviceMatchContext& context : scan.contexts) {
    if (!held) held = folder.OpenDir(u".");
    const uint32_t answer = FilterAndMatchInf(*inf, held.get(), context, forced);
    if (answer == kInfStopped) return kInfStopped;
    if (answer != kInfSuccess) continue;
    Trace(1, u"Execute: '{0}{1}' scheduled for install", Processor::String(folder.GetPath()),
          Processor::String(name));
    context.names[inf.get()] = name;
    kept = true;
  }
  if (kept) {
    scan.scheduled.push_back(std::move(inf));
    scan.scheduled_folders.push_back(std::move(held));
  }
  return kInfSuccess;
}

// Each device with candidates tries them best first until one installs; the second half of the
// progress is shared by the devices. The first failure is the run's.
uint32_t InfProcessorImpl::InstallMatched(InfScan& scan, WinSources& sources,
                                          WindowsRegistry& registry,
                                          CustomInstall* custom_install) {
  uint32_t result = kInfSuccess;
  rio_dir* inf_dir = sources.GetInfDir();
  const std::unique_ptr<InfCache> cache =
      inf_dir ? CreateInfCache(std::shared_ptr<i_dir>(inf_dir->OpenDir(u".")), false,
                               [this](i_dir& folder, std::u16string_view name) {
                                 if (callback_) callback_->OnNameLeavesFolder(folder, name);
                               })
              : nullptr;
  uint32_t install_percent = 50;
  for (DeviceMatchContext& context : scan.contexts) {
    Progress(install_percent);
    install_percent += 50 / static_cast<uint32_t>(scan.contexts.size());
    if (context.candidates.empty()) continue;
    Trace(1, u"Try install drivers for '{0}'", Processor::String(Widen(context.device.front())));
    const Description& lowest = context.descriptions.begin()->second;
    Notify([&](OperationsProgress& listener) {
      listener.OnDeviceStart(context.device, lowest.manufacturer, lowest.model);
    });
    uint32_t code = kInfNoDriver;
    for (const int32_t rank : OrderCandidates(context)) {
      code = Install(context, rank, sources, registry, cache.get(), custom_install, false);
      if (code == kInfSuccess) break;
      Trace(1, u"Try failed, select next suitable driver.", code);
    }
    Notify([&](OperationsProgress& listener) { listener.OnDeviceDone(context.device, code); });
    if (result == kInfSuccess) result = code;
  }
  Progress(100);
  return result;
}

// Nothing counts as written until the hives and the volume say so.
uint32_t FinishWrites(std::unique_ptr<WinSources> sources, WindowsRegistry& registry, rio_dir& root,
                      uint32_t result) {
  sources.reset();
  // A hive that never opened had nothing written to it; the steps that needed it have failed.
  if (const ErrorRef closed = registry.Close();
      closed && !closed.Is(FileError::kOpen) && result == kInfSuccess)
    result = kInfNoRegistry;
  DismountRequest flush;
  root.QueryExtension(flush);
  // A folder that is no file system's root has nothing of its own to flush.
  if (root.failed()) {
    if (!root.failed_with(FileError::kNotSupported) && result == kInfSuccess)
      result = kInfCopyFailed;
    root.ClearError();
  }
  return result;
}

uint32_t InfProcessorImpl::Execute(const DeviceIdList& devices, rio_dir* root,
                                   std::u16string_view windows_folder, bool search_target_drivers,
                                   CustomInstall* custom_install) {
  if (devices.empty() || !root || windows_folder.empty() ||
      std::any_of(devices.begin(), devices.end(), [](const DeviceIds& ids) { return ids.empty(); }))
    return kInfBadArguments;
  std::unique_ptr<rio_dir> windows = root->OpenDir(windows_folder);
  std::unique_ptr<WinSources> sources = windows ? CreateWinSources(*root, windows_folder) : nullptr;
  if (!sources) {
    Trace(4, texts::kWindowsFolderNotOpened, Processor::String(windows_folder));
    return kInfBadArguments;
  }
  Trace(1, u"Execute: Target windows - '{0}'", Processor::String(windows->GetPath()));
  // The INF folder is read from DevicePath through a registry of its own, which cannot open the
  // Software hive once the run's registry holds it: so it is found before anything is opened.
  sources->GetInfDir();
  std::unique_ptr<WindowsRegistry> registry = WindowsRegistry::Create(std::move(windows));
  if (!registry) {
    Trace(4, texts::kRegistryNotOpened);
    return kInfNoRegistry;
  }
  // Locations added for this run only are taken away again however the run ends.
  std::shared_ptr<i_dir> added_location;
  if (const uint32_t refused =
          AddTargetDriverLocation(*sources, search_target_drivers, added_location);
      refused != kInfSuccess)
    return refused;
  struct Cleanup {
    InfProcessorImpl& engine;
    std::shared_ptr<i_dir>& added;
    ~Cleanup() {
      if (added) std::erase(engine.locations_, added);
    }
  } cleanup{*this, added_location};

  Progress(0);
  CleanupOldHardware(*registry, *sources);
  ReadTargetOsVersion(*registry);
  InfScan scan;
  scan.contexts.resize(devices.size());
  for (size_t i = 0; i < devices.size(); ++i) scan.contexts[i].device = devices[i];
  const uint32_t step = std::max<uint32_t>(1, 50 / static_cast<uint32_t>(locations_.size()));
  const std::vector<std::shared_ptr<i_dir>> locations = locations_;
  for (const std::shared_ptr<i_dir>& location : locations) {
    if (ScanLocation(location, step, scan) == kInfStopped) return kInfStopped;
  }
  Progress(50);
  uint32_t result = kInfSuccess;
  if (!scan.scheduled.empty()) {
    result = InstallMatched(scan, *sources, *registry, custom_install);
  } else if (!scan.met_inf) {
    Trace(4, texts::kNoInfFiles);
    result = kInfNoInfFile;
  } else {
    Progress(100);
    result = kInfNoDriver;
  }
  return FinishWrites(std::move(sources), *registry, *root, result);
}

}  // namespace

std::unique_ptr<InfProcessor> CreateInfProcessor(InfPlatform platform) {
  return std::make_unique<InfProcessorImpl>(platform);
}

}  // namespace ZazedadOzudedur
