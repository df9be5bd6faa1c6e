// Copies an entry between any two file systems, with all that its backup streams carry, and
// replaces an existing entry only once the new one is whole.
#pragma once

#include <optional>
#include <string>

#include "files/layer/backup_stream.h"

// Asks a directory to replace the entry `to` by `from` at the next start of the system.
struct PendingRenameRequest : TaggedRequest<RequestTag("PDRN")> {
  std::u16string_view from;
  std::u16string_view to;
};

// Where and how an entry is to be made.
struct RestoreTarget {
  rio_dir* directory = nullptr;
  std::u16string_view name;
  // Restore under a temporary name, and rename after success. Without it an existing file is
  // overwritten at once, and a failure costs it.
  bool replace = false;
  // If not null, set when the replacement waits for a restart.
  bool* needs_reboot = nullptr;
};

// Like RestoreEntry. An existing directory is never replaced.
ErrorRef RestoreInPlace(const RestoreTarget& target, const RestoreContext& context);

// Copies the entry `id` of `source` or, for null, that directory itself without its entries. The
// source is read first, or on a second thread, which also asks the callback's IsCancelled. Where
// the copy fails for want of what the source could not give, `source_failed`, if not null, is set.
// An entry whose `listed_size` (as its folder lists it) is small is read whole into memory first,
// on this thread: a thread of its own would cost it far more than its bytes.
ErrorRef CopyEntry(i_dir* source, const file_identifier* id, const RestoreTarget& target,
                   backup_callback* callback = nullptr, RestoreOptions options = {},
                   bool* source_failed = nullptr, std::optional<uint64_t> listed_size = {});

// A random 8.3 name that ends in ".TMP".
std::u16string MakeTempName();
