#include "installed/drivers/addreg.h"

#include "framework/text/trace.h"
#include "installed/drivers/inf.h"
#include "installed/drivers/inf_text.h"
#include "installed/drivers/windows_variables.h"
#include "installed/registry/windows_registry.h"
#include "runtime/utilities/number_text.h"
#include "texts/driver_install.h"

namespace ZazedadOzudedur {
namespace {

constexpr int kAddRegCategory = 100;
constexpr int kFailureLevel = 4;

enum Flags : uint64_t {
  kBinary = 0x1,
  kKeepExisting = 0x2,
  kDelete = 0x4,
  kAppend = 0x8,
  kKeyOnly = 0x10,
  kOnlyExisting = 0x20,
  kMultiString = 0x10000,
  kExpandable = 0x20000,
  kDword = 0x10001,
};

constexpr std::u16string_view kControlSetPrefix = u"System\\CurrentControlSet";
constexpr std::u16string_view kSystemPrefix = u"System\\";
constexpr std::u16string_view kSoftwarePrefix = u"Software\\";

// A failure ends the section, so each is traced once, with the section's name first.
class Failure {
 public:
  explicit Failure(std::u16string_view section) : section_(section) {}

  template <typename... Arguments>
  bool operator()(const Processor::String& pattern, const Arguments&... arguments) const {
    Processor::trace_format(kFailureLevel, kAddRegCategory, 0, pattern, section_, arguments...);
    return false;
  }

 private:
  Processor::String section_;
};

std::u16string Value(const SectionEntry& line, size_t index) {
  const std::u16string* value = line.GetValue(index);
  return value ? *value : std::u16string();
}

std::u16string Expanded(const Inf& inf, const std::u16string& text, ExternalVariables* variables) {
  return inf.ExpandString(text, variables).value_or(std::u16string());
}

// The part after a prefix, without the separator that follows it: the registry refuses empty
// path components.
std::u16string_view After(std::u16string_view text, size_t length) {
  text.remove_prefix(length);
  while (!text.empty() && text.front() == u'\\') text.remove_prefix(1);
  return text;
}

std::unique_ptr<RegistryKey> OpenOrCreate(RegistryKey& parent, std::u16string_view path) {
  if (path.empty()) return std::make_unique<RegistryKey>(parent);
  if (auto key = parent.OpenKey(Processor::String(path))) return key;
  return parent.CreateKey(Processor::String(path));
}

std::unique_ptr<RegistryKey> ContextKey(const Inf& inf, const AddRegContext& context,
                                        WindowsRegistry& registry, const Failure& fail) {
  const Processor::String path(context.path);
  switch (context.kind) {
    case AddRegContext::kService:
    case AddRegContext::kEventLog: {
      RegistryKey* services = registry.OpenServices();
      if (!services) return fail(texts::kAddRegServices), nullptr;
      return OpenOrCreate(*services, context.path);
    }
    case AddRegContext::kDevice: {
      RegistryKey* devices = registry.OpenEnum();
      if (!devices) return fail(texts::kAddRegEnum), nullptr;
      return devices->OpenKey(path);
    }
    case AddRegContext::kClass: {
      RegistryKey* classes = registry.OpenClass();
      if (!classes) return fail(texts::kAddRegClass), nullptr;
      return OpenOrCreate(*classes, context.path);
    }
    default: {
      RegistryKey* classes = registry.OpenClass();
      if (!classes) return fail(texts::kAddRegClass), nullptr;
      const std::optional<std::u16string> guid = inf.GetClassGuid();
      if (!guid) return fail(texts::kAddRegClassGuid), nullptr;
      const auto class_key = OpenOrCreate(*classes, *guid);
      if (!class_key)
        return fail(texts::kAddRegCreateKey, Processor::String(u"Classes"),
                    Processor::String(*guid)),
               nullptr;
      return OpenOrCreate(*class_key, context.path);
    }
  }
}

std::unique_ptr<RegistryKey> LineKey(const Inf& inf, const SectionEntry& line,
                                     const AddRegContext* context, WindowsRegistry& registry,
                                     const Failure& fail) {
  const std::u16string root = Value(line, 0);
  const std::u16string sub_key = Expanded(inf, Value(line, 1), nullptr);
  if (EqualsNoCase(root, u"HKR")) {
    if (!context) return fail(u"AddReg('{0}'): Invalid argument, no context"), nullptr;
    auto key = ContextKey(inf, *context, registry, fail);
    if (!key) return fail(u"AddReg('{0}'): Context subkey not created"), nullptr;
    if (sub_key.empty()) return key;
    auto below = OpenOrCreate(*key, sub_key);
    if (!below) fail(u"AddReg('{0}'): Subkey '{1}' not created", Processor::String(sub_key));
    return below;
  }
  if (EqualsNoCase(root, u"HKLM")) {
    const std::u16string_view path = sub_key;
    if (path.empty()) {
      RegistryKey* system = registry.OpenSystem();
      if (!system) return fail(texts::kAddRegSystem), nullptr;
      return std::make_unique<RegistryKey>(*system);
    }
    if (StartsWithNoCase(path, kControlSetPrefix)) {
      RegistryKey* control_set = registry.OpenCurrentControlSet();
      if (!control_set) return fail(texts::kAddRegControlSet), nullptr;
      return OpenOrCreate(*control_set, After(path, kControlSetPrefix.size()));
    }
    if (StartsWithNoCase(path, kSystemPrefix)) {
      RegistryKey* system = registry.OpenSystem();
      if (!system) return fail(texts::kAddRegSystem), nullptr;
      return OpenOrCreate(*system, After(path, kSystemPrefix.size()));
    }
    if (StartsWithNoCase(path, kSoftwarePrefix)) {
      RegistryKey* software = registry.OpenSoftware();
      if (!software) return fail(texts::kAddRegSoftware), nullptr;
      return OpenOrCreate(*software, After(path, kSoftwarePrefix.size()));
    }
    return fail(u"AddReg('{0}'): Unsuported subkey of HKLM"), nullptr;
  }
  if (EqualsNoCase(root, u"HKCR")) {
    RegistryKey* software = registry.OpenSoftware();
    if (!software) return fail(texts::kAddRegSoftware), nullptr;
    auto classes = software->OpenKey(u"Classes");
    if (!classes)
      return fail(texts::kAddRegCreateKey, Processor::String(u"Software"),
                  Processor::String(u"Classes")),
             nullptr;
    return sub_key.empty() ? std::move(classes) : OpenOrCreate(*classes, sub_key);
  }
  return fail(u"AddReg('{0}'): Unsuported HKCU"), nullptr;
}

std::vector<Processor::String> MultiStrings(const RegistryKey::Value& value) {
  std::vector<Processor::String> strings;
  std::u16string current;
  for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value.bytes[i] | value.bytes[i + 1] << 8);
    if (unit != 0) {
      current.push_back(unit);
    } else if (!current.empty()) {
      strings.emplace_back(current);
      current.clear();
    }
  }
  if (!current.empty()) strings.emplace_back(current);
  return strings;
}

bool ApplyLine(const Inf& inf, const SectionEntry& line, const AddRegContext* context,
               WindowsRegistry& registry, addreg::MapWindowsDirectoy& variables,
               const Failure& fail) {
  if (line.GetValueCount() == 0) return fail(texts::kAddRegBadLine);
  const std::unique_ptr<RegistryKey> key = LineKey(inf, line, context, registry, fail);
  if (!key) return fail(u"AddReg('{0}'): Key to change not created");

  const std::u16string flag_text = Expanded(inf, Value(line, 3), nullptr);
  uint64_t flags = 0;
  if (!flag_text.empty()) {
    const std::optional<uint64_t> parsed = ParseUInt64(flag_text);
    if (!parsed) return fail(u"AddReg('{0}'): Convert failed");
    flags = *parsed;
  }
  const uint32_t low = static_cast<uint32_t>(flags);
  if (low & kKeyOnly) return true;
  const std::u16string name = Value(line, 2);
  const Processor::String value_name(name);
  if (low & kDelete) {
    if (name.empty()) {
      if (!key->SetString(u"", u"", false))
        return fail(u"AddReg('{0}'): Unable to change registry");
    } else {
      key->DeleteValue(value_name);
      if (key->FindValue(value_name)) return fail(u"AddReg('{0}'): Unable to delete value");
    }
    return true;
  }
  if (name.empty() && flags != 0) return fail(u"AddReg('{0}'): Invalid flags if value name empty");
  const std::optional<RegistryKey::Value> existing = key->FindValue(value_name);
  if (((low & kKeepExisting) && existing) || ((low & kOnlyExisting) && !existing)) return true;

  if ((low & kDword) == kDword) {
    const std::u16string data = Value(line, 4);
    const std::optional<uint64_t> number = ParseUInt64(Expanded(inf, data, nullptr));
    if (!number)
      return fail(u"AddReg('{0}'): Invalid format in '{1}', for {2}", value_name,
                  Processor::String(data));
    if (!key->SetDword(value_name, static_cast<uint32_t>(*number)))
      return fail(u"AddReg('{0}'): Unable to change value named '{1}'", value_name);
    return true;
  }
  if (low & kMultiString) {
    std::vector<Processor::String> strings;
    if ((low & kAppend) && existing) {
      if (existing->type == RegistryKey::ValueType::kMultiString) {
        strings = MultiStrings(*existing);
      } else {
        key->DeleteValue(value_name);
        if (key->FindValue(value_name))
          return fail(u"AddReg('{0}'): Unable to delete value '{1}', to replace", value_name);
      }
    }
    for (size_t i = 4; i < line.GetValueCount(); ++i)
      strings.emplace_back(Expanded(inf, Value(line, i), &variables));
    if (!key->SetMultiString(value_name, strings)) return fail(texts::kAddRegSetValue, value_name);
    return true;
  }
  if (low & kBinary) {
    Bytes bytes;
    for (size_t i = 4; i < line.GetValueCount(); ++i) {
      const std::optional<uint64_t> byte = ParseUInt64(Value(line, i), 16);
      if (!byte)
        return fail(u"AddReg('{0}'): Invalid format '{1}', number expected",
                    Processor::String(Value(line, i)));
      bytes.push_back(static_cast<uint8_t>(*byte));
    }
    if (!key->SetBinary(value_name, bytes)) return fail(texts::kAddRegSetValue, value_name);
    return true;
  }
  const Processor::String text(Expanded(inf, Value(line, 4), &variables));
  if (!key->SetString(value_name, text, (low & kExpandable) != 0))
    return fail(texts::kAddRegSetValue, value_name);
  return true;
}

}  // namespace

bool AddReg(const Inf& inf, std::u16string_view section_name, const AddRegContext* context,
            WindowsRegistry& registry) {
  const Failure fail(section_name);
  const Section* section = inf.FindSection(section_name);
  if (!section) return fail(texts::kAddRegNoSection);
  Processor::trace_format(1, kAddRegCategory, 0, u"AddReg('{0}')", Processor::String(section_name));
  addreg::MapWindowsDirectoy variables(registry);
  for (size_t i = 0; i < section->GetEntryCount(); ++i)
    if (!ApplyLine(inf, *section->GetEntry(i), context, registry, variables, fail)) return false;
  return true;
}

}  // namespace ZazedadOzudedur
