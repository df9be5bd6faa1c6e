#include "operations/commit/user_operation.h"

#include <map>

#include "operations/model/selection.h"
#include "runtime/scheduler/once.h"

namespace DaProcessor {
namespace {

struct Registry {
  std::map<uint32_t, UserOperation*> by_id;
  std::map<uint32_t, std::unique_ptr<UserOperation>> by_handle;
};

Registry& TheRegistry() {
  static constinit Lazy<Registry> registry;
  return registry.Get();
}

}  // namespace

UserOperation::UserOperation() : id_(1) {
  while (!TheRegistry().by_id.try_emplace(id_, this).second) ++id_;
}

UserOperation::~UserOperation() { TheRegistry().by_id.erase(id_); }

void UserOperation::Schedule(std::unique_ptr<UserOperation> operation) {
  const Recording recording;
  da_api_set(DaId::flush);
  const uint32_t handle = da_api_set(DaId::user_property, operation->id());
  TheRegistry().by_handle[handle] = std::move(operation);
}

UserOperation* UserOperation::FindById(uint32_t id) {
  const auto& by_id = TheRegistry().by_id;
  const auto found = by_id.find(id);
  return found == by_id.end() ? nullptr : found->second;
}

void UserOperation::Release(uint32_t handle) { TheRegistry().by_handle.extract(handle); }

}  // namespace DaProcessor
