#include "installed/registry/registry_key.h"

#include "installed/registry/reg_data.h"

using namespace Processor;

namespace {

using StringKind = TypedRegValue::StringKind;

// Windows allows no deeper tree, so a deeper one is a loop in a damaged hive.
constexpr int kDeepestTree = 512;

std::unique_ptr<RegistryKey> Wrap(AutoRef<RegKey> key) {
  return key ? std::make_unique<RegistryKey>(std::move(key)) : nullptr;
}

bool DeleteSubtree(RegKey& parent, const String& name, int depth) {
  const AutoRef<RegKey> key = parent.OpenSubkey(name);
  if (!key || depth > kDeepestTree) return false;
  // Each deletion brings the next subkey to the front.
  for (const auto first = key->GetSubkeys(); first->IsValid();) {
    const AutoRef<RegKey> subkey = first->GetKey();
    if (!subkey || !DeleteSubtree(*key, subkey->GetName(), depth + 1)) return false;
  }
  return parent.DeleteSubkey(name);
}

RegistryKey::ValueType TypeOfBytes(StringKind kind) {
  if (kind == StringKind::kExpandable) return RegistryKey::ValueType::kExpandString;
  if (kind == StringKind::kMulti) return RegistryKey::ValueType::kMultiString;
  return RegistryKey::ValueType::kBinary;
}

}  // namespace

std::unique_ptr<RegistryKey> RegistryKey::OpenKey(const String& path) const {
  return Wrap(key_->OpenSubkey(path));
}

std::unique_ptr<RegistryKey> RegistryKey::CreateKey(const String& path) {
  return Wrap(key_->CreateSubkey(path));
}

bool RegistryKey::DeleteTree(const String& path) {
  std::u16string_view name = path.View();
  if (name.ends_with(u'\\')) name.remove_suffix(1);
  AutoRef<RegKey> parent = key_;
  if (const size_t separator = name.rfind(u'\\'); separator != name.npos) {
    parent = key_->OpenSubkey(name.substr(0, separator));
    name.remove_prefix(separator + 1);
  }
  return parent && DeleteSubtree(*parent, name, 0);
}

bool RegistryKey::EnumSubkeys(const EnumKeyCallback& callback) const {
  const auto subkeys = key_->GetSubkeys();
  if (!subkeys || !callback) return false;
  for (; subkeys->IsValid(); subkeys->Next()) {
    if (const AutoRef<RegKey> subkey = subkeys->GetKey()) callback(subkey->GetName());
  }
  return true;
}

std::optional<RegistryKey::Value> RegistryKey::FindValue(const String& name) const {
  const AutoRef<TypedRegValue> value = key_->GetTypedValue(name);
  if (!value) return std::nullopt;
  StringKind kind{};
  const Variant content = value->GetTyped(kind);
  switch (content.GetType()) {
    case Variant::TString:
      return Value{ValueType::kString,
                   RegData::Text(RegType::kString, content.GetString().View()).bytes};
    case Variant::TULong:
      return Value{ValueType::kDword, RegData::Dword(content.GetULong()).bytes};
    case Variant::TLong64:
      return Value{ValueType::kBinary, RegData::Qword(content.GetLong64()).bytes};
    case Variant::TBinary: {
      const ConstByteSpan bytes = content.GetBinary()->bytes();
      return Value{TypeOfBytes(kind), {bytes.begin(), bytes.end()}};
    }
    default:
      return std::nullopt;
  }
}

bool RegistryKey::SetDword(const String& name, uint32_t number) {
  return Set(name, StringKind::kPlain, number);
}

bool RegistryKey::SetString(const String& name, const String& text, bool expandable) {
  if (!expandable) return Set(name, StringKind::kPlain, text);
  return Set(name, StringKind::kExpandable,
             MakeRef<Binary>(RegData::Text(RegType::kExpandString, text.View()).bytes));
}

bool RegistryKey::SetMultiString(const String& name, std::span<const String> texts) {
  std::u16string list;
  for (const String& text : texts) {
    if (!text.isEmpty()) list.append(text.View()).push_back(u'\0');
  }
  return Set(name, StringKind::kMulti,
             MakeRef<Binary>(RegData::Text(RegType::kMultiString, list).bytes));
}

bool RegistryKey::SetBinary(const String& name, ConstByteSpan bytes) {
  return Set(name, StringKind::kPlain, MakeRef<Binary>(Bytes(bytes.begin(), bytes.end())));
}

bool RegistryKey::Set(const String& name, StringKind kind, const Variant& value) {
  const AutoRef<TypedRegValue> target = key_->GetTypedValue(name);
  return target && target->SetTyped(kind, value);
}
