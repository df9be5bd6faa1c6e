// The way to a PE file's version:
//
//   DosHeader -> PeHeader, optional header, sections
//             -> resource tree: type "version" -> first name -> first language -> FixedFileInfo
#include "installed/boot/windows_version.h"

#include "installed/boot/boot_files.h"
#include "installed/boot/ini_text.h"
#include "runtime/base/byte_reader.h"

namespace bwl {
namespace {

struct DosHeader {
  static constexpr uint16_t kMagic = 0x5A4D;
  le16 magic;
  uint8_t unused[0x3A];
  le32 pe_header;
};
static_assert(sizeof(DosHeader) == 0x40);

struct PeHeader {
  static constexpr uint16_t kMagic = 0x4550;
  le16 magic;
  uint8_t unused[4];
  le16 section_count;
  uint8_t more_unused[12];
  le16 optional_header_size;
  le16 characteristics;
};
static_assert(sizeof(PeHeader) == 0x18);

struct Section {
  uint8_t name[8];
  le32 virtual_size;
  le32 address;
  le32 stored_size;
  le32 file_offset;
  uint8_t unused[16];
};
static_assert(sizeof(Section) == 40);

struct ResourceDirectory {
  uint8_t unused[12];
  le16 named_entries;
  le16 numbered_entries;
};
static_assert(sizeof(ResourceDirectory) == 16);

struct ResourceEntry {
  static constexpr uint32_t kHighBit = 0x80000000;  // In `target`: it is a directory.
  le32 id;
  le32 target;
};

struct FixedFileInfo {
  static constexpr uint32_t kMagic = 0xFEEF04BD;
  le32 magic;
  le32 structure_version;
  le16 minor;
  le16 major;
  uint8_t unused[40];
};
static_assert(sizeof(FixedFileInfo) == 52);

constexpr uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr uint32_t kPe32ResourceAddress = 0x88, kPe32PlusResourceAddress = 0x98;
constexpr uint32_t kVersionResource = 16;
constexpr uint32_t kAnyId = 0;
constexpr uint32_t kFixedInfoWithin = 200;

// A part of the file. Anything missing or out of bounds throws.
struct Window {
  ri_file* file;
  uint64_t base = 0;
  uint64_t limit = UINT32_MAX;

  template <StoredRecord T>
  T Read(uint64_t offset) const {
    T record;
    if (!RangeFits(offset, sizeof record, limit)) ThrowDamagedData();
    file->SeekSet(base + offset);
    if (!stream_read_exact(*file, WritableBytesOf(record))) ThrowDamagedData();
    return record;
  }
};

// The offset of the first entry of the directory that has this id and leads to that kind of thing.
uint32_t FindResource(const Window& tree, uint64_t offset, bool want_directory, uint32_t id) {
  const auto directory = tree.Read<ResourceDirectory>(offset);
  const uint32_t count = directory.named_entries + directory.numbered_entries;
  for (uint32_t i = id == kAnyId ? 0 : directory.named_entries.value(); i < count; ++i) {
    const auto entry =
        tree.Read<ResourceEntry>(offset + sizeof directory + i * sizeof(ResourceEntry));
    const bool is_directory = (entry.target & ResourceEntry::kHighBit) != 0;
    if (is_directory == want_directory &&
        (id == kAnyId || (entry.id & ~ResourceEntry::kHighBit) == id)) {
      return entry.target & ~ResourceEntry::kHighBit;
    }
  }
  ThrowDamagedData();
}

class PeFile {
 public:
  explicit PeFile(ri_file& file) : whole_{&file} {
    const auto dos = whole_.Read<DosHeader>(0);
    if (dos.magic != DosHeader::kMagic) ThrowDamagedData();
    header_offset_ = dos.pe_header;
    header_ = whole_.Read<PeHeader>(header_offset_);
    if (header_.magic != PeHeader::kMagic) ThrowDamagedData();
  }

  FileVersion Version() const {
    const Window tree = At(ResourceAddress());
    const uint32_t names = FindResource(tree, 0, true, kVersionResource);
    const uint32_t languages = FindResource(tree, names, true, kAnyId);
    const Window data = At(tree.Read<le32>(FindResource(tree, languages, false, kAnyId)));
    for (uint32_t offset = 0; offset < kFixedInfoWithin; offset += sizeof(le32)) {
      const auto info = data.Read<FixedFileInfo>(offset);
      if (info.magic == FixedFileInfo::kMagic) return {info.major, info.minor};
    }
    ThrowDamagedData();
  }

 private:
  uint32_t ResourceAddress() const {
    const uint16_t kind = whole_.Read<le16>(header_offset_ + sizeof header_);
    if (kind != kPe32 && kind != kPe32Plus) ThrowDamagedData();
    const uint32_t field = kind == kPe32 ? kPe32ResourceAddress : kPe32PlusResourceAddress;
    const uint32_t address = whole_.Read<le32>(header_offset_ + field);
    if (address == 0) ThrowDamagedData();
    return address;
  }

  // From a virtual address to the end of its section.
  Window At(uint32_t address) const {
    const uint64_t table = header_offset_ + sizeof header_ + header_.optional_header_size;
    for (uint32_t i = 0; i < header_.section_count; ++i) {
      const auto section = whole_.Read<Section>(table + i * sizeof(Section));
      const uint32_t offset = address - section.address;
      if (address >= section.address && offset < section.virtual_size &&
          offset < section.stored_size) {
        return {whole_.file, uint64_t{section.file_offset} + offset, section.stored_size - offset};
      }
    }
    ThrowDamagedData();
  }

  Window whole_;
  uint64_t header_offset_;
  PeHeader header_;
};

}  // namespace

std::optional<FileVersion> GetFileVersion(ri_dir* directory, std::u16string_view name) {
  const std::unique_ptr<ri_file> file = directory ? directory->OpenFile(name, true) : nullptr;
  if (!file) return std::nullopt;
  try {
    return PeFile(*file).Version();
  } catch (const Common::Error&) {
    return std::nullopt;
  }
}

std::optional<FileVersion> NtKernelVersion(ri_dir* root, std::u16string_view system_root) {
  return GetFileVersion(root, std::u16string(system_root) + u"\\system32\\ntoskrnl.exe");
}

char NtLoaderVersionDigit(ri_dir* root) {
  constexpr std::string_view kBanner = "OS Loader V";
  const std::string loader = ReadFileToString(root, kNtLoader);
  const size_t banner = FindNoCaseFrom(loader, kBanner);
  return banner == loader.npos ? '\0' : loader.c_str()[banner + kBanner.size()];
}

}  // namespace bwl
