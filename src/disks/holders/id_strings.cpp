#include "disks/holders/id_strings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "disks/holders/boot_record.h"
#include "disks/holders/computer.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_types.h"

namespace disks {
namespace {

constexpr size_t kWordDigits = 8;
constexpr size_t kTypeDigits = 2;

enum Level { kComputerLevel = 1, kDiskLevel, kPartitionLevel };

std::string Hex(uint32_t value, size_t digits) {
  char text[kWordDigits + 1];
  std::snprintf(text, sizeof(text), "%0*X", static_cast<int>(digits), value);
  return text;
}

std::string Words(ConstByteSpan bytes) {
  std::string text;
  for (; bytes.size() >= sizeof(le32); bytes = bytes.subspan(sizeof(le32))) {
    le32 word;
    std::memcpy(&word, bytes.data(), sizeof(word));
    text += Hex(word, kWordDigits);
  }
  return text;
}

std::string Field(const std::string& name, const std::string& value) {
  return name + "(" + value + ")";
}

std::u16string Appended(std::u16string path, const std::string& component) {
  path += u'\\';
  path.append(component.begin(), component.end());
  return path;
}

Bytes SerialOf(const holder& item) {
  return item.UserData() ? item.UserData()->SerialNumber() : Bytes();
}

// The first word of a longer serial matches too.
bool SerialMatches(const holder& item, const Bytes& wanted) {
  Bytes serial = SerialOf(item);
  if (wanted.size() == sizeof(le32) && serial.size() > wanted.size()) serial.resize(wanted.size());
  return !wanted.empty() && serial == wanted;
}

std::vector<holder*> HoldersOfType(const stddisk& disk, uint8_t type) {
  std::vector<holder*> holders = disk.Holders();
  std::erase_if(holders, [&](const holder* item) {
    return !item->IsPartition() || !TypesCompatible(item->Type(), type);
  });
  return holders;
}

std::string DiskComponent(stddisk& disk) {
  if (disk.IsEasyVolDisk()) return "hd_ev";
  if (const uint32_t signature = EnsureUniqueSignature(disk).value_or(0)) {
    return Field("hd_sign", Hex(signature, kWordDigits));
  }
  for (const holder* item : disk.Holders()) {
    if (const Bytes serial = SerialOf(*item); !serial.empty()) {
      return Field("hd_partsn", Words(serial));
    }
  }
  return Field("hd_num", std::to_string(disk.GetDiskNum()));
}

std::string PartitionComponent(const holder& item) {
  const stddisk& disk = *item.OwnerDisk();
  if (const auto guid = item.LdmVolGuid(); guid && disk.IsEasyVolDisk()) {
    return Field("vol_guid", Words(*guid));
  }
  if (const Bytes serial = SerialOf(item); !serial.empty()) {
    return Field("part_sn", Words(serial)) + Field("start", std::to_string(item.Begin()));
  }
  const std::vector<holder*> alike = HoldersOfType(disk, item.Type());
  const auto place = std::ranges::find(alike, &item) - alike.begin() + 1;
  return Field("part_type", Hex(item.Type(), kTypeDigits)) + Field("num", std::to_string(place));
}

std::optional<uint32_t> ParseNumber(std::string_view digits, int base) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), value, base);
  if (error != std::errc() || end != digits.end()) return std::nullopt;
  return value;
}

// One level of an id string, read from left to right as fields of the form name(value).
class Component {
 public:
  Component(std::u16string_view path, Level level) {
    for (int i = 0; i < level; ++i) {
      const size_t separator = path.find(u'\\');
      if (separator == path.npos) return;
      path.remove_prefix(separator + 1);
    }
    const size_t end = path.find(u'\\');
    more_ = end != path.npos;
    for (const char16_t unit : path.substr(0, end)) {
      const bool is_capital = unit >= u'A' && unit <= u'Z';
      text_ += unit > u'~' ? '?' : static_cast<char>(is_capital ? unit - u'A' + u'a' : unit);
    }
  }

  bool more() const { return more_; }
  bool Is(std::string_view text) const { return text_ == text; }

  std::optional<uint32_t> TakeNumber(std::string_view name, int base) {
    const std::optional<std::string> value = Take(name);
    return value ? ParseNumber(*value, base) : std::nullopt;
  }

  // Empty when the field is another one or is malformed.
  Bytes TakeWords(std::string_view name) {
    const std::string digits = Take(name).value_or("");
    Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += kWordDigits) {
      const std::optional<uint32_t> word = ParseNumber(digits.substr(i, kWordDigits), 16);
      if (!word) return {};
      std::ranges::copy(BytesOf(le32(*word)), std::back_inserter(bytes));
    }
    return bytes;
  }

 private:
  std::optional<std::string> Take(std::string_view name) {
    const size_t close = text_.find(')');
    if (!text_.starts_with(std::string(name) + "(") || close == text_.npos) return std::nullopt;
    std::string value = text_.substr(name.size() + 1, close - name.size() - 1);
    text_.erase(0, close + 1);
    return value;
  }

  std::string text_;
  bool more_ = false;
};

stddisk* FindDisk(const da_computer& computer, Component& component, bool& uncertain) {
  if (component.Is("hd_ev")) return computer.EasyVolumeDisk();
  if (const auto signature = component.TakeNumber("hd_sign", 16)) {
    return FindDiskBySignature(computer, *signature, &uncertain);
  }
  if (const auto number = component.TakeNumber("hd_num", 10)) {
    const std::vector<stddisk*> list = computer.Disks();
    uncertain = true;
    return *number >= 1 && *number <= list.size() ? list[*number - 1] : nullptr;
  }

  const Bytes serial = component.TakeWords("hd_partsn");
  stddisk* found = nullptr;
  for (const holder* item : AllHolders(&computer)) {
    if (!SerialMatches(*item, serial)) continue;
    if (!found) found = item->OwnerDisk();
    uncertain |= item->OwnerDisk() != found;
  }
  return found;
}

holder* FindBySerial(const stddisk& disk, const Bytes& serial, uint32_t start, bool& uncertain) {
  holder* found = nullptr;
  for (holder* item : disk.Holders()) {
    if (!SerialMatches(*item, serial)) continue;
    if (item->Begin() == start) {
      uncertain = false;
      return item;
    }
    uncertain |= found != nullptr;
    if (!found) found = item;
  }
  return found;
}

holder* FindPartition(const stddisk& disk, Component& component, bool& uncertain) {
  if (const Bytes guid = component.TakeWords("vol_guid"); !guid.empty()) {
    for (holder* item : disk.Holders()) {
      if (item->LdmVolGuid() && std::ranges::equal(*item->LdmVolGuid(), guid)) return item;
    }
    return nullptr;
  }
  if (const Bytes serial = component.TakeWords("part_sn"); !serial.empty()) {
    return FindBySerial(disk, serial, component.TakeNumber("start", 10).value_or(0), uncertain);
  }

  const std::optional<uint32_t> type = component.TakeNumber("part_type", 16);
  const uint32_t number = component.TakeNumber("num", 10).value_or(0);
  if (!type || *type > UINT8_MAX) return nullptr;
  const std::vector<holder*> alike = HoldersOfType(disk, *type);
  return number >= 1 && number <= alike.size() ? alike[number - 1] : nullptr;
}

}  // namespace

std::u16string ComputerIdString() { return u"\\local"; }

std::u16string DiskIdString(stddisk& disk) {
  return Appended(ComputerIdString(), DiskComponent(disk));
}

std::u16string PartitionIdString(const holder& item) {
  if (!item.IsPartition() || !item.OwnerDisk()) return {};
  return Appended(DiskIdString(*item.OwnerDisk()), PartitionComponent(item));
}

IdMatch<da_computer> ParseComputerId(da_computer* computer, std::u16string_view text) {
  const Component component(text, kComputerLevel);
  if (!component.Is("local")) return {};
  return {.object = computer ? computer : GetDefaultComputer(), .more = component.more()};
}

IdMatch<stddisk> ParseDiskId(da_computer* computer, std::u16string_view text) {
  computer = ParseComputerId(computer, text).object;
  if (!computer) return {};
  Component component(text, kDiskLevel);
  IdMatch<stddisk> match{.more = component.more()};
  match.object = FindDisk(*computer, component, match.uncertain);
  return match;
}

IdMatch<holder> ParsePartitionId(da_computer* computer, std::u16string_view text) {
  const IdMatch<stddisk> disk = ParseDiskId(computer, text);
  if (!disk.object) return {};
  Component component(text, kPartitionLevel);
  IdMatch<holder> match{.more = component.more(), .uncertain = disk.uncertain};
  match.object = FindPartition(*disk.object, component, match.uncertain);
  return match;
}

}  // namespace disks
