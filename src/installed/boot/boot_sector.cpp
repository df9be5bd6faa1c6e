#include "installed/boot/boot_sector.h"

#include "installed/boot/ini_text.h"
#include "runtime/base/byte_reader.h"

namespace bwl {
namespace {

using namespace std::string_view_literals;
using resizer::FsType;

constexpr size_t kPartitionTable = 0x1BE;
constexpr size_t kGrubMessages = 0x48;
constexpr size_t kLoaderSectorField = 426;
constexpr std::string_view kForeignManager = "REZERIV SYS";

struct Mark {
  std::string_view text;
  LoaderKind kind;
};

// The first that is found decides.
constexpr Mark kFatMarks[] = {
    {"IO      SYSMSDOS   SYS", LoaderKind::kMsDos},
    {"PTSBIO  SYS", LoaderKind::kPtsBio},
    {"KERNEL  SYS", LoaderKind::kFreeDos},
    {"PTSDOS  SYS", LoaderKind::kPtsDos},
    {"$LDR$      ", LoaderKind::kNtSetup},
    {"NTLDR      ", LoaderKind::kNtLoader},
    {"BOOTMGR    ", LoaderKind::kBootManager},
    {"IBMBIO  COM", LoaderKind::kPcDos},
    {"OS2BOOT", LoaderKind::kOs2},
    {"F11     SYS", LoaderKind::kRecovery},
    {kForeignManager, LoaderKind::kNone},
};
constexpr Mark kNtfsMarks[] = {
    {"$\0L\0D\0R\0$\0"sv, LoaderKind::kNtSetup},
    {"NTLDR is missing", LoaderKind::kNtLoader},
    {"BOOTMGR is missing", LoaderKind::kBootManager},
};
constexpr Mark kOtherMarks[] = {{kForeignManager, LoaderKind::kNone}};

LoaderKind Classify(std::string_view code, std::span<const Mark> marks, LoaderKind otherwise) {
  const auto found =
      std::ranges::find_if(marks, [&](const Mark& mark) { return ContainsText(code, mark.text); });
  return found == marks.end() ? otherwise : found->kind;
}

bool HasBootSignature(const Sector& sector) { return BytesAsText(sector).ends_with("\x55\xAA"); }

// What lies behind the file system's parameters.
std::string_view BootCode(FsType fs, const Sector& sector) {
  constexpr size_t kFat16Code = 62, kFat32Code = 90, kNtfsCode = 80;
  const std::string_view text = BytesAsText(sector);
  if (fs == FsType::kFat16) return text.substr(kFat16Code);
  if (fs == FsType::kFat32) return text.substr(kFat32Code);
  return fs == FsType::kNtfs ? text.substr(kNtfsCode) : text;
}

bool ContainsLoaderText(const Sector& sector, std::string_view text, FsType fs) {
  const std::string_view code = BootCode(fs, sector);
  return ContainsText(code.size() == sector.size() ? code : code.substr(2), text);
}

}  // namespace

bool IsGrubBootSector(const Sector& sector) {
  const std::string_view code = BytesAsText(sector).substr(0, kPartitionTable);
  return HasBootSignature(sector) && ContainsText(code.substr(kGrubMessages), "GRUB ");
}

LoaderKind ClassifyBootSectorByFs(FsType fs, const Sector& sector) {
  const std::string_view code = BootCode(fs, sector);
  if (fs == FsType::kFat16 || fs == FsType::kFat32) {
    return Classify(code, kFatMarks, LoaderKind::kUnknownOnFat);
  }
  if (fs == FsType::kNtfs) return Classify(code, kNtfsMarks, LoaderKind::kNone);
  return Classify(code, kOtherMarks, LoaderKind::kUnknownElsewhere);
}

LoaderKind ClassifyPartitionBootSector(const partition_info& partition) {
  Sector sector;
  if (partition.io(Fdisk::IoCode::kRead, 0, sector) || !HasBootSignature(sector)) {
    return LoaderKind::kNone;
  }
  return ClassifyBootSectorByFs(partition.fs(), sector);
}

os_type ClassifyMbr(const disk_info& disk, const Sector& sector) {
  if (!HasBootSignature(sector)) return os_none;
  if (ContainsText(BytesAsText(sector).substr(0, kPartitionTable), "LILO") ||
      IsGrubBootSector(sector)) {
    return os_linuxmbr;
  }

  // One distribution's MBR names a sector inside a partition, which holds the rest of its loader.
  const uint32_t place = LoadRecord<le32>(sector, kLoaderSectorField);
  const PartitionView partition = disk.find_partition_containing(place);
  Sector loader;
  if (!partition || partition->begin() == place || disk.io(Fdisk::IoCode::kRead, place, loader)) {
    return os_none;
  }
  const bool found =
      !ContainsLoaderText(loader, kForeignManager, partition->fs()) &&
      ContainsLoaderText(loader, "Non-system disk, press any key...", partition->fs());
  return found ? os_asplinuxmbr : os_none;
}

}  // namespace bwl
