// Paths in DOS form, with backslashes and perhaps a drive, and the host's files that they name.
#pragma once

#include <cstdint>

#include "gui/base/string.h"

// "C:\dir\file.txt" has the name "file.txt", the title "file" and the extension "txt".
UiString uifilename(const UiString& path);
UiString uifiletitle(const UiString& path);
// After the last dot of the whole path, even when a backslash follows it.
UiString uifileextension(const UiString& path);
// Compares the end of `text` with `suffix`.
int uicomparetail(const UiString& suffix, const UiString& text);

// "\" or "X:\", which are their own parents.
bool uiistopdirectory(const UiString& path);
UiString uiparentdirectory(const UiString& path);
// Without "." and "..", doubled or trailing backslashes. ".." never climbs above the top.
UiString uisimplifypath(const UiString& path);

// The value of HOME at the first call that finds one.
UiString uihomedirectory();
// A leading "~" or "~\" stands for the home directory, here and in the next two.
UiString uiexpandtilde(const UiString& path);
UiString uijoinpath(const UiString& directory, const UiString& name);
// An empty base is the current directory.
UiString uiabsolutepath(const UiString& base, const UiString& path);

// Fatal when it cannot be read.
UiString uigetcurrentdir();
// The path itself if it is a directory, else its directory part, else the current directory.
UiString uidirectoryof(const UiString& path);
bool uiexists(const UiString& path);
bool uiisdirectory(const UiString& path);
bool uiisfile(const UiString& path);
bool uiidentical(const UiString& a, const UiString& b);
// The first of "path.~1~", "path.~2~" and so on that does not exist.
UiString uibackupname(const UiString& path);
// Looks for a file in a list of directories separated by ";". Empty when it is in none.
UiString uisearchpath(const UiString& list, const UiString& file);

// Such as "drwxr-xr-x", for a mode word of UiFileMode.
UiString uipermissiontext(uint32_t mode);
// The PC's files have no owners.
inline UiString uifileowner(const UiString& /*path*/) { return u"user"; }
inline UiString uifilegroup(const UiString& /*path*/) { return u"group"; }
