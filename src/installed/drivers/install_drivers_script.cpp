#include "installed/drivers/install_drivers_script.h"

#include <string>

#include "files/layer/program_folders.h"
#include "framework/holders/file_copy.h"
#include "framework/script/protected_string.h"
#include "framework/script/value_check.h"
#include "framework/text/trace.h"
#include "installed/drivers/driver_enumeration.h"
#include "installed/drivers/driver_trace.h"
#include "platform/random.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"
#include "texts/scripts.h"

namespace ZazedadOzudedur {
namespace {

using CvXMLParser::tag;
using Processor::AutoRef;
using Processor::ScopedElement;
using Processor::ScriptResult;
using Processor::String;
using Processor::XMLScript;

constexpr uint32_t kPrivateFolderMode = 0700;
constexpr int kFolderAttempts = 100;
constexpr char kHexDigits[] = "0123456789abcdef";

using Processor::ElementRule;
using Processor::TextElement;

// A device is read from its first folder alone.
constexpr ElementRule kRules[] = {
    {"drivers", "", "device*"},
    {"device", "", "folder"},
    {"folder", "file_name", "file* folder*"},
    TextElement("file", "file_name"),
    {"storage_list", "", "storage_list_entry*"},
    {"storage_list_entry", "drv_dir_path username passwd"},
    {"options", "search_ms_drivers search_removable"},
};

String Unprotected(const String& text) {
  String clear;
  if (!Processor::decode_protected_string(clear, text)) return {};
  return clear;
}

String Protected(const String& text) {
  String form;
  if (!Processor::encode_protected_string(form, text)) return {};
  return form;
}

bool RebuildFile(rio_dir& folder, const tag& element, ScriptFolder* record,
                 FolderListing* listing) {
  const String name = element.GetAttribute("file_name");
  if (!IsPlainName(name.View())) return false;
  const std::unique_ptr<rio_file> content = element.GetBinary();
  if (!content) return false;
  const std::unique_ptr<rio_file> file = folder.CreateFile(name.View(), false);
  if (file && record) record->Note(folder, name.View(), false);
  if (!file || folder.failed() ||
      Processor::CopyStreamData(*file, *content) != Processor::CopyResult::kDone)
    return false;
  if (listing) listing->entries.push_back({std::u16string(name.View()), content->GetSize(), {}});
  return true;
}

bool WriteFolder(XMLScript& writer, i_dir& folder, const String& name);

bool WriteEntry(XMLScript& writer, i_dir& folder, i_dir::iterator& entry) {
  const String name = entry.GetName();
  if (IsDirectory(entry.GetKind())) {
    const std::unique_ptr<i_dir> sub = folder.OpenDirAt(&entry);
    return sub && WriteFolder(writer, *sub, name);
  }
  const std::unique_ptr<i_file> file = folder.OpenFileAt(&entry, true);
  if (!file) return false;
  const ScopedElement element(writer, "file");
  if (!element.get()) return false;
  element.Set("file_name", name);
  return writer.SetBinary(element.get(), *file);
}

bool WriteFolder(XMLScript& writer, i_dir& folder, const String& name) {
  const ScopedElement element(writer, "folder");
  if (!element.get()) return false;
  element.Set("file_name", name);
  const auto entry = folder.CreateIterator();
  if (!entry) return false;
  for (; entry->ok(); entry->Next()) {
    if (!WriteEntry(writer, folder, *entry)) return false;
  }
  return entry->at_end();
}

// Every name of a device's tree, before any of it is made: one that would lead out of its folder
// is refused with what it may be, so that a forced driver is never left out without a word.
ScriptResult CheckNames(const tag& folder) {
  const auto check = [](const tag& element) {
    const String name = element.GetAttribute("file_name");
    if (IsPlainName(name.View())) return ScriptResult::kPassed;
    return Processor::RefuseValue(element, "file_name", name, String(texts::kExpectedPlainName));
  };
  if (check(folder) == ScriptResult::kFailed) return ScriptResult::kFailed;
  for (const tag& child : folder.children()) {
    const ScriptResult result = child.name() == "folder" ? CheckNames(child)
                                : child.name() == "file" ? check(child)
                                                         : ScriptResult::kPassed;
    if (result == ScriptResult::kFailed) return result;
  }
  return ScriptResult::kPassed;
}

}  // namespace

bool IsPlainName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

std::shared_ptr<ScriptFolder> ScriptFolder::Create() {
  std::unique_ptr<rio_dir> temp = Processor::OpenTempFolder();
  if (!temp) return nullptr;
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    uint8_t bytes[8];
    platform::FillRandom(bytes);
    std::string text = "stelvarin-drivers-";
    for (const uint8_t byte : bytes) {
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0xF];
    }
    const std::u16string name(String(text).View());
    temp->ClearError();
    temp->CreateDirectory(name, kPrivateFolderMode);
    if (temp->failed_with(FileError::kAlreadyExists)) continue;
    if (temp->failed()) return nullptr;
    std::unique_ptr<rio_dir> folder = temp->OpenDir(name);
    if (!folder || folder->failed()) return nullptr;
    return std::shared_ptr<ScriptFolder>(
        new ScriptFolder(std::move(temp), name, std::move(folder)));
  }
  return nullptr;
}

ScriptFolder::ScriptFolder(std::unique_ptr<rio_dir> parent, std::u16string name,
                           std::unique_ptr<rio_dir> folder)
    : parent_(std::move(parent)), name_(std::move(name)), folder_(std::move(folder)) {}

ScriptFolder::~ScriptFolder() {
  // Host folders cannot be listed, so what was made is taken away in the reverse order.
  folder_.reset();
  for (auto entry = made_.rbegin(); entry != made_.rend(); ++entry) {
    parent_->ClearError();
    if (entry->second) {
      parent_->RemoveDirectory(entry->first);
    } else {
      parent_->DeleteFile(entry->first);
    }
  }
  parent_->ClearError();
  parent_->RemoveDirectory(name_);
}

void ScriptFolder::Note(rio_dir& parent, std::u16string_view name, bool folder) {
  std::u16string path = parent.GetPath();
  if (!path.empty() && !parent.IsSeparator(path.back())) path += parent.GetSeparator();
  made_.emplace_back(path + std::u16string(name), folder);
}

std::unique_ptr<rio_dir> RebuildFolder(rio_dir& parent, const tag& element, ScriptFolder* record,
                                       FolderListing* listing) {
  const String name = element.GetAttribute("file_name");
  if (!IsPlainName(name.View())) return nullptr;
  parent.ClearError();
  parent.CreateDirectory(name.View());
  if (parent.failed() && !parent.failed_with(FileError::kAlreadyExists)) return nullptr;
  if (parent.ok() && record) record->Note(parent, name.View(), true);
  std::unique_ptr<rio_dir> folder = parent.OpenDir(name.View());
  if (!folder || folder->failed()) return nullptr;
  for (const tag& child : element.children()) {
    if (child.name() == "file") {
      if (!RebuildFile(*folder, child, record, listing)) return nullptr;
    } else if (child.name() == "folder") {
      const auto below = listing ? std::make_shared<FolderListing>() : nullptr;
      if (!RebuildFolder(*folder, child, record, below.get())) return nullptr;
      if (listing) {
        listing->entries.push_back(
            {std::u16string(child.GetAttribute("file_name").View()), 0, below});
      }
    }
  }
  return folder;
}

std::span<const ElementRule> InstallDriversScriptBase::Rules() { return kRules; }

ScriptResult InstallDriversScriptBase::Process(const tag& element) {
  if (element.name() == "drivers") return ProcessDrivers(element);
  if (element.name() == "storage_list") return ProcessStorageList(element);
  if (element.name() == "options") return ProcessOptions(element);
  return Processor::XmlElementWalk(*this, element);
}

ScriptResult InstallDriversScriptBase::ProcessPair(const tag& /*element*/,
                                                   std::string_view /*name*/,
                                                   const String& /*value*/) {
  return ScriptResult::kPassed;
}

ScriptResult InstallDriversScriptBase::ProcessDrivers(const tag& element) {
  AutoRef<DriverList> list;
  for (const tag& child : element.children()) {
    if (child.name() != "device") continue;
    if (child.child_count() != 0 && CheckNames(child.child(0)) == ScriptResult::kFailed) {
      return ScriptResult::kFailed;
    }
    AutoRef<DriverList> drivers = ProcessDevice(child);
    if (!drivers) continue;
    if (!list) {
      list = std::move(drivers);
    } else {
      list->Assign(drivers.get());
    }
  }
  SetDrivers(list);
  return ScriptResult::kTaken;
}

AutoRef<DriverList> InstallDriversScriptBase::ProcessDevice(const tag& device) {
  if (device.child_count() == 0 || device.child(0).name() != "folder") return nullptr;
  if (!folder_) folder_ = ScriptFolder::Create();
  if (!folder_) {
    Processor::trace_format(Processor::kTraceError, kTraceCategory, 0,
                            u"ProcessDevice: Unable to create a folder for the drivers");
    return nullptr;
  }
  // Each device in a folder of its own, so that equal names do not meet.
  const String name("device" + std::to_string(next_device_++));
  rio_dir& root = folder_->Get();
  root.ClearError();
  root.CreateDirectory(name.View());
  if (root.ok()) folder_->Note(root, name.View(), true);
  std::unique_ptr<rio_dir> place = root.OpenDir(name.View());
  if (!place || place->failed()) return nullptr;
  const auto listing = std::make_shared<FolderListing>();
  std::unique_ptr<rio_dir> rebuilt =
      RebuildFolder(*place, device.child(0), folder_.get(), listing.get());
  if (!rebuilt) {
    Processor::trace_format(Processor::kTraceWarning, kTraceCategory, 0,
                            u"ProcessDevice: Unable to rebuild the folder '{0}'",
                            device.child(0).GetAttribute("file_name"));
    return nullptr;
  }
  // Whoever holds the folder, such as the drivers read from it, keeps the rebuilt files too.
  std::shared_ptr<i_dir> folder = CreateListedFolder(std::move(rebuilt), listing, folder_);
  return EnumerateFolder(std::move(folder), folder_);
}

AutoRef<DriverList> InstallDriversScriptBase::EnumerateFolder(std::shared_ptr<i_dir> folder,
                                                              std::shared_ptr<ScriptFolder>) {
  try {
    return EnumDrivers(std::move(folder));
  } catch (const Common::Error& error) {
    Processor::trace_error(Processor::kTraceWarning, error);
    return nullptr;
  }
}

ScriptResult InstallDriversScriptBase::ProcessStorageList(const tag& element) {
  DriverStorageList storages;
  for (const tag& child : element.children()) {
    const String path = child.GetAttribute("drv_dir_path");
    // An entry that names no folder would leave the storage out without a word.
    if (String(path).trim().isEmpty()) {
      return Processor::RefuseValue(child, "drv_dir_path", path,
                                    String(texts::kExpectedDriverFolder));
    }
    AutoRef<DriverStorage> storage =
        CreateDriverStorage(path, Unprotected(child.GetAttribute("username")),
                            Unprotected(child.GetAttribute("passwd")));
    if (!storage) return ScriptResult::kFailed;
    storages.push_back(std::move(storage));
  }
  SetStorageList(storages);
  return ScriptResult::kTaken;
}

ScriptResult InstallDriversScriptBase::ProcessOptions(const tag& element) {
  constexpr std::pair<std::string_view, uint32_t> kSwitches[] = {
      {"search_ms_drivers", kSearchMsDrivers}, {"search_removable", kSearchRemovable}};
  uint32_t options = 0;
  for (const auto& [name, bit] : kSwitches) {
    const String value = element.GetAttribute(name, u"false");
    const std::optional<bool> on = Processor::ParseSwitch(value);
    if (!on) return Processor::RefuseSwitch(element, name, value);
    if (*on) options |= bit;
  }
  SetOptions(options);
  return ScriptResult::kTaken;
}

bool InstallDriversScriptBase::Unparse(XMLScript& writer) {
  if (!UnparseDrivers(writer)) return false;
  if (!UnparseStorageList(writer)) return false;
  UnparseOptions(writer);
  return true;
}

bool InstallDriversScriptBase::UnparseDrivers(XMLScript& writer) {
  const AutoRef<DriverList> drivers = GetDrivers();
  if (!drivers || drivers->GetCount() == 0) return true;
  const ScopedElement element(writer, "drivers");
  if (!element.get()) return false;
  for (uint32_t index = 0; index < drivers->GetCount(); ++index) {
    const AutoRef<Driver> driver = drivers->GetItem(index);
    const AutoRef<Sources> sources =
        driver ? driver->GetSources(GetDriverCallback().get()) : nullptr;
    const std::shared_ptr<i_dir> folder = sources ? sources->GetFolder(0) : nullptr;
    if (!folder) return false;
    CvXMLParser::tag* device = writer.BeginElement("device");
    if (!device) return false;
    const bool written = WriteFolder(writer, *folder, u"drivers");
    if (written) {
      writer.EndElement(device);
    } else {
      std::ignore = writer.DetachElement(device);  // a device without drivers is left out whole
    }
  }
  return true;
}

bool InstallDriversScriptBase::UnparseStorageList(XMLScript& writer) {
  DriverStorageList storages;
  if (!GetStorageList(storages) || storages.empty()) return true;
  const ScopedElement element(writer, "storage_list");
  if (!element.get()) return false;
  for (const AutoRef<DriverStorage>& storage : storages) {
    const ScopedElement entry(writer, "storage_list_entry");
    if (!entry.get()) return false;
    entry.Set("drv_dir_path", storage->GetPath());
    entry.Set("username", Protected(storage->GetUserName()));
    entry.Set("passwd", Protected(storage->GetPassword()));
  }
  return true;
}

void InstallDriversScriptBase::UnparseOptions(XMLScript& writer) {
  const uint32_t options = GetOptions();
  if (options == 0) return;
  const ScopedElement element(writer, "options");
  if (options & kSearchMsDrivers) element.Set("search_ms_drivers", u"true");
  if (options & kSearchRemovable) element.Set("search_removable", u"true");
}

}  // namespace ZazedadOzudedur
