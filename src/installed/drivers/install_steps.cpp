#include "installed/drivers/install_steps.h"

#include <array>

#include "framework/text/trace.h"
#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf.h"
#include "runtime/base/directory.h"
#include "texts/driver_injection.h"

namespace ZazedadOzudedur {
namespace {

using Processor::String;

constexpr std::array<std::u16string_view, 4> kStartClasses = {
    u"{4D36E96A-E325-11CE-BFC1-08002BE10318}",  // hdc
    u"{4D36E97B-E325-11CE-BFC1-08002BE10318}",  // SCSIAdapter
    u"{4D36E966-E325-11CE-BFC1-08002BE10318}",  // Computer
    u"{4d36e97d-e325-11ce-bfc1-08002be10318}",  // System
};
constexpr std::array<std::u16string_view, 1> kNetClasses = {
    u"{4D36E972-E325-11CE-BFC1-08002bE10318}",
};

template <size_t N>
uint32_t CheckClass(const Inf& inf, const std::array<std::u16string_view, N>& accepted) {
  const std::optional<std::u16string> guid = inf.GetClassGuid();
  if (!guid) return kInfBadDependency;
  const String folded = String(*guid).foldCase();
  for (const std::u16string_view name : accepted) {
    String candidate(name);
    candidate.foldCase();
    if (candidate == folded) return kInfSuccess;
  }
  return kInfOtherClass;
}

class FixedLocation final : public LocationInfo {
 public:
  constexpr FixedLocation(bool forcing, bool recursive)
      : forcing_(forcing), recursive_(recursive) {}
  bool IsForcing() override { return forcing_; }
  bool IsRecursive() override { return recursive_; }

 private:
  bool forcing_;
  bool recursive_;
};

String FirstId(const DeviceIds& ids) { return ids.empty() ? String() : String(ids.front()); }

}  // namespace

uint32_t IdeScsiHalInfFilter::Check(const Inf& inf) { return CheckClass(inf, kStartClasses); }
uint32_t NetInfFilter::Check(const Inf& inf) { return CheckClass(inf, kNetClasses); }

LocationInfo& EnableRecursion() {
  static constinit FixedLocation location(false, true);
  return location;
}

LocationInfo& EnableForcing() {
  static constinit FixedLocation location(true, false);
  return location;
}

void CallbacksImpl::CheckCancel() {
  if (install_callback_ && install_callback_->IsCancelled()) throw Common::Error(kInfStopped);
}

void CallbacksImpl::OnInfFile(std::u16string_view /*file_name*/) { CheckCancel(); }
void CallbacksImpl::OnStep(std::u16string_view /*step*/) { CheckCancel(); }

void CallbacksImpl::OnProgress(uint32_t done, uint32_t /*total*/) {
  if (install_callback_) install_callback_->ReportProgress(done);
  CheckCancel();
}

void CallbacksImpl::OnDeviceStart(const DeviceIds& /*ids*/, std::u16string_view manufacturer,
                                  std::u16string_view model) {
  manufacturer_ = String(manufacturer);
  model_ = String(model);
}

void CallbacksImpl::OnDeviceDone(const DeviceIds& ids, uint32_t result) {
  const bool installed = result == kInfSuccess;
  const String text = Processor::format_message(
      String(installed ? texts::kDriverInstalled : texts::kDriverNotInstalled), FirstId(ids));
  Processor::trace_error(installed ? Processor::kTraceInfo : Processor::kTraceError,
                         make_error_wtext(result, text));
  CheckCancel();
  if (installed) installed_.push_back(ids);
}

void CallbacksImpl::OnNameLeavesFolder(i_dir& folder, std::u16string_view name) {
  std::u16string path = folder.GetPath();
  if (!path.empty() && !folder.IsSeparator(path.back())) path += folder.GetSeparator();
  path += name;
  if (!install_callback_) {
    Processor::trace_format(Processor::kTraceError, kTraceCategory, 0,
                            u"The name '{0}' leaves its folder.", String(path));
    return;
  }
  if (!install_callback_->OnFileLeftOut(String(path))) throw Common::Error(kInfStopped);
}

std::shared_ptr<i_dir> CallbacksImpl::OnMissingFile(std::u16string_view file_name) {
  Processor::trace_format(Processor::kTraceDebug, kTraceCategory, 0, u"File '{0}' not found.",
                          String(file_name));
  if (!install_callback_) throw Common::Error(kInfMissingFile);
  std::shared_ptr<i_dir> folder =
      install_callback_->OnFileNotFound(manufacturer_, model_, String(file_name));
  CheckCancel();
  return folder;
}

}  // namespace ZazedadOzudedur
