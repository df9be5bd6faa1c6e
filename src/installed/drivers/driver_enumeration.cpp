#include "installed/drivers/driver_enumeration.h"

#include <array>
#include <vector>

#include "framework/object/member_ref.h"
#include "framework/text/trace.h"
#include "installed/drivers/driver_list.h"
#include "installed/drivers/driver_source_dir.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_cache.h"
#include "installed/drivers/inf_text.h"
#include "runtime/base/directory.h"

namespace ZazedadOzudedur {
namespace {

using Processor::AutoRef;
using Processor::String;

constexpr uint32_t kNoFolder = 0x1D0002;
constexpr uint32_t kUnlistable = 0x1D0196;
constexpr std::array<std::u16string_view, 5> kDecorations = {u"nt", u"ntx86", u"ntia64", u"amd64",
                                                             u"ntamd64"};

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return String(a).foldCase() == String(b).foldCase();
}

class DriverImpl final : public Processor::Implements<PrivateDriver, Sources> {
 public:
  DriverImpl(String manufacturer, String model, std::unique_ptr<DriverSources> sources,
             std::shared_ptr<i_dir> folder, String text)
      : manufacturer_(std::move(manufacturer)),
        model_(std::move(model)),
        sources_(std::move(sources)),
        folder_(std::move(folder)),
        text_(std::move(text)) {}

  String GetManufacturer() override { return manufacturer_; }
  String GetModel() override { return model_; }
  AutoRef<Sources> GetSources(DriverCallback* callback) override {
    callback_ = callback;
    return AutoRef<Sources>(this);
  }
  uint32_t GetResult(String& text) override {
    text = result_text_;
    return result_;
  }
  DriverSources* GetDriverSources() override { return sources_.get(); }
  std::shared_ptr<i_dir> GetFolder() override { return folder_; }
  String GetText() override { return text_; }
  AutoRef<DriverCallback> GetDriverCallback() override { return callback_.Get(); }
  void SetResult(uint32_t code, const String& text) override {
    result_ = code;
    result_text_ = text;
  }

  uint32_t GetCount() override { return 1; }
  // The same view on every call; whoever holds it holds the driver too.
  std::shared_ptr<i_dir> GetFolder(uint32_t index) override {
    if (index != 0) return nullptr;
    if (!source_folder_) source_folder_ = CreateDriverSourceDir(*this, u"");
    const auto keep = std::make_shared<AutoRef<DriverImpl>>(this);
    return std::shared_ptr<i_dir>(keep, source_folder_.get());
  }
  void SetDriverCallback(DriverCallback* callback) override { callback_ = callback; }

 private:
  String manufacturer_;
  String model_;
  std::unique_ptr<DriverSources> sources_;
  std::shared_ptr<i_dir> folder_;
  std::unique_ptr<ri_dir> source_folder_;
  String text_;
  uint32_t result_ = 0;
  String result_text_;
  Processor::MemberRef<DriverCallback> callback_{this};
};

class Enumeration {
 public:
  Enumeration(std::shared_ptr<i_dir> folder, PrivateDriverList& list)
      : folder_(folder), list_(list), cache_(CreateInfCache(folder, true)) {}

  bool ReadOem() {
    folder_->ClearError();
    const std::unique_ptr<i_file> opened = folder_->OpenFile(u"txtsetup.oem", true);
    auto* file = dynamic_cast<ri_file*>(opened.get());
    if (!file) return false;
    Trace(Processor::kTraceDebug, u"Found txtsetup.oem, use it instead os parsing inf files");
    const std::unique_ptr<Inf> oem = ParseInf(*file, nullptr, kInfOemDialect | kInfChecksum);
    if (!oem) {
      Trace(Processor::kTraceDebug, u"OpenOem: Failed to parse oem, skip");
      return true;
    }
    const Section* scsi = oem->FindSection(u"scsi");
    if (!scsi) {
      Trace(Processor::kTraceDebug, u"AppendOem: File '{0}' doesn't contain 'scsi' section.",
            String(u"txtsetup.oem"));
      return true;
    }
    for (size_t line = 0; line < scsi->GetEntryCount(); ++line) {
      const SectionEntry& entry = *scsi->GetEntry(line);
      std::unique_ptr<DriverSources> sources =
          CreateOemSources(*oem, entry.GetKey(), u"txtsetup.oem");
      const std::u16string* description = entry.GetValue(0);
      if (!sources || !description) {
        Trace(Processor::kTraceDebug, u"AppendOem: Skip drivers '{0}' section in '{1}'.",
              String(entry.GetKey()), String(u"txtsetup.oem"));
        continue;
      }
      Add(u"SCSI", String(*description), std::move(sources), {}, oem->GetChecksum(),
          u"txtsetup.oem");
    }
    return true;
  }

  void AppendOne(const std::u16string& name) { AppendToList(name); }

  void ReadInfs() {
    folder_->ClearError();
    const auto entry = folder_->CreateIterator();
    if (!entry) {
      Trace(Processor::kTraceError, u"EnumDrivers: Unable to open inf directory");
      throw Common::Error(kUnlistable);
    }
    std::vector<std::u16string> names;
    for (; entry->ok(); entry->Next()) {
      if (IsDirectory(entry->GetKind())) continue;
      const std::u16string name = entry->GetName();
      if (name.size() > 4 &&
          SameNoCase(std::u16string_view(name).substr(name.size() - 4), u".inf")) {
        names.push_back(name);
      }
    }
    for (const std::u16string& name : names) AppendToList(name);
  }

 private:
  void Add(const String& manufacturer, const String& model, std::unique_ptr<DriverSources> sources,
           const String& text, uint32_t inf_id, std::u16string_view inf_name) {
    const auto driver =
        Processor::MakeRef<DriverImpl>(manufacturer, model, std::move(sources), folder_, text);
    driver->SetResult(inf_id, String(inf_name));
    list_.AddPrivate(driver.get());
  }

  String Expand(const Inf& inf, const std::u16string& text) {
    return String(inf.ExpandString(text, nullptr).value_or(text));
  }

  void AppendToList(const std::u16string& name) {
    if (!IsPlainFileName(name)) return;
    const Inf* inf = cache_->OpenInf(name);
    if (!inf) {
      Trace(Processor::kTraceDebug, u"OpenInf: Failed to parse inf, skip");
      return;
    }
    const std::optional<std::u16string> layout_name = inf->GetLayoutFile();
    const Inf* layout = layout_name ? cache_->OpenInf(*layout_name) : nullptr;
    const Section* manufacturers = inf->FindSection(u"Manufacturer");
    if (!manufacturers) {
      Trace(Processor::kTraceDebug, u"AppendToList: There are no drivers in '{0}'", String(name));
      return;
    }
    for (size_t line = 0; line < manufacturers->GetEntryCount(); ++line) {
      const SectionEntry& entry = *manufacturers->GetEntry(line);
      const String manufacturer = Expand(*inf, entry.GetKey());
      const std::u16string* models = entry.GetValue(0);
      if (!models || models->empty()) {
        Trace(Processor::kTraceDebug, u"AppendToList: Unable to find device section - '{0}', skip",
              manufacturer);
        continue;
      }
      std::vector<std::u16string> candidates = {*models};
      for (size_t field = 1; field < entry.GetValueCount(); ++field) {
        candidates.push_back(*models + u"." + *entry.GetValue(field));
      }
      for (size_t index = 0; index < inf->GetSectionCount(); ++index) {
        const Section& section = *inf->GetSection(index);
        const bool wanted = std::ranges::any_of(candidates, [&](const std::u16string& candidate) {
          return SameNoCase(candidate, section.GetName());
        });
        if (wanted) EnumerateDevices(*inf, layout, section, manufacturer, name);
      }
    }
  }

  std::unique_ptr<DriverSources> SourcesOf(const Inf& inf, const Inf* layout,
                                           const std::u16string& install,
                                           const std::u16string& file_name) {
    std::unique_ptr<DriverSources> result;
    std::vector<std::u16string> names = {install};
    for (const std::u16string_view decoration : kDecorations) {
      names.push_back(install + u"." + std::u16string(decoration));
    }
    for (const std::u16string& name : names) {
      const Section* section = inf.FindSection(name);
      if (!section) continue;
      std::unique_ptr<DriverSources> found =
          CreateDriverSources(*folder_, layout, *section, file_name);
      if (!result) {
        result = std::move(found);
      } else {
        result->Merge(*found);
      }
    }
    return result;
  }

  void EnumerateDevices(const Inf& inf, const Inf* layout, const Section& models,
                        const String& manufacturer, const std::u16string& file_name) {
    for (size_t line = 0; line < models.GetEntryCount(); ++line) {
      const SectionEntry& entry = *models.GetEntry(line);
      if (entry.GetValueCount() < 2) {
        Trace(Processor::kTraceError,
              u"EnumerateDevices({0}): Unable to locate hardware IDs for '{1}', skip",
              String(file_name), String(entry.GetKey()));
        continue;
      }
      const String description = Expand(inf, entry.GetKey());
      const std::u16string install = *entry.GetValue(0);
      DriverImpl* same = nullptr;
      for (uint32_t index = list_.GetCount(); index-- > 0;) {
        const AutoRef<Driver> held = list_.GetItem(index);
        if (SameNoCase(held->GetManufacturer().View(), manufacturer.View()) &&
            SameNoCase(held->GetModel().View(), description.View())) {
          same = dynamic_cast<DriverImpl*>(held.get());
          break;
        }
      }
      if (same && !SameNoCase(same->GetText().View(), install)) continue;
      std::unique_ptr<DriverSources> sources = SourcesOf(inf, layout, install, file_name);
      if (!sources) {
        Trace(Processor::kTraceError, u"EnumerateDevices: Install section not found in {0}",
              String(file_name));
        Trace(Processor::kTraceWarning, u"EnumerateDevices: Skip '{0}', because inf is invalid",
              description);
        continue;
      }
      if (same) {
        same->GetDriverSources()->Merge(*sources);
        continue;
      }
      Add(manufacturer, description, std::move(sources), String(install), inf.GetChecksum(),
          file_name);
    }
  }

  std::shared_ptr<i_dir> folder_;
  PrivateDriverList& list_;
  std::unique_ptr<InfCache> cache_;
};

}  // namespace

AutoRef<PrivateDriver> CreateDriver(const String& manufacturer, const String& model,
                                    const Section& install, std::shared_ptr<i_dir> folder,
                                    std::u16string_view inf_file_name) {
  if (!folder) return nullptr;
  std::unique_ptr<DriverSources> sources;
  try {
    sources = CreateDriverSources(*folder, nullptr, install, inf_file_name);
  } catch (const Common::Error& error) {
    Processor::trace_error(Processor::kTraceDebug, error);
  }
  if (!sources) {
    Trace(Processor::kTraceDebug, u"Unable to enum driver sources from '{0}'.",
          String(inf_file_name));
    return nullptr;
  }
  const auto driver = Processor::MakeRef<DriverImpl>(manufacturer, model, std::move(sources),
                                                     std::move(folder), String(install.GetName()));
  driver->SetResult(install.GetInf().GetChecksum(), String(inf_file_name));
  return AutoRef<PrivateDriver>(driver);
}

AutoRef<DriverList> EnumDrivers(std::shared_ptr<i_dir> folder,
                                std::optional<std::u16string_view> inf_name) {
  if (!folder) {
    Trace(Processor::kTraceError, u"EnumDrivers: Invalid argument");
    throw Common::Error(kNoFolder);
  }
  const AutoRef<PrivateDriverList> list = CreateDriverList();
  Trace(Processor::kTraceInfo, u"Start driver enumeration in folder '{0}'",
        String(folder->GetPath()));
  Enumeration enumeration(folder, *list);
  if (inf_name) {
    enumeration.AppendOne(std::u16string(*inf_name));
  } else if (!enumeration.ReadOem()) {
    enumeration.ReadInfs();
  }
  return AutoRef<DriverList>(list);
}

}  // namespace ZazedadOzudedur
