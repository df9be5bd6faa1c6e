// One key of an offline Windows, with the operations that installing a driver needs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "installed/registry/reg_key.h"

// Names are matched without regard to case. Failures give null, none or false.
class RegistryKey {
 public:
  enum class ValueType { kBinary = 1, kString, kMultiString, kExpandString, kDword };

  struct Value {
    ValueType type;
    Bytes bytes;  // Text is UTF-16 with its terminator; a 64-bit number counts as binary.
  };

  using EnumKeyCallback = std::function<void(const Processor::String& name)>;

  explicit RegistryKey(Processor::AutoRef<Processor::RegKey> key) : key_(std::move(key)) {}

  std::unique_ptr<RegistryKey> OpenKey(const Processor::String& path) const;
  std::unique_ptr<RegistryKey> CreateKey(const Processor::String& path);
  // Deletes the key at `path` with everything below it.
  bool DeleteTree(const Processor::String& path);
  // In the hive's order.
  bool EnumSubkeys(const EnumKeyCallback& callback) const;

  std::optional<Value> FindValue(const Processor::String& name) const;
  bool SetDword(const Processor::String& name, uint32_t number);
  bool SetString(const Processor::String& name, const Processor::String& text, bool expandable);
  // Empty texts are left out: one would end the list.
  bool SetMultiString(const Processor::String& name, std::span<const Processor::String> texts);
  bool SetBinary(const Processor::String& name, ConstByteSpan bytes);
  void DeleteValue(const Processor::String& name) { key_->DeleteValue(name); }

 private:
  bool Set(const Processor::String& name, Processor::TypedRegValue::StringKind kind,
           const Processor::Variant& value);

  Processor::AutoRef<Processor::RegKey> key_;
};
