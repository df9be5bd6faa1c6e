// The drivers of volumes that are open without a drive letter, by the key of their holder. It makes
// sure that one volume never has two drivers, each with a cache of its own.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "files/driver/file_system_driver.h"

class DriverRegistry {
 public:
  // The driver listed under `key` (not 0), or else the one that `create` makes, which may be null.
  // A driver stays listed until its last reference goes.
  static std::shared_ptr<FileSystemDriver> Open(
      uint32_t key, const std::function<std::shared_ptr<FileSystemDriver>()>& create);

  // For shut-down: flushes every listed driver and returns the first failure.
  static ErrorRef FlushAll();

 private:
  friend void ReleaseDriver(FileSystemDriver* driver) noexcept;

  // Nobody can open the volume again until `close` has returned.
  static void Remove(uint32_t key, const std::function<void()>& close);
};
