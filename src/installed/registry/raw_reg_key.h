// Registry keys as the boot configuration sees them: values travel as named variables.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "disks/model/named_vars.h"
#include "installed/registry/file_reg.h"

namespace Fdisk {

// The name of a variable tells the value's type.
namespace reg_tag {
inline constexpr char kDword[] = "DW";         // uint32_t
inline constexpr char kQword[] = "QW";         // uint64_t
inline constexpr char kString[] = "SZ";        // std::u16string; stored without a terminator
inline constexpr char kMultiString[] = "MSZ";  // std::u16string with all of its zeros
inline constexpr char kBinary[] = "BNR";       // Bytes; every other type reads as this
}  // namespace reg_tag

// Stands for a name, whether or not the key has such a value.
class RegValue {
 public:
  virtual ~RegValue() = default;

  // A missing value is the default Var, whose name is empty.
  virtual NamedVars::Var Get() const = 0;
  // The default Var writes nothing and succeeds; an unknown tag fails.
  virtual bool Set(const NamedVars::Var& value) = 0;
  virtual std::u16string GetName() const = 0;
};

class RegKey {
 public:
  // Sees the number of entries that the key had when it was first tested.
  class Iterator {
   public:
    virtual ~Iterator() = default;
    virtual void Prev() = 0;
    virtual void Next() = 0;
    virtual bool IsValid() = 0;
  };

  class KeyIterator : public Iterator {
   public:
    virtual std::unique_ptr<RegKey> GetKey() = 0;
  };

  class ValueIterator : public Iterator {
   public:
    virtual std::unique_ptr<RegValue> GetValue() = 0;
  };

  virtual ~RegKey() = default;

  virtual std::u16string GetName() const = 0;
  virtual std::unique_ptr<ValueIterator> GetValues() = 0;
  virtual std::unique_ptr<KeyIterator> GetSubkeys() = 0;
  virtual std::unique_ptr<RegValue> GetValue(std::u16string_view name) = 0;
  virtual void DeleteValue(std::u16string_view name) = 0;
  // Both give null on failure.
  virtual std::unique_ptr<RegKey> CreateSubkey(std::u16string_view path) = 0;
  virtual std::unique_ptr<RegKey> OpenSubkey(std::u16string_view path) = 0;
  virtual void DeleteSubkey(std::u16string_view name) = 0;
};

}  // namespace Fdisk

class RawRegKey final : public Fdisk::RegKey {
 public:
  // The root key; null when the file is no hive.
  static std::unique_ptr<RawRegKey> Open(i_dir& directory, std::u16string_view file_name,
                                         bool read_only);

  explicit RawRegKey(file_reg key) : key_(std::move(key)) {}

  // Writes the hive's changes; see file_reg::Close.
  ErrorRef Close() { return key_.Close(); }

  std::u16string GetName() const override { return key_.GetName(); }
  std::unique_ptr<ValueIterator> GetValues() override;
  std::unique_ptr<KeyIterator> GetSubkeys() override;
  std::unique_ptr<Fdisk::RegValue> GetValue(std::u16string_view name) override;
  void DeleteValue(std::u16string_view name) override { key_.DeleteValue(name); }
  std::unique_ptr<RegKey> CreateSubkey(std::u16string_view path) override;
  std::unique_ptr<RegKey> OpenSubkey(std::u16string_view path) override;
  void DeleteSubkey(std::u16string_view name) override { key_.DeleteKey(name); }

 private:
  file_reg key_;
};
