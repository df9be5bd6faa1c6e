#include "installed/registry/raw_reg_key.h"

namespace {

using Fdisk::NamedVars::Var;
namespace tag = Fdisk::reg_tag;

Var ToVar(RegData data) {
  switch (data.type) {
    case RegType::kDword:
      return {tag::kDword, static_cast<uint32_t>(data.AsNumber())};
    case RegType::kQword:
      return {tag::kQword, data.AsNumber()};
    case RegType::kString: {
      std::u16string text = data.AsUnits();
      if (text.ends_with(u'\0')) text.pop_back();
      return {tag::kString, std::move(text)};
    }
    case RegType::kMultiString:
      return {tag::kMultiString, data.AsUnits()};
    default:
      return {tag::kBinary, std::move(data.bytes)};
  }
}

std::optional<RegData> ToData(const Var& value) {
  const std::string& name = value.GetName();
  if (name == tag::kDword) return RegData::Dword(value.Get<uint32_t>());
  if (name == tag::kQword) return RegData::Qword(value.Get<uint64_t>());
  if (name == tag::kString) return RegData::Units(RegType::kString, value.Get<std::u16string>());
  if (name == tag::kMultiString) {
    return RegData::Units(RegType::kMultiString, value.Get<std::u16string>());
  }
  if (name == tag::kBinary) return RegData{RegType::kBinary, value.Get<Bytes>()};
  return std::nullopt;
}

class RawRegValue final : public Fdisk::RegValue {
 public:
  RawRegValue(file_reg key, std::u16string_view name) : key_(std::move(key)), name_(name) {}

  Var Get() const override {
    std::optional<RegData> data = key_.QueryValue(name_);
    return data ? ToVar(std::move(*data)) : Var();
  }

  bool Set(const Var& value) override {
    if (value.GetName().empty()) return true;
    const std::optional<RegData> data = ToData(value);
    return data && key_.SetValue(name_, *data);
  }

  std::u16string GetName() const override { return name_; }

 private:
  file_reg key_;
  std::u16string name_;
};

std::unique_ptr<RawRegKey> Wrap(std::optional<file_reg> key) {
  return key ? std::make_unique<RawRegKey>(std::move(*key)) : nullptr;
}

template <typename Interface, uint32_t (file_reg::*kCount)() const>
class IndexIterator : public Interface {
 public:
  explicit IndexIterator(file_reg key) : key_(std::move(key)) {}

  void Prev() override { --index_; }
  void Next() override { ++index_; }
  bool IsValid() override {
    if (!count_) count_ = (key_.*kCount)();
    return index_ < *count_;
  }

 protected:
  file_reg key_;
  uint32_t index_ = 0;

 private:
  std::optional<uint32_t> count_;
};

class RawKeyIterator final
    : public IndexIterator<Fdisk::RegKey::KeyIterator, &file_reg::GetSubkeyCount> {
 public:
  using IndexIterator::IndexIterator;
  std::unique_ptr<Fdisk::RegKey> GetKey() override { return Wrap(key_.GetSubkey(index_)); }
};

class RawValueIterator final
    : public IndexIterator<Fdisk::RegKey::ValueIterator, &file_reg::GetValueCount> {
 public:
  using IndexIterator::IndexIterator;
  std::unique_ptr<Fdisk::RegValue> GetValue() override {
    return std::make_unique<RawRegValue>(key_, key_.GetValueName(index_));
  }
};

}  // namespace

std::unique_ptr<RawRegKey> RawRegKey::Open(i_dir& directory, std::u16string_view file_name,
                                           bool read_only) {
  return Wrap(file_reg::Create(directory, file_name, read_only));
}

std::unique_ptr<Fdisk::RegKey::ValueIterator> RawRegKey::GetValues() {
  return std::make_unique<RawValueIterator>(key_);
}

std::unique_ptr<Fdisk::RegKey::KeyIterator> RawRegKey::GetSubkeys() {
  return std::make_unique<RawKeyIterator>(key_);
}

std::unique_ptr<Fdisk::RegValue> RawRegKey::GetValue(std::u16string_view name) {
  return std::make_unique<RawRegValue>(key_, name);
}

std::unique_ptr<Fdisk::RegKey> RawRegKey::CreateSubkey(std::u16string_view path) {
  return Wrap(key_.CreateKey(path));
}

std::unique_ptr<Fdisk::RegKey> RawRegKey::OpenSubkey(std::u16string_view path) {
  return Wrap(key_.OpenKey(path));
}
