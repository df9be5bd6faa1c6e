// Named, typed values: the properties of the storage model's objects.
#pragma once

#include <any>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/base/simple_disk.h"

namespace Fdisk::NamedVars {

enum class ErrorCode : uint32_t {
  kWrongType = 0x1007D0,
  kNoSuchName = 0x1007D1,
  kRequiredMissing = 0x101B61,
};

class Error : public Fdisk::Error {
 public:
  using Fdisk::Error::Error;
};

[[noreturn]] void ThrowWrongType();

// A name and a value of any copyable type, which can be read back only as exactly that type.
class Var {
 public:
  // The number 0 with an empty name.
  Var() = default;
  template <typename T>
  Var(std::string name, T value) : name_(std::move(name)), value_(std::move(value)) {}

  const std::string& GetName() const { return name_; }

  template <typename T>
  T Get() const {
    const T* value = std::any_cast<T>(&value_);
    if (value == nullptr) ThrowWrongType();
    return *value;
  }

  // Keeps the name; the type may change.
  template <typename T>
  requires(!std::is_same_v<T, Var>) Var& operator=(T value) {
    value_ = std::move(value);
    return *this;
  }

 private:
  std::string name_;
  std::any value_ = 0;
};

// The name of a property together with the type that it holds.
template <typename T>
struct VarKey {
  std::string_view name;
};

class VarContainer {
 public:
  // Whatever the entry's type.
  bool Has(std::string_view name) const { return vars_.contains(name); }
  template <typename T>
  bool Has(VarKey<T> key) const {
    return Has(key.name);
  }

  // Every read throws NamedVars::Error when the entry has another type; Get also when it is absent.
  template <typename T>
  T Get(std::string_view name) const {
    return Find(name).Get<T>();
  }
  template <typename T>
  T Get(VarKey<T> key) const {
    return Get<T>(key.name);
  }
  // Absence is a plain Common::Error, which handlers of the model's own errors let pass.
  template <typename T>
  T GetRequired(VarKey<T> key) const {
    if (!Has(key)) ThrowWithName(key.name);
    return Get(key);
  }
  template <typename T>
  T GetOr(VarKey<T> key, std::type_identity_t<T> fallback) const {
    return Has(key) ? Get(key) : fallback;
  }

  template <typename T>
  void Set(std::string_view name, T value) {
    vars_.insert_or_assign(std::string(name), Var(std::string(name), std::move(value)));
  }
  template <typename T>
  void Set(VarKey<T> key, std::type_identity_t<T> value) {
    Set(key.name, std::move(value));
  }

 private:
  const Var& Find(std::string_view name) const;
  [[noreturn]] static void ThrowWithName(std::string_view name);

  std::map<std::string, Var, std::less<>> vars_;
};

}  // namespace Fdisk::NamedVars
