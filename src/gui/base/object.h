// The root of the toolkit's classes: class records, message maps and dispatch.
//
//   class UiBell : public UiFrame {                       // bell.h
//     UI_CLASS(UiBell);
//    public:
//     void ring();
//    private:
//     UiResult onKeyPress(const UiMessage& message);
//   };
//
//   UI_DEFINE_CLASS(UiBell, UiFrame,                      // bell.cpp
//                   on<&UiBell::onKeyPress>(SEL_KEYPRESS),
//                   on<&UiBell::ring>(SEL_COMMAND, ID_RING));
//
// A handler takes the message or nothing. It returns a UiResult or a bool, or nothing for "always
// handled". It is not virtual unless it is an operation in its own right: to get the base's
// handling, call the base's handler.
#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

#include "gui/base/message.h"

class UiStream;

struct UiMapEntry {
  UiSelector low;
  UiSelector high;
  UiResult (*handler)(UiObject& receiver, const UiMessage& message);
};

// One for each class; classes are compared by the address of their record.
class UiMetaClass {
 public:
  using Factory = UiObject* (*)();

  UiMetaClass(const char* name, const UiMetaClass* base, Factory factory,
              std::vector<UiMapEntry> map);
  UiMetaClass(const UiMetaClass&) = delete;
  UiMetaClass& operator=(const UiMetaClass&) = delete;

  // Null when there is none. Of two classes of one name, the first to register is found.
  static const UiMetaClass* getMetaClassFromName(std::string_view name);

  const char* getClassName() const { return name_; }
  const UiMetaClass* getBaseClass() const { return base_; }
  bool isSubClassOf(const UiMetaClass& other) const;
  // A new object from the default constructor; null for a class that has none.
  UiObject* makeInstance() const { return factory_ ? factory_() : nullptr; }

  // The entry that answers `selector`, or null. A class's entries hide those of its base, and a
  // later entry hides an earlier one.
  const UiMapEntry* findEntry(UiSelector selector) const;
  // For checks of the dispatch: the class's own entries as given, and every registered class.
  const std::vector<UiMapEntry>& ownEntries() const { return map_; }
  static std::vector<const UiMetaClass*> registeredClasses();

  template <typename Class>
  static constexpr Factory factoryOf() {
    if constexpr (requires { new Class; }) {
      return []() -> UiObject* { return new Class; };
    } else {
      return nullptr;
    }
  }

 private:
  const std::vector<UiMapEntry>& index() const;

  const char* name_;
  const UiMetaClass* base_;
  Factory factory_;
  std::vector<UiMapEntry> map_;
  // The disjoint ranges of this class and its bases, in order; merged at the first message.
  mutable std::vector<UiMapEntry> index_;
  mutable bool indexed_ = false;
};

// Opens a class's body, and leaves the access private.
#define UI_CLASS(Class)                                                  \
 public:                                                                 \
  static const UiMetaClass metaClass;                                    \
  const UiMetaClass& getMetaClass() const override { return metaClass; } \
                                                                         \
 private:                                                                \
  friend ::UiMetaClass

// The class's record; the map's entries follow the base.
#define UI_DEFINE_CLASS(Class, Base, ...)                                                       \
  static_assert(std::is_base_of_v<Base, Class>);                                                \
  const UiMetaClass Class::metaClass(#Class, &Base::metaClass, UiMetaClass::factoryOf<Class>(), \
                                     {__VA_ARGS__})

class UiObject {
 public:
  static const UiMetaClass metaClass;

  UiObject();
  UiObject(const UiObject&) = delete;
  UiObject& operator=(const UiObject&) = delete;
  virtual ~UiObject();

  // False for null, and for an object that has been deleted.
  static bool isAlive(const UiObject* object);

  virtual const UiMetaClass& getMetaClass() const { return metaClass; }
  const char* getClassName() const { return getMetaClass().getClassName(); }
  bool isMemberOf(const UiMetaClass& other) const { return getMetaClass().isSubClassOf(other); }

  UiResult handle(const UiMessage& message);
  UiResult handle(UiObject* sender, UiSelector selector, void* data = nullptr) {
    return handle({sender, selector, data});
  }
  // Sends a message from this object. A null receiver answers 0.
  UiResult send(UiObject* receiver, UiMessageType type, UiMessageId id = 0, void* data = nullptr) {
    return receiver ? receiver->handle(this, uiSelector(type, id), data) : 0;
  }
  UiResult command(UiObject* receiver, UiMessageId id, void* data = nullptr) {
    return send(receiver, SEL_COMMAND, id, data);
  }
  // Answers what no map entry covers.
  virtual UiResult onDefault(const UiMessage& /*message*/) { return 0; }

  virtual void save(UiStream& /*stream*/) const {}
  virtual void load(UiStream& /*stream*/) {}

 protected:
  // A map entry for one id, or for the ids up to `last_id`.
  template <auto Method>
  static constexpr UiMapEntry on(UiMessageType type, UiMessageId id = 0, UiMessageId last_id = 0) {
    return {uiSelector(type, id), uiSelector(type, last_id ? last_id : id),
            [](UiObject& receiver, const UiMessage& message) {
              return invoke(receiver, Method, message);
            }};
  }

  // For entries that swallow a message, and for those that hide the base's handling.
  UiResult onHandled() { return 1; }
  UiResult onNotHandled() { return 0; }

 private:
  template <typename Class, typename Signature>
  static UiResult invoke(UiObject& receiver, Signature Class::*method, const UiMessage& message) {
    const auto call = [&] {
      Class& self = static_cast<Class&>(receiver);
      if constexpr (std::is_invocable_v<decltype(method), Class&, const UiMessage&>) {
        return (self.*method)(message);
      } else {
        return (self.*method)();
      }
    };
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      return 1;
    } else {
      return call();
    }
  }
};
