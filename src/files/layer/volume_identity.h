// What tells one volume from another, as a drive's own sequence of streams keeps it, so that files
// go back into their own folders only on the volume that they came from:
//
//   kVolumeIdentity stream:  text file system | le32 count, serial bytes | le64 size
//   text:                    le32 count of UTF-16 units | the units
//
// Readers that do not know the stream pass it over, and readers of this one what follows it.
#pragma once

#include <optional>

#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"

Bytes VolumeIdentityRecord(const VolumeIdentity& identity);
// Nothing where the record is damaged.
std::optional<VolumeIdentity> ReadVolumeIdentityRecord(ConstByteSpan record);

// What the directory's volume answers; nothing where it does not tell its file system. Where it
// failed for another reason than having nothing to tell, `failure` is given the reason.
std::optional<VolumeIdentity> VolumeIdentityOf(i_dir& folder, ErrorRef* failure = nullptr);

// The same file system and size, and where both have a serial number, the same one.
bool IsSameVolume(const VolumeIdentity& recorded, const VolumeIdentity& present);
