#include "installed/drivers/install_drivers_op.h"

#include "framework/text/trace.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/mini_setup.h"
#include "runtime/base/directory.h"

namespace ZazedadOzudedur {
namespace {

using Processor::AutoRef;
using Processor::String;

constexpr uint32_t kFirstBootFailed = kInfNoDriver;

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

  bool SetFolderTarget(std::shared_ptr<rio_dir> folder, const String& windows,
                       const String& display_name, const String& identifier) override {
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
    error_ = NoError;
    return HasTarget();
  }

  Processor::BatchResult GetResult(Processor::Progress* progress) override {
    code_ = HasTarget() ? RunFolderMode(progress) : 0;
    return code_ == 0             ? Processor::BatchResult::kSucceeded
           : code_ == kInfStopped ? Processor::BatchResult::kCancelled
                                  : Processor::BatchResult::kFailed;
  }
  uint32_t GetResultCode() override { return code_; }
  void Finish() override {}
  void Cancel() override { cancelled_ = true; }
  ErrorRef GetError() override { return error_; }

 private:
  bool HasTarget() const { return folder_ && !windows_.isEmpty(); }

  uint32_t RunFolderMode(Processor::Progress* progress) {
    InstDrvCallback callback(driver_callback_, {display_name_},
                             AutoRef<Processor::Progress>(progress), cancelled_);
    RunContext context{&callback, drivers_, storages_};
    std::unique_ptr<GinaDemon> first_boot;
    if (options_ & kFirstBootSetup) {
      first_boot = CreateGinaDemon();
      const AutoRef<MiniSetupOp> setup = CreateMiniSetupOp();
      setup->SetStorageList(storages_);
      setup->SetOptions(options_ & ~kFirstBootSetup);
      first_boot->AddSetupOp(setup);
    }
    try {
      InstallDrivers(*folder_, windows_.View(), &context, engines_);
      if (!context.storages.empty() && (options_ & kFolderStorageSearch)) {
        CopyDriversForDevices(kNetworkClass, *folder_, windows_.View(), context.storages, &callback,
                              engines_);
      }
      if (first_boot) {
        folder_->ClearError();
        const std::unique_ptr<rio_dir> windows = folder_->OpenDir(windows_.View());
        // A batch that was not written must not pass for a treated system.
        if (!windows || !first_boot->WriteFirstBootSetup(*windows)) {
          throw Common::Error(kFirstBootFailed, "The first-boot setup could not be written");
        }
      }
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
  uint32_t options_ = 0;
  AutoRef<DriverCallback> driver_callback_;
  std::shared_ptr<rio_dir> folder_;
  String windows_;
  String display_name_;
  String identifier_;
  ErrorRef error_;
  uint32_t code_ = 0;
  std::atomic<bool> cancelled_ = false;
};

}  // namespace

AutoRef<InstallDriversOp> CreateInstallDriversOp(EngineFactory engines) {
  return Processor::MakeRef<InstallDriversOpImpl>(std::move(engines));
}

}  // namespace ZazedadOzudedur
