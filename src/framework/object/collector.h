// The collector frees objects that only hold each other through member references. Its thread has
// the lowest priority and wakes once a second, or sooner when many references have changed.
//
// The destructors of such objects run on that thread, at a time nobody knows: whatever must reach a
// disk or may fail needs an explicit call, and must not be left to one.

#pragma once

#include <functional>
#include <memory>

namespace Processor {

// Starts the collector unless it runs. Part of the runtime's start-up.
void GcHeapCreate();

// Runs the shut-down hooks, collects for the last time and ends the thread, if the collector runs.
void GcHeapDestroy();

// For process-wide holders of shared objects: `release` is called once, before the last collection.
void GcAddShutdownHook(std::function<void()> release);

// Frees all garbage there is, on the calling thread.
void GcCollectNow();

namespace GC {

// A subscription, which lasts as long as this handle.
using Event = std::shared_ptr<const void>;

}  // namespace GC

// `callback` is called after each cycle of passes that the collector's thread makes.
[[nodiscard]] GC::Event GcSubscribe(std::function<void()> callback);

}  // namespace Processor
