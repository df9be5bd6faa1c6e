// A worker: a queue of calls that one thread serves in order.
//
//   ThreadDJ thread;
//   const auto listener = MakeRef<Listener>();
//   listener->Start(thread);
//   listener->Execute([&] { batch->Run(); });

#pragma once

#include <memory>

#include "framework/object/serializer.h"

namespace Processor {

class Thread;

class Listener final : public Iface<Listener, 0xAD15BA10, Serializer> {
 public:
  Listener();
  // Stops the listener and waits until the queued calls have been served.
  ~Listener() override;

  // Runs the worker loop on `thread`. Called at most once; calls may be queued before it.
  void Start(Thread& thread);

  // The loop serves what is queued and then ends; posts are refused from now on.
  void Stop();

  // Runs the first queued call on the calling thread; false if there is none.
  bool ProcessOne();

  // Throws FrameworkError::kWorkerStopped once the loop has ended. On the worker's own thread it
  // runs the call at once.
  void Execute(const Call& call) override;

  // Nobody waits for a posted call, so an exception that leaves it ends the program.
  [[nodiscard]] bool Post(Call call) override;

 private:
  class Queue;

  // Shared with the loop, because a call may drop the last reference to its own listener.
  std::shared_ptr<Queue> queue_;
};

}  // namespace Processor
