// The operating systems that can be recognised.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/catalogue/text.h"

namespace bwl {

enum os_type : uint32_t {
  os_drdos = 1,
  os_freedos,
  os_msdos6,
  os_msdos70,
  os_win95,
  os_pcdos,
  os_msdos71,
  os_win95osr2,
  os_win98,
  os_msdos80,
  os_winme,
  os_ntinst3,
  os_ntinst4,
  os_ntinst2000,
  os_ntinstxp,
  os_ntinst2003,
  os_nt3,
  os_nt4,
  os_nt2000,
  os_ntxp,
  os_nt2003,
  os_ntvista,
  os_os2fat,
  os_os2hpfs,
  os_beos,
  os_bsd,
  os_btron,
  os_compaqsetup,
  os_linux,
  os_os2bm,
  os_scounix,
  os_solaris,
  os_qnx,
  os_macos,
  os_unknown,
  os_ptsdos6,
  os_ptsdos71,
  os_novelldos,
  os_romdos71,
  os_pldos71,
  os_romdos622,
  os_pldos622,
  os_corvane_kv,
  os_corvane_oem,
  os_floppy,
  os_cd,
  os_linuxmbr,
  os_asplinuxmbr,
  os_kernel,
  os_none = 51,
};

struct os_type_info {
  os_type code;
  std::u16string_view key;
  std::optional<TextId> display_name;
};

// The rows in the order of the codes; null outside the table.
const os_type_info* GetOsTypeInfo(int index);
// Empty for a code without one.
const char16_t* GetOsDisplayName(os_type code);

// An installed Windows of the NT family, as opposed to one that is being set up.
constexpr bool IsNtBasedOs(os_type code) { return code >= os_nt3 && code <= os_ntvista; }
os_type NtOsOfVersion(uint32_t major, uint32_t minor);
os_type DosBaseOfWin9x(os_type code);

// How that system gives out drive letters, as a value of the engine's `sort_letters`.
uint32_t LetterSchemeOfOs(os_type code);

// How an NT loader counts partitions, as a value of the engine's `sort_numbers`.
enum NtLoaderKind : uint32_t { kNt3Loader = 1, kNt4Loader = 2, kUnknownLoader = 3 };
NtLoaderKind NtLoaderKindOfDigit(char version_digit);

}  // namespace bwl
