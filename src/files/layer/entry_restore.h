// Makes an entry of any writable directory from its sequence of backup streams.
#pragma once

#include <optional>
#include <string>

#include "files/layer/backup_stream.h"

// `name` must be one component. An existing file of that name is overwritten (see RestoreInPlace)
// and an existing directory is kept.
//
// A directory that answers RestoreRequest does the work, and leaves what a failure has made. For
// all others a failure removes the new entry, unless that is a directory. What the file system
// cannot hold (an owner, a mode, a link or a node as a whole) is left out without an error.
ErrorRef RestoreEntry(rio_dir* directory, std::u16string_view name, const RestoreContext& context);

// Gives the named entry the inode flags that a user sets (InodeFlagsRequest). False, having
// changed nothing, where the volume keeps none; throws what else fails.
bool SetInodeFlags(rio_dir& folder, std::u16string_view name, uint32_t flags);

// A link or a device node: its POSIX record alone makes it, and a file system that can make
// neither leaves the entry out.
struct SpecialEntry {
  EntryKind kind{};
  uint32_t mode = 0;
  std::u16string target;  // Of a link.
  uint32_t major = 0;
  uint32_t minor = 0;
};

// Twice what the longest link target takes.
inline constexpr size_t kLargestPosixRecord = 256 * kKiB;

// Nothing for a file or a folder, whose record only gives an owner and a mode.
std::optional<SpecialEntry> SpecialEntryIn(const BackupPosixHeader& header, ConstByteSpan payload);

// Through whichever directory type has these two calls; each reports kNotSupported its own way.
template <class Directory>
void MakeSpecialEntry(Directory& directory, std::u16string_view name, const SpecialEntry& entry) {
  if (entry.kind == EntryKind::kSymlink) {
    directory.CreateSymlink(name, entry.target);
  } else {
    directory.MakeNode(name, entry.kind, entry.mode, entry.major, entry.minor);
  }
}
