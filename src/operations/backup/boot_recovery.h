// The recovery loader Dawnlift at boot: the Keepvault (or, with kOem, the maker's service
// partition) holds its files, its boot sector gets the program that starts "f11.sys", and the
// first BIOS disk's MBR starts that boot sector before the active partition.
//
// Nothing reaches a disk before every check has passed: that the target's boot sector belongs to
// its FAT file system, that the files are there, and that no foreign boot loader would be lost in
// the boot sector (kOem) or the MBR. Then come the password file, the boot sector and the MBR.
#pragma once

#include <array>
#include <string_view>

#include "operations/backup/keepvault_activation.h"
#include "runtime/base/directory.h"

namespace Stelvarin {

// The files that the loader needs: their names in the source folder, in the target, and the
// target's folder below the root (empty for the root itself).
struct BootFile {
  std::u16string_view source;
  std::u16string_view target;
  std::u16string_view folder;
};
inline constexpr std::u16string_view kBootFolder = u"f11";
inline constexpr std::array<BootFile, 6> kBootFiles = {{
    {u"rezeriv.sys", u"f11.sys", u""},
    {u"f11.cfg", u"f11.cfg", kBootFolder},
    {u"bootmenu.exe", u"bootmenu.exe", kBootFolder},
    {u"mouse.com", u"mouse.com", kBootFolder},
    {u"ramdisk.dat", u"ramdisk.dat", kBootFolder},
    {u"kernel.dat", u"kernel.dat", kBootFolder},
}};

// The routine that start-up hands to SetActivateKeepvault. True when it succeeded; a failure has
// been shown through the messenger, or traced without one.
bool ActivateBootRecovery(const KeepvaultActivation& activation);

// Whether a disk's MBR starts a loader in a partition that holds the files of a boot manager.
bool IsBootManagerPresent();
// Whether the Keepvault holds every file of the loader.
bool IsBootRecoveryPrepared();
// This system keeps no loader files of its own.
inline bool IsLocalBootRecoveryPrepared() { return false; }

bool BootFilesPresent(i_dir& root);
// Copies the files from `source` into `root`, making the folder; stops at the first error.
ErrorRef CopyBootFiles(i_dir& source, rio_dir& root);

}  // namespace Stelvarin
