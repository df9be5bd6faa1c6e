// The counted reference for the stack, containers and plain structures.
//
//   AutoRef<Messenger> messenger = MakeRef<ConsoleMessenger>(stream);
//
// Take an AutoRef parameter where the callee keeps the object (a plain pointer converts to it), and
// a plain pointer or reference where it only uses it.

#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/object/ref_object.h"

namespace Processor {

// Throws the framework error "Attempt to use null reference.".
[[noreturn]] void ThrowNullReference();

// Marks a pointer that already carries the count which the new reference is to own.
struct AdoptTag {};
inline constexpr AdoptTag kAdopt;

// T may be incomplete wherever a reference is only copied, compared or destroyed.
template <class T>
class AutoRef {
 public:
  constexpr AutoRef() noexcept = default;
  constexpr AutoRef(std::nullptr_t) noexcept {}
  AutoRef(T* object) noexcept : AutoRef(object, object) {}
  AutoRef(T* object, AdoptTag) noexcept : object_(object), counted_(object) {}

  // Points at `object` and keeps `counted`, of which it is a part, alive.
  AutoRef(T* object, const RefObject* counted) noexcept : object_(object), counted_(counted) {
    if (counted_) counted_->AddRef();
  }

  AutoRef(const AutoRef& other) noexcept : AutoRef(other.object_, other.counted_) {}
  AutoRef(AutoRef&& other) noexcept { swap(other); }

  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  AutoRef(AutoRef<U> other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        counted_(std::exchange(other.counted_, nullptr)) {}

  ~AutoRef() {
    if (counted_) counted_->Release();
  }

  // The old object is released last, when this reference already holds the new one.
  AutoRef& operator=(AutoRef other) noexcept {
    swap(other);
    return *this;
  }

  void reset() noexcept { *this = nullptr; }

  void swap(AutoRef& other) noexcept {
    std::swap(object_, other.object_);
    std::swap(counted_, other.counted_);
  }

  T* get() const noexcept { return object_; }
  const RefObject* counted() const noexcept { return counted_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  // Both throw the null-reference error on an empty reference.
  T* operator->() const {
    if (!object_) ThrowNullReference();
    return object_;
  }
  T& operator*() const { return *operator->(); }

  // References are equal when they hold the same object, whichever of its interfaces they show.
  template <class U>
  bool operator==(const AutoRef<U>& other) const noexcept {
    return counted_ == other.counted();
  }
  template <class U>
  std::strong_ordering operator<=>(const AutoRef<U>& other) const noexcept {
    return std::compare_three_way()(counted_, other.counted());
  }
  bool operator==(const T* object) const noexcept { return object_ == object; }

 private:
  template <class>
  friend class AutoRef;

  T* object_ = nullptr;
  const RefObject* counted_ = nullptr;
};

// Makes a shared object. Prefer it to `new`, which leaves the count at zero during the constructor,
// so that a passing reference to `this` would destroy the object.
template <class T, class... Arguments>
AutoRef<T> MakeRef(Arguments&&... arguments) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  ObjectCradle cradle(sizeof(T));
  T* object = ::new (cradle.memory()) T(std::forward<Arguments>(arguments)...);
  cradle.HandOver();
  return {object, kAdopt};
}

}  // namespace Processor

template <class T>
struct std::hash<Processor::AutoRef<T>> {
  size_t operator()(const Processor::AutoRef<T>& ref) const noexcept {
    return std::hash<const void*>()(ref.counted());
  }
};
