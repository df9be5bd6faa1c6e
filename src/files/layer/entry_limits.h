// What the file system of a target folder cannot hold of one entry, told as the user reads it:
// every such error is EntryError::kNotHeld, which concerns that entry alone, so that a restore
// names it and goes on with the rest.
#pragma once

#include <string_view>

#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"

// What the volume of `folder` answers; the defaults, which hold anything, where it does not.
VolumeLimitsRequest LimitsOf(rio_dir& folder);

// Throws where a file of `size` bytes would pass the largest that the file system holds.
void CheckFileFits(uint64_t size, const VolumeLimitsRequest& limits);

// Why `folder` cannot hold `name`: a character that its paths or its file system refuse, a name
// that Windows paths cannot reach (one of dots and blanks alone, or one that Windows gives a
// device, as "CON" or "nul.txt"), or a length beyond the longest. No error where the name may be
// tried.
ErrorRef NameRefusal(rio_dir& folder, std::u16string_view name);

// `name` with kNameStandIn for each character that NameRefusal would name as one that `folder`
// refuses, and for each of a name of dots and blanks alone where `folder` takes Windows paths:
// the form under which a restore keeps a file whose stored name holds such characters, as control
// characters that ext2 holds in a name and FAT and NTFS do not, or the dots that stand for the
// NUL bytes of a damaged ext2 name.
std::u16string WithStandIns(rio_dir& folder, std::u16string_view name);
