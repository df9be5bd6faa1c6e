/*
 * Gives the type byte of a partition entry its name and sorts it into classes, by pure functions
 * that keep no state. The class checks build on one another: FAT16 types widen to those with LBA,
 * then to all FAT, then to the hideable ones, so a change to a narrow check reaches the wider
 * ones. They compare exact values, so a hidden type such as 0x16 belongs to no FAT class until its
 * hidden bit is taken off, which gives 0x06.
 */
#include "disks/holders/partition_types.h"

#include <algorithm>
#include <iterator>

namespace disks {
namespace {

using namespace partition_type;

// One row of the table: a value of the type byte and the text shown for it.
struct NamedType {
  uint8_t type;
  // A string literal, so the pointer that PartitionTypeName returns stays valid for the whole run
  // and is not to be freed.
  const char* name;
};

// The one table of the names of the type byte, which the storage model shows too; in ascending
// order of type, the last entry 0xFF.
constexpr NamedType kNamedTypes[] = {
    {0x00, "Unused"},
    {0x01, "FAT12"},
    {0x02, "Xenix root"},
    {0x03, "Xenix /usr"},
    {0x04, "FAT16 (<32M)"},
    {0x05, "Extended"},
    {0x06, "FAT16"},
    {0x07, "NTFS, HPFS"},
    {0x08, "AIX Boot"},
    {0x09, "AIX Data"},
    {0x0A, "OS/2 BootManager"},
    {0x0B, "FAT32"},
    {0x0C, "FAT32 LBA"},
    {0x0E, "FAT16 LBA"},
    {0x0F, "Extended LBA"},
    {0x10, "Opus"},
    {0x11, "Hidden FAT12"},
    {0x12, "Compaq Setup"},
    {0x13, "B-TRON"},
    {0x14, "Hidden FAT16 (<32M)"},
    {0x16, "Hidden FAT16"},
    {0x17, "Hidden NTFS, HPFS"},
    {0x18, "AST WinSwap"},
    {0x19, "Photon"},
    {0x1B, "Hidden FAT32"},
    {0x1C, "Hidden FAT32 LBA"},
    {0x1E, "Hidden FAT16 LBA"},
    {0x20, "OFS1"},
    {0x22, "Oxygen"},
    {0x24, "NEC DOS"},
    {0x35, "OS/2 JFS"},
    {0x38, "Theos 3.x"},
    {0x39, "Theos 4.x spanned, Plan 9"},
    {0x3A, "Theos 4.x 4G"},
    {0x3B, "Theos 4.x extended"},
    {0x3C, "PartitionMagic"},
    {0x40, "Venix"},
    {0x41, "Minix, PersonalRisc Boot"},
    {0x42, "LDM, SFS, LinuxSwp/DR-DOS"},
    {0x43, "LinuxNat/DR-DOS"},
    {0x44, "Roxio GoBack"},
    {0x45, "Eumel/Ergos 45h, Boot-US"},
    {0x46, "Eumel/Ergos 46h"},
    {0x47, "Eumel/Ergos 47h"},
    {0x48, "Eumel/Ergos 48h"},
    {0x4D, "QNX 4.x first"},
    {0x4E, "QNX 4.x second"},
    {0x4F, "QNX 4.x third, Oberon"},
    {0x50, "DM R/O, Lynx RTOS"},
    {0x51, "DM6 Aux1, DM R/W"},
    {0x52, "CP/M, Microport System V"},
    {0x53, "DM6 Aux3"},
    {0x54, "Ontrack DDO"},
    {0x55, "EZ-BIOS"},
    {0x56, "GoldenBow VFeature"},
    {0x57, "DrivePro"},
    {0x5C, "Priam EDisk"},
    {0x61, "SpeedStor"},
    {0x63, "Unix"},
    {0x64, "NetWare 2.x, PC-ARMOUR"},
    {0x65, "NetWare 3.x+"},
    {0x67, "Novell 67h"},
    {0x68, "Novell 68h"},
    {0x69, "Novell 69h"},
    {0x70, "DiskSecure Multi-Boot"},
    {0x74, "Scramdisk"},
    {0x75, "PC/IX"},
    {0x78, "XOSL"},
    {0x7E, "Linux VSF Public area"},
    {0x7F, "Linux VSF Metadata"},
    {0x80, "MINIX 1.1-1.4a"},
    {0x81, "MINIX 1.4b+, ADM"},
    {0x82, "Linux swap, Solaris"},
    {0x83, "Linux native"},
    {0x84, "Hibernation, OS/2 C: Hidden"},
    {0x85, "Linux extended"},
    {0x86, "FAT16 volume set"},
    {0x87, "NTFS volume set"},
    {0x8A, "AiR-BOOT"},
    {0x8B, "FAT32 volume set"},
    {0x8C, "FAT32 LBA volume set"},
    {0x8D, "Free FDISK FAT12"},
    {0x8E, "Linux LVM"},
    {0x90, "Free FDISK FAT16 (<32M)"},
    {0x91, "Free FDISK extended"},
    {0x92, "Free FDISK FAT16"},
    {0x93, "Amoeba native"},
    {0x94, "Amoeba BBT"},
    {0x95, "MIT EXOPC"},
    {0x97, "Free FDISK FAT32"},
    {0x98, "Free FDISK FAT32 LBA"},
    {0x99, "DCE376"},
    {0x9A, "Free FDISK FAT16 LBA"},
    {0x9B, "Free FDISK extended LBA"},
    {0x9F, "BSDI"},
    {0xA0, "Laptop hibernation"},
    {0xA1, "NEC hibernation"},
    {0xA5, "FreeBSD, BSD/386"},
    {0xA6, "OpenBSD"},
    {0xA7, "NEXTSTEP"},
    {0xA8, "Apple UFS"},
    {0xA9, "NetBSD"},
    {0xAA, "Olivetti service"},
    {0xAB, "Apple Booter"},
    {0xAE, "ShagOS native"},
    {0xAF, "ShagOS swap"},
    {0xB0, "BootStar Dummy"},
    {0xB7, "BSDI old native"},
    {0xB8, "BSDI old swap"},
    {0xBB, "Corvane hidden"},
    {0xBC, "Corvane Keepvault"},
    {0xBE, "Solaris 8 boot"},
    {0xC0, "CTOS, REAL/32 small"},
    {0xC1, "DR-DOS FAT12"},
    {0xC2, "Hidden Linux swap"},
    {0xC3, "Hidden Linux native"},
    {0xC4, "DR-DOS FAT16 (<32M)"},
    {0xC6, "DR-DOS FAT16, FAT16 set corrupted"},
    {0xC7, "Syrinx boot, NTFS set corrupted"},
    {0xCB, "DR-DOS FAT32"},
    {0xCC, "DR-DOS FAT32 LBA"},
    {0xCD, "CTOS memdump"},
    {0xCE, "DR-DOS FAT16 LBA"},
    {0xD0, "REAL/32 big"},
    {0xD1, "Multiuser DOS FAT12"},
    {0xD4, "Multiuser DOS FAT16 (<32M)"},
    {0xD5, "Multiuser DOS extended"},
    {0xD6, "Multiuser DOS FAT16"},
    {0xD8, "CP/M-86"},
    {0xDB, "Concurrent DOS, CTOS"},
    {0xDD, "Hidden CTOS memdump"},
    {0xDE, "EISA configuration"},
    {0xDF, "DG/UX"},
    {0xE0, "ST AVFS"},
    {0xE1, "SpeedStor FAT12"},
    {0xE3, "SpeedStor R/O"},
    {0xE4, "SpeedStor FAT16"},
    {0xEB, "BeOS"},
    {0xED, "BootIt EMBR"},
    {0xEE, "GPT"},
    {0xEF, "EFI"},
    {0xF0, "Linux/PA-RISC boot"},
    {0xF1, "StorageDimensions"},
    {0xF2, "DOS Secondary"},
    {0xF4, "SpeedStor large, Prologue single"},
    {0xF5, "Prologue multi"},
    {0xFB, "VMware native"},
    {0xFC, "VMware swap"},
    {0xFD, "Linux raid"},
    {0xFE, "SpeedStor (>1024), LanStep, PS/2 IML"},
    {0xFF, "Xenix BBT"},
};
// Whoever adds or removes a row must change this count too, or the build stops. It guards the
// number of rows only; their order and a type entered twice go unnoticed.
static_assert(std::size(kNamedTypes) == 151);

}  // namespace

// Searches from the front and does not depend on the order of the rows; of two rows with the same
// type the first would win. Type 0x83 gives "Linux native", while 0x0D has no row and gives null,
// as does kWholeDiskVolume (0xF9), so callers need a text of their own for that case.
const char* PartitionTypeName(uint8_t type) {
  const auto* found = std::ranges::find(kNamedTypes, type, &NamedType::type);
  return found == std::end(kNamedTypes) ? nullptr : found->name;
}

// Only 0x05 and 0x0F count as links to further tables. The table's "Linux extended", 0x85, does
// not.
bool IsExtendedType(uint8_t type) { return type == kExtended || type == kExtendedLba; }

// FAT12 is included despite the name; the LBA type 0x0E is not.
bool IsFat16Type(uint8_t type) { return type == kFat12 || type == kFat16Small || type == kFat16; }

// The widest FAT16 class: 0x01, 0x04, 0x06 and 0x0E.
bool IsFat16AnyType(uint8_t type) { return IsFat16Type(type) || type == kFat16Lba; }

// Both types of FAT32, 0x0B and 0x0C.
bool IsFat32Type(uint8_t type) { return type == kFat32 || type == kFat32Lba; }

bool IsFatType(uint8_t type) { return IsFat16AnyType(type) || IsFat32Type(type); }

// Each type accepted here has the bit 0x10 clear, so adding kHiddenBit is the same as setting it:
// 0x07 becomes 0x17 and 0x0C becomes 0x1C. The table names each of the seven results as hidden. A
// type newly accepted here must keep to this, or hiding it would yield some other type.
bool IsHideableType(uint8_t type) { return IsFatType(type) || type == kNtfs; }

// NTFS has no separate LBA type among the constants, so 0x07 answers false wherever the partition
// lies.
bool IsLbaPartitionType(uint8_t type) {
  return type == kFat32Lba || type == kFat16Lba || type == kExtendedLba;
}

// Adds the three overlay types, 0x44, 0x54 and 0x55, to those of dynamic disks and GPT.
// kWholeDiskVolume is left out because it is an answer about a disk and does not occur in an
// entry.
bool IsUnsupportedPartitioningType(uint8_t type) {
  return IsLdmOrGptType(type) || type == kRollbackOverlay || type == kShiftingOverlay ||
         type == kRelocatingOverlay;
}

// The two types that stand for another partitioning scheme: 0x42 for dynamic disks and 0xEE for
// GPT.
bool IsLdmOrGptType(uint8_t type) { return type == kDynamicDisk || type == kGpt; }

// FAT12 and FAT16 count as one group here: 0x01 goes with 0x0E, and 0x0B with 0x0C, but 0x06 does
// not go with 0x0B. Outside FAT only equal bytes match, so 0x07 and its hidden form 0x17 do not.
bool TypesCompatible(uint8_t a, uint8_t b) {
  return a == b || (IsFat16AnyType(a) && IsFat16AnyType(b)) || (IsFat32Type(a) && IsFat32Type(b));
}

}  // namespace disks
