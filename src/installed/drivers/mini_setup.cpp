#include "installed/drivers/mini_setup.h"

#include <array>
#include <vector>

#include "files/layer/resource_opener.h"
#include "files/layer/zip_file.h"
#include "framework/holders/file_copy.h"
#include "framework/text/trace.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/folders.h"
#include "installed/drivers/gina_batch_script.h"
#include "installed/registry/file_reg_key.h"
#include "runtime/base/bytes.h"
#include "runtime/base/directory.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"

namespace ZazedadOzudedur {
namespace {

using CvXMLParser::tag;
using Processor::AutoRef;
using Processor::ScriptResult;
using Processor::String;
using Processor::Variant;

constexpr uint32_t kNotAPeFile = 0x1D0007;
constexpr uint32_t kKeptSearchOptions = kSearchMsDrivers | kSearchRemovable;
constexpr uint16_t kDosMagic = 0x5A4D;
constexpr uint32_t kPeMagic = 0x4550;
constexpr size_t kDosHeaderSize = 64;
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kPeHeaderSize = 24;
constexpr size_t kMachineField = 4;
constexpr uint16_t kMachineX86 = 0x14C;
constexpr uint16_t kMachineIa64 = 0x200;
constexpr uint16_t kMachineAmd64 = 0x8664;

constexpr std::u16string_view kBatchFile = u"cministp.dll.xml";
constexpr std::u16string_view kRunner = u"cministp.dll";
constexpr std::array<std::string_view, 2> kRunnerFiles = {"cministp.dll", "mset_srv.exe"};
constexpr std::u16string_view kWinlogonKey = u"Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr std::u16string_view kLogonDll = u"GinaDLL";
constexpr std::u16string_view kKeptLogonDll = u"CorvaneMiniSetup";
constexpr uint32_t kServiceType = 0x110;
constexpr uint32_t kServiceStartAutomatic = 2;
constexpr uint32_t kServiceErrorNormal = 1;
constexpr size_t kCopyChunk = 64 * 1024;

uint16_t LoadLe16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
uint32_t LoadLe32(const uint8_t* bytes) {
  return uint32_t{LoadLe16(bytes)} | uint32_t{LoadLe16(bytes + 2)} << 16;
}

ResourceOpener& Opener() {
  static ResourceOpener opener;
  return opener;
}

std::unique_ptr<i_file> OpenRunnerFile(std::string_view name) {
  return Opener() ? Opener()(name) : open_resource_stream(name);
}

class MiniSetupOpImpl final : public Processor::Implements<MiniSetupOp> {
 public:
  bool Execute(Processor::Progress* /*progress*/) override { return true; }
  Processor::BatchResult GetResult(Processor::Progress* /*progress*/) override {
    return Processor::BatchResult::kSucceeded;
  }
  void Finish() override {}
  void Cancel() override {}

  bool SetStorageList(const DriverStorageList& storages) override {
    storages_ = storages;
    return true;
  }
  bool GetStorageList(DriverStorageList& storages) override {
    storages = storages_;
    return true;
  }
  void SetOptions(uint32_t options) override { options_ = options & kKeptSearchOptions; }
  uint32_t GetOptions() override { return options_; }

 private:
  DriverStorageList storages_;
  uint32_t options_ = 0;
};

std::unique_ptr<rio_file> ReadWhole(i_file& file) {
  Bytes content;
  std::vector<uint8_t> buffer(kCopyChunk);
  for (;;) {
    const size_t count = file.Read(buffer);
    if (file.failed()) return nullptr;
    if (count == 0) break;
    if (content.size() + count > kMemoryFileLimit) return nullptr;
    content.insert(content.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(count));
  }
  return NewMemoryFile(content);
}

// The 64-bit form of a file is a member of the archive appended to the file of the plain name.
std::u16string Amd64MemberName(std::string_view name) {
  std::string member(name);
  const size_t dot = member.rfind('.');
  member.insert(dot == std::string::npos ? member.size() : dot, "_x64");
  return std::u16string(String(member).View());
}

bool CopyRunnerFile(rio_dir& system32, std::string_view name, WindowsPlatform platform) {
  const std::unique_ptr<i_file> resource = OpenRunnerFile(name);
  if (!resource) {
    Processor::trace_format(Processor::kTraceError, kTraceCategory, 0,
                            u"RunMiniSetupInstall: The program file '{0}' is missing",
                            String(name));
    return false;
  }
  // Logon loads the runner as soon as GinaDLL names it, as it does after an earlier run: a file
  // that could not be written whole must never take its name.
  const String target(name);
  const std::u16string temporary = std::u16string(target.View()) + u".~new";
  bool copied = false;
  {
    const std::unique_ptr<rio_file> output = system32.CreateFile(temporary, false);
    if (output && system32.ok()) {
      if (platform == WindowsPlatform::kX86) {
        copied = Processor::CopyStreamData(*output, *resource) == Processor::CopyResult::kDone;
      } else if (const std::unique_ptr<rio_file> whole = ReadWhole(*resource)) {
        zip_file archive(*whole);
        const std::unique_ptr<si_file> member =
            archive.failed() ? nullptr : archive.OpenFile(Amd64MemberName(name), false);
        copied = member && member->ok() &&
                 Processor::CopyStreamData(*output, *member) == Processor::CopyResult::kDone;
      }
    }
  }
  system32.ClearError();
  if (!copied) {
    system32.DeleteFile(temporary);
    system32.ClearError();
    return false;
  }
  return !ReplaceFile(system32, temporary, target.View());
}

AutoRef<Processor::RegValue> FindValue(Processor::RegKey& key, std::u16string_view name) {
  const String wanted = String(name).foldCase();
  for (auto values = key.GetValues(); values && values->IsValid(); values->Next()) {
    AutoRef<Processor::RegValue> value = values->GetValue();
    if (!value) continue;
    String found(value->GetName());
    found.foldCase();
    if (found == wanted) return value;
  }
  return nullptr;
}

bool ChainRunner(i_dir& config) {
  const AutoRef<FileRegKey> software = FileRegKey::Open(config, u"Software");
  const AutoRef<Processor::RegKey> winlogon = software->OpenSubkey(kWinlogonKey);
  if (!winlogon) return false;
  const String runner(kRunner);
  if (const AutoRef<Processor::RegValue> logon = FindValue(*winlogon, kLogonDll)) {
    const Variant previous = logon->Get();
    // A second run must not save its own runner over the DLL that the first one kept.
    const bool ours = previous.GetType() == Variant::TString &&
                      String(previous.GetString()).foldCase() == String(runner).foldCase();
    if (!ours && !winlogon->GetValue(String(kKeptLogonDll))->Set(previous)) return false;
  }
  if (!winlogon->GetValue(String(kLogonDll))->Set(Variant(runner))) return false;
  if (const ErrorRef error = software->Close()) {
    Processor::trace_error(Processor::kTraceError, error);
    return false;
  }
  return true;
}

void RegisterService(i_dir& config) {
  const AutoRef<FileRegKey> system = FileRegKey::Open(config, u"System");
  if (!system) throw Common::Error(0, "Cannot open software config");
  const AutoRef<Processor::RegKey> select = system->OpenSubkey(u"Select");
  if (!select) throw Common::Error(0, "Cannot open select key");
  const uint32_t current = select->GetValue(u"Current")->Get().ToULong();
  char name[32];
  std::snprintf(name, sizeof name, "ControlSet%.3u\\Services", current);
  const AutoRef<Processor::RegKey> services = system->OpenSubkey(String(name));
  if (!services) throw Common::Error(0, "Cannot open services key");
  const AutoRef<Processor::RegKey> service = services->CreateSubkey(u"mini_setup");
  if (!service) throw Common::Error(0, "Cannot create the service key");
  const std::pair<std::u16string_view, Variant> values[] = {
      {u"Type", Variant(kServiceType)},
      {u"Start", Variant(kServiceStartAutomatic)},
      {u"ErrorControl", Variant(kServiceErrorNormal)},
      {u"ImagePath", Variant(u"mset_srv.exe")},
      {u"DisplayName", Variant(u"mini_setup")},
      {u"ObjectName", Variant(u"LocalSystem")},
  };
  for (const auto& [value_name, value] : values) {
    if (!service->GetValue(String(value_name))->Set(value)) {
      throw Common::Error(0, "Cannot write the service key");
    }
  }
  ThrowIfError(system->Close());
}

}  // namespace

AutoRef<MiniSetupOp> CreateMiniSetupOp() { return Processor::MakeRef<MiniSetupOpImpl>(); }

MiniSetupScript::MiniSetupScript(AutoRef<MiniSetupOp> operation)
    : operation_(std::move(operation)) {}

ScriptResult MiniSetupScript::Process(const tag& element) {
  if (element.name() != "MiniSetup") return InstallDriversScriptBase::Process(element);
  for (const tag& child : element.children()) {
    if (InstallDriversScriptBase::Process(child) == ScriptResult::kFailed) {
      return ScriptResult::kFailed;
    }
  }
  return ScriptResult::kTaken;
}

bool MiniSetupScript::SetDrivers(AutoRef<DriverList> /*drivers*/) { return true; }
AutoRef<DriverList> MiniSetupScript::GetDrivers() { return nullptr; }
bool MiniSetupScript::SetStorageList(const DriverStorageList& storages) {
  return operation_->SetStorageList(storages);
}
void MiniSetupScript::SetOptions(uint32_t options) { operation_->SetOptions(options); }
bool MiniSetupScript::GetStorageList(DriverStorageList& storages) {
  return operation_->GetStorageList(storages);
}
uint32_t MiniSetupScript::GetOptions() { return operation_->GetOptions(); }
bool MiniSetupScript::SetDriverCallback(AutoRef<DriverCallback> /*callback*/) { return true; }
AutoRef<DriverCallback> MiniSetupScript::GetDriverCallback() { return nullptr; }

GinaDemon::GinaDemon() : batch_(Processor::CreateBatch(nullptr)) {}

void GinaDemon::AddSetupOp(AutoRef<Processor::Operation> operation) {
  batch_->AppendOperation(std::move(operation));
}

bool GinaDemon::RemoveSetupOp(Processor::Operation* operation) {
  // The batch keeps its statements in order and has no removal of one: it is refilled without it.
  std::vector<AutoRef<Processor::BatchCommand>> kept;
  bool removed = false;
  for (auto it = batch_->CreateIterator(); it->IsValid(); it->Next()) {
    AutoRef<Processor::BatchCommand> command =
        Processor::Query<Processor::BatchCommand>(it->Current());
    if (!removed && operation && command &&
        Processor::Query<Processor::Operation>(command).get() == operation) {
      removed = true;
      continue;
    }
    if (command) kept.push_back(std::move(command));
  }
  if (!removed) return false;
  batch_->Clear();
  for (AutoRef<Processor::BatchCommand>& command : kept) batch_->Append(std::move(command));
  return true;
}

bool GinaDemon::WriteFirstBootSetup(rio_dir& windows_folder) {
  tag root("batch");
  GinaBatchScript script(batch_);
  script.AddUnparseHandler(std::make_shared<GinaUnparseHandler<MiniSetupOp, MiniSetupScript>>(),
                           "MiniSetup");
  Processor::XMLScript writer(&script);
  if (!writer.UnparseInto(root)) return false;

  windows_folder.ClearError();
  const std::unique_ptr<rio_dir> system32 = windows_folder.OpenDir(u"System32");
  if (!system32 || system32->failed()) return false;
  const std::unique_ptr<rio_file> file = system32->CreateFile(kBatchFile, false);
  if (!file || system32->failed()) return false;
  if (!save_xml_document(&root, *file, XmlSaveFlags::kReadable)) return false;
  RunMiniSetupInstall(windows_folder);
  return true;
}

std::unique_ptr<GinaDemon> CreateGinaDemon() { return std::make_unique<GinaDemon>(); }

WindowsPlatform ReadPeMachine(i_dir& windows_folder) {
  windows_folder.ClearError();
  const std::unique_ptr<i_file> opened = windows_folder.OpenFile(u"System32\\ntdll.dll", true);
  auto* file = dynamic_cast<ri_file*>(opened.get());
  if (!file || file->failed()) throw Common::Error(kNotAPeFile);
  std::array<uint8_t, kDosHeaderSize> dos{};
  if (file->Read(dos) != dos.size() || file->failed() || LoadLe16(dos.data()) != kDosMagic) {
    throw Common::Error(kNotAPeFile);
  }
  const uint32_t offset = LoadLe32(dos.data() + kPeOffsetField);
  if (file->SeekSet(offset) != offset || file->failed()) throw Common::Error(kNotAPeFile);
  std::array<uint8_t, kPeHeaderSize> pe{};
  if (file->Read(pe) != pe.size() || file->failed() || LoadLe32(pe.data()) != kPeMagic) {
    throw Common::Error(kNotAPeFile);
  }
  switch (LoadLe16(pe.data() + kMachineField)) {
    case kMachineIa64:
      return WindowsPlatform::kIa64;
    case kMachineAmd64:
      return WindowsPlatform::kAmd64;
    case kMachineX86:
      return WindowsPlatform::kX86;
    default:
      return WindowsPlatform::kUnknown;
  }
}

WindowsPlatform GetWindowsPlatform(i_dir& root, std::u16string_view windows_folder) {
  root.ClearError();
  const std::unique_ptr<i_dir> folder = root.OpenDir(windows_folder);
  if (!folder || folder->failed()) throw Common::Error(kNotAPeFile);
  return ReadPeMachine(*folder);
}

void RunMiniSetupInstall(rio_dir& windows_folder) {
  WindowsPlatform platform = WindowsPlatform::kUnknown;
  try {
    platform = ReadPeMachine(windows_folder);
  } catch (const Common::Error& error) {
    // A system of no known kind is left as it is.
    Processor::trace_error(Processor::kTraceError, error);
    return;
  }
  if (platform != WindowsPlatform::kX86 && platform != WindowsPlatform::kAmd64) return;
  windows_folder.ClearError();
  const std::unique_ptr<rio_dir> system32 = windows_folder.OpenDir(u"System32");
  if (!system32 || system32->failed()) return;
  const std::unique_ptr<rio_dir> config = system32->OpenDir(u"Config");
  if (!config || config->failed()) return;
  // Opened rather than looked up, since folders of the host cannot be searched.
  if (!config->OpenFile(u"System", true)) return;
  for (const std::string_view name : kRunnerFiles) {
    if (!CopyRunnerFile(*system32, name, platform)) return;
  }
  if (!ChainRunner(*config)) return;
  // A service that cannot be registered fails the setup, and the run with it.
  RegisterService(*config);
}

void SetMiniSetupResourceOpener(ResourceOpener opener) { Opener() = std::move(opener); }

}  // namespace ZazedadOzudedur
