// An encrypted file in the raw form in which Windows exports it without deciphering it:
//
//   file header | stream header, block with the keys | (stream header, data blocks)...
//
// A data block is a header of one sector and then, unless it is a hole, the stored sectors.

#pragma once

#include "files/ntfs/attribute.h"
#include "files/ntfs/backup_part.h"
#include "files/ntfs/volume_geometry.h"

namespace ntfs {

void AddEfsHeader(BackupParts& parts, ConstByteSpan efs_value);
void AddEfsStream(BackupParts& parts, const Attribute& stream, const VolumeGeometry& geometry);

}  // namespace ntfs
