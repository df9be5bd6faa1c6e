// Makes an entry of any writable directory from its sequence of backup streams.
#pragma once

#include "files/layer/backup_stream.h"

// `name` must be one component. An existing file of that name is overwritten (see RestoreInPlace)
// and an existing directory is kept.
//
// A directory that answers RestoreRequest does the work, and leaves what a failure has made. For
// all others a failure removes the new entry, unless that is a directory. What the file system
// cannot hold (an owner, a mode, a link or a node as a whole) is left out without an error.
ErrorRef RestoreEntry(rio_dir* directory, std::u16string_view name, const RestoreContext& context);
