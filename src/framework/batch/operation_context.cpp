/*
 * Passes questions on to the messenger set at the moment, and keeps the controls by id. A change
 * made by the user comes back through ControlChanged and refreshes them all.
 */
#include "framework/batch/operation_context.h"

#include <utility>

namespace Processor {

MessageFlags OperationContextImpl::Ask(const MessageRequest& request) {
  // The call goes through a local reference, so SetMessenger may replace the member while the
  // question waits.
  const AutoRef<Messenger> messenger = messenger_;
  return messenger ? messenger->Ask(request) : MessageFlags::kNone;
}

void OperationContextImpl::Close(uint32_t id) {
  if (const AutoRef<Messenger> messenger = messenger_) messenger->Close(id);
}

void OperationContextImpl::CloseAll() {
  if (const AutoRef<Messenger> messenger = messenger_) messenger->CloseAll();
}

Control* OperationContextImpl::SetControl(uint32_t id, std::unique_ptr<Control> control) {
  return controls_[id] = owned_controls_.emplace_back(std::move(control)).get();
}

Control* OperationContextImpl::GetControl(uint32_t id) {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void OperationContextImpl::UpdateControls(uint32_t argument) {
  for (const auto& [id, control] : controls_) {
    // The pointer is null if SetControl was given null.
    if (control && control->Refresh(argument)) control->NotifyObservers(argument);
  }
}

}  // namespace Processor
