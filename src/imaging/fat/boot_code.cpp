#include "imaging/fat/boot_code.h"

#include "imaging/volume/boot_record.h"
#include "imaging/volume/boot_stub.h"
#include "imaging/volume/errors.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/flags.h"

// From loader_boot_program.s.
extern "C" {
extern const uint8_t fat16_loader_boot_sector[];
extern const uint8_t fat32_loader_boot_sector[];
}

namespace resizer::fat {
namespace {

constexpr std::string_view kMessage = "Non-system disk, press any key...";
// The default program lies behind either parameter block, so that one sector serves both variants.
constexpr size_t kDefaultCodeOffset = 428;
constexpr size_t kMessageOffset = 384;
// Holds the kind's number, which tells our programs apart.
constexpr size_t kKindOffset = kMessageOffset - 1;
constexpr std::string_view kFat32MsDosExtraName = "WINBOOT SYS";
// After the loader's name the second own program runs on to the signature.
constexpr size_t kOwnSecondTail = 488;

struct Template {
  std::string_view oem_name;
  std::string_view loader_name;
  size_t loader_offset;
};

// By OsKind.
constexpr Template kTemplates[] = {
    {"KESTRAL0", "KESTRAL SYS", 477}, {"MSWIN4.1", "IO      SYSMSDOS   SYS", 440},
    {"MSWIN4.1", "CMLDR      ", 440}, {"MSWIN4.1", "NTLDR      ", 440},
    {"MSDOS5.0", "BOOTMGR    ", 440}, {"PTSDOS70", "PTSDOS  SYS", 440},
    {"KESTRAL0", "KESTRAL SYS", 440}, {"KESTRAL0", "KESTRAL SYS", 477},
};

bool SameBytes(ConstByteSpan a, ConstByteSpan b, size_t begin, size_t end) {
  return std::equal(a.begin() + begin, a.begin() + end, b.begin() + begin);
}

bool HoldsOwnProgram(ConstByteSpan sector, OsKind kind, bool is_fat32) {
  std::array<uint8_t, kBootSectorSize> own;
  GetBootCodeTemplate(own, {kind}, is_fat32);
  const size_t name = kTemplates[ToNumber(kind)].loader_offset;
  return SameBytes(own, sector, BootCodeOffset(is_fat32), name) &&
         (kind != OsKind::kOwnSecond ||
          SameBytes(own, sector, kOwnSecondTail, kBootSignatureOffset));
}

bool HoldsDefaultProgram(ConstByteSpan sector, bool is_fat32) {
  std::array<uint8_t, kBootSectorSize> own;
  GetBootCodeTemplate(own, {}, is_fat32);
  const size_t name = kTemplates[ToNumber(OsKind::kUnknown)].loader_offset;
  return SameBytes(own, sector, 0, sizeof(BootParameterBlock::jump)) &&
         SameBytes(own, sector, kKindOffset, name) &&
         SameBytes(own, sector, name + sizeof(ShortName), kBootSignatureOffset + 2);
}

}  // namespace

BootCode DetectOs(ConstByteSpan sector, bool is_fat32) {
  using enum OsKind;
  for (const OsKind kind : {kOwnSecond, kOwnFirst}) {
    if (HoldsOwnProgram(sector, kind, is_fat32)) {
      return {kind, LoadRecord<ShortName>(sector, kTemplates[ToNumber(kind)].loader_offset)};
    }
  }
  const std::string_view code =
      BytesAsText(sector.first(kBootSignatureOffset).subspan(BootCodeOffset(is_fat32)));
  for (const OsKind kind : {kMsDos, kRecoveryConsole, kNtLoader, kBootManager, kPtsDos}) {
    if (code.find(kTemplates[ToNumber(kind)].loader_name) != code.npos) return {kind};
  }
  return {};
}

bool HoldsRebuildableCode(ConstByteSpan sector, bool is_fat32) {
  return sector.size() >= kBootSectorSize && (DetectOs(sector, is_fat32).kind != OsKind::kUnknown ||
                                              HoldsDefaultProgram(sector, is_fat32));
}

void GetBootCodeTemplate(ByteSpan sector, const BootCode& code, bool is_fat32) {
  if (ToNumber(code.kind) >= std::size(kTemplates)) {
    ThrowInternal(is_fat32 ? "unknown OS for FAT32" : "unknown OS for FAT16");
  }
  const Template& program = kTemplates[ToNumber(code.kind)];
  if (code.kind == OsKind::kOwnSecond) {
    std::copy_n(is_fat32 ? fat32_loader_boot_sector : fat16_loader_boot_sector, kBootSectorSize,
                sector.begin());
  } else {
    std::ranges::fill(sector.first(kBootSectorSize), 0);
    const size_t code_offset =
        code.kind == OsKind::kUnknown ? kDefaultCodeOffset : BootCodeOffset(is_fat32);
    InstallBootStub(sector, code_offset, kMessageOffset, kMessage);
    sector[kKindOffset] = ToNumber(code.kind);
  }
  std::ranges::copy(program.oem_name, RecordAt<BootParameterBlock>(sector).oem_name);

  const auto name_end =
      std::ranges::copy(program.loader_name, sector.begin() + program.loader_offset).out;
  if (code.kind == OsKind::kMsDos && is_fat32) std::ranges::copy(kFat32MsDosExtraName, name_end);
  if (code.loader_name) StoreRecord(sector, program.loader_offset, *code.loader_name);
}

}  // namespace resizer::fat
