#include "engine/core/fs_vocabulary.h"

#include <algorithm>
#include <cstring>

#include "disks/holders/partition_types.h"
#include "framework/text/format_settings.h"
#include "runtime/base/flags.h"

// Outside the unnamed namespace, so that the flag operators which no code here needs are not
// unused functions of this file.
namespace fs_traits {

enum class Trait : uint32_t {
  kNone = 0,
  kLinux = 0x1,
  kWindows = 0x2,
  kJournal = 0x4,
  kHardLinks = 0x8,
  kCountsFree = 0x10,
  kCountsInodes = 0x20,
  kBlockSize = 0x40,
  kUnix = kLinux | kHardLinks | kCountsFree,
};
STELVARIN_FLAGS(Trait);

}  // namespace fs_traits

namespace {

using resizer::FsType;
using enum resizer::FsType;
namespace partition_type = disks::partition_type;

using fs_traits::Trait;

struct FsTraits {
  std::string_view name;
  uint32_t label_bytes = 0;
  uint32_t serial_bytes = 0;
  Trait traits = Trait::kNone;
  // A label that the volume holds and that is shown, where the engine cannot set it: 0 when it is
  // label_bytes.
  uint32_t shown_label_bytes = 0;
};

// By FsType.
constexpr FsTraits kFileSystems[resizer::kFsTypeCount] = {
    {"none"},
    {"reiser4", 16, 16, Trait::kUnix | Trait::kJournal},
    {"reiser", 16, 16, Trait::kUnix | Trait::kJournal},
    {"jfs", 16, 16, Trait::kUnix | Trait::kJournal | Trait::kCountsInodes},
    {"ext3", 16, 16, Trait::kUnix | Trait::kJournal | Trait::kCountsInodes | Trait::kBlockSize},
    {"ext2", 16, 16, Trait::kUnix | Trait::kCountsInodes | Trait::kBlockSize},
    {"xfs", 12, 16, Trait::kUnix | Trait::kJournal | Trait::kCountsInodes},
    {"ntfs", 64, 8,
     Trait::kWindows | Trait::kJournal | Trait::kHardLinks | Trait::kCountsFree |
         Trait::kCountsInodes | Trait::kBlockSize},
    {"hpfs", 11, 4, Trait::kWindows},
    {"fat16", 11, 4, Trait::kWindows | Trait::kCountsFree | Trait::kBlockSize},
    {"fat32", 11, 4, Trait::kWindows | Trait::kCountsFree | Trait::kBlockSize},
    // Its header keeps the label that mkswap -L gave it; a copy keeps it, nothing changes it.
    {"lswap", 0, 0, Trait::kNone, 16},
};

constexpr uint8_t kSetupPartition = 0x12;
constexpr uint32_t kLargestSmallFat16 = 65535;

FsTraits TraitsOf(FsType type) {
  return ToNumber(type) < resizer::kFsTypeCount ? kFileSystems[ToNumber(type)] : FsTraits{};
}

bool Has(FsType type, Trait trait) { return HasFlag(TraitsOf(type).traits, trait); }

std::shared_ptr<CodePage> LabelCodePage(FsType type) {
  DaProcessor::FormatSettings& settings = DaProcessor::FormatSettings::Instance();
  const bool of_linux = da_is_linux_fs_type(type) || type == kLinuxSwap;
  return of_linux ? settings.GetConverterB() : settings.GetConverterA();
}

uint32_t ShownLabelBytes(FsType type) {
  const FsTraits traits = TraitsOf(type);
  return traits.shown_label_bytes != 0 ? traits.shown_label_bytes : traits.label_bytes;
}

}  // namespace

std::string_view da_fs_type_name(FsType type) { return TraitsOf(type).name; }

std::optional<FsType> da_fs_type_of_name(std::string_view name) {
  if (name == "fat") return kFat16;
  const auto* found = std::ranges::find(kFileSystems, name, &FsTraits::name);
  if (found == std::end(kFileSystems)) return std::nullopt;
  return static_cast<FsType>(found - kFileSystems);
}

FsType da_fs_type_from_partition_type(uint8_t type) {
  if (disks::IsFat16AnyType(type) || type == kSetupPartition) return kFat16;
  if (disks::IsFat32Type(type) || type == partition_type::kKeepvault) return kFat32;
  if (type == partition_type::kNtfs) return kNtfs;
  if (type == partition_type::kLinuxSwap) return kLinuxSwap;
  return type == partition_type::kLinux ? kExt2 : kNone;
}

uint8_t da_partition_type_for_fs(FsType type, bool lba, uint32_t sectors, uint32_t options) {
  if (da_is_linux_fs_type(type)) return partition_type::kLinux;
  switch (type) {
    case kNone:
      return partition_type::kHiddenByExtension;
    case kNtfs:
    case kHpfs:
      return partition_type::kNtfs;
    case kFat16:
      if (lba) return partition_type::kFat16Lba;
      if ((options & resizer::fs_option::kFat12) != 0) return partition_type::kFat12;
      return sectors <= kLargestSmallFat16 ? partition_type::kFat16Small : partition_type::kFat16;
    case kFat32:
      return lba ? partition_type::kFat32Lba : partition_type::kFat32;
    case kLinuxSwap:
      return partition_type::kLinuxSwap;
    default:
      return partition_type::kUnused;
  }
}

bool da_fs_matches_partition_type(FsType type, uint8_t byte) {
  if (type == kNone) return byte == partition_type::kUnused || disks::IsExtendedType(byte);
  if (type == kFat16) return disks::IsFat16AnyType(byte);
  if (type == kFat32) return disks::IsFat32Type(byte);
  return byte != partition_type::kUnused && byte == da_partition_type_for_fs(type, false, 0, 0);
}

bool da_fs_types_compatible(FsType from, FsType to) {
  if (IsExt(from)) return IsExt(to);
  if (IsFat(from)) return IsFat(to);
  const bool convertible =
      from == kNone || from == kReiser || from == kJfs || from == kNtfs || from == kLinuxSwap;
  return convertible && from == to;
}

uint32_t da_fs_label_max_length(FsType type) { return TraitsOf(type).label_bytes; }
uint32_t da_fs_serial_length(FsType type) { return TraitsOf(type).serial_bytes; }

bool da_is_fat_type(FsType type) { return IsFat(type); }
bool da_is_ntfs_type(FsType type) { return type == kNtfs; }
bool da_is_linux_fs_type(FsType type) { return Has(type, Trait::kLinux); }
bool da_is_ext_fs_type(FsType type) { return IsExt(type); }
bool da_is_windows_fs_type(FsType type) { return Has(type, Trait::kWindows); }
bool da_fs_type_has_journal(FsType type) { return Has(type, Trait::kJournal); }
bool da_fs_type_has_hard_links(FsType type) { return Has(type, Trait::kHardLinks); }
bool da_fs_type_counts_free(FsType type) { return Has(type, Trait::kCountsFree); }
bool da_fs_type_counts_inodes(FsType type) { return Has(type, Trait::kCountsInodes); }
bool da_fs_has_statistics(FsType type) {
  return type != kNone && type != kHpfs && type != kLinuxSwap &&
         uint32_t(type) < resizer::kFsTypeCount;
}
bool da_fs_block_size_selectable(FsType type) { return Has(type, Trait::kBlockSize); }
bool da_fs_label_is_utf16(FsType type) { return type == kNtfs; }

std::u16string da_decode_label(const resizer::LabelBytes& label, FsType type) {
  const size_t length = ShownLabelBytes(type);
  std::u16string text;
  if (da_fs_label_is_utf16(type)) {
    text.resize(length / sizeof(char16_t));
    std::memcpy(text.data(), label.data(), length);
  } else if (const std::shared_ptr<CodePage> code_page = LabelCodePage(type)) {
    text = code_page->ToUnicode(std::string(label.begin(), label.begin() + length)).value_or(u"");
  }
  while (!text.empty() && text.back() <= u' ') text.pop_back();
  return text;
}

resizer::LabelBytes da_encode_label(std::u16string_view text, FsType type) {
  const size_t length = da_fs_label_max_length(type);
  resizer::LabelBytes label{};
  if (da_fs_label_is_utf16(type)) {
    std::ranges::copy(std::as_bytes(std::span(text.substr(0, length / sizeof(char16_t)))),
                      std::as_writable_bytes(std::span(label)).begin());
  } else if (const std::shared_ptr<CodePage> code_page = LabelCodePage(type)) {
    std::ranges::copy(code_page->FromUnicode(text).value_or("").substr(0, length), label.begin());
  }
  return label;
}

uint32_t da_option_bit(DaId id) {
  using namespace resizer::fs_option;
  struct Option {
    DaId id;
    DaId desired;
    uint32_t bit;
  };
  static constexpr Option kOptions[] = {
      {DaId::opt_fat12, DaId::desired_opt_fat12, kFat12},
      {DaId::opt_ext2_sparse_super, DaId::desired_opt_ext2_sparse_super, kSparseSuper},
      {DaId::opt_ext2_filetype, DaId::desired_opt_ext2_filetype, kFileType},
      {DaId::opt_ext2_large_file, DaId::opt_ext2_large_file, kLargeFile},
      {DaId::opt_ext2_ext_attr, DaId::opt_ext2_ext_attr, kExtendedAttributes},
      {DaId::opt_ext2_dir_prealloc, DaId::desired_opt_ext2_dir_prealloc, kDirPrealloc},
      {DaId::opt_ext2_dir_index, DaId::desired_opt_ext2_dir_index, kDirIndex},
      {DaId::opt_ext2_meta_bg, DaId::opt_ext2_meta_bg, kMetaBlockGroups},
      {DaId::opt_ext2_resize_inode, DaId::opt_ext2_resize_inode, kResizeInode},
      {DaId::opt_reiserfs_3_5, DaId::desired_opt_reiserfs_3_5, kReiser35},
      {DaId::opt_xfs_4, DaId::desired_opt_xfs_4, kXfs4},
  };
  for (const Option& option : kOptions) {
    if (option.id == id || option.desired == id) return option.bit;
  }
  return 0;
}
