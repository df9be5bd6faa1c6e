// References that the cycle collector knows about: those that one shared object holds on another.
//
//   class Wizard : public RefObject {
//     MemberRef<Messenger> messenger_{this};  // counted; a cycle through it is collected
//     WeakRef<Window> parent_{this};          // not counted; empty once the window is gone
//   };
//
// Each is safe to read on one thread while another assigns it. In a destructor any of them may
// already be empty, because the collector breaks a cycle by emptying one of its references.

#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/auto_ref.h"
#include "framework/object/intrusive_list.h"

namespace Processor {

enum class RefKind : uint8_t { kStrong, kWeak };

// The part of a member reference that does not depend on its type: an edge of the collector's
// graph.
class GcEdge : public ListLink {
 public:
  // Without an owner the edge is a root: the collector never cuts it.
  GcEdge(const RefObject* owner, RefKind kind);
  ~GcEdge();

  // `value` is `target` seen as the type that the reference holds.
  void Assign(const void* value, const RefObject* target);

  // Null if the edge is empty or its target can no longer be handed out.
  const RefObject* LiveTarget() const noexcept;
  void* value() const noexcept { return const_cast<void*>(value_); }

 private:
  friend class GcGraph;

  const void* value_ = nullptr;
  const RefObject* target_ = nullptr;
  uint64_t serial_ = 0;
  const RefKind kind_;
};

// Neither copied nor moved; containers hold MemberRefPtr, or build it in place in a std::list.
template <class T, RefKind Kind = RefKind::kStrong>
class MemberRef {
 public:
  // `owner` is the shared object whose field this is, or null for any other holder.
  explicit MemberRef(const RefObject* owner) : edge_(owner, Kind) {}
  MemberRef(const RefObject* owner, T* value) : MemberRef(owner) { *this = value; }
  template <class U>
  MemberRef(const RefObject* owner, const AutoRef<U>& value) : MemberRef(owner) {
    *this = value;
  }

  MemberRef& operator=(T* value) {
    edge_.Assign(value, value);
    return *this;
  }
  template <class U>
  MemberRef& operator=(const AutoRef<U>& value) {
    T* object = value.get();
    edge_.Assign(object, value.counted());
    return *this;
  }
  MemberRef& operator=(const MemberRef& other) { return *this = other.Get(); }

  void reset() { edge_.Assign(nullptr, nullptr); }

  AutoRef<T> Get() const noexcept {
    const RefObject* target = edge_.LiveTarget();
    return target ? AutoRef<T>(static_cast<T*>(edge_.value()), target) : nullptr;
  }
  operator AutoRef<T>() const noexcept { return Get(); }
  explicit operator bool() const noexcept { return edge_.LiveTarget() != nullptr; }

  // Keeps the object alive during the call; throws the null-reference error if there is none.
  AutoRef<T> operator->() const noexcept { return Get(); }

 private:
  GcEdge edge_;
};

template <class T>
using WeakRef = MemberRef<T, RefKind::kWeak>;

// A member reference as an element of its owner's containers. Copies share the one reference.
template <class T, RefKind Kind = RefKind::kStrong>
class MemberRefPtr {
 public:
  MemberRefPtr(const RefObject* owner, const AutoRef<T>& value)
      : ref_(std::make_shared<MemberRef<T, Kind>>(owner, value)), identity_(value.get()) {}

  AutoRef<T> Get() const noexcept { return ref_->Get(); }
  AutoRef<T> operator->() const noexcept { return Get(); }

  bool operator==(const MemberRefPtr& other) const noexcept { return identity_ == other.identity_; }
  bool operator==(const T* object) const noexcept { return identity_ == object; }

 private:
  std::shared_ptr<MemberRef<T, Kind>> ref_;
  const T* identity_;
};

}  // namespace Processor
