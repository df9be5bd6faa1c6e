#include "installed/drivers/install_drivers_op.h"

#include <algorithm>
#include <array>

#include "disks/mount/volume_mount_manager.h"
#include "disks/mount/volume_opener.h"
#include "engine/plan/survey.h"
#include "files/factory/driver_factory.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "framework/text/trace.h"
#include "installed/boot/os_detection.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/mini_setup.h"
#include "runtime/base/directory.h"
#include "runtime/base/scope_exit.h"
#include "texts/driver_injection.h"

namespace ZazedadOzudedur {
namespace {

using Processor::AutoRef;
using Processor::String;

constexpr uint32_t kFirstBootFailed = kInfNoDriver;
constexpr uint32_t kNoPartitions = 0x1D0005;
constexpr uint32_t kPartitionUnopened = 0x1D0006;

// The kinds of drive root that removable media mount as.
constexpr std::array kRemovableKinds = {EntryKind{0x81}, EntryKind{0x85}, EntryKind{0x86}};

// A local storage on the root of each removable medium of the drive-letter name space.
void AddRemovableStorages(DriverStorageList& storages) {
  if (!disks::mount_manager_root()) {
    Processor::trace_format(Processor::kTraceWarning, kTraceCategory, 0,
                            String(texts::kRemovableSearchFailed));
    return;
  }
  const MountManager& names = disks::VolumeMountManager::Instance();
  bool added = false;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const std::shared_ptr<MountManager::DriveHandler> drive = names.GetHandler(letter);
    if (!drive || std::ranges::find(kRemovableKinds, drive->GetKind()) == kRemovableKinds.end()) {
      continue;
    }
    if (std::unique_ptr<rio_dir> root = drive->OpenPath(u"/")) {
      storages.push_back(CreateLocalDriverStorage(std::move(root)));
      added = true;
    }
  }
  if (!added) {
    Processor::trace_format(Processor::kTraceWarning, kTraceCategory, 0,
                            String(texts::kNoRemovableMedium));
  }
}

// The partitions of the targets, in target order: a computer's are those of its disks in disk
// order. What no longer exists gives none.
std::vector<uint32_t> CollectPartitions(const std::vector<DriverTarget>& targets) {
  std::vector<uint32_t> partitions;
  const auto add_disk = [&](uint32_t disk) {
    for (const plan::Extent& extent : plan::PartitionsOf(disk)) {
      partitions.push_back(extent.name.id);
    }
  };
  for (const DriverTarget& target : targets) {
    switch (target.kind) {
      case DriverTarget::Kind::kPartition:
        if (target.handle != 0) partitions.push_back(target.handle);
        break;
      case DriverTarget::Kind::kDisk:
        add_disk(target.handle);
        break;
      case DriverTarget::Kind::kComputer: {
        std::vector<uint32_t> disks;
        {
          const plan::KeptSelection kept;
          da_api_set(DaId::computer, target.handle);
          if (da_api_error() == DaError::kNone && da_api_get(DaId::computer) == target.handle) {
            disks = plan::DisksOfSelectedComputer();
          }
        }
        for (const uint32_t disk : disks) add_disk(disk);
        break;
      }
    }
  }
  return partitions;
}

// Detection is traced as records of the facility's code 0, as its other steps are.
void TraceDetection(const String& text) {
  Processor::trace_error(Processor::kTraceDebug, make_error_wtext(kInfSuccess, text));
}

bool SameNoCase(const String& a, const String& b) {
  return String(a).foldCase() == String(b).foldCase();
}

class InstallDriversOpImpl final : public Processor::Implements<InstallDriversOp, InstallResult> {
 public:
  explicit InstallDriversOpImpl(EngineFactory engines) : engines_(std::move(engines)) {}

  bool SetStorageList(const DriverStorageList& storages) override {
    storages_ = storages;
    return true;
  }
  bool GetStorageList(DriverStorageList& storages) override {
    storages = storages_;
    return !storages.empty();
  }
  void SetOptions(uint32_t options) override { options_ = options; }
  uint32_t GetOptions() override { return options_; }
  void SetSystemSources(const DriverStorageList& sources) override { system_sources_ = sources; }
  DriverStorageList GetSystemSources() override { return system_sources_; }

  bool SetTargets(const std::vector<DriverTarget>& targets) override {
    EnterPartitionMode();
    targets_ = targets;
    filter_ = String();
    systems_.clear();
    needs_detection_ = true;
    return true;
  }
  bool GetTargets(std::vector<DriverTarget>& targets) override {
    if (!partition_mode_) return false;
    targets = targets_;
    return !targets.empty();
  }
  bool SetTarget(DriverTarget target, const String& windows) override {
    EnterPartitionMode();
    return ChangeTarget(target, windows);
  }
  bool ChangeTarget(DriverTarget target, const String& windows) override {
    if (!partition_mode_ || target.handle == 0 || windows.isEmpty()) return false;
    needs_detection_ = true;
    filter_ = windows;
    systems_.clear();
    targets_ = {target};
    return true;
  }

  bool SetFolderTarget(std::shared_ptr<rio_dir> folder, const String& windows,
                       const String& display_name, const String& identifier) override {
    // A new folder mode starts uncancelled.
    if (partition_mode_) cancelled_ = false;
    partition_mode_ = false;
    targets_.clear();
    systems_.clear();
    folder_ = std::move(folder);
    windows_ = windows;
    display_name_ = display_name;
    identifier_ = identifier;
    error_ = NoError;
    return HasTarget();
  }
  bool GetFolderTarget(std::shared_ptr<rio_dir>& folder, String& windows, String& display_name,
                       String* identifier) override {
    folder = folder_;
    windows = windows_;
    display_name = display_name_;
    if (identifier) *identifier = identifier_;
    return HasTarget();
  }
  bool SetDrivers(AutoRef<DriverList> drivers) override {
    drivers_ = std::move(drivers);
    return true;
  }
  AutoRef<DriverList> GetDrivers() override { return drivers_; }
  bool SetDriverCallback(AutoRef<DriverCallback> callback) override {
    driver_callback_ = std::move(callback);
    return true;
  }
  AutoRef<DriverCallback> GetDriverCallback() override { return driver_callback_; }

  bool Execute(Processor::Progress* /*progress*/) override {
    if (partition_mode_) return DetectSystems();
    error_ = NoError;
    return HasTarget();
  }

  Processor::BatchResult GetResult(Processor::Progress* progress) override {
    code_ = partition_mode_ ? RunPartitionMode(progress)
            : HasTarget()   ? RunFolderMode(progress)
                            : 0;
    return code_ == 0             ? Processor::BatchResult::kSucceeded
           : code_ == kInfStopped ? Processor::BatchResult::kCancelled
                                  : Processor::BatchResult::kFailed;
  }
  uint32_t GetResultCode() override { return code_; }
  std::vector<String> FilesLeftOut() override { return files_left_out_; }

  String GetDescription() override {
    String systems;
    if (partition_mode_) {
      if (needs_detection_) DetectSystems();
      for (const bwl::os_location& system : systems_) {
        systems.append(Processor::MarkupLiteral(String(system.name))).append(u"<endl/>");
      }
    } else if (folder_) {
      systems = Processor::MarkupLiteral(display_name_);
    }
    const bool forced = drivers_ && drivers_->GetCount() > 0;
    return Processor::format_message(String(texts::kTransplantSummary), systems,
                                     (options_ & kSearchMsDrivers) != 0, forced, 0);
  }
  void Finish() override {}
  void Cancel() override { cancelled_ = true; }
  ErrorRef GetError() override { return error_; }

 private:
  bool HasTarget() const { return folder_ && !windows_.isEmpty(); }

  // Leaving the folder target drops it with its last error.
  void EnterPartitionMode() {
    if (partition_mode_) return;
    folder_.reset();
    windows_ = display_name_ = identifier_ = String();
    error_ = NoError;
    cancelled_ = false;
    partition_mode_ = true;
    targets_.clear();
    filter_ = String();
    systems_.clear();
    needs_detection_ = true;
  }

  bool DetectSystems() {
    if (!needs_detection_) return !error_;
    error_ = NoError;
    const std::vector<uint32_t> partitions = CollectPartitions(targets_);
    if (partitions.empty()) {
      error_ = make_error_wtext(kNoPartitions, String(texts::kNoTargetPartitions));
      Processor::trace_error(Processor::kTraceError, error_);
      return false;
    }
    systems_.clear();
    for (const uint32_t partition : partitions) {
      TraceDetection(
          Processor::format_message(u"Detect operating systems on partition {0}", partition));
      for (const bwl::os_location& found : bwl::DetectOsOnPartition(partition)) {
        if (found.system_partition != partition) continue;
        const bool nt = bwl::IsNtBasedOs(found.type);
        TraceDetection(Processor::format_message(u"Detected operating system: {0} ({1})",
                                                 String(found.name),
                                                 String(nt ? u"NT-based" : u"Not NT-based")));
        if (!nt) continue;
        const String root(found.system_root);
        const bool kept =
            filter_.isEmpty()
                ? std::ranges::none_of(systems_,
                                       [&](const bwl::os_location& held) {
                                         return held.system_partition == found.system_partition &&
                                                held.system_root == found.system_root;
                                       })
                : SameNoCase(filter_, root);
        if (kept) systems_.push_back(found);
      }
    }
    if (systems_.empty()) {
      error_ = make_error_wtext(kInfSuccess, String(texts::kNoSupportedSystem));
      Processor::trace_error(Processor::kTraceInfo, error_);
    }
    needs_detection_ = false;
    return true;
  }

  uint32_t RunPartitionMode(Processor::Progress* progress) {
    std::vector<String> names;
    for (const bwl::os_location& system : systems_) names.emplace_back(system.name);
    InstDrvCallback callback(driver_callback_, names, AutoRef<Processor::Progress>(progress),
                             cancelled_);
    const ScopeExit noted([&] { files_left_out_ = callback.FilesLeftOut(); });
    RunContext context{&callback, drivers_, storages_, system_sources_};
    const std::unique_ptr<GinaDemon> first_boot = MakeFirstBoot();
    if (options_ & kSearchRemovable) AddRemovableStorages(context.storages);
    uint32_t result = 0;
    try {
      for (const bwl::os_location& system : systems_) {
        const std::unique_ptr<rio_dir> root =
            disks::volume_root_dir(create_fs_driver, system.system_partition);
        if (!root) {
          error_ = make_error_wtext(kPartitionUnopened,
                                    Processor::format_message(String(texts::kPartitionNotMounted),
                                                              system.system_partition));
          return kPartitionUnopened;
        }
        TreatSystem(*root, String(system.system_root), context, callback, first_boot.get(), true);
        callback.NextLocation();
      }
    } catch (const Common::Error& error) {
      error_ = error;
      result = error.Is(kInfStopped) ? static_cast<uint32_t>(Processor::BatchResult::kCancelled)
                                     : error.Code();
    }
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0,
                            u"Exit install drivers operation.");
    return result;
  }

  std::unique_ptr<GinaDemon> MakeFirstBoot() {
    if (!(options_ & kFirstBootSetup)) return nullptr;
    std::unique_ptr<GinaDemon> first_boot = CreateGinaDemon();
    const AutoRef<MiniSetupOp> setup = CreateMiniSetupOp();
    setup->SetStorageList(storages_);
    setup->SetOptions(options_ & ~kFirstBootSetup);
    first_boot->AddSetupOp(setup);
    return first_boot;
  }

  void TreatSystem(rio_dir& root, const String& windows, RunContext& context,
                   InstDrvCallback& callback, GinaDemon* first_boot, bool search_storages) {
    InstallDrivers(root, windows.View(), &context, engines_);
    if (!context.storages.empty() && search_storages) {
      CopyDriversForDevices(kNetworkClass, root, windows.View(), context.storages, &callback,
                            engines_);
    }
    if (first_boot) {
      root.ClearError();
      const std::unique_ptr<rio_dir> folder = root.OpenDir(windows.View());
      // A batch that was not written must not pass for a treated system, nor may the setup's own
      // errors, whose code is 0.
      const ErrorRef failed =
          make_error_text(kFirstBootFailed, "The first-boot setup could not be written");
      bool written = false;
      try {
        written = folder && first_boot->WriteFirstBootSetup(*folder);
      } catch (const Common::Error& error) {
        throw Common::Error(failed.CausedBy(error));
      }
      if (!written) throw Common::Error(failed);
    }
  }

  uint32_t RunFolderMode(Processor::Progress* progress) {
    InstDrvCallback callback(driver_callback_, {display_name_},
                             AutoRef<Processor::Progress>(progress), cancelled_);
    const ScopeExit noted([&] { files_left_out_ = callback.FilesLeftOut(); });
    RunContext context{&callback, drivers_, storages_, system_sources_};
    const std::unique_ptr<GinaDemon> first_boot = MakeFirstBoot();
    if (options_ & kSearchRemovable) AddRemovableStorages(context.storages);
    try {
      TreatSystem(*folder_, windows_, context, callback, first_boot.get(),
                  (options_ & kFolderStorageSearch) != 0);
    } catch (const Common::Error& error) {
      error_ = error;
    }
    Processor::trace_format(Processor::kTraceDebug, kTraceCategory, static_cast<int>(error_.Code()),
                            u"Exit install drivers operation.");
    return error_.Code();
  }

  EngineFactory engines_;
  AutoRef<DriverList> drivers_;
  DriverStorageList storages_;
  DriverStorageList system_sources_;
  uint32_t options_ = 0;
  AutoRef<DriverCallback> driver_callback_;
  std::shared_ptr<rio_dir> folder_;
  String windows_;
  String display_name_;
  String identifier_;
  ErrorRef error_;
  uint32_t code_ = 0;
  std::vector<String> files_left_out_;
  std::atomic<bool> cancelled_ = false;
  bool partition_mode_ = false;
  std::vector<DriverTarget> targets_;
  String filter_;
  std::vector<bwl::os_location> systems_;
  bool needs_detection_ = true;
};

}  // namespace

AutoRef<InstallDriversOp> CreateInstallDriversOp(EngineFactory engines) {
  return Processor::MakeRef<InstallDriversOpImpl>(std::move(engines));
}

}  // namespace ZazedadOzudedur
