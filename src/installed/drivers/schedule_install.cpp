#include "installed/drivers/schedule_install.h"

#include "framework/holders/file_copy.h"
#include "framework/text/trace.h"
#include "installed/drivers/driver_enumeration.h"
#include "installed/drivers/driver_source_dir.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/registry_key.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/directory.h"
#include "texts/driver_install.h"

namespace ZazedadOzudedur {
namespace {

using Processor::AutoRef;
using Processor::String;

constexpr std::u16string_view kVersionKey = u"Microsoft\\Windows\\CurrentVersion";
constexpr std::u16string_view kDevicePath = u"DevicePath";
// Far more drivers than one Temp folder ever holds of one device.
constexpr uint32_t kMaxFolderNumber = 100000;
// Deeper than any disk path and subfolder of an INF.
constexpr int kDeepestFolders = 64;

bool IsAsciiAlphanumeric(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
         (unit >= u'A' && unit <= u'Z');
}

// Makes the folders of `view` in the folder `name` of `parent`, which not every folder can make
// for a copy by itself.
bool MakeFolders(rio_dir& parent, std::u16string_view name, i_dir& view, int depth = 0) {
  parent.ClearError();
  parent.CreateDirectory(name);
  if (parent.failed() && !parent.failed_with(FileError::kAlreadyExists)) return false;
  const std::unique_ptr<rio_dir> folder = parent.OpenDir(name);
  if (!folder || folder->failed() || depth > kDeepestFolders) return false;
  const auto entry = view.CreateIterator();
  for (; entry && entry->ok(); entry->Next()) {
    if (entry->GetKind() != EntryKind::kDirectory) continue;
    const std::unique_ptr<i_dir> below = view.OpenDirAt(entry.get());
    if (!below || !MakeFolders(*folder, entry->GetName(), *below, depth + 1)) return false;
  }
  return true;
}

}  // namespace

void ScheduleInstall::SetDriver(i_dir& folder, const DeviceIds& ids, const Section& install,
                                std::u16string_view inf_file_name) {
  folder_ = &folder;
  ids_ = ids;
  section_ = &install;
  inf_file_name_ = std::u16string(inf_file_name);
}

void ScheduleInstall::SetDescription(std::u16string_view manufacturer, std::u16string_view model) {
  manufacturer_ = String(manufacturer);
  model_ = String(model);
}

std::shared_ptr<i_dir> ScheduleInstall::LocateFile(const String& /*location*/, Driver* /*driver*/,
                                                   String& /*found_path*/,
                                                   const String& file_name) {
  if (!install_callback_) return nullptr;
  return install_callback_->OnFileNotFound(manufacturer_, model_, file_name);
}

std::shared_ptr<i_dir> ScheduleInstall::LocateDriver(const String& /*location*/,
                                                     const std::string& /*device_id*/) {
  return nullptr;
}

std::u16string ScheduleInstall::MakeFolder(rio_dir& temp) const {
  std::u16string stem;
  const std::u16string first_id =
      ids_.empty() ? std::u16string() : std::u16string(String(ids_.front()).View());
  for (const char16_t unit : std::u16string(manufacturer_.View()) + first_id) {
    if (IsAsciiAlphanumeric(unit)) stem += unit;
  }
  std::u16string candidate = stem;
  for (uint32_t counter = 2; counter < kMaxFolderNumber; ++counter) {
    if (!candidate.empty()) {
      // Making the folder is the test that its name is free.
      temp.ClearError();
      temp.CreateDirectory(candidate);
      if (temp.ok()) return candidate;
      if (!temp.failed_with(FileError::kAlreadyExists)) return {};
    }
    const std::u16string number(String(std::to_string(counter)).View());
    candidate = stem.empty() ? number : stem + u"~" + number;
  }
  return {};
}

uint32_t ScheduleInstall::Run(WinSources& sources, WindowsRegistry& registry) {
  const String inf_name(inf_file_name_);
  const String section_name = section_ ? String(section_->GetName()) : String();
  if (present_only_) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Driver for '{0}' in '{1}' present.", inf_name, section_name);
    return kInfSuccess;
  }
  if (!folder_ || !section_ || ids_.empty()) return kInfBadArguments;
  // The engine's folder outlives the step.
  const AutoRef<PrivateDriver> driver =
      CreateDriver(manufacturer_, model_, *section_,
                   std::shared_ptr<i_dir>(std::shared_ptr<i_dir>(), folder_), inf_file_name_);
  if (!driver) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Failed to create driver for '{0}' in '{1}'.", inf_name, section_name);
    return kInfNoDriver;
  }
  const AutoRef<Sources> files = driver->GetSources(this);
  const std::shared_ptr<i_dir> view = files ? files->GetFolder(0) : nullptr;
  if (!view) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Failed to enum sources for '{0}' in '{1}'.", inf_name, section_name);
    return kInfNoDriver;
  }
  rio_dir* windows = sources.GetWindowsDir();
  if (!windows) return kInfNoDriver;
  windows->ClearError();
  windows->CreateDirectory(u"Temp");
  const std::unique_ptr<rio_dir> temp = windows->OpenDir(u"Temp");
  const std::u16string name = temp && temp->ok() ? MakeFolder(*temp) : std::u16string();
  // The view shows the files in their disk and subfolder layout, and asks for those it lacks. What
  // it leaves out, and what the copy leaves out, is told by its path.
  if (name.empty() || !MakeFolders(*temp, name, *view) || !TellLeftOut(*driver) ||
      !Processor::CopyFolder(*temp, String(name), *view,
                             Processor::CopyFlags::kReplace | Processor::CopyFlags::kRecursive,
                             nullptr, [this](const String& path, Processor::LeftOut why) {
                               return LeftOutOfCopy(path, why);
                             })) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Failed to copy sources for '{0}' in '{1}'.", inf_name, section_name);
    return kInfNoDriver;
  }
  return AddDevicePath(registry, name);
}

bool ScheduleInstall::TellLeftOut(PrivateDriver& driver) {
  std::vector<std::u16string> left_out = HiddenSourceFiles(driver);
  if (const DriverSources* sources = driver.GetDriverSources()) {
    const std::vector<std::u16string> refused = sources->GetRefusedNames();
    left_out.insert(left_out.end(), refused.begin(), refused.end());
  }
  for (const std::u16string& below : left_out) {
    std::u16string path = folder_->GetPath();
    if (!path.empty() && !folder_->IsSeparator(path.back())) path += folder_->GetSeparator();
    if (!LeftOutOfCopy(String(path + below), Processor::LeftOut::kNameActsAsPath)) return false;
  }
  return true;
}

// A name that would act as a path is that file's alone, and is skipped unless the user cancels; a
// file that could not be read or written fails the driver, as it would any other driver of that
// medium.
bool ScheduleInstall::LeftOutOfCopy(const String& path, Processor::LeftOut why) {
  const bool skippable = why == Processor::LeftOut::kNameActsAsPath;
  if (skippable && install_callback_) return install_callback_->OnFileLeftOut(path);
  Processor::trace_format(Processor::kTraceError, kTraceCategory, 0,
                          String(texts::kCannotCopyEntry), path);
  return skippable;
}

uint32_t AddDevicePath(WindowsRegistry& registry, std::u16string_view folder_name) {
  RegistryKey* software = registry.OpenSoftware();
  if (!software) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Failed to open 'Software' registry.");
    return kInfNoDriver;
  }
  const std::unique_ptr<RegistryKey> key = software->OpenKey(String(kVersionKey));
  if (!key) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Failed to open '{0}' registry.", String(kVersionKey));
    return kInfNoDriver;
  }
  const std::optional<RegistryKey::Value> value = key->FindValue(String(kDevicePath));
  if (!value || value->bytes.size() < 2) return kInfSuccess;
  if (value->type != RegistryKey::ValueType::kString &&
      value->type != RegistryKey::ValueType::kExpandString) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0, u"Invalid format of '{0}'.",
                            String(kDevicePath));
    return kInfNoDriver;
  }
  std::u16string text;
  for (size_t at = 0; at + 1 < value->bytes.size(); at += 2) {
    const auto unit = static_cast<char16_t>(value->bytes[at] | value->bytes[at + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
  if (!text.empty()) text += u';';
  text += u"%SystemRoot%\\Temp\\";
  text += folder_name;
  if (!key->SetString(String(kDevicePath), String(text), true)) {
    Processor::trace_format(Processor::kTraceError, kTraceCategory, 0, u"Failed to write '{0}'.",
                            String(kDevicePath));
    return kInfNoDriver;
  }
  return kInfSuccess;
}

}  // namespace ZazedadOzudedur
