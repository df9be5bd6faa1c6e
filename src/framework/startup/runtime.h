// The one start-up and shut-down of everything below the program's own work, for `main` and the
// tests alike. Nothing depends on the order of static initialisers.

#pragma once

#include "runtime/resource/resource.h"

namespace Processor {

struct RuntimeOptions {
  // Whether a fatal signal gives the screen back and ends the program with status 255.
  bool catch_fatal_signals = true;
  // Must find the message catalogue, unless the program has installed one itself.
  ResourceOpener resource_opener = nullptr;
};

// The runtime runs for as long as this object lives. There is one at a time, on the main thread.
class Runtime {
 public:
  explicit Runtime(const RuntimeOptions& options);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Frees the remaining garbage. Threads that are still there keep the scheduler going.
  ~Runtime();
};

}  // namespace Processor
