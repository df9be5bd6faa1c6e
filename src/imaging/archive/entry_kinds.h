// The classes of entries that the archive tells apart.
#pragma once

#include "runtime/base/directory.h"

namespace Archive {

// A container of roots, which a restore finds again through its callback.
inline constexpr EntryKind kVolumeContainer{0x8F};
inline constexpr EntryKind kVolumeEntry{0x90};

// Kinds from 0x100 on, such as that of an NTFS link to a file, are files again.
constexpr bool IsFolder(EntryKind kind) {
  return kind >= EntryKind::kDirectory && kind < EntryKind{0x100};
}

// The top of a volume or of a name space.
constexpr bool IsRootLike(EntryKind kind) {
  return kind > EntryKind::kDirectory && kind <= kVolumeContainer;
}

constexpr bool IsVolumeEntry(EntryKind kind) {
  return kind == kVolumeContainer || kind == kVolumeEntry;
}

// A folder that stands for another place: a junction or a symbolic link.
constexpr bool IsFolderLink(EntryKind kind) {
  return kind == EntryKind::kJunction || kind == EntryKind::kDirectorySymlink;
}

}  // namespace Archive
