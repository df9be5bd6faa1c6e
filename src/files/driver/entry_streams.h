// Backup and restore of one entry by a driver that knows more about it than the file layer shows.
//
// The caller must not hold the driver's mutex. It is taken for the driver's own work only, so the
// other end of the streams may be a thread that works on the same volume.

#pragma once

#include <string_view>

#include "files/driver/file_system_driver.h"
#include "files/layer/backup_stream.h"

// Saves the entry `id` of the directory at `path` or, for a null `id`, that directory itself.
// False, with nothing written, where the driver leaves the entry to the generic producer.
bool BackupEntryToStream(FileSystemDriver& driver, std::u16string_view path,
                         const file_identifier* id, const BackupContext& context);

// Creates the entry at `path` and fills it. What a failure has created stays.
void RestoreEntryFromStream(FileSystemDriver& driver, std::u16string_view path,
                            const RestoreContext& context);
