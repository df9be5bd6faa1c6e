// Values of which each thread has its own. They are destroyed while their thread still holds the
// processor, which a `thread_local` would not be: never give one of those a destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

using TlsKey = uint32_t;
using TlsDestructor = void (*)(void* value);

inline constexpr TlsKey kTlsKeyCount = 64;

// `destructor` may be null; it is called with a thread's non-null value when the thread ends, but
// not when it is killed. Keys cannot be made or freed from inside such a destructor.
std::optional<TlsKey> TlsAlloc(TlsDestructor destructor);
bool TlsFree(TlsKey key);
// A key that is not in use reads as null and refuses writes.
void* TlsGet(TlsKey key);
bool TlsSet(TlsKey key, void* value);

// Slots share one key, so there is no limit to their number. A slot owns each thread's object.
using TlsSlot = uint32_t;

TlsSlot TlsNextSlot();
void* TlsSlotGet(TlsSlot slot);
void TlsSlotSet(TlsSlot slot, void* object, TlsDestructor deleter);
void TlsSlotRelease(TlsSlot slot);

namespace Processor {

// An object for each thread, made when the thread first asks for it.
template <typename T>
class TlsRef {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;

  explicit TlsRef(Factory factory) : factory_(std::move(factory)) {}
  // Destroys the caller's object only; the others go with their threads.
  ~TlsRef() { TlsSlotRelease(slot_); }
  TlsRef(const TlsRef&) = delete;
  TlsRef& operator=(const TlsRef&) = delete;

  T* get() const {
    if (void* object = TlsSlotGet(slot_)) return static_cast<T*>(object);
    T* object = factory_().release();
    TlsSlotSet(slot_, object, [](void* own) { delete static_cast<T*>(own); });
    return object;
  }
  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }

 private:
  TlsSlot slot_ = TlsNextSlot();
  Factory factory_;
};

}  // namespace Processor
