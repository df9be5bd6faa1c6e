// Interfaces: abstract classes of shared objects that can be asked for one another by identifier.
//
//   class Commit : public Iface<Commit, 0xACF68610, ProgressCommit> {  // bases are optional
//    public:
//     virtual void Cancel() = 0;
//   };
//
//   class DiskCommit : public Implements<Commit, RebootHandler> { ... };
//
//   if (AutoRef<RebootHandler> handler = Query<RebootHandler>(commit)) handler->RequestReboot();
//
// Interfaces are virtual bases, so the way down from one is a query, never a static_cast. A class
// may override QueryInterface to answer for an inner object, or to hide one of its bases.

#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "framework/object/auto_ref.h"
#include "framework/object/member_ref.h"

namespace Processor {

using InterfaceId = uint32_t;

class InterfaceRef;
class MetaClass;

class Interface : public virtual RefObject {
 public:
  using InterfaceType = Interface;
  static constexpr InterfaceId Id = 0;  // never answered

  // The null reference if the object has no such interface.
  virtual InterfaceRef QueryInterface(InterfaceId id);
  virtual const MetaClass& GetMetaClass() const;
};

// True of a class declared with Iface, false of the classes that implement it.
template <class T>
concept IsInterface = std::is_same_v<typename T::InterfaceType, T>;

// Stands for an interface type at run time.
class MetaClass {
 public:
  MetaClass(const MetaClass&) = delete;
  MetaClass& operator=(const MetaClass&) = delete;

  constexpr InterfaceId GetInterfaceId() const { return id_; }

 protected:
  explicit constexpr MetaClass(InterfaceId id) : id_(id) {}

 private:
  InterfaceId id_;
};

// The one meta-class of T. Its address tells types apart even where they share an identifier.
template <class T>
class InterfaceMetaClass : public MetaClass {
 public:
  static const MetaClass& Instance() {
    static constexpr InterfaceMetaClass instance;
    return instance;
  }

 private:
  constexpr InterfaceMetaClass() : MetaClass(T::Id) {}
};

// A counted reference to an interface whose type is known only at run time.
class InterfaceRef {
 public:
  InterfaceRef() = default;
  InterfaceRef(std::nullptr_t) {}

  template <IsInterface T>
  InterfaceRef(T* object)
      : object_(object),
        pointer_(object),
        meta_class_(object ? &InterfaceMetaClass<T>::Instance() : nullptr) {}

  template <IsInterface T>
  InterfaceRef(const AutoRef<T>& object) : InterfaceRef(object.get()) {}

  explicit operator bool() const { return static_cast<bool>(object_); }
  bool operator==(const InterfaceRef& other) const { return object_ == other.object_; }

  const AutoRef<Interface>& object() const { return object_; }
  const MetaClass* meta_class() const { return object_ ? meta_class_ : nullptr; }

  // The pointer held, if it is of exactly the type T; asks the object nothing.
  template <IsInterface T>
  AutoRef<T> Exactly() const {
    if (meta_class() != &InterfaceMetaClass<T>::Instance()) return nullptr;
    return static_cast<T*>(pointer_);
  }

 private:
  AutoRef<Interface> object_;
  void* pointer_ = nullptr;
  const MetaClass* meta_class_ = nullptr;
};

// The object's interface T; null if it has none, or if there is no object.
template <IsInterface T>
AutoRef<T> Query(Interface* object) {
  return object ? object->QueryInterface(T::Id).template Exactly<T>() : nullptr;
}

template <IsInterface T, class U>
AutoRef<T> Query(const AutoRef<U>& object) {
  return Query<T>(object.get());
}

template <IsInterface T, class U, RefKind Kind>
AutoRef<T> Query(const MemberRef<U, Kind>& object) {
  return Query<T>(object.Get());
}

template <IsInterface T, std::same_as<InterfaceRef> Ref>
AutoRef<T> Query(const Ref& object) {
  if (AutoRef<T> held = object.template Exactly<T>()) return held;
  return Query<T>(object.object());
}

// Declares the interface Self. It answers its own identifier, then whatever its bases answer.
template <class Self, InterfaceId OwnId, class... Bases>
class Iface : public virtual Interface, public virtual Bases... {
 public:
  static_assert(OwnId != Interface::Id);

  using InterfaceType = Self;
  static constexpr InterfaceId Id = OwnId;

  InterfaceRef QueryInterface(InterfaceId id) override {
    if (id == OwnId) return static_cast<Self*>(this);
    InterfaceRef answer;
    static_cast<void>((... || (answer = Bases::QueryInterface(id))));
    return answer;
  }

  const MetaClass& GetMetaClass() const override { return InterfaceMetaClass<Self>::Instance(); }
};

template <class T>
class VirtualBase : public virtual T {};

// Interfaces are shared by all who name them; an implementation class is an ordinary base.
template <class T>
using BaseFor = std::conditional_t<IsInterface<T>, VirtualBase<T>, T>;

// The base of a class made of several interfaces or implementation classes, which are asked in the
// order given. It inherits their constructors: write `: Implements(arguments)`.
template <class First, class... Rest>
class Implements : public BaseFor<First>, public BaseFor<Rest>... {
 public:
  using InterfaceType = typename First::InterfaceType;

  Implements() = default;
  using BaseFor<First>::BaseFor;
  using BaseFor<Rest>::BaseFor...;

  InterfaceRef QueryInterface(InterfaceId id) override {
    InterfaceRef answer = First::QueryInterface(id);
    static_cast<void>((answer || ... || (answer = Rest::QueryInterface(id))));
    return answer;
  }

  const MetaClass& GetMetaClass() const override { return First::GetMetaClass(); }
};

}  // namespace Processor
