// The one start-up and shut-down of the whole system, for programs and tests alike:
//
//   app::System system;
//   platform::host::AttachHostDisk(...);  // The engine finds the disks when it is opened.
//   ...
//   if (const ErrorRef error = system.ShutDown()) ...  // Only now is what was written safe.
#pragma once

#include "framework/startup/runtime.h"
#include "runtime/base/error.h"

namespace app {

// Drive letters, the engine and what is plugged into it. A test, whose program has a runtime
// already, needs only this.
class StorageServices {
 public:
  StorageServices();
  StorageServices(const StorageServices&) = delete;
  StorageServices& operator=(const StorageServices&) = delete;
  // Shuts down if nobody has, but can tell nobody how that went.
  ~StorageServices();

  // Closes the engine, dismounts the volumes and syncs the disks. An error means that something
  // written earlier may not have reached its disk. No file or archive may be open any longer.
  [[nodiscard]] ErrorRef ShutDown();

 private:
  bool running_ = true;
};

// The runtime, the resources, the edition's language and the storage services. There is one at a
// time, on the main thread. The program's target needs stelvarin_use_resources.
class System {
 public:
  System();

  [[nodiscard]] ErrorRef ShutDown() { return storage_.ShutDown(); }

 private:
  Processor::Runtime runtime_;
  StorageServices storage_;
};

}  // namespace app
