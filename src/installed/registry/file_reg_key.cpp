#include "installed/registry/file_reg_key.h"

using namespace Processor;

namespace {

Variant RawBytes(RegData data) { return MakeRef<Binary>(std::move(data.bytes)); }

Variant ToVariant(RegData data) {
  switch (data.type) {
    case RegType::kString:
    case RegType::kExpandString:
      return data.AsText();
    case RegType::kDword:
      return static_cast<uint32_t>(data.AsNumber());
    case RegType::kQword:
      return static_cast<int64_t>(data.AsNumber());
    default:
      return RawBytes(std::move(data));
  }
}

RegData BinaryData(RegType type, const Variant& value) {
  const ConstByteSpan bytes = value.GetBinary()->bytes();
  return {type, {bytes.begin(), bytes.end()}};
}

std::optional<RegData> ToData(const Variant& value) {
  switch (value.GetType()) {
    case Variant::TLong:
      return RegData::Dword(value.GetLong());
    case Variant::TULong:
      return RegData::Dword(value.GetULong());
    case Variant::TLong64:
      return RegData::Qword(value.GetLong64());
    case Variant::TULong64:
      return RegData::Qword(value.GetULong64());
    case Variant::TString:
      return RegData::Text(RegType::kString, value.GetString().View());
    case Variant::TBinary:
      return BinaryData(RegType::kBinary, value);
    default:
      return std::nullopt;
  }
}

class FileRegValue final : public Iface<FileRegValue, 0x8EE1D206, TypedRegValue> {
 public:
  FileRegValue(file_reg key, std::u16string_view name) : key_(std::move(key)), name_(name) {}

  String GetName() override { return name_; }

  Variant Get() override {
    std::optional<RegData> data = key_.QueryValue(name_);
    return data ? ToVariant(std::move(*data)) : Variant();
  }

  Variant GetTyped(StringKind& kind) override {
    kind = StringKind::kPlain;
    std::optional<RegData> data = key_.QueryValue(name_);
    if (!data) return {};
    if (data->type == RegType::kExpandString) kind = StringKind::kExpandable;
    if (data->type == RegType::kMultiString) kind = StringKind::kMulti;
    return kind == StringKind::kPlain ? ToVariant(std::move(*data)) : RawBytes(std::move(*data));
  }

  bool Set(const Variant& value) override {
    if (value.GetType() == Variant::TEmpty) return true;
    const std::optional<RegData> data = ToData(value);
    return data && key_.SetValue(name_, *data);
  }

  bool SetTyped(StringKind kind, const Variant& value) override {
    if (kind == StringKind::kPlain) return Set(value);
    const RegType type =
        kind == StringKind::kMulti ? RegType::kMultiString : RegType::kExpandString;
    return value.GetType() == Variant::TBinary && key_.SetValue(name_, BinaryData(type, value));
  }

 private:
  file_reg key_;
  std::u16string name_;
};

AutoRef<RegKey> Wrap(std::optional<file_reg> key) {
  return key ? MakeRef<FileRegKey>(std::move(key)) : nullptr;
}

template <typename Base, uint32_t (file_reg::*kCount)() const>
class LiveIterator : public Base {
 public:
  explicit LiveIterator(file_reg key) : key_(std::move(key)) {}

  void Prev() override { --index_; }
  void Next() override { ++index_; }
  bool IsValid() const override { return index_ < (key_.*kCount)(); }

 protected:
  file_reg key_;
  uint32_t index_ = 0;
};

class FileValueIterator final : public LiveIterator<RegKey::Iterator, &file_reg::GetValueCount> {
 public:
  using LiveIterator::LiveIterator;

  AutoRef<RegValue> GetValue() override {
    return IsValid() ? MakeRef<FileRegValue>(key_, key_.GetValueName(index_)) : nullptr;
  }
};

class FileSubkeyIterator final
    : public LiveIterator<RegKey::SubkeyIterator, &file_reg::GetSubkeyCount> {
 public:
  using LiveIterator::LiveIterator;

  AutoRef<RegKey> GetKey() override { return Wrap(key_.GetSubkey(index_)); }
};

}  // namespace

AutoRef<FileRegKey> FileRegKey::Open(i_dir& directory, std::u16string_view file_name) {
  return MakeRef<FileRegKey>(file_reg::Create(directory, file_name, false));
}

ErrorRef FileRegKey::Close() { return key_ ? key_->Close() : make_error(FileError::kOpen); }

std::unique_ptr<RegKey::Iterator> FileRegKey::GetValues() {
  return key_ ? std::make_unique<FileValueIterator>(*key_) : nullptr;
}

std::unique_ptr<RegKey::SubkeyIterator> FileRegKey::GetSubkeys() {
  return key_ ? std::make_unique<FileSubkeyIterator>(*key_) : nullptr;
}

String FileRegKey::GetName() { return key_ ? key_->GetName() : std::u16string(); }

AutoRef<RegValue> FileRegKey::GetValue(const String& name) { return GetTypedValue(name); }

AutoRef<TypedRegValue> FileRegKey::GetTypedValue(const String& name) {
  return key_ ? MakeRef<FileRegValue>(*key_, name.View()) : nullptr;
}

void FileRegKey::DeleteValue(const String& name) {
  if (key_) key_->DeleteValue(name.View());
}

AutoRef<RegKey> FileRegKey::CreateSubkey(const String& path) {
  return key_ ? Wrap(key_->CreateKey(path.View())) : nullptr;
}

AutoRef<RegKey> FileRegKey::OpenSubkey(const String& path) {
  return key_ ? Wrap(key_->OpenKey(path.View())) : nullptr;
}

bool FileRegKey::DeleteSubkey(const String& name) { return key_ && key_->DeleteKey(name.View()); }
