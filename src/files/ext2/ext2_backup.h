// The streams that save one entry: attributes, times, a file's data, and the POSIX record.
#pragma once

#include "files/driver/driver_objects.h"
#include "files/ext2/ext2_file.h"
#include "files/ext2/ext2_inode.h"

namespace parter_ext2 {

// `file` is the inode's open file, which must outlive the result, or null for any other kind.
std::unique_ptr<FileSystemDriver::BackupObject> CreateBackupObjectFor(ext2InodeImpl& inode,
                                                                      ext2FileObj* file);

}  // namespace parter_ext2
