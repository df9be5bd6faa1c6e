#include "installed/drivers/inst_drivers_script.h"

#include <optional>

#include "engine/core/da_api.h"
#include "framework/script/value_check.h"
#include "framework/text/trace.h"
#include "installed/boot/engine_views.h"
#include "texts/backup.h"
#include "texts/scripts.h"

namespace ZazedadOzudedur {
namespace {

using CvXMLParser::tag;
using Processor::AutoRef;
using Processor::ScopedElement;
using Processor::ScriptResult;
using Processor::String;

constexpr int kTraceTargets = 1004;

// The restore wizard's script marks its targets "previously_restored"; this one takes the mark and
// has no use for it.
constexpr Processor::ElementRule kRules[] = {
    {"install_drivers", "", "targets drivers storage_list options"},
    {"targets", "previously_restored", "target*"},
    {"target", "strid"},
};

// What that identifier names: a partition, else a disk, else a computer; no target when nothing.
std::optional<DriverTarget> TargetOfStrid(const String& strid) {
  const bwl::EngineSelectionScope scope;
  da_api_set(DaId::cur_disk, 0);
  da_api_set(DaId::holder, 0);
  da_api_set(DaId::strid, strid);
  if (da_api_error() != DaError::kNone) return std::nullopt;
  if (da_api_get(DaId::holder)) {
    if (!da_api_get(DaId::is_partition)) return std::nullopt;
    return DriverTarget::Partition(da_api_get(DaId::id));
  }
  if (const uint32_t disk = da_api_get(DaId::cur_disk)) return DriverTarget::Disk(disk);
  if (const uint32_t computer = da_api_get(DaId::computer)) {
    return DriverTarget::Computer(computer);
  }
  return std::nullopt;
}

// The engine open, with the local computer's disks read; the operation is never cancelled, so the
// targets are always read.
void PrepareEngine() {
  if (!da_api_is_open()) {
    da_api_open(DaOpen::kVolumeList);
    return;
  }
  if (!HasFlag(da_api_open_flags(), DaOpen::kNoLocalComputer)) return;
  da_api_set(DaId::computer_local);
  if (!da_api_get(DaId::computer)) da_api_set(DaId::open_local);
}

String StridOfTarget(const DriverTarget& target) {
  const bwl::EngineSelectionScope scope;
  switch (target.kind) {
    case DriverTarget::Kind::kPartition:
      da_api_set(DaId::id, target.handle);
      break;
    case DriverTarget::Kind::kDisk:
      da_api_set(DaId::cur_disk, target.handle);
      if (da_api_error() == DaError::kNone) da_api_set(DaId::holder, 0);
      break;
    case DriverTarget::Kind::kComputer:
      da_api_set(DaId::computer, target.handle);
      if (da_api_error() == DaError::kNone) da_api_set(DaId::cur_disk, 0);
      break;
  }
  if (da_api_error() != DaError::kNone) return {};
  return da_api_get(DaId::strid).Text();
}

}  // namespace

Processor::Vocabulary InstDriversScript::Vocabulary() {
  return Processor::JoinRules({kRules, InstallDriversScriptBase::Rules()});
}

InstDriversScript::InstDriversScript(AutoRef<InstallDriversOp> operation)
    : operation_(std::move(operation)) {}

ScriptResult InstDriversScript::Process(const tag& element) {
  if (element.name() == "targets") return ProcessTargets(element);
  return InstallDriversScriptBase::Process(element);
}

ScriptResult InstDriversScript::ProcessTargets(const tag& element) {
  PrepareEngine();
  std::vector<DriverTarget> targets;
  for (const tag& child : element.children()) {
    const String strid = child.GetAttribute("strid");
    if (String(strid).trim().isEmpty()) {
      return Processor::RefuseValue(child, "strid", strid, String(texts::kExpectedStrid));
    }
    const std::optional<DriverTarget> target = TargetOfStrid(strid);
    if (!target) {
      Processor::trace_format(Processor::kTraceError, Processor::kTraceFramework, kTraceTargets,
                              String(texts::kSourceNotFound), strid);
      return ScriptResult::kFailed;
    }
    targets.push_back(*target);
  }
  return operation_->SetTargets(targets) ? ScriptResult::kTaken : ScriptResult::kFailed;
}

bool InstDriversScript::Unparse(Processor::XMLScript& writer) {
  bool targets = false;
  {
    const ScopedElement element(writer, "targets");
    targets = UnparseTargets(writer);
  }
  return targets && InstallDriversScriptBase::Unparse(writer);
}

bool InstDriversScript::UnparseTargets(Processor::XMLScript& writer) {
  std::vector<DriverTarget> targets;
  if (operation_->GetTargets(targets)) {
    for (const DriverTarget& target : targets) {
      const ScopedElement element(writer, "target");
      const String strid = StridOfTarget(target);
      if (!strid.isEmpty()) element.Set("strid", strid);
    }
    return true;
  }
  std::shared_ptr<rio_dir> folder;
  String windows;
  String name;
  String identifier;
  if (!operation_->GetFolderTarget(folder, windows, name, &identifier) || identifier.isEmpty()) {
    return false;
  }
  const ScopedElement target(writer, "target");
  target.Set("strid", identifier);
  return true;
}

bool InstDriversScript::SetDrivers(AutoRef<DriverList> drivers) {
  return operation_->SetDrivers(std::move(drivers));
}
AutoRef<DriverList> InstDriversScript::GetDrivers() { return operation_->GetDrivers(); }
bool InstDriversScript::SetStorageList(const DriverStorageList& storages) {
  return operation_->SetStorageList(storages);
}
void InstDriversScript::SetOptions(uint32_t options) { operation_->SetOptions(options); }
bool InstDriversScript::GetStorageList(DriverStorageList& storages) {
  return operation_->GetStorageList(storages);
}
uint32_t InstDriversScript::GetOptions() { return operation_->GetOptions(); }
bool InstDriversScript::SetDriverCallback(AutoRef<DriverCallback> callback) {
  return operation_->SetDriverCallback(std::move(callback));
}
AutoRef<DriverCallback> InstDriversScript::GetDriverCallback() {
  return operation_->GetDriverCallback();
}

}  // namespace ZazedadOzudedur
