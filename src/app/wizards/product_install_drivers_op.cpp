/*
 * Wraps a driver installation operation so that it can work on the partitions a restore has just
 * written. Most calls pass straight to the inner operation. Execute() first collects the restored
 * partitions from the engine as targets, GetResult() lends the inner operation extra driver
 * sources for that one call, and GetDescription() borrows the targets for its text. The caller
 * sets the restored flag and the run source beforehand. The functions at the end make the wrapper
 * and copy the settings of the wizard's pages into an operation.
 */
#include "app/wizards/product_install_drivers_op.h"

#include <algorithm>
#include <vector>

#include "app/disks/holder_walk.h"
#include "app/wizards/driver_injection_page.h"
#include "app/wizards/driver_sources_page.h"
#include "engine/core/da_api.h"
#include "installed/drivers/inf_processor.h"
#include "operations/model/selection.h"

namespace Stelvarin {
namespace {

using Processor::AutoRef;
using Processor::String;
using ZazedadOzudedur::DriverTarget;

class InstallDriversOpImpl final : public Processor::Implements<InstallDriversOp> {
 public:
  // The inner operation must not be null, since it is used at once; WrapInstallDriversOperation
  // checks that first.
  explicit InstallDriversOpImpl(AutoRef<ZazedadOzudedur::InstallDriversOp> inner)
      : inner_(std::move(inner)) {
    // The flag is added to the options the operation already has. ApplyDriverSettings later keeps
    // it because it finds it set here.
    inner_->SetOptions(inner_->GetOptions() | ZazedadOzudedur::kSearchMsDrivers);
  }

  // What the inner operation answers for, such as its result, it answers here too.
  Processor::InterfaceRef QueryInterface(Processor::InterfaceId id) override {
    // The wrapper's own interfaces come first, so a caller that asks for the operation gets this
    // object, with its added steps, and not the inner one.
    if (Processor::InterfaceRef own = Processor::Implements<InstallDriversOp>::QueryInterface(id)) {
      return own;
    }
    return inner_->QueryInterface(id);
  }

  void SetPreviouslyRestored(bool restored) override { restored_ = restored; }
  void SetRunSource(RunDriverSource source) override { run_source_ = std::move(source); }
  bool IsPreviouslyRestored() override { return restored_; }

  bool CollectRestoredTargets() override {
    // Without a restore before it, the targets the caller set are left as they are.
    if (!restored_) return false;
    std::vector<DriverTarget> targets;
    {
      const DaProcessor::PushSelection selection;
      // The walk starts from no holder, whatever the caller had selected.
      da_api_set(DaId::holder, 0);
      for ([[maybe_unused]] const DaValue& holder : HolderWalk(HolderKind::kAny, DaId::next_full)) {
        // These reads answer for the holder the walk stands on, so the walk moves the engine's
        // selection; the guard above puts it back at the end of the block.
        if (da_api_get(DaId::computer_local) && da_api_get(DaId::restored)) {
          // An id of zero names no partition and is passed over.
          if (const uint32_t id = da_api_get(DaId::id))
            targets.push_back(DriverTarget::Partition(id));
        }
      }
    }
    // An empty result does not replace targets that were set earlier.
    if (targets.empty()) return false;
    return inner_->SetTargets(targets);
  }

  // ---- The operation.

  bool Execute(Processor::Progress* progress) override {
    // The result is not looked at: when nothing was collected, the run goes on with the targets
    // the inner operation has.
    CollectRestoredTargets();
    if (restored_) {
      std::vector<DriverTarget> targets;
      // Read back from the inner operation, so that targets set by the caller count as well when
      // none were collected.
      if (inner_->GetTargets(targets)) {
        // The last partition stays the engine's selection, as the restore left it.
        for (const DriverTarget& target : targets) {
          // No guard here, on purpose of the result: with partition targets 5 and then 8, the
          // selection ends on 8 and stays there for the inner run.
          if (target.kind == DriverTarget::Kind::kPartition) da_api_set(DaId::id, target.handle);
        }
      }
    }
    return inner_->Execute(progress);
  }
  Processor::BatchResult GetResult(Processor::Progress* progress) override {
    // The extra sources are in place just while the inner result is worked out; Execute() runs
    // without them.
    AddRunStorage();
    const Processor::BatchResult result = inner_->GetResult(progress);
    DropRunStorage();
    return result;
  }
  void Finish() override { inner_->Finish(); }
  void Cancel() override { inner_->Cancel(); }
  bool IsCancelled() override { return inner_->IsCancelled(); }
  bool IsEnabled() override { return inner_->IsEnabled(); }
  String GetTitle() override { return inner_->GetTitle(); }
  String GetDescription() override {
    // The description can be asked for before the run, so the targets are collected for it here.
    const bool collected = CollectRestoredTargets();
    String description = inner_->GetDescription();
    // Emptied again once the text is made, so the targets do not linger from a mere description;
    // Execute() collects them afresh.
    if (collected) inner_->SetTargets({});
    return description;
  }
  uint32_t GetWeight() override { return inner_->GetWeight(); }

  // ---- What the run is given.

  bool SetStorageList(const ZazedadOzudedur::DriverStorageList& storages) override {
    return inner_->SetStorageList(storages);
  }
  bool GetStorageList(ZazedadOzudedur::DriverStorageList& storages) override {
    return inner_->GetStorageList(storages);
  }
  // Replaces the whole set of options, including the flag that the constructor added; a caller
  // that wants to keep it has to pass it again.
  void SetOptions(uint32_t options) override { inner_->SetOptions(options); }
  uint32_t GetOptions() override { return inner_->GetOptions(); }
  bool SetFolderTarget(std::shared_ptr<rio_dir> folder, const String& windows,
                       const String& display_name, const String& identifier) override {
    return inner_->SetFolderTarget(std::move(folder), windows, display_name, identifier);
  }
  bool GetFolderTarget(std::shared_ptr<rio_dir>& folder, String& windows, String& display_name,
                       String* identifier) override {
    return inner_->GetFolderTarget(folder, windows, display_name, identifier);
  }
  bool SetTargets(const std::vector<DriverTarget>& targets) override {
    return inner_->SetTargets(targets);
  }
  bool GetTargets(std::vector<DriverTarget>& targets) override {
    return inner_->GetTargets(targets);
  }
  bool SetTarget(DriverTarget target, const String& windows) override {
    return inner_->SetTarget(target, windows);
  }
  bool ChangeTarget(DriverTarget target, const String& windows) override {
    return inner_->ChangeTarget(target, windows);
  }
  bool SetDrivers(AutoRef<ZazedadOzudedur::DriverList> drivers) override {
    return inner_->SetDrivers(std::move(drivers));
  }
  AutoRef<ZazedadOzudedur::DriverList> GetDrivers() override { return inner_->GetDrivers(); }
  bool SetDriverCallback(AutoRef<ZazedadOzudedur::DriverCallback> callback) override {
    return inner_->SetDriverCallback(std::move(callback));
  }
  AutoRef<ZazedadOzudedur::DriverCallback> GetDriverCallback() override {
    return inner_->GetDriverCallback();
  }
  void SetSystemSources(const ZazedadOzudedur::DriverStorageList& sources) override {
    inner_->SetSystemSources(sources);
  }
  ZazedadOzudedur::DriverStorageList GetSystemSources() override {
    return inner_->GetSystemSources();
  }
  uint32_t GetResultCode() override { return inner_->GetResultCode(); }
  std::vector<String> FilesLeftOut() override { return inner_->FilesLeftOut(); }

 private:
  // The sources are read when the run begins.
  void AddRunStorage() {
    if (!run_source_) return;
    // The source is asked anew at each GetResult(), so it can tell what is at hand at that moment.
    run_storages_ = run_source_();
    if (run_storages_.empty()) return;
    // This is a copy, so the longer list has to be set again below. With two system sources and
    // one run storage, the inner operation then has three, and DropRunStorage() brings it back to
    // two.
    ZazedadOzudedur::DriverStorageList sources = inner_->GetSystemSources();
    sources.insert(sources.end(), run_storages_.begin(), run_storages_.end());
    inner_->SetSystemSources(sources);
  }
  void DropRunStorage() {
    // Empty when there was no source or it gave nothing; the system sources were not touched then.
    if (run_storages_.empty()) return;
    ZazedadOzudedur::DriverStorageList sources = inner_->GetSystemSources();
    std::erase_if(sources, [this](const auto& source) {
      return std::ranges::find(run_storages_, source) != run_storages_.end();
    });
    inner_->SetSystemSources(sources);
    // Closing what the storages opened leaves the engine's selection as the run left it.
    const DaProcessor::PushSelection kept;
    // The inner operation's list gave the storages up above; this drops the ones held here while
    // the guard is still in force.
    run_storages_.clear();
  }

  const AutoRef<ZazedadOzudedur::InstallDriversOp> inner_;
  bool restored_ = false;
  RunDriverSource run_source_;
  // Filled by AddRunStorage() and emptied by DropRunStorage(), which uses it to tell the lent
  // sources from the operation's own.
  ZazedadOzudedur::DriverStorageList run_storages_;
};

}  // namespace

AutoRef<InstallDriversOp> WrapInstallDriversOperation(
    AutoRef<ZazedadOzudedur::InstallDriversOp> inner) {
  // Null in gives null out, so a failed creation reaches the caller as null and not as a wrapper
  // around nothing.
  if (!inner) return nullptr;
  return Processor::MakeRef<InstallDriversOpImpl>(std::move(inner));
}

// Sets the operation's options anew from the two pages, so settings made on it earlier are mostly
// replaced.
void ApplyDriverSettings(ZazedadOzudedur::InstallDriversOp& operation,
                         const ZazedadOzudedurSettings& drivers,
                         const ZazedadOzudedurSharesSettings& sources) {
  // Windows' own drivers stay searched as the operation was made: no page offers to leave them
  // out, and without them a restored system lacks even its HAL.
  uint32_t options = operation.GetOptions() & ZazedadOzudedur::kSearchMsDrivers;
  // The setting can add the flag but not take it away: if the operation had it, an unticked
  // setting leaves it on. The other flags start cleared, so kSearchRemovable is on just when the
  // sources ask for it.
  if (drivers.search_ms_drivers) options |= ZazedadOzudedur::kSearchMsDrivers;
  if (sources.search_removable) options |= ZazedadOzudedur::kSearchRemovable;
  operation.SetOptions(options);
  // Without the forced install, the operation's driver list is left as it was, not emptied.
  if (drivers.force_install) operation.SetDrivers(drivers.forced_drivers);
  // An unticked list is not searched, though it is kept for the page.
  operation.SetStorageList(sources.use_storages ? sources.storages
                                                : ZazedadOzudedur::DriverStorageList{});
  operation.SetDriverCallback(drivers.driver_callback);
}

AutoRef<InstallDriversOp> CreateInstallDriversOperation() {
  // Made through the wrapper, so Windows' own drivers are searched from the start, before any
  // settings are applied.
  return WrapInstallDriversOperation(
      ZazedadOzudedur::CreateInstallDriversOp(ZazedadOzudedur::CreateInfProcessor));
}

}  // namespace Stelvarin
