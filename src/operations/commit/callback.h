// The engine and the disk layer ask and report through hooks. The CallbackController routes those
// to the callback that was attached last, and each callback handles a call or passes it to the next
// link of its chain:
//
//   class QuietCallback : public CallbackDelegator {
//     void ReportError(const ErrorReport& report) override { ... }
//   };
//   const AttachedCallback attached(MakeRef<QuietCallback>(commit));
//
// A callback that answers Processor::Serializer gets the controller's calls through it.
#pragma once

#include <cstdint>
#include <string>

#include "disks/holders/hooks.h"
#include "engine/core/da_hooks.h"
#include "framework/batch/commit.h"
#include "operations/model/framework_names.h"

namespace DaProcessor {

using disks::HookAnswer;

// An engine command has failed.
struct ErrorReport {
  uint32_t disk = 0;       // As `cur_disk`; 0 where unknown.
  uint32_t partition = 0;  // As `id`; 0 where unknown.
  DaId command = DaId::unknown;
  ErrorRef error;
  // The file system is damaged, and the work goes on sector by sector unless it is cancelled.
  bool goes_on = false;
  // A handler before this one has told the user of it, in the words of its work.
  bool told = false;
};

// The arguments and answers are those of the hooks in disks/holders/hooks.h and da_hooks.h.
class CallbackHandler : public Iface<CallbackHandler, 0xA0A00464, Processor::RebootHandler> {
 public:
  virtual HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                  uint32_t holder_id) = 0;
  virtual void OnSectorPassedOver(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                                  uint32_t holder_id) = 0;
  virtual HookAnswer AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                                   const std::u16string& name) = 0;
  virtual void OnLockProgress(uint32_t holder_id, uint32_t done, uint32_t total, bool begins) = 0;
  virtual void OnDisksChanged() = 0;
  virtual HookAnswer AskDiskLock(uint32_t disk, const std::string& owner) = 0;
  virtual std::string GetLockOwnerName() = 0;

  virtual void OnCheckProgress(uint32_t holder_id, bool flag, uint32_t done, uint32_t total) = 0;
  virtual void OnCommand(DaId command) = 0;
  virtual void ReportError(const ErrorReport& report) = 0;
  virtual void OnStepProgress(uint32_t done, uint32_t total) = 0;

  virtual bool RunUserOperation(uint32_t handle, uint32_t id) = 0;
  virtual void ReleaseUserOperation(uint32_t handle) = 0;
  virtual void PlanUserOperation(DaUserStep& step) = 0;
};

class Callback : public Iface<Callback, 0x92070464, CallbackHandler> {
 public:
  // Makes this the callback that gets the hooks' calls. Detaching gives them back to the one that
  // was attached before.
  virtual void AttachToController() = 0;
  virtual void DetachFromController() = 0;
  virtual bool IsAttachedToController() = 0;

  virtual void SetNext(AutoRef<CallbackHandler> next) = 0;
  virtual AutoRef<CallbackHandler> GetNext() = 0;
};

// Passes every call to the next link. At the end of the chain questions are answered with kAbort,
// and user operations are served from their registry.
class CallbackDelegator : public Implements<Callback> {
 public:
  explicit CallbackDelegator(const AutoRef<CallbackHandler>& next = nullptr) : next_(this, next) {}

  void RequestReboot() override;
  HookAnswer AskDiskError(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override;
  void OnSectorPassedOver(uint32_t disk, Fdisk::IoCode code, uint32_t sector,
                          uint32_t holder_id) override;
  HookAnswer AskVolumeLock(uint32_t holder_id, uint32_t volume_flags,
                           const std::u16string& name) override;
  void OnLockProgress(uint32_t holder_id, uint32_t done, uint32_t total, bool begins) override;
  void OnDisksChanged() override;
  HookAnswer AskDiskLock(uint32_t disk, const std::string& owner) override;
  std::string GetLockOwnerName() override;
  void OnCheckProgress(uint32_t holder_id, bool flag, uint32_t done, uint32_t total) override;
  void OnCommand(DaId command) override;
  void ReportError(const ErrorReport& report) override;
  void OnStepProgress(uint32_t done, uint32_t total) override;
  bool RunUserOperation(uint32_t handle, uint32_t id) override;
  void ReleaseUserOperation(uint32_t handle) override;
  void PlanUserOperation(DaUserStep& step) override;

  void AttachToController() override;
  void DetachFromController() override;
  bool IsAttachedToController() override;
  void SetNext(AutoRef<CallbackHandler> next) override { next_ = next; }
  AutoRef<CallbackHandler> GetNext() override { return next_; }

 private:
  MemberRef<CallbackHandler> next_;
};

// Keeps a callback attached for a scope.
class [[nodiscard]] AttachedCallback {
 public:
  explicit AttachedCallback(AutoRef<Callback> callback) : callback_(std::move(callback)) {
    callback_->AttachToController();
  }
  AttachedCallback(const AttachedCallback&) = delete;
  AttachedCallback& operator=(const AttachedCallback&) = delete;
  ~AttachedCallback() { callback_->DetachFromController(); }

 private:
  AutoRef<Callback> callback_;
};

}  // namespace DaProcessor
