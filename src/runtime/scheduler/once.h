// One-time initialisation that may be switched out half-way. Use it in place of `std::call_once`,
// and of any function-local static whose initialiser takes a lock or makes a platform call.
#pragma once

#include <utility>

#include "runtime/scheduler/mutex.h"

class Once {
 public:
  // Runs `action` unless a call has completed; other threads wait for it. If it throws, the next
  // call tries again.
  template <typename Action>
  void Call(Action&& action) {
    if (done_) return;
    const MutexGuard guard(mutex_);
    if (done_) return;
    std::forward<Action>(action)();
    done_ = true;
  }

 private:
  Mutex mutex_;
  bool done_ = false;
};

// A process-wide object that is made on first use and never destroyed:
//
//   static constinit Lazy<Table> table;
//   return table.Get([] { return LoadTable(); });
template <typename T>
class Lazy {
 public:
  template <typename Make>
  T& Get(Make&& make) {
    once_.Call([&] { value_ = new T(std::forward<Make>(make)()); });
    return *value_;
  }

  T& Get() {
    return Get([] { return T(); });
  }

 private:
  Once once_;
  T* value_ = nullptr;
};
