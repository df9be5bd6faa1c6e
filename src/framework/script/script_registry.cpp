/*
 * Keeps the list of entries under one lock; the first entry also arranges for the list to be
 * emptied at shut-down.
 */
#include "framework/script/script_registry.h"

#include "framework/object/collector.h"
#include "runtime/scheduler/once.h"

namespace Processor {
namespace {

constinit Mutex registry_lock;
constinit Lazy<std::vector<const ScriptRegistry::Entry*>> entries;
// A hook is called only once, and the runtime may be started again.
constinit bool has_shutdown_hook = false;

void ClearAtShutdown() {
  const MutexGuard guard(registry_lock);
  ScriptRegistry::Clear();
  has_shutdown_hook = false;
}

}  // namespace

ScriptRegistry::Entry::Entry(Script& owner) : owner_(owner) {
  const MutexGuard guard(registry_lock);
  if (!has_shutdown_hook) GcAddShutdownHook(ClearAtShutdown);
  has_shutdown_hook = true;
  entries.Get().push_back(this);
}

ScriptRegistry::Entry::~Entry() {
  const MutexGuard guard(registry_lock);
  // Finds nothing to erase if the list has been emptied in the meantime.
  std::erase(entries.Get(), this);
}

// The copy lets the caller walk the scripts without the lock, but does not keep them alive.
std::vector<Script*> ScriptRegistry::Owners() {
  const MutexGuard guard(registry_lock);
  std::vector<Script*> owners;
  for (const Entry* entry : entries.Get()) owners.push_back(&entry->owner());
  return owners;
}

void ScriptRegistry::Clear() {
  const MutexGuard guard(registry_lock);
  entries.Get().clear();
}

}  // namespace Processor
