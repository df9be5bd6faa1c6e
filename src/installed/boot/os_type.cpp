#include "installed/boot/os_type.h"

#include <algorithm>
#include <initializer_list>

#include "texts/systems.h"

namespace bwl {
namespace {

constexpr os_type_info kOsTypes[] = {
    {os_drdos, u"drdos", texts::kOsDrDos},
    {os_freedos, u"freedos", texts::kOsFreeDos},
    {os_msdos6, u"msdos6", texts::kOsMsDos6},
    {os_msdos70, u"msdos70", texts::kOsMsDos70},
    {os_win95, u"win95", texts::kOsWin95},
    {os_pcdos, u"pcdos", texts::kOsPcDos},
    {os_msdos71, u"msdos71", texts::kOsMsDos71},
    {os_win95osr2, u"win95osr2", texts::kOsWin95Osr2},
    {os_win98, u"win98", texts::kOsWin98},
    {os_msdos80, u"msdos80", texts::kOsMsDos80},
    {os_winme, u"winme", texts::kOsWinMe},
    {os_ntinst3, u"ntinst3", texts::kOsNtSetup},
    {os_ntinst4, u"ntinst4", texts::kOsNtSetup},
    {os_ntinst2000, u"ntinst2000", texts::kOsNt2000Setup},
    {os_ntinstxp, u"ntinstxp", texts::kOsNtXpSetup},
    {os_ntinst2003, u"ntinst2003", texts::kOsNt2003Setup},
    {os_nt3, u"nt3", texts::kOsNt3},
    {os_nt4, u"nt4", texts::kOsNt4},
    {os_nt2000, u"nt2000", texts::kOsNt2000},
    {os_ntxp, u"ntxp", texts::kOsNtXp},
    {os_nt2003, u"nt2003", texts::kOsNt2003},
    {os_ntvista, u"ntvista", texts::kOsNtVista},
    {os_os2fat, u"os2fat", texts::kOsOs2Fat},
    {os_os2hpfs, u"os2hpfs", texts::kOsOs2Hpfs},
    {os_beos, u"beos", texts::kOsBeOs},
    {os_bsd, u"bsd", texts::kOsBsd},
    {os_btron, u"btron", texts::kOsBTron},
    {os_compaqsetup, u"compaqsetup", texts::kOsCompaqSetup},
    {os_linux, u"linux", texts::kOsLinux},
    {os_os2bm, u"os2bm", texts::kOsOs2BootManager},
    {os_scounix, u"scounix", texts::kOsScoUnix},
    {os_solaris, u"solaris", texts::kOsSolaris},
    {os_qnx, u"qnx", texts::kOsQnx},
    {os_macos, u"macos", texts::kOsMacOs},
    {os_unknown, u"unknown", texts::kOsUnknown},
    {os_ptsdos6, u"ptsdos6", texts::kOsPtsDos6},
    {os_ptsdos71, u"ptsdos71", texts::kOsPtsDos71},
    {os_novelldos, u"novelldos", texts::kOsNovellDos},
    {os_romdos71, u"romdos71", texts::kOsRomDos71},
    {os_pldos71, u"pldos71", texts::kOsPlDos71},
    {os_romdos622, u"romdos622", texts::kOsRomDos622},
    {os_pldos622, u"pldos622", texts::kOsPlDos622},
    {os_corvane_kv, u"corvane_kv", texts::kOsKeepvault},
    {os_corvane_oem, u"corvane_oem", texts::kOsOem},
    {os_floppy, u"floppy", texts::kOsFloppy},
    {os_cd, u"cd", texts::kOsCd},
    {os_linuxmbr, u"linuxmbr", texts::kOsLinux},
    {os_asplinuxmbr, u"asplinuxmbr", texts::kOsAspLinux},
    {os_kernel, u"kernel", std::nullopt},
};
static_assert(std::size(kOsTypes) == os_kernel);

// The code between the last system and os_none asks for the letters that the user is shown.
constexpr os_type kShownLetters{50};

}  // namespace

const os_type_info* GetOsTypeInfo(int index) {
  return index >= 0 && index < std::ssize(kOsTypes) ? &kOsTypes[index] : nullptr;
}

const char16_t* GetOsDisplayName(os_type code) {
  const os_type_info* info = GetOsTypeInfo(static_cast<int>(code - 1));
  return info && info->display_name ? CatalogueText(*info->display_name) : u"";
}

os_type NtOsOfVersion(uint32_t major, uint32_t minor) {
  constexpr os_type kVersion5[] = {os_nt2000, os_ntxp, os_nt2003};
  if (major == 3) return os_nt3;
  if (major == 4) return os_nt4;
  if (major == 5 && minor < std::size(kVersion5)) return kVersion5[minor];
  return major == 6 ? os_ntvista : os_none;
}

os_type DosBaseOfWin9x(os_type code) {
  if (code == os_win95) return os_msdos70;
  if (code == os_win95osr2 || code == os_win98) return os_msdos71;
  return code == os_winme ? os_msdos80 : os_unknown;
}

uint32_t LetterSchemeOfOs(os_type code) {
  const auto among = [code](std::initializer_list<os_type> codes) {
    return std::ranges::count(codes, code) != 0;
  };
  if (code == os_type{}) return 0;
  if (among({os_drdos, os_msdos6, os_msdos70, os_win95, os_pcdos, os_novelldos, os_romdos622,
             os_pldos622})) {
    return 2;
  }
  if (among({os_freedos, os_msdos71, os_win95osr2, os_win98, os_msdos80, os_winme, os_ptsdos71,
             os_romdos71, os_pldos71})) {
    return 3;
  }
  if (among({os_os2fat, os_os2hpfs})) return 4;
  if (code == os_ptsdos6) return 5;
  if (among({os_ntinst3, os_nt3})) return 6;
  if (code >= os_ntinst4 && code <= os_ntvista) return 7;
  return code == kShownLetters ? 8 : 9;
}

NtLoaderKind NtLoaderKindOfDigit(char version_digit) {
  if (version_digit == '3') return kNt3Loader;
  return version_digit == '4' || version_digit == '5' ? kNt4Loader : kUnknownLoader;
}

}  // namespace bwl
