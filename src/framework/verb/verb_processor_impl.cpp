/*
 * Keeps two tables, name to id and id to handler, and runs commands through them. The calls that
 * take a name turn it into an id and go on to the overload for ids, which picks the forward target
 * or the registered handler. Ids belong to one processor, so forwarding turns the id back into its
 * name.
 */
#include "framework/verb/verb_processor_impl.h"

#include <utility>

#include "framework/verb/verb_reflection.h"

namespace Processor {

InterfaceRef VerbProcessorImpl::QueryInterface(InterfaceId id) {
  if (id == MemberList::Id) return CreateVerbMemberList(this);
  return VerbProcessor::QueryInterface(id);
}

VerbId VerbProcessorImpl::RegisterHandler(std::string_view name,
                                          std::unique_ptr<VerbHandler> handler) {
  const VerbId id = GetVerbId(name);
  // A null handler is stored as a null entry, which Execute and Update treat like a missing one.
  handlers_[id] = std::move(handler);
  return id;
}

VerbId VerbProcessorImpl::GetVerbId(std::string_view name) {
  // The size is read before the insertion and nothing is removed, so the first name gets 1 and the
  // third 3; a known name keeps its id.
  return verb_ids_.try_emplace(std::string(name), verb_ids_.size() + 1).first->second;
}

int32_t VerbProcessorImpl::Execute(std::string_view name, std::string_view argument) {
  return Execute(GetVerbId(name), argument);
}

int32_t VerbProcessorImpl::Execute(VerbId id, std::string_view argument) {
  if (const AutoRef<VerbProcessor> target = forward_target_) {
    // An id that was never given out has no name to forward; it falls through, finds no handler
    // and gives 0.
    if (const std::string* name = VerbNameOf(id)) return target->Execute(*name, argument);
  }
  const MutexGuard guard(*this);
  const std::shared_ptr<VerbHandler> handler = FindHandler(id);
  return handler ? handler->Execute(argument) : 0;
}

void VerbProcessorImpl::Update(std::string_view name, VerbControl& control) {
  Update(GetVerbId(name), control);
}

void VerbProcessorImpl::Update(VerbId id, VerbControl& control) {
  const MutexGuard guard(*this);
  if (const AutoRef<VerbProcessor> target = forward_target_) {
    // Here such an id leaves the control as it is.
    if (const std::string* name = VerbNameOf(id)) target->Update(*name, control);
  } else if (const std::shared_ptr<VerbHandler> handler = FindHandler(id)) {
    handler->Update(control);
  } else {
    control.Enable(false);
  }
}

void VerbProcessorImpl::SetForwardTarget(AutoRef<VerbProcessor> target) {
  const MutexGuard guard(*this);
  forward_target_ = target;
}

const std::string* VerbProcessorImpl::VerbNameOf(VerbId id) const {
  for (const auto& [name, verb] : verb_ids_) {
    if (verb == id) return &name;
  }
  return nullptr;
}

std::shared_ptr<VerbHandler> VerbProcessorImpl::FindHandler(VerbId id) const {
  const auto found = handlers_.find(id);
  return found == handlers_.end() ? nullptr : found->second;
}

AutoRef<VerbProcessor> CreateVerbProcessor() { return MakeRef<VerbProcessorImpl>(); }

}  // namespace Processor
