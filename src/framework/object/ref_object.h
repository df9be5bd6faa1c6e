// The base of every shared object: a reference count and a link to the cycle collector.
//
// Nobody counts by hand. Make objects with MakeRef, hold them with AutoRef, and let one shared
// object hold another with MemberRef.

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Processor {

struct GcObjectNode;

class RefObject {
 public:
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;
  virtual ~RefObject();

  void AddRef() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

  void Release() const noexcept {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      const_cast<RefObject*>(this)->FinalRelease();
    }
  }

  int32_t RefCount() const noexcept { return count_.load(std::memory_order_relaxed); }

 protected:
  RefObject() noexcept;

  // Called when the count reaches zero; destroys the object if CanDestroy allows it.
  virtual void FinalRelease() noexcept;

  // False if a weak reference has revived the object or its destruction has already begun. After
  // true the caller must destroy it: weak references no longer lead to it.
  bool CanDestroy() noexcept;

 private:
  friend class GcGraph;

  mutable std::atomic<int32_t> count_;
  bool dying_ = false;
  mutable GcObjectNode* node_ = nullptr;
};

// A base for classes that reach RefObject along several paths, or are interfaces as well.
class RefObjectPublic : public virtual RefObject {};

// The memory of an object that MakeRef is constructing. The RefObject built in it starts with the
// count of its maker, so neither a passing reference nor the collector can destroy it half-made.
class ObjectCradle {
 public:
  explicit ObjectCradle(size_t size);
  ObjectCradle(const ObjectCradle&) = delete;
  ObjectCradle& operator=(const ObjectCradle&) = delete;
  ~ObjectCradle();

  void* memory() const { return memory_; }

  // The constructor has succeeded: the memory now belongs to the object.
  void HandOver() { memory_ = nullptr; }

  static bool Holds(const RefObject* object) noexcept;

 private:
  void* memory_;
  size_t size_;
  ObjectCradle* outer_;
};

}  // namespace Processor
