#include "files/driver/driver_registry.h"

#include <map>
#include <vector>

#include "runtime/scheduler/scheduler.h"

namespace {

struct Registry {
  // Held while a driver is made, which reads its volume.
  AskingMutex mutex;
  std::map<uint32_t, std::weak_ptr<FileSystemDriver>> drivers;
};

// Never destroyed, because a driver may live until the process ends.
Registry& TheRegistry() {
  static Registry& registry = *new Registry;
  return registry;
}

}  // namespace

std::shared_ptr<FileSystemDriver> DriverRegistry::Open(
    uint32_t key, const std::function<std::shared_ptr<FileSystemDriver>()>& create) {
  Registry& registry = TheRegistry();
  for (;;) {
    {
      MutexGuard guard(registry.mutex);
      const auto listed = registry.drivers.find(key);
      if (listed == registry.drivers.end()) {
        std::shared_ptr<FileSystemDriver> driver = create();
        if (!driver) return nullptr;
        driver->registry_key_ = key;
        registry.drivers.emplace(key, driver);
        return driver;
      }
      if (auto driver = listed->second.lock()) return driver;
    }
    // Another thread has dropped the last reference and waits for the mutex to close the driver.
    ThreadSleep(1);
  }
}

ErrorRef DriverRegistry::FlushAll() {
  std::vector<std::shared_ptr<FileSystemDriver>> drivers;
  {
    MutexGuard guard(TheRegistry().mutex);
    for (const auto& [key, listed] : TheRegistry().drivers) {
      if (auto driver = listed.lock()) drivers.push_back(std::move(driver));
    }
  }
  ErrorRef first_error;
  for (const auto& driver : drivers) {
    const ErrorRef error = driver->FlushLocked();
    if (!first_error) first_error = error;
  }
  return first_error;
}

void DriverRegistry::Remove(uint32_t key, const std::function<void()>& close) {
  MutexGuard guard(TheRegistry().mutex);
  TheRegistry().drivers.erase(key);
  close();
}
