// Turns an entry of any directory into its sequence of backup streams.
#pragma once

#include "files/layer/backup_stream.h"

// Writes the sequence of the entry `id` or, for null, of the directory itself. A directory that
// answers BackupRequest does the work; for all others the sequence is attributes, data, times and
// POSIX properties, as far as the entry has them.
ErrorRef BackupEntry(i_dir* directory, const file_identifier* id, const BackupContext& context);

// Appends one more stream of the record's bytes to the sequence.
ErrorRef BackupRecord(file_backup_writer& writer, BackupStreamKind kind, ConstByteSpan record);

// A buffer of the stream that holds a copy of `bytes`; null when the stream gives none.
std::shared_ptr<file_backup_stream::raw_data> GetFilledBuffer(file_backup_stream& stream,
                                                              ConstByteSpan bytes);
