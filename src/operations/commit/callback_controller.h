// Routes the hooks of the engine and the disk layer to the callback that was attached last. It
// holds the hooks for as long as any callback is attached, and then gives the earlier ones back.
//
// Any thread may call it, also from inside a callback.
#pragma once

#include "operations/commit/callback.h"

namespace DaProcessor {

class CallbackController {
 public:
  // Keeps the callback alive. One that is attached already becomes the current one again.
  static void Add(AutoRef<Callback> callback);
  static void Remove(Callback* callback);
  static bool Contains(Callback* callback);
  static bool IsEmpty() { return !Current(); }
  static AutoRef<Callback> Current();
};

}  // namespace DaProcessor
