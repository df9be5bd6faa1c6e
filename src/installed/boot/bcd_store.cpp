/*
 * Reads and changes a registry hive of boot settings as a list of boot entries. OpenBcdStore
 * returns a parser that walks the hive's objects anew for each request and wraps those that have
 * elements. An entry holds an open registry key rather than copied values, so its getters read the
 * hive on each call. The default and the timeout belong to one object, recognised by its timeout
 * element, and each can be kept beside the live value and put back later. Setters change only
 * elements that already exist.
 */
#include "installed/boot/bcd_store.h"

#include "installed/boot/boot_files.h"
#include "installed/boot/ini_text.h"
#include "installed/boot/os_type.h"
#include "installed/registry/raw_reg_key.h"
#include "runtime/base/byte_reader.h"
#include "runtime/utilities/number_text.h"

namespace bwl {
namespace {

using Fdisk::RegKey;
using Fdisk::NamedVars::Var;

// The number is also the name of the element's subkey: Open turns 0x25000004 into "25000004".
enum class Element : uint32_t {
  kApplicationDevice = 0x11000001,
  kApplicationPath = 0x12000002,
  kDescription = 0x12000004,
  kOsDevice = 0x21000001,
  kSystemRoot = 0x22000002,
  kDefaultObject = 0x23000003,
  kTimeout = 0x25000004,  // Only the boot manager's own object has one.
  kLoaderTemplate = 0x42000002,
};

constexpr std::u16string_view kElementValue = u"Element";
// The user's own setting is kept under this name in the same element key, next to the live value.
constexpr std::u16string_view kSavedElementValue = u"CorvaneElement";

// The start of a device element.
struct Device {
  static constexpr uint32_t kPartitionByNumber = 2;
  static constexpr uint32_t kPartitionByOffset = 6;

  uint8_t options[0x10];
  le32 type;
  uint8_t unused[12];
  uint8_t place[8];  // A number of 32 bits, or a byte offset of 64.
  uint8_t more_unused[0x10];
  le32 disk_signature;
  uint8_t rest[28];
};
// The struct is laid over raw element bytes, so its size and field offsets must hold: `type` at
// 0x10, `place` at 0x20 and `disk_signature` at 0x38.
static_assert(sizeof(Device) == 88);

class vista_bmgr_entry_impl final : public nt_boot_entry {
 public:
  vista_bmgr_entry_impl(std::u16string identifier, std::unique_ptr<RegKey> elements)
      : identifier_(std::move(identifier)), elements_(std::move(elements)) {}

  std::optional<uint64_t> Get(BootRole role, BootField field) const override {
    const Bytes data = ReadBinary(DeviceOf(role));
    // Past this check the data holds a whole Device, and `place` has the form that the field asks
    // for.
    if (!HasField(data, field)) return std::nullopt;
    const auto device = LoadRecord<Device>(data);
    if (field == BootField::kSignature) return device.disk_signature;
    if (field == BootField::kPartitionNumber) return LoadRecord<le32>(device.place);
    // The store counts bytes from the disk's start where callers count sectors; Set multiplies by
    // the same size.
    return LoadRecord<le64>(device.place) / kDefaultSectorSize;
  }

  bool Set(BootRole role, BootField field, uint64_t value) override {
    Bytes data = ReadBinary(DeviceOf(role));
    if (!HasField(data, field)) return false;
    // `device` refers into `data`, so the edit keeps the other bytes, including those past the
    // struct. It must be finished before `data` is moved into the value below.
    Device& device = RecordAt<Device>(data);
    if (field == BootField::kSignature) {
      device.disk_signature = value;
    } else if (field == BootField::kPartitionNumber) {
      StoreRecord<le32>(device.place, 0, value);
    } else {
      StoreRecord<le64>(device.place, 0, value * kDefaultSectorSize);
    }
    return Write(DeviceOf(role), Var(Fdisk::reg_tag::kBinary, std::move(data)));
  }

  std::u16string GetDescription() const override { return ReadString(Element::kDescription); }

  std::string GetPath() const override {
    const Bytes device = ReadBinary(Element::kOsDevice);
    const std::u16string root = ReadString(Element::kSystemRoot);
    if (device.size() < sizeof(Device) || root.empty()) return {};
    std::string digits;
    // The 88 bytes become 176 digits, so entries with the same Windows folder on different
    // partitions stay distinct. Setting a field of the kSystem device therefore changes this text
    // too.
    for (const uint8_t byte : std::span(device).first(sizeof(Device))) digits += FormatHex8(byte);
    return LowerCase(digits) + ToNarrow(root);
  }

  std::u16string GetSystemRoot() const override { return ReadPath(Element::kSystemRoot); }

  bool IsNtSystemEntry() const override {
    return EqualNoCaseW(ReadPath(Element::kLoaderTemplate), u"system32\\winload.exe");
  }

  bool IsLegacyLoaderEntry() const override {
    return EqualNoCaseW(ReadPath(Element::kApplicationPath), kNtLoader);
  }

  const std::u16string& identifier() const { return identifier_; }

  std::unique_ptr<RegKey> Open(Element type) const {
    return elements_->OpenSubkey(FormatHex32<char16_t>(static_cast<uint32_t>(type)));
  }

  Bytes ReadBinary(Element type) const { return Read<Bytes>(type, Fdisk::reg_tag::kBinary); }

  // A missing element is not created.
  bool Write(Element type, const Var& value) {
    const std::unique_ptr<RegKey> key = Open(type);
    return key && key->GetValue(kElementValue)->Set(value);
  }

 private:
  static Element DeviceOf(BootRole role) {
    return role == BootRole::kSystem ? Element::kOsDevice : Element::kApplicationDevice;
  }

  // A start sector needs a device named by offset, and a partition number one named by number.
  // kBiosDisk matches nothing here, so Get gives none for it and Set gives false.
  static bool HasField(const Bytes& data, BootField field) {
    if (data.size() < sizeof(Device)) return false;
    const uint32_t type = LoadRecord<Device>(data).type;
    return field == BootField::kSignature ||
           (field == BootField::kStartSector && type == Device::kPartitionByOffset) ||
           (field == BootField::kPartitionNumber && type == Device::kPartitionByNumber);
  }

  template <typename T>
  T Read(Element type, std::string_view tag) const {
    const std::unique_ptr<RegKey> key = Open(type);
    const Var value = key ? key->GetValue(kElementValue)->Get() : Var();
    // A missing element and a value of another type both come back as an empty T, which callers
    // treat as absent.
    return value.GetName() == tag ? value.Get<T>() : T();
  }

  std::u16string ReadString(Element type) const {
    return Read<std::u16string>(type, Fdisk::reg_tag::kString);
  }

  // Drops one leading backslash, so "\Windows" and "Windows" read alike and the comparisons above
  // need only one form.
  std::u16string ReadPath(Element type) const {
    const std::u16string path = ReadString(type);
    return path.substr(path.starts_with(u'\\') ? 1 : 0);
  }

  std::u16string identifier_;
  std::unique_ptr<RegKey> elements_;
};

bool CopyValue(RegKey& key, std::u16string_view from, std::u16string_view to) {
  const Var value = key.GetValue(from)->Get();
  // An empty name means that there was no value to copy; the destination is then left as it was.
  return !value.GetName().empty() && key.GetValue(to)->Set(value);
}

class vista_bmgr_parser final : public nt_boot_parser {
 public:
  // `root` is null when the hive does not open.
  explicit vista_bmgr_parser(std::unique_ptr<RawRegKey> root) : root_(std::move(root)) {}

  std::vector<std::unique_ptr<nt_boot_entry>> Entries() override {
    auto objects = Objects();
    return {std::move_iterator(objects.begin()), std::move_iterator(objects.end())};
  }

  uint32_t LoaderGeneration() override { return kNt4Loader; }

  bool SetDefault(const nt_boot_entry& entry) override {
    const auto manager = BootManager();
    // The cast is unchecked: it relies on the entry having come from a parser of this kind.
    const auto& object = static_cast<const vista_bmgr_entry_impl&>(entry);
    return manager && manager->Write(Element::kDefaultObject,
                                     Var(Fdisk::reg_tag::kString, object.identifier()));
  }

  bool SetTimeout(uint32_t seconds) override {
    const auto manager = BootManager();
    Bytes data = manager ? manager->ReadBinary(Element::kTimeout) : Bytes();
    if (data.empty()) return false;
    const le64 number = seconds;
    // Overwrites the number in place and keeps the element's stored length. With 30 seconds, eight
    // bytes become 1E followed by seven zeros; a shorter element takes only the low bytes, and a
    // longer one keeps its tail.
    std::copy_n(BytesOf(number).begin(), std::min(data.size(), sizeof number), data.begin());
    return manager->Write(Element::kTimeout, Var(Fdisk::reg_tag::kBinary, std::move(data)));
  }

  bool IsReadable() const override { return root_ != nullptr; }
  ErrorRef Close() override { return root_ ? root_->Close() : NoError; }

 private:
  std::vector<std::unique_ptr<vista_bmgr_entry_impl>> Objects() {
    std::vector<std::unique_ptr<vista_bmgr_entry_impl>> objects;
    // A hive that did not open gives an empty list, so entries, default and timeout all fail
    // softly without checks of their own.
    const std::unique_ptr<RegKey> list = root_ ? root_->OpenSubkey(u"Objects") : nullptr;
    if (!list) return objects;
    for (const auto keys = list->GetSubkeys(); keys->IsValid(); keys->Next()) {
      const std::unique_ptr<RegKey> object = keys->GetKey();
      // Objects without an Elements subkey are skipped, since an entry has nothing else to read
      // from.
      if (auto elements = object ? object->OpenSubkey(u"Elements") : nullptr) {
        objects.push_back(
            std::make_unique<vista_bmgr_entry_impl>(object->GetName(), std::move(elements)));
      }
    }
    return objects;
  }

  std::unique_ptr<vista_bmgr_entry_impl> BootManager() {
    for (auto& object : Objects()) {
      // The first object with a timeout element is taken. With none, the result is null and the
      // setters and the save and restore calls return false.
      if (object->Open(Element::kTimeout)) return std::move(object);
    }
    return nullptr;
  }

  std::unique_ptr<RegKey> OpenSetting(Setting setting) {
    const auto manager = BootManager();
    if (!manager) return nullptr;
    return manager->Open(setting == Setting::kDefault ? Element::kDefaultObject
                                                      : Element::kTimeout);
  }

  bool SaveSetting(Setting setting) override {
    const std::unique_ptr<RegKey> key = OpenSetting(setting);
    if (!key) return false;
    // The old copy goes first, so that if the new one cannot be made, a later restore does not
    // bring back an outdated setting.
    key->DeleteValue(kSavedElementValue);
    return CopyValue(*key, kElementValue, kSavedElementValue);
  }

  bool RestoreSetting(Setting setting) override {
    const std::unique_ptr<RegKey> key = OpenSetting(setting);
    // The saved copy is deleted only after it has been written back; a failed restore leaves it in
    // place for another try.
    if (!key || !CopyValue(*key, kSavedElementValue, kElementValue)) return false;
    key->DeleteValue(kSavedElementValue);
    return true;
  }

  std::unique_ptr<RawRegKey> root_;
};

}  // namespace

std::unique_ptr<nt_boot_parser> OpenBcdStore(i_dir* root, bool read_only) {
  // Finding the store also proves that `root` is not null before it is dereferenced below. A store
  // that exists but does not open still gives a parser, one whose IsReadable is false.
  if (!HasNonEmptyFile(root, kBootManager) || !FindEntry(root, kBcdStore)) return nullptr;
  return std::make_unique<vista_bmgr_parser>(RawRegKey::Open(*root, kBcdStore, read_only));
}

}  // namespace bwl
