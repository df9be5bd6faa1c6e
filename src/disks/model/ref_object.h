// Objects that carry their own count and die with their last holder.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace Fdisk {

class RefObject {
 public:
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // The release that brings the count to 0 destroys the object.
  void Release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t RefCount() const { return count_.load(std::memory_order_relaxed); }

 protected:
  RefObject() = default;
  RefObject(const RefObject&) {}
  RefObject& operator=(const RefObject&) { return *this; }
  virtual ~RefObject() = default;

 private:
  mutable std::atomic<int32_t> count_ = 0;
};

template <typename T>
class RefPtr {
 public:
  RefPtr() = default;
  // Without `add_ref` the holder adopts a reference that the caller has counted already.
  explicit RefPtr(T* pointer, bool add_ref = true) : pointer_(pointer) {
    if (pointer_ != nullptr && add_ref) Ref(pointer_).AddRef();
  }
  RefPtr(const RefPtr& other) : RefPtr(other.pointer_) {}
  RefPtr(RefPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  RefPtr& operator=(T* pointer) { return *this = RefPtr(pointer); }
  ~RefPtr() {
    if (pointer_ != nullptr) Ref(pointer_).Release();
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  static const RefObject& Ref(T* pointer) { return *pointer; }

  T* pointer_ = nullptr;
};

}  // namespace Fdisk
