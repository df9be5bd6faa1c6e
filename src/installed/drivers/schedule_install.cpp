#include "installed/drivers/schedule_install.h"

#include <vector>

#include "framework/text/trace.h"
#include "installed/drivers/driver_sources.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/registry_key.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/directory.h"

namespace ZazedadOzudedur {
namespace {

using Processor::String;

constexpr std::u16string_view kVersionKey = u"Microsoft\\Windows\\CurrentVersion";
constexpr std::u16string_view kDevicePath = u"DevicePath";
constexpr size_t kCopyChunk = 64 * 1024;
// Far more drivers than one Temp folder ever holds of one device.
constexpr uint32_t kMaxFolderNumber = 100000;

bool IsAsciiAlphanumeric(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
         (unit >= u'A' && unit <= u'Z');
}

// Opens, and makes where missing, each folder of a relative path.
std::unique_ptr<rio_dir> MakePath(rio_dir& base, std::u16string_view path) {
  std::unique_ptr<rio_dir> current = base.OpenDir(u".");
  size_t start = 0;
  while (current && start < path.size()) {
    const size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
    const std::u16string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    current->ClearError();
    current->CreateDirectory(part);
    if (current->failed() && !current->failed_with(FileError::kAlreadyExists)) return nullptr;
    current = current->OpenDir(part);
    if (current && current->failed()) return nullptr;
  }
  return current;
}

bool CopyFileData(i_file& from, o_file& to) {
  std::vector<uint8_t> buffer(kCopyChunk);
  for (;;) {
    const size_t count = from.Read(buffer);
    if (from.failed()) return false;
    if (count == 0) break;
    if (to.Write(ConstByteSpan(buffer.data(), count)) != count || to.failed()) return false;
  }
  to.Flush();
  return to.ok();
}

std::u16string JoinPath(const String& first, const String& second) {
  std::u16string path(first.View());
  if (!path.empty() && !second.isEmpty()) path += u'\\';
  path += second.View();
  return path;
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

bool ScheduleInstall::CopySources(const DriverSources& sources, rio_dir& target) {
  for (size_t index = 0; index < sources.GetCount(); ++index) {
    const SourceFileRecord& record = *sources.GetSource(index);
    const std::u16string relative = JoinPath(record.disk_path, record.sub_folder);
    const std::u16string source_path =
        relative.empty() ? std::u16string(record.file_name.View())
                         : relative + u"\\" + std::u16string(record.file_name.View());
    folder_->ClearError();
    std::unique_ptr<i_file> input = folder_->OpenFile(source_path, true);
    if (!input) {
      String found_path;
      if (const auto other = LocateFile({}, nullptr, found_path, record.file_name)) {
        input = other->OpenFile(record.file_name.View(), true);
      }
    }
    if (!input) return false;
    const std::unique_ptr<rio_dir> place = MakePath(target, relative);
    if (!place) return false;
    const std::unique_ptr<rio_file> output = place->CreateFile(record.file_name.View(), false);
    if (!output || place->failed() || !CopyFileData(*input, *output)) return false;
  }
  return true;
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
  std::unique_ptr<DriverSources> files;
  try {
    files = CreateDriverSources(*folder_, nullptr, *section_, inf_file_name_);
  } catch (const Common::Error& error) {
    Processor::trace_error(Processor::kTraceDebug, error);
  }
  if (!files) {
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
  const std::unique_ptr<rio_dir> target = name.empty() ? nullptr : temp->OpenDir(name);
  if (!target || !CopySources(*files, *target)) {
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Failed to copy sources for '{0}' in '{1}'.", inf_name, section_name);
    return kInfNoDriver;
  }
  return AddDevicePath(registry, name);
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
