// Reads the records and bitmaps of an NTFS volume and checks them against each other.
#pragma once

#include "imaging/ntfs/contents.h"
#include "imaging/ntfs/volume.h"

namespace resizer::ntfs {

// `previous` are the counters of an earlier full reading, which spare most of the work.
//
// The used clusters never hold the bad ones. After a full reading they lack the other regenerated
// streams too, and whatever no file references.
Contents ScanVolume(const Volume& volume, ReadMode mode, const Counters* previous);

// The system records after the MFT's own, and those of $Extend's files that its index names, each
// of which a reading needs: one that cannot be read or holds no record is named by its number, as
// the full reading names it.
void CheckSystemRecords(const Volume& volume);

}  // namespace resizer::ntfs
