// An operation that the user configures: its value controls, and the messenger for its questions.

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/batch/control.h"
#include "framework/batch/messenger.h"

namespace Processor {

class OperationContext : public Iface<OperationContext, 0xB560B610, Messenger> {
 public:
  // The argument of an update after which any value may differ.
  static constexpr uint32_t kAnyChange = 0xFFFFFFFF;

  // The control lives as long as the context, even if another one takes its id.
  virtual Control* SetControl(uint32_t id, std::unique_ptr<Control> control) = 0;
  // Null for an unknown id.
  virtual Control* GetControl(uint32_t id) = 0;

  // Refreshes the controls in the order of their ids; those that changed tell their observers.
  virtual void UpdateControls(uint32_t argument) = 0;
  // The user has changed this control, and others may depend on it.
  virtual void ControlChanged(Control& control, uint32_t argument) = 0;

  virtual void SetMessenger(AutoRef<Messenger> messenger) = 0;
  virtual AutoRef<Messenger> GetMessenger() = 0;
};

class OperationContextImpl : public Implements<OperationContext> {
 public:
  MessageFlags Ask(const MessageRequest& request) override;
  void Close(uint32_t id) override;
  void CloseAll() override;

  Control* SetControl(uint32_t id, std::unique_ptr<Control> control) override;
  Control* GetControl(uint32_t id) override;
  void UpdateControls(uint32_t argument) override;
  void ControlChanged(Control&, uint32_t) override { UpdateControls(kAnyChange); }

  void SetMessenger(AutoRef<Messenger> messenger) override { messenger_ = messenger; }
  AutoRef<Messenger> GetMessenger() override { return messenger_; }

 private:
  MemberRef<Messenger> messenger_{this};
  std::vector<std::unique_ptr<Control>> owned_controls_;
  std::map<uint32_t, Control*> controls_;
};

}  // namespace Processor
