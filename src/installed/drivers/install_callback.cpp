#include "installed/drivers/install_callback.h"

#include "framework/batch/messenger.h"
#include "framework/batch/progress_state.h"
#include "framework/text/format_message.h"
#include "framework/text/trace.h"
#include "installed/drivers/driver_trace.h"
#include "texts/driver_injection.h"
#include "texts/driver_install.h"

namespace ZazedadOzudedur {
namespace {

using Processor::AutoRef;
using Processor::MessageFlags;
using Processor::String;

constexpr MessageFlags kAskSkip = MessageFlags::kIconError | MessageFlags::kTrace |
                                  MessageFlags::kSkip | MessageFlags::kSkipAll |
                                  MessageFlags::kCancel;
constexpr MessageFlags kAskRetry = kAskSkip | MessageFlags::kRetry;

class SimpleDriverImpl final : public Processor::Implements<Driver> {
 public:
  SimpleDriverImpl(const String& manufacturer, const String& model)
      : manufacturer_(manufacturer), model_(model) {}

  String GetManufacturer() override { return manufacturer_; }
  String GetModel() override { return model_; }
  AutoRef<Sources> GetSources(DriverCallback* /*callback*/) override { return nullptr; }
  uint32_t GetResult(String& /*text*/) override { return 0; }

 private:
  String manufacturer_;
  String model_;
};

}  // namespace

InstDrvCallback::InstDrvCallback(AutoRef<DriverCallback> driver_callback,
                                 std::vector<String> locations, AutoRef<Processor::Progress> owner,
                                 std::atomic<bool>& cancelled)
    : owner_(std::move(owner)),
      locations_(std::move(locations)),
      cancelled_(cancelled),
      driver_callback_(std::move(driver_callback)) {}

void InstDrvCallback::NextLocation() {
  if (current_ < locations_.size()) ++current_;
}

const String& InstDrvCallback::Location() const {
  static const String none;
  return current_ < locations_.size() ? locations_[current_] : none;
}

void InstDrvCallback::ReportProgress(uint32_t percent) {
  // Without locations there is nothing to be a share of.
  if (!owner_ || locations_.empty()) return;
  const auto count = static_cast<uint32_t>(locations_.size());
  const auto index = static_cast<uint32_t>(current_);
  Processor::ProgressReport report;
  report.percentage = percent / count + index * 100 / count;
  owner_->Update(report);
}

bool InstDrvCallback::IsCancelled() { return cancelled_; }

AutoRef<Processor::Messenger> InstDrvCallback::GetMessenger() {
  return Processor::Query<Processor::Messenger>(owner_);
}

void InstDrvCallback::Settle(MessageFlags answer, SkipAll kind) {
  if (answer == MessageFlags::kSkip) return;
  if (answer == MessageFlags::kSkipAll) {
    skip_ |= kind;
    return;
  }
  cancelled_ = true;
}

std::shared_ptr<i_dir> InstDrvCallback::OnDriverNotFound(const std::string& device_id) {
  if (driver_callback_) return driver_callback_->LocateDriver(Location(), device_id);
  if (skip_ & kSkipDrivers) return nullptr;
  const AutoRef<Processor::Messenger> messenger = GetMessenger();
  if (!messenger) return nullptr;
  Processor::MessageRequest request;
  request.code = kDriverMissingCode;
  request.message = Processor::format_message(String(texts::kDriverForDeviceMissing),
                                              String(device_id), Location());
  request.details = String(texts::kChooseAnotherDriverPlace);
  request.flags = kAskSkip;
  Settle(messenger->Ask(request), kSkipDrivers);
  return nullptr;
}

std::shared_ptr<i_dir> InstDrvCallback::OnFileNotFound(const String& manufacturer,
                                                       const String& model,
                                                       const String& file_name) {
  if (driver_callback_) {
    const AutoRef<Driver> driver = CreateSimpleDriver(manufacturer, model);
    String found_path;
    return driver ? driver_callback_->LocateFile(Location(), driver.get(), found_path, file_name)
                  : nullptr;
  }
  if (skip_ & kSkipFiles) return nullptr;
  const AutoRef<Processor::Messenger> messenger = GetMessenger();
  if (!messenger) return nullptr;
  Processor::MessageRequest request;
  request.code = kFileMissingCode;
  request.message = Processor::format_message(String(texts::kFileForDeviceMissing), file_name,
                                              model, manufacturer, Location());
  request.details = String(texts::kAskDriverVendor);
  request.flags = kAskSkip;
  Settle(messenger->Ask(request), kSkipFiles);
  return nullptr;
}

void InstDrvCallback::OnStorageUnavailable(DriverStorage& storage) {
  if (skip_ & kSkipStorages) return;
  const AutoRef<Processor::Messenger> messenger = GetMessenger();
  if (!messenger) return;
  const AutoRef<DriverStorage> held(&storage);
  Processor::MessageRequest request;
  request.code = kStorageUnreachableCode;
  request.message = Processor::format_message(String(texts::kStorageUnreachable), held->GetPath());
  request.details = Processor::format_message(String(texts::kCheckStorageAccess), held->GetPath(),
                                              held->GetUserName());
  request.flags = kAskRetry;
  for (;;) {
    const MessageFlags answer = messenger->Ask(request);
    if (answer == MessageFlags::kRetry) {
      if (held->Connect()) return;
      continue;
    }
    Settle(answer, kSkipStorages);
    return;
  }
}

bool InstDrvCallback::OnFileLeftOut(const String& path) {
  const String message = Processor::format_message(String(texts::kCannotCopyEntry), path);
  const AutoRef<Processor::Messenger> messenger = GetMessenger();
  if ((skip_ & kSkipLeftOut) || !messenger) {
    Processor::trace_format(Processor::kTraceError, kTraceCategory, 0, message);
    files_left_out_.push_back(message);
    return true;
  }
  Processor::MessageRequest request;
  request.code = kFileLeftOutQuestion;
  request.message = message;
  request.details = String(texts::kNameLeavesDriverFolder);
  request.flags = kAskSkip;
  Settle(messenger->Ask(request), kSkipLeftOut);
  if (!cancelled_) files_left_out_.push_back(message);
  return !cancelled_;
}

AutoRef<Driver> CreateSimpleDriver(const String& manufacturer, const String& model) {
  return Processor::MakeRef<SimpleDriverImpl>(manufacturer, model);
}

}  // namespace ZazedadOzudedur
