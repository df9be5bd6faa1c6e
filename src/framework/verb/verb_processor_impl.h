// The standard verb processor. Handlers run with its lock held, and may call back into it.

#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/verb/verb_processor.h"
#include "runtime/scheduler/mutex.h"

namespace Processor {

class VerbProcessorImpl : public VerbProcessor, public ProtectedObject {
 public:
  // Entries are never removed, so positions in it stay valid.
  using VerbTable = std::map<std::string, VerbId, std::less<>>;

  InterfaceRef QueryInterface(InterfaceId id) override;

  VerbId RegisterHandler(std::string_view name, std::unique_ptr<VerbHandler> handler) override;
  VerbId GetVerbId(std::string_view name) override;
  int32_t Execute(std::string_view name, std::string_view argument) override;
  int32_t Execute(VerbId id, std::string_view argument) override;
  void Update(std::string_view name, VerbControl& control) override;
  void Update(VerbId id, VerbControl& control) override;
  void SetForwardTarget(AutoRef<VerbProcessor> target) override;

  const VerbTable& verbs() const { return verb_ids_; }
  // Null for an id that was never given out.
  const std::string* VerbNameOf(VerbId id) const;

 private:
  std::shared_ptr<VerbHandler> FindHandler(VerbId id) const;

  MemberRef<VerbProcessor> forward_target_{this};
  // Neither map is changed across an interrupt point, so naming a verb never waits for a handler.
  VerbTable verb_ids_;
  // Shared with a call in progress, because a handler may replace itself.
  std::map<VerbId, std::shared_ptr<VerbHandler>> handlers_;
};

}  // namespace Processor
