// Proxies through which background work reaches a window that the interface thread may destroy at
// any moment. The window detaches its proxy before it goes.
//
//   if (const auto window = proxy->Lock()) window->Refresh();

#pragma once

#include "framework/object/ref_object.h"
#include "runtime/base/directory.h"
#include "runtime/scheduler/mutex.h"

namespace Processor {

template <class Window>
class ObjectProxyBase {
 public:
  // Holds the window against detachment for as long as it lives; false if it is already gone.
  class [[nodiscard]] Locked {
   public:
    explicit Locked(ObjectProxyBase& proxy) : guard_(proxy.mutex_), window_(proxy.window_) {}

    Window* get() const { return window_; }
    Window* operator->() const { return window_; }
    explicit operator bool() const { return window_ != nullptr; }

   private:
    MutexGuard guard_;
    Window* window_;
  };

  explicit ObjectProxyBase(Window* window) : window_(window) {}
  ObjectProxyBase(const ObjectProxyBase&) = delete;
  ObjectProxyBase& operator=(const ObjectProxyBase&) = delete;
  virtual ~ObjectProxyBase() { MutexLockUnlock(mutex_); }

  Locked Lock() { return Locked(*this); }

  // Waits for whoever is using the window.
  void Detach() {
    const MutexGuard guard(mutex_);
    OnDetach(window_);
    window_ = nullptr;
  }

 protected:
  // Called under the lock, with the window that was attached.
  virtual void OnDetach(Window* /*window*/) {}

 private:
  Window* window_;
  Mutex mutex_;
};

// A proxy that several holders share.
template <class Window>
class ObjectProxy : public ObjectProxyBase<Window>, public RefObject {
 public:
  using ObjectProxyBase<Window>::ObjectProxyBase;
};

// The counted base of task objects that are bound to a window through a proxy.
class ThreadSafe : public RefObjectPublic {};

// Hands the changes of a directory to `Browser::OnDirectoryChange(i_dir&)`, on whichever thread
// reports them.
template <class Browser>
class NotificationProxy : public i_dir::notification, public ObjectProxyBase<Browser> {
 public:
  using ObjectProxyBase<Browser>::ObjectProxyBase;

  void OnChange(i_dir& directory) override {
    if (const auto browser = this->Lock()) {
      browser->OnDirectoryChange(directory);
      directory.Poll();
    }
  }
};

}  // namespace Processor
